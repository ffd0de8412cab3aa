// "Adjust batch": count it, remove some, or change its expiry day. Refused before anything is sent
// while this computer's own sales from it are unsent, or when it changed since the dialog opened.
import { useEffect, useMemo, useState } from "react";
import { Button } from "../ui/Button";
import { Dialog } from "../ui/Dialog";
import { showToast } from "../ui/toast";
import { failureOf, FailureNote, todayDay, type Failure, type StockDialogScope } from "./AddStockDialog";
import { BatchAdjustCheck } from "./batchChecks";
import { RemovedItemCategoriesDbRepo, type RemovalCategory } from "./removedItemCategoriesRepo";
import { StockCheckedFlows } from "./stockCheckedFlows";
import type { StockBatchRow } from "./stockDetailRepo";
import { adjustOpening, countCorrectionCategory, DEFAULT_REMOVAL_COLOR, qtyText, type AdjustStart, type AdjustTab, type BatchAdjustValues } from "./stockRules";
import { StockCheckError } from "./stockServer";
import { StockSyncGuard } from "./stockSyncGuard";
import { NO_STOCK_RIGHT_TEXT, savedButCheck, SIGNED_OUT_TEXT, STOCK_FAILURE_TITLES } from "./stockTexts";
import "./stock.css";
import { cutToCharacters } from "../ui/characters";

const TABS: Array<[AdjustTab, string]> = [["count", "Count"], ["remove", "Remove"], ["expiry", "Expiry"]];

/** `start`: the tab, quantity and reason another screen opens it with; else the count tab. */
export function AdjustBatchDialog({ scope, batch, start = null, onClose, onDone }: { scope: StockDialogScope; batch: StockBatchRow; start?: AdjustStart | null; onClose(): void; onDone(): void }) {
  const [remaining, setRemaining] = useState(batch.qtyRemaining);
  const [values, setValues] = useState<BatchAdjustValues>(() => adjustOpening(start?.tab ?? "count", batch.qtyRemaining, batch.expiryDate, [], start));
  const [categories, setCategories] = useState<RemovalCategory[]>([]);
  const [newCategory, setNewCategory] = useState<string | null>(null);
  const [shown, setShown] = useState(false);
  const [busy, setBusy] = useState(false);
  const [failure, setFailure] = useState<Failure | null>(null);
  const [updated, setUpdated] = useState<number | null>(null);
  useEffect(() => {
    if (!scope.shopId) return;
    RemovedItemCategoriesDbRepo.list(scope.shopId)
      .then((list) => {
        setCategories(list);
        // The count tab was opened before the reasons were read.
        setValues((v) => (v.tab === "count" && v.categoryId === null ? { ...v, categoryId: countCorrectionCategory(list)?.id ?? null } : v));
      })
      .catch(() => setCategories([]));
  }, [scope.shopId]);

  const check = useMemo(
    () => BatchAdjustCheck.run(values, { remaining, expiryDate: batch.expiryDate, categoryIds: categories.map((c) => c.id), today: todayDay() }),
    [values, remaining, batch.expiryDate, categories],
  );
  const set = <K extends keyof BatchAdjustValues>(k: K, v: BatchAdjustValues[K]) => setValues((s) => ({ ...s, [k]: v }));
  const issueOf = (field: string) => (shown ? check.issues.find((i) => i.field === field)?.message : undefined);
  const chosen = categories.find((c) => c.id === values.categoryId) ?? null;
  const plan = check.plan?.ok ? check.plan : null;

  /** The batch moved under the person: keep the new figure and say so at the count field. */
  function moved(n: number) {
    setRemaining(n);
    setUpdated(n);
    if (values.tab === "count") set("qty", String(n));
  }

  async function addCategory() {
    if (!scope.shopId || !scope.userId || !newCategory) return;
    try {
      const made = await RemovedItemCategoriesDbRepo.create({ shopId: scope.shopId, userId: scope.userId }, { name: newCategory, color: DEFAULT_REMOVAL_COLOR, affectsPnl: true });
      setCategories((list) => [...list, made]);
      set("categoryId", made.id);
      setNewCategory(null);
    } catch {
      showToast("Couldn't add the category.", "error");
    }
  }

  async function save() {
    setShown(true);
    setFailure(null);
    if (!scope.shopId || !scope.userId) return setFailure({ title: STOCK_FAILURE_TITLES.failed, message: SIGNED_OUT_TEXT });
    if (!scope.mayChange) return setFailure({ title: STOCK_FAILURE_TITLES.rejected, message: NO_STOCK_RIGHT_TEXT });
    const args = check.args;
    if (!args) return;
    setBusy(true);
    try {
      const guard = await StockSyncGuard.check(scope.shopId, batch.id, remaining);
      if (!guard.ok) {
        setFailure({ title: guard.title, message: guard.message });
        if (guard.remaining !== null && guard.title === "This batch just changed") moved(guard.remaining);
        return;
      }
      const saved = await StockCheckedFlows.correct(
        { shopId: scope.shopId, itemId: scope.itemId },
        { id: batch.id, optionId: batch.optionId, locationId: batch.locationId || null, remaining, cost: batch.cost, expiryDate: batch.expiryDate },
        args,
      );
      const note = savedButCheck(args.kind === "increase" ? [] : saved.mismatches);
      if (note) showToast(`${note.title}: ${note.message}`, "error");
      else if (args.kind === "expiry") showToast("Expiry date updated");
      else showToast(`Stock updated: ${args.kind === "increase" ? `${qtyText(args.added)} found, added as a new batch.` : `This batch now has ${qtyText(args.newQty)} left.`}`);
      onDone();
      onClose();
    } catch (e) {
      setFailure(failureOf(e));
      if (e instanceof StockCheckError && e.kind === "changed" && e.serverQty !== null) moved(e.serverQty);
    } finally {
      setBusy(false);
    }
  }

  let action = "Save";
  if (values.tab === "expiry") action = values.expiryDate ? "Change expiry" : "Remove expiry date";
  else if (plan?.change === "decrease") action = values.tab === "remove" ? `Remove ${qtyText(plan.removed)}` : `Set to ${qtyText(plan.newQty)} (${qtyText(plan.removed)} missing)`;
  else if (plan?.change === "increase") action = `Add ${qtyText(plan.added)} found`;

  return (
    <Dialog
      title="Adjust batch"
      onDismiss={busy ? undefined : onClose}
      actions={
        <>
          <Button variant="secondary" onClick={onClose} disabled={busy}>Cancel</Button>
          <Button onClick={() => void save()} busy={busy}>{action}</Button>
        </>
      }
    >
      <div className="stock-form">
        <p className="stock-summary">{`${qtyText(remaining)} left of ${qtyText(batch.qtyInitial)}`}</p>
        <div className="stock-tabs" role="tablist">
          {TABS.map(([tab, label]) => (
            <button key={tab} type="button" role="tab" aria-selected={values.tab === tab} onClick={() => (setValues(adjustOpening(tab, remaining, batch.expiryDate, categories)), setShown(false))}>
              {label}
            </button>
          ))}
        </div>
        {values.tab === "expiry" ? (
          <>
            <p>{batch.expiryDate ? `Now: ${batch.expiryDate}` : "Now: no expiry date"}</p>
            <label className="stock-field">
              <span>New expiry date</span>
              <input type="date" value={values.expiryDate ?? ""} onChange={(e) => set("expiryDate", e.target.value || null)} />
              {issueOf("expiryDate") ? <em role="alert">{issueOf("expiryDate")}</em> : null}
            </label>
            <label className="stock-check">
              <input type="checkbox" checked={values.expiryDate === null} onChange={(e) => set("expiryDate", e.target.checked ? null : (batch.expiryDate ?? todayDay()))} />
              <span>No expiry date</span>
            </label>
          </>
        ) : (
          <>
            <label className="stock-field">
              <span>{values.tab === "count" ? "How many are there now?" : "How many to remove?"}</span>
              <input inputMode="numeric" value={values.qty} onChange={(e) => (set("qty", e.target.value), setUpdated(null))} autoFocus />
              <small>{values.tab === "count" ? "Count what's on the shelf from this batch." : `Up to ${qtyText(remaining)}.`}</small>
              {updated !== null ? <small className="stock-warning">{`Updated: this batch now has ${qtyText(updated)} left. Check your number, then save.`}</small> : null}
              {issueOf("qty") ? <em role="alert">{issueOf("qty")}</em> : null}
            </label>
            {plan?.change === "increase" ? <p>{`${qtyText(plan.added)} more than recorded. They'll be added as a new batch at the same cost and expiry.`}</p> : null}
            {plan?.change === "decrease" ? (
              <label className="stock-field">
                <span>Why?</span>
                <select value={values.categoryId ?? ""} onChange={(e) => (e.target.value === "+new" ? setNewCategory("") : set("categoryId", e.target.value || null))}>
                  <option value="">Choose a reason</option>
                  {categories.map((c) => <option key={c.id} value={c.id}>{c.name}</option>)}
                  <option value="+new">New category…</option>
                </select>
                {newCategory !== null ? (
                  <span className="stock-inline">
                    <input aria-label="New category" value={newCategory} onChange={(e) => setNewCategory(cutToCharacters(e.target.value, 50))} />
                    <Button variant="secondary" onClick={() => void addCategory()} disabled={newCategory.trim() === ""}>Add</Button>
                  </span>
                ) : null}
                <small>{chosen ? (chosen.affectsPnl ? "Counts against profit: the removal cost comes off your P&L." : "") : "Pick a category to log this removal."}</small>
                {issueOf("categoryId") ? <em role="alert">{issueOf("categoryId")}</em> : null}
              </label>
            ) : null}
            {check.change ? <p className="stock-summary">{check.change}</p> : null}
          </>
        )}
        <label className="stock-field">
          <span>Note</span>
          <input value={values.note} onChange={(e) => set("note", e.target.value)} />
          {issueOf("note") ? <em role="alert">{issueOf("note")}</em> : null}
        </label>
        {check.warnings.map((w) => <p key={w} className="stock-warning">{w}</p>)}
        <FailureNote failure={failure} />
      </div>
    </Dialog>
  );
}
