// "Add stock": a new batch of the product, checked as it is typed and sent to the server.
import { shownFigure } from "../ui/typedNumbers";
import { useEffect, useMemo, useState } from "react";
import { Helpers } from "../selling/money";
import { Button } from "../ui/Button";
import { Dialog } from "../ui/Dialog";
import { showToast } from "../ui/toast";
import { BatchAddCheck } from "./batchChecks";
import { StockCheckedFlows } from "./stockCheckedFlows";
import { getStockAddFacts, onHandKey, type StockAddFacts } from "./stockDetailRepo";
import { BATCH_ADD_INITIAL_VALUES, qtyText, type BatchAddValues } from "./stockRules";
import { StockCheckError } from "./stockServer";
import { NO_STOCK_RIGHT_TEXT, savedButCheck, SIGNED_OUT_TEXT, STOCK_FAILURE_TITLES } from "./stockTexts";
import "./stock.css";
import { PlainError } from "../api/errors";

export interface StockDialogScope {
  shopId: string | null;
  userId: string | null;
  itemId: string;
  /** Whether the role may change stock. */
  mayChange: boolean;
}

export const todayDay = (): string => {
  const d = new Date();
  return `${d.getFullYear()}-${String(d.getMonth() + 1).padStart(2, "0")}-${String(d.getDate()).padStart(2, "0")}`;
};

export interface Failure {
  title: string;
  message: string;
}

export function failureOf(e: unknown): Failure {
  if (e instanceof StockCheckError) return { title: STOCK_FAILURE_TITLES[e.kind], message: e.message };
  return { title: STOCK_FAILURE_TITLES.failed, message: PlainError.own(e) };
}

/** Why a stock change did not happen, under its title. */
export function FailureNote({ failure }: { failure: Failure | null }) {
  if (!failure) return null;
  return (
    <div className="stock-failure" role="alert">
      <strong>{failure.title}</strong>
      <p>{failure.message}</p>
    </div>
  );
}

/** `optionId` and `locationId`: what the stock panel's filters have chosen, preselected. */
export function AddStockDialog({ scope, optionId = null, locationId, onClose, onDone }: { scope: StockDialogScope; optionId?: string | null; locationId: string | null; onClose(): void; onDone(): void }) {
  const [facts, setFacts] = useState<StockAddFacts | null>(null);
  const [values, setValues] = useState<BatchAddValues>({ ...BATCH_ADD_INITIAL_VALUES, optionId, locationId });
  const [shown, setShown] = useState(false);
  const [busy, setBusy] = useState(false);
  const [failure, setFailure] = useState<Failure | null>(null);
  useEffect(() => {
    if (!scope.shopId) return;
    getStockAddFacts(scope.shopId, scope.itemId)
      .then((f) => {
        setFacts(f);
        setValues((v) => ({ ...v, locationId: v.locationId ?? f.locations[0]?.id ?? null }));
      })
      .catch((e) => setFailure(failureOf(e)));
  }, [scope.shopId, scope.itemId]);

  const check = useMemo(() => {
    if (!facts) return null;
    return BatchAddCheck.run(values, {
      hasVariants: facts.hasVariants, optionIds: facts.variants.map((v) => v.id), locationIds: facts.locations.map((l) => l.id),
      defaultCost: facts.defaultCost, onHand: facts.onHand[onHandKey(facts.hasVariants ? values.optionId : null, values.locationId)] ?? 0, today: todayDay(),
    });
  }, [facts, values]);
  const set = <K extends keyof BatchAddValues>(k: K, v: BatchAddValues[K]) => setValues((s) => ({ ...s, [k]: v }));
  const issueOf = (field: string) => (shown ? check?.issues.find((i) => i.field === field)?.message : undefined);
  const place = facts?.locations.find((l) => l.id === values.locationId)?.name ?? "";
  // The button and the summary stand on the quantity box: no figure while it holds no quantity.
  const typedQty = check ? (check.after === null ? null : check.after - check.before) : null;

  async function save() {
    setShown(true);
    setFailure(null);
    if (!scope.shopId || !scope.userId) return setFailure({ title: STOCK_FAILURE_TITLES.failed, message: SIGNED_OUT_TEXT });
    if (!scope.mayChange) return setFailure({ title: STOCK_FAILURE_TITLES.rejected, message: NO_STOCK_RIGHT_TEXT });
    if (!check?.args) return;
    setBusy(true);
    try {
      const saved = await StockCheckedFlows.add({ shopId: scope.shopId, itemId: scope.itemId }, check.args);
      const note = savedButCheck(saved.mismatches);
      showToast(note ? `${note.title}: ${note.message}` : `Added ${qtyText(check.args.qty)} at ${place}`, note ? "error" : "info");
      onDone();
      onClose();
    } catch (e) {
      setFailure(failureOf(e));
    } finally {
      setBusy(false);
    }
  }

  return (
    <Dialog
      title="Add stock"
      onDismiss={busy ? undefined : onClose}
      actions={
        <>
          <Button variant="secondary" onClick={onClose} disabled={busy}>Cancel</Button>
          <Button onClick={() => void save()} busy={busy} disabled={!facts}>
            {busy ? "Checking with Brenvik…" : `Add ${shownFigure(typedQty, qtyText)}`}
          </Button>
        </>
      }
    >
      <div className="stock-form">
        {facts?.hasVariants ? (
          <label className="stock-field">
            <span>Variant</span>
            <select value={values.optionId ?? ""} onChange={(e) => set("optionId", e.target.value || null)}>
              <option value="">Choose a variant</option>
              {facts.variants.map((v) => <option key={v.id} value={v.id}>{v.name}</option>)}
            </select>
            {issueOf("optionId") ? <em role="alert">{issueOf("optionId")}</em> : null}
          </label>
        ) : null}
        <label className="stock-field">
          <span>Location</span>
          <select value={values.locationId ?? ""} onChange={(e) => set("locationId", e.target.value || null)}>
            {(facts?.locations ?? []).map((l) => <option key={l.id} value={l.id}>{l.name}</option>)}
          </select>
          {issueOf("locationId") ? <em role="alert">{issueOf("locationId")}</em> : null}
        </label>
        <label className="stock-field">
          <span>How many?</span>
          <input inputMode="numeric" value={values.qty} onChange={(e) => set("qty", e.target.value)} autoFocus />
          {issueOf("qty") ? <em role="alert">{issueOf("qty")}</em> : null}
        </label>
        <label className="stock-field">
          <span>Cost each</span>
          <input inputMode="decimal" value={values.cost} onChange={(e) => set("cost", e.target.value)} />
          {values.cost.trim() === "" && facts ? (
            <small>{facts.defaultCost !== null ? `Left blank, we'll use ${Helpers.currencyFormat(facts.defaultCost)}, what you paid last time.` : "Left blank, this stock is counted as costing nothing."}</small>
          ) : null}
          {issueOf("cost") ? <em role="alert">{issueOf("cost")}</em> : null}
        </label>
        <label className="stock-check">
          <input type="checkbox" checked={values.hasExpiry} onChange={(e) => set("hasExpiry", e.target.checked)} />
          <span>Has an expiry date</span>
        </label>
        <small>Sales take the soonest-expiring stock first.</small>
        {values.hasExpiry ? (
          <label className="stock-field">
            <span>Expiry date</span>
            <input type="date" value={values.expiryDate ?? ""} onChange={(e) => set("expiryDate", e.target.value || null)} />
            {issueOf("expiryDate") ? <em role="alert">{issueOf("expiryDate")}</em> : null}
          </label>
        ) : null}
        <label className="stock-field">
          <span>Note</span>
          <input value={values.note} placeholder="Optional, like the supplier or invoice" onChange={(e) => set("note", e.target.value)} />
          {issueOf("note") ? <em role="alert">{issueOf("note")}</em> : null}
        </label>
        {check && place ? <p className="stock-summary">{`${place}: ${qtyText(check.before)} → ${shownFigure(check.after, qtyText)} in stock`}</p> : null}
        {check?.warnings.map((w) => <p key={w} className="stock-warning">{w}</p>)}
        <FailureNote failure={failure} />
      </div>
    </Dialog>
  );
}
