// The pay sheet: generic over its pay source, so the till and other checkouts share it. Page thread.
import { useEffect, useMemo, useReducer, useRef, useState, type KeyboardEvent } from "react";
import { Button } from "../ui/Button";
import { SalesPay, type PayMethod } from "./checkoutPay";
import { SalesCheckout } from "./checkoutSale";
import { useAddSalesUiStore, type AddSalesUiState } from "./checkoutStore";
import { PayActions, type PayContext } from "./paySheetActions";
import { ACCOUNT_TEXTS, matchAccounts, paySheetView, type AccountItem, type SheetView } from "./paySheetView";
import "./paySheet.css";
import { PlainError } from "../api/errors";

export interface PaySource {
  methods: readonly PayMethod[];
  total: number;
  discount: number;
  lineCount: number;
  dueKey: string;
  /** The currency symbol beside the amount field. */
  symbol: string;
  money(n: number): string;
  submit(): void;
  chooseCustomer(): void;
  /** Reads ahead what completing will check; called as the sheet opens and when its customer changes. */
  prepare?(): void;
}

/** Enter presses the primary button unless Shift is held, text is composing, or focus is on a button or a picker. */
export function enterPresses(e: Pick<KeyboardEvent, "key" | "shiftKey" | "target"> & { nativeEvent?: { isComposing?: boolean } }): boolean {
  if (e.key !== "Enter" || e.shiftKey || e.nativeEvent?.isComposing) return false;
  const el = e.target as HTMLElement | null;
  if (el?.closest?.("button, [data-ignore-keys]")) return false;
  return true;
}

export function PaySheet({ source }: { source: PaySource }) {
  const st = useAddSalesUiStore();
  useEffect(() => {
    if (st.isPaymentOpen) PayActions.open({ methods: source.methods, dueKey: source.dueKey });
    // Only on opening: the sheet clears its own state then.
  }, [st.isPaymentOpen]);
  useEffect(() => {
    if (st.isPaymentOpen) source.prepare?.();
  }, [st.isPaymentOpen, st.selectedCustomer?.id]);
  return st.isPaymentOpen ? <PaySheetView source={source} st={st} /> : null;
}

/** The open sheet for a given checkout state. */
export function PaySheetView({ source, st }: { source: PaySource; st: AddSalesUiState }) {
  // The saved credit days live in web storage; saving them redraws the sheet.
  const [, savedChanged] = useReducer((n: number) => n + 1, 0);
  const amountField = useRef<HTMLInputElement | null>(null);
  const ctx: PayContext = useMemo(() => ({ methods: source.methods, dueKey: source.dueKey }), [source.methods, source.dueKey]);
  const method = source.methods.find((m) => m.id === st.selectedPaymentMethod) ?? null;
  // While the sale saves, its own figures: the source's cart is emptied before the sheet closes.
  const figures = (st.isSubmittingSale && st.savingFigures) || source;
  const summary = SalesPay.summary({ total: figures.total, payments: st.payments, text: st.cashTendered, method, isLater: st.allowIncompletePayment, customer: st.selectedCustomer, methods: source.methods });
  let capText: string | null = null;
  if (summary.onCredit) {
    try {
      SalesCheckout.checkOwingCap(st.selectedCustomer, summary.remaining, source.money);
    } catch (e) {
      capText = PlainError.own(e);
    }
  }
  const view = paySheetView({
    summary, methods: source.methods, method, text: st.cashTendered, payments: st.payments, customer: st.selectedCustomer,
    lineCount: figures.lineCount, discount: figures.discount, dueDay: st.payLaterDate, savedDays: PayActions.savedDueDays(ctx),
    capText, submitting: st.isSubmittingSale, now: new Date(), money: source.money,
  });

  const press = () => {
    const state = view.button.state;
    if (view.button.disabled) return;
    if (state === "choose") source.chooseCustomer();
    else if (state === "part") PayActions.addPart(ctx, summary);
    else source.submit();
  };

  return (
    <div className="ui-backdrop">
      <section className="pay-sheet" role="dialog" aria-modal="true" aria-label={view.title} onKeyDown={(e) => enterPresses(e) && (e.preventDefault(), press())}>
        <PayHeader view={view} onClose={PayActions.close} />
        {view.noMethods ? <p className="pay-note">{view.noMethods}</p> : null}
        <div className="pay-types" role="group">
          {view.types.map((t) => (
            <Button key={t.type} variant={t.chosen ? "primary" : "secondary"} aria-pressed={t.chosen}
              onClick={() => (t.type === "later" ? PayActions.setLater(ctx, true) : PayActions.selectType(ctx, t.type))}>
              {t.label}
            </Button>
          ))}
        </div>
        {view.accounts?.kind === "chips" ? (
          <div className="pay-accounts" data-ignore-keys>
            {view.accounts.items.map((a) => (
              <Button key={a.id} variant={a.chosen ? "primary" : "quiet"} onClick={() => PayActions.selectMethodById(ctx, a.id)}>
                {a.name} <small>{a.detail ?? ""}</small>
              </Button>
            ))}
          </div>
        ) : null}
        {view.accounts?.kind === "list" ? (
          // A new type starts with an empty search.
          <AccountList key={method?.type_code} items={view.accounts.items} methods={source.methods}
            onPick={(id) => (PayActions.selectMethodById(ctx, id), amountField.current?.focus())} />
        ) : null}
        {view.entry ? (
          <div className="pay-entry">
            <label>
              Paying now <span>{source.symbol}</span>
              <input ref={amountField} inputMode="decimal" autoFocus value={st.cashTendered} placeholder={view.entry.placeholder} onChange={(e) => PayActions.setAmount(e.target.value)} />
            </label>
            <div className="pay-chips">
              {view.entry.chips.map((c) => (
                <Button key={c.label} variant={c.chosen ? "primary" : "quiet"} onClick={() => PayActions.setAmount(c.value)}>{c.label}</Button>
              ))}
            </div>
          </div>
        ) : null}
        {view.status ? <p className={`pay-status pay-${view.status.tone}`}>{view.status.text}</p> : null}
        {view.payments.length > 0 ? (
          <div className="pay-list">
            <h3>Payments</h3>
            {view.payments.map((p, i) => (
              <div key={i} className="pay-row">
                <span>{p.name}</span><span>{p.amount}</span>
                <Button variant="quiet" aria-label="Remove payment" onClick={() => PayActions.removePayment(i)}>×</Button>
              </div>
            ))}
          </div>
        ) : null}
        {view.credit ? <CreditPanel view={view} ctx={ctx} onSaved={savedChanged} /> : null}
        <Button className="pay-primary" busy={st.isSubmittingSale} disabled={view.button.disabled} onClick={press}>{view.button.label}</Button>
      </section>
    </div>
  );
}

/** More accounts of one type than chips hold: a search over them; Enter takes the first match. */
function AccountList({ items, methods, onPick }: { items: AccountItem[]; methods: readonly PayMethod[]; onPick(id: string): void }) {
  const [query, setQuery] = useState("");
  const matches = matchAccounts(items, methods, query);
  const onKey = (e: KeyboardEvent<HTMLInputElement>) => {
    if (e.key !== "Enter" || e.nativeEvent.isComposing) return;
    e.preventDefault();
    if (matches[0]) onPick(matches[0].id);
  };
  return (
    <div className="pay-account-list" data-ignore-keys>
      <label>
        <span>{ACCOUNT_TEXTS.label}</span>
        <input type="search" aria-label={ACCOUNT_TEXTS.search} placeholder={ACCOUNT_TEXTS.search} value={query} onChange={(e) => setQuery(e.target.value)} onKeyDown={onKey} />
      </label>
      {matches.length === 0 ? (
        <p className="pay-note">{ACCOUNT_TEXTS.none}</p>
      ) : (
        <div role="listbox" aria-label={ACCOUNT_TEXTS.label}>
          {matches.map((a) => (
            <button key={a.id} type="button" role="option" aria-selected={a.chosen} className={a.chosen ? "pay-account pay-account-chosen" : "pay-account"} onClick={() => onPick(a.id)}>
              <span>{a.name}</span> <small>{a.detail ?? ""}</small>
            </button>
          ))}
        </div>
      )}
    </div>
  );
}

function PayHeader({ view, onClose }: { view: SheetView; onClose: () => void }) {
  return (
    <header className="pay-header">
      <h2>{view.title}</h2>
      <span>{view.items}</span>
      <span className="pay-badge">{view.customerBadge}</span>
      <Button variant="quiet" aria-label="Close" onClick={onClose}>×</Button>
      <div className="pay-amount">
        <small>{view.amountLabel}</small>
        <strong>{view.amount}</strong>
        {view.paidLine ? <small>{view.paidLine}</small> : null}
        {view.progress !== null ? <progress value={view.progress} max={1} /> : null}
        {view.discountLine ? <small>{view.discountLine}</small> : null}
      </div>
    </header>
  );
}

function CreditPanel({ view, ctx, onSaved }: { view: SheetView; ctx: PayContext; onSaved: () => void }) {
  const c = view.credit!;
  if (c.kind === "none") return <p className="pay-note">{c.text}</p>;
  const tomorrow = SalesPay.dueIn(1);
  return (
    <div className="pay-credit" data-ignore-keys>
      <p>{c.title} <strong>{c.amount}</strong></p>
      <div className="pay-chips">
        {c.presets.map((p) => (
          <Button key={p.days} variant={p.chosen ? "primary" : "quiet"} onClick={() => PayActions.setDueDays(ctx, p.days)}>{p.label}</Button>
        ))}
        <label>
          {c.picked ?? "Pick date"}
          <input type="date" min={tomorrow} onChange={(e) => PayActions.setDueDate(e.target.value)} />
        </label>
      </div>
      <p>{c.due}</p>
      {c.makeDefault ? (
        <Button variant="quiet" onClick={() => (PayActions.setSavedDueDays(ctx, c.makeDefaultDays!), onSaved())}>{c.makeDefault}</Button>
      ) : null}
      {c.capText ? <p className="pay-status pay-error">{c.capText}</p> : null}
    </div>
  );
}
