// The restock plan: what to buy next, grouped by urgency or supplier, with picks saved as restock lists.
import { useEffect, useState } from "react";
import { useNavigate } from "react-router";
import { AppError, PlainError } from "../api/errors";
import { useShopStore } from "../identity/shopStore";
import { Helpers } from "../selling/money";
import { actingUserId } from "../staff/actingUser";
import { Button } from "../ui/Button";
import { showToast } from "../ui/toast";
import { isOverBudget, lineQty, picksSummary, typedLineCost, type RestockGroup } from "./restockGroups";
import { shownFigure } from "../ui/typedNumbers";
import type { SavedRestockList } from "./restockLists";
import { RestockLineDetail } from "./RestockLineDetail";
import { RestockFlow, RestockQtyRefused, useRestockPlanStore } from "./restockPlanStore";
import { budgetValue, RESTOCK_PLANS, restockQtyRefusal } from "./restockSettings";
import { RestockSettingsDialog } from "./RestockSettingsDialog";
import { lineKey, type RestockLine, type RestockPlan } from "./restockTypes";
import { RestockWords } from "./restockWords";
import { useRestockGroups } from "./useRestockGroups";
import "./restock.css";
import { ExportButton } from "../exports/ExportSheet";
import { ListExportFilters } from "../exports/listExportFilters";

type Money = (n: number) => string;

function Figure({ label, value, note }: { label: string; value: string; note: string }) {
  return (
    <div className="restock-figure">
      <span className="restock-muted">{label}</span>
      <strong>{value}</strong>
      <span className="restock-muted">{note}</span>
    </div>
  );
}

function Figures({ plan, money }: { plan: RestockPlan; money: Money }) {
  const settings = useRestockPlanStore((s) => s.settings);
  const lead = RestockWords.leadDays(settings, plan);
  const limit = budgetValue(settings.budget);
  const budget = limit === null ? null : money(limit);
  return (
    <>
      <section className="restock-figures">
        <Figure label="To buy" value={String(plan.products)} note={RestockWords.outOfStockNote(plan.out_of_stock)} />
        <Figure label="Estimated cost" value={money(plan.cost)} note={RestockWords.costNote(plan, budget)} />
        <Figure label="Order now" value={String(plan.order_now)} note={RestockWords.orderNowNote(lead)} />
        <Figure label="Accuracy" value={RestockWords.accuracy(plan)} note={RestockWords.ACCURACY_NOTE} />
      </section>
      <p className="restock-muted">
        {RestockWords.follow(plan)} A delivery takes {RestockWords.leadText(lead)}.
      </p>
    </>
  );
}

function LineRow({ line, money }: { line: RestockLine; money: Money }) {
  const key = lineKey(line);
  const picked = useRestockPlanStore((s) => s.selected.includes(key));
  const qty = useRestockPlanStore((s) => s.qty);
  const qtyText = useRestockPlanStore((s) => s.qtyText);
  const typed = qtyText[key];
  const said = typed === undefined ? null : restockQtyRefusal(typed);
  const open = useRestockPlanStore((s) => s.openKey === key);
  const name = line.variant_name ? `${line.name ?? ""} · ${line.variant_name}` : (line.name ?? line.item_id);
  return (
    <li className={open ? "restock-line restock-open" : "restock-line"}>
      <div className="restock-line-row">
        <input type="checkbox" aria-label={`Pick ${name}`} checked={picked} onChange={() => RestockFlow.toggle(key)} />
        <button type="button" className="restock-name" aria-expanded={open} onClick={() => RestockFlow.open(key)}>
          {name}
        </button>
        {isOverBudget(line) ? <span className="restock-tag">Over budget</span> : null}
        <input
          className="restock-qty"
          inputMode="numeric"
          aria-label={`Quantity of ${name}`}
          aria-invalid={said ? true : undefined}
          value={typed ?? String(lineQty(line, qty))}
          onChange={(e) => RestockFlow.typeQty(key, e.target.value)}
          onBlur={() => RestockFlow.leaveQty(key)}
        />
        <span className="restock-cost">{shownFigure(typedLineCost(line, qty, qtyText), money)}</span>
      </div>
      {said ? <p className="restock-refusal" role="alert">{said}</p> : null}
      {open ? <RestockLineDetail line={line} money={money} /> : null}
    </li>
  );
}

function Group({ group, money, onSave, saving }: { group: RestockGroup; money: Money; onSave: (lines: RestockLine[], name?: string) => void; saving: boolean }) {
  const selected = useRestockPlanStore((s) => s.selected);
  const allPicked = group.lines.every((l) => selected.includes(lineKey(l)));
  return (
    <section className="restock-group" aria-label={group.title}>
      <header>
        <h2>{group.title}</h2>
        <span className="restock-muted">
          {group.lines.length} · {shownFigure(group.cost, money)}
        </span>
        <Button variant="quiet" onClick={() => RestockFlow.pickAll(group.lines, !allPicked)}>
          {allPicked ? "Unpick all" : "Pick all"}
        </Button>
        {group.supplier ? (
          <Button variant="secondary" busy={saving} onClick={() => onSave(group.lines.filter((l) => !isOverBudget(l)), group.title)}>
            Restock list
          </Button>
        ) : null}
      </header>
      <ul>
        {group.lines.map((l) => (
          <LineRow key={lineKey(l)} line={l} money={money} />
        ))}
      </ul>
    </section>
  );
}

export function RestockPlanScreen() {
  const shopId = useShopStore((s) => s.shopId);
  const currency = useShopStore((s) => s.currency);
  const money: Money = (n) => Helpers.currencyFormat(n, currency);
  const navigate = useNavigate();
  const s = useRestockPlanStore();
  const groups = useRestockGroups();
  const [saved, setSaved] = useState<SavedRestockList | null>(null);

  useEffect(() => {
    if (!shopId) return;
    void RestockFlow.load(shopId);
    void RestockFlow.loadScopes(shopId);
  }, [shopId]);

  const save = async (lines: RestockLine[], name?: string) => {
    try {
      setSaved(await RestockFlow.save({ shopId, userId: actingUserId(), lines, name }));
      showToast(RestockWords.SAVED);
    } catch (e) {
      if (e instanceof RestockQtyRefused) return void showToast(e.message, "error");
      showToast(e instanceof AppError ? PlainError.own(e, RestockWords.SAVE_FAILED) : RestockWords.SAVE_FAILED, "error");
    }
  };

  const lines = s.plan?.lines ?? [];
  const picks = picksSummary(lines, s.selected, s.qty, s.qtyText);

  return (
    <main className="screen restock-screen" data-page="Restock plan">
      <div className="restock-head">
        <h1>Restock plan</h1>
        <ExportButton resource="restock_plan" filters={ListExportFilters.restockPlan(s.settings)} />
        <div className="restock-chips" role="tablist" aria-label="Plan for">
          {RESTOCK_PLANS.map((p) => (
            <button key={p.id} type="button" role="tab" aria-selected={s.settings.plan === p.id} onClick={() => shopId && void RestockFlow.change(shopId, { plan: p.id })}>
              {p.label}
            </button>
          ))}
        </div>
        <div className="restock-chips" role="tablist" aria-label="Group by">
          {(["urgency", "supplier"] as const).map((g) => (
            <button key={g} type="button" role="tab" aria-selected={s.settings.group === g} onClick={() => shopId && void RestockFlow.change(shopId, { group: g })}>
              {g === "urgency" ? "By urgency" : "By supplier"}
            </button>
          ))}
        </div>
        <Button variant="secondary" onClick={RestockFlow.openSettings}>
          Settings
        </Button>
      </div>

      {saved ? (
        <p className="restock-saved" role="status">
          {RestockWords.SAVED}: {saved.title}
          <Button variant="quiet" onClick={() => void navigate(`/dashboard?tab=purchases&wishlist=${encodeURIComponent(saved.id)}`)}>
            Open
          </Button>
        </p>
      ) : null}

      {s.plan && s.status !== "failed" ? <Figures plan={s.plan} money={money} /> : null}

      {s.status === "loading" && !s.plan ? (
        <div className="restock-empty" role="status" aria-label="Loading">
          <span className="ui-spinner" aria-hidden="true" />
        </div>
      ) : s.status === "failed" ? (
        <div className="restock-empty" role="alert">
          <h2>{RestockWords.FAILED_TITLE}</h2>
          <p>{s.error}</p>
          <Button variant="secondary" onClick={() => shopId && void RestockFlow.load(shopId)}>
            Try again
          </Button>
        </div>
      ) : s.plan && lines.length === 0 ? (
        <div className="restock-empty">
          <h2>{RestockWords.EMPTY_TITLE}</h2>
          <p>{RestockWords.EMPTY_TEXT}</p>
        </div>
      ) : (
        <div className="restock-groups" aria-busy={s.status === "loading"}>
          {groups.map((g) => (
            <Group key={g.id} group={g} money={money} onSave={(l, n) => void save(l, n)} saving={s.saving} />
          ))}
        </div>
      )}

      {picks.lines > 0 ? (
        <footer className="restock-picks">
          <span>
            {picks.lines} picked · {shownFigure(picks.units)} units · {shownFigure(picks.cost, money)}
          </span>
          <Button busy={s.saving} onClick={() => void save(lines.filter((l) => s.selected.includes(lineKey(l))))}>
            Save as restock list
          </Button>
        </footer>
      ) : null}

      {s.settingsOpen && shopId ? <RestockSettingsDialog shopId={shopId} /> : null}
    </main>
  );
}
