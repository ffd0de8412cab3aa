// The prices panel of a product: its single item price and pack prices, each editable, packs added and
// removed. Every write goes to the server first through the price tiers store (read back after a lost
// answer). Shown over the products screen as a dialog, or in place on the product page.
import { useEffect, useState, type FormEvent, type ReactNode } from "react";
import { useLocalDbRefresh } from "../sync/useLocalDbRefresh";
import { seesCosts } from "../staff/costRights";
import { Button } from "../ui/Button";
import { Dialog } from "../ui/Dialog";
import { showToast } from "../ui/toast";
import { PriceTiersActions, usePriceTiersStore, type PriceTiersState } from "./priceTiersStore";
import type { PriceTier, PriceTierValues, TierCheck, TierField } from "./priceTierRules";
import { PricingFormat } from "./pricingFormat";
import {
  PRICES_TEXTS as T, changedText, formValues, pricesTitle, pricesView, removeQuestion, tierFormView, type TierFormView, type TierRow,
} from "./pricesPanelView";
import "./pricesPanel.css";

const money = PricingFormat.money;

type Failure = { title: string; text: string };
type Mode =
  | { kind: "list" }
  | { kind: "form"; editing: PriceTier | null; values: PriceTierValues; tried: boolean; failure: Failure | null }
  | { kind: "remove"; tier: PriceTier; failure: Failure | null };

export interface PricesPanelProps {
  shopId: string | null;
  itemId: string | null;
  productName: string;
  /** A product with variants prices each variant on its own. */
  variants: ReadonlyArray<{ id: string; name: string }>;
  /** Given: the panel is a dialog that this closes. */
  onClose?: () => void;
}

export function PricesPanel({ shopId, itemId, productName, variants, onClose }: PricesPanelProps) {
  const canSeeCosts = seesCosts(shopId);
  const [optionId, setOptionId] = useState<string | null>(variants[0]?.id ?? null);
  const [mode, setMode] = useState<Mode>({ kind: "list" });
  const store = usePriceTiersStore();
  useEffect(() => {
    setMode({ kind: "list" });
    void PriceTiersActions.open(shopId && itemId ? { shopId, itemId, optionId } : null, { canSeeCosts });
  }, [shopId, itemId, optionId, canSeeCosts]);
  useLocalDbRefresh({ item_pricing: () => void PriceTiersActions.reload() });

  const toList = () => setMode({ kind: "list" });
  const openForm = (editing: PriceTier | null) => setMode({ kind: "form", editing, values: formValues(editing, canSeeCosts), tried: false, failure: null });

  let title = pricesTitle(productName);
  let body: ReactNode;
  let actions: ReactNode;
  if (mode.kind === "form") {
    const check = PriceTiersActions.check(mode.values, mode.editing);
    const view = tierFormView({ editing: mode.editing, tiers: store.tiers, measurements: store.measurements, values: mode.values, check, canSeeCosts, money });
    title = view.title;
    body = <TierForm mode={mode} check={check} view={view} canSeeCosts={canSeeCosts} busy={store.busy} onChange={setMode} onDone={toList} />;
    actions = (
      <>
        <Button variant="secondary" onClick={toList}>{T.cancel}</Button>
        <Button type="submit" form="prices-tier-form" busy={store.busy}>{mode.editing ? T.save : T.add}</Button>
      </>
    );
  } else if (mode.kind === "remove") {
    title = removeQuestion(mode.tier);
    body = (
      <>
        <p>{T.removeText}</p>
        {mode.failure ? <FailureNote failure={mode.failure} /> : null}
      </>
    );
    const remove = async () => {
      const out = await PriceTiersActions.remove(mode.tier);
      if (out.ok) {
        toList();
        if (out.title) showToast(out.title);
      } else if (out.kind !== "busy") setMode({ ...mode, failure: { title: out.title, text: out.message } });
    };
    actions = (
      <>
        <Button variant="secondary" onClick={toList}>{T.cancel}</Button>
        <Button variant="danger" busy={store.busy} onClick={() => void remove()}>{T.remove}</Button>
      </>
    );
  } else {
    body = (
      <TierList state={store} variants={variants} optionId={optionId} onVariant={setOptionId} canSeeCosts={canSeeCosts}
        onEdit={openForm} onRemove={(tier) => setMode({ kind: "remove", tier, failure: null })} />
    );
    actions = (
      <>
        {store.target ? <Button variant="secondary" onClick={() => openForm(null)}>{T.addPack}</Button> : null}
        {onClose ? <Button variant="quiet" onClick={onClose}>{T.close}</Button> : null}
      </>
    );
  }

  if (onClose) {
    return (
      <Dialog title={title} onDismiss={mode.kind === "list" ? onClose : toList} ignoreOutsideClick>
        <div className="prices-panel" aria-label={pricesTitle(productName)}>
          {body}
          <div className="prices-actions">{actions}</div>
        </div>
      </Dialog>
    );
  }
  return (
    <section className="product-page-section prices-panel" aria-label={pricesTitle(productName)}>
      <h2>{title}</h2>
      {body}
      <div className="prices-actions">{actions}</div>
    </section>
  );
}

/** The rows of the tiers held in `state`. */
export function TierList({ state, variants, optionId, onVariant, canSeeCosts, onEdit, onRemove }: {
  state: Pick<PriceTiersState, "tiers" | "loading" | "loadError" | "busy">;
  variants: PricesPanelProps["variants"]; optionId: string | null; onVariant(id: string | null): void; canSeeCosts: boolean;
  onEdit(t: PriceTier): void; onRemove(t: PriceTier): void;
}) {
  const { tiers, loading, loadError, busy } = state;
  const view = pricesView(tiers, canSeeCosts, money);
  const tierOf = (id: string) => tiers.find((t) => t.id === id)!;
  return (
    <>
      {variants.length > 0 ? (
        <label className="prices-field">
          <span>{T.variant}</span>
          <select aria-label={T.variant} value={optionId ?? ""} onChange={(e) => onVariant(e.target.value || null)}>
            {variants.map((v) => (
              <option key={v.id} value={v.id}>{v.name}</option>
            ))}
          </select>
        </label>
      ) : null}
      {loadError ? <p className="prices-error" role="alert">{loadError}</p> : null}
      {loading && tiers.length === 0 ? <p className="prices-muted" role="status">…</p> : null}
      {!loadError && !(loading && tiers.length === 0) ? (
        <>
          <h3>{T.single}</h3>
          {view.single ? (
            <ul className="prices-rows">
              <Row row={view.single} busy={busy} onEdit={() => onEdit(tierOf(view.single!.id))} />
            </ul>
          ) : (
            <p className="prices-muted">{view.noSingle}</p>
          )}
          <h3>{T.packs}</h3>
          {view.noPacks ? (
            <div className="prices-empty">
              <strong>{view.noPacks.title}</strong>
              <p>{view.noPacks.text}</p>
            </div>
          ) : (
            <ul className="prices-rows">
              {view.packs.map((r) => (
                <Row key={r.id} row={r} busy={busy} onEdit={() => onEdit(tierOf(r.id))} onRemove={() => onRemove(tierOf(r.id))} />
              ))}
            </ul>
          )}
        </>
      ) : null}
    </>
  );
}

function Row({ row, busy, onEdit, onRemove }: { row: TierRow; busy: boolean; onEdit(): void; onRemove?: () => void }) {
  return (
    <li className="prices-row" aria-label={row.unit}>
      <div className="prices-row-main">
        <strong>{row.unit}</strong>
        {row.items ? <span>{row.items}</span> : null}
        <span className="prices-price">{row.price}</span>
      </div>
      <div className="prices-row-figures">
        {row.each ? <span>{row.each}</span> : null}
        {row.versus ? <span>{row.versus}</span> : null}
        {row.cost ? <span className="prices-muted">{row.cost}</span> : null}
      </div>
      <div className="prices-row-buttons">
        <Button variant="quiet" disabled={busy} onClick={onEdit}>{T.edit}</Button>
        {onRemove ? <Button variant="quiet" disabled={busy} onClick={onRemove}>{T.remove}</Button> : null}
      </div>
    </li>
  );
}

function FailureNote({ failure }: { failure: Failure }) {
  return (
    <div className="prices-failure" role="alert">
      <strong>{failure.title}</strong>
      <p>{failure.text}</p>
    </div>
  );
}

function TierForm({ mode, check, view: v, canSeeCosts, busy, onChange, onDone }: {
  mode: Extract<Mode, { kind: "form" }>; check: TierCheck; view: TierFormView; canSeeCosts: boolean; busy: boolean; onChange(m: Mode): void; onDone(): void;
}) {
  const { editing, values, tried, failure } = mode;
  const set = (field: keyof PriceTierValues, text: string) => onChange({ ...mode, values: { ...values, [field]: field === "measurementId" ? text || null : text } });
  const error = (field: TierField) => (tried && check.errors[field] ? <span className="prices-error">{check.errors[field]}</span> : null);

  const submit = async (e: FormEvent) => {
    e.preventDefault();
    if (busy) return;
    const out = await PriceTiersActions.save(values, editing);
    if (out.ok) {
      onDone();
      if (out.title) showToast(out.note ? `${out.title}. ${out.note}` : out.title, out.note ? "error" : "info");
      return;
    }
    if (out.kind === "busy") return;
    if (out.kind === "invalid") return onChange({ ...mode, tried: true, failure: null });
    // Changed elsewhere: what was typed stays, and the next save compares against the server's figures.
    const changed = out.kind === "changed" && out.serverTier ? out.serverTier : null;
    onChange({
      ...mode,
      tried: true,
      editing: changed ?? editing,
      failure: { title: out.title, text: changed ? changedText(changed, canSeeCosts, money) : out.message },
    });
  };

  return (
    <form id="prices-tier-form" className="prices-form" onSubmit={(e) => void submit(e)}>
      {!v.isBase ? (
        <>
          <label className="prices-field">
            <span>{T.soldIn}</span>
            <select aria-label={T.soldIn} value={values.measurementId ?? ""} disabled={editing !== null} onChange={(e) => set("measurementId", e.target.value)}>
              {editing ? null : <option value="">{T.chooseUnit}</option>}
              {v.units.map((m) => (
                <option key={m.id} value={m.id}>{m.name}</option>
              ))}
            </select>
            {v.noUnitLeft ? <small className="prices-muted">{v.noUnitLeft}</small> : null}
            {error("measurementId")}
          </label>
          <label className="prices-field">
            <span>{T.itemsIn}</span>
            <input aria-label={T.itemsIn} inputMode="numeric" value={values.pack} onChange={(e) => set("pack", e.target.value)} />
            <small className="prices-muted">{T.itemsHint}</small>
            {error("pack")}
          </label>
        </>
      ) : null}
      <label className="prices-field">
        <span>{T.price}</span>
        <input aria-label={T.price} inputMode="decimal" value={values.price} onChange={(e) => set("price", e.target.value)} autoFocus={editing !== null} />
        <small className="prices-muted">{v.priceHint}</small>
        {v.singly ? <small className="prices-muted">{v.singly}</small> : null}
        {error("price")}
      </label>
      {v.costHint ? (
        <label className="prices-field">
          <span>{T.cost}</span>
          <input aria-label={T.cost} inputMode="decimal" value={values.cost} onChange={(e) => set("cost", e.target.value)} />
          <small className="prices-muted">{v.costHint}</small>
          {v.blankCost ? <small className="prices-muted">{v.blankCost}</small> : null}
          {error("cost")}
        </label>
      ) : null}
      {check.warnings.map((w) => (
        <p key={w} className="prices-warning">{w}</p>
      ))}
      {v.summary ? <p className="prices-summary">{v.summary}</p> : null}
      {v.profit ? <p className="prices-muted">{v.profit}</p> : null}
      {v.note ? <p className="prices-muted">{v.note}</p> : null}
      {failure ? <FailureNote failure={failure} /> : null}
    </form>
  );
}
