// The open payment method beside the list: its balance and state, the money actions, the last 30
// days, its details, who uses it and its recent activity.
import { Button } from "../ui/Button";
import { showToast } from "../ui/toast";
import { PaymentMethodActions, usePaymentMethodStore } from "./paymentMethodStore";
import { activityLabel, initials, PAYMENT_TEXTS, type PaymentMethod } from "./paymentRules";

const when = (iso: string) => (iso ? new Date(iso).toLocaleString("en-GB", { day: "numeric", month: "short", hour: "2-digit", minute: "2-digit" }) : "");

interface Props {
  shopId: string;
  userId: string;
  method: PaymentMethod;
  canCreate: boolean;
  money(n: number): string;
}

export function MethodPanel({ shopId, userId, method: m, canCreate, money }: Props) {
  const detail = usePaymentMethodStore((s) => s.detailMap[m.id] ?? null);
  const mutating = usePaymentMethodStore((s) => s.mutating);
  const loaded = detail && detail !== "failed" ? detail : null;
  const mine = loaded?.staff.some((p) => p.user_id === userId) ?? false;
  const details: Array<[string, string | null]> = [
    ["Type", m.type.label || null],
    [PAYMENT_TEXTS.bank, m.bank_code],
    [PAYMENT_TEXTS.accountNo, m.acct_no],
    [PAYMENT_TEXTS.terminalId, m.terminal_id],
  ];

  const makeDefault = async () => {
    const ok = await PaymentMethodActions.makeDefault(shopId, userId, m.id);
    const err = usePaymentMethodStore.getState().mutationError;
    showToast(ok ? PAYMENT_TEXTS.defaultSet : (err ?? PAYMENT_TEXTS.defaultFailed), ok ? "info" : "error");
  };

  return (
    <aside className="payments-panel" aria-label={PAYMENT_TEXTS.panel}>
      <div className="payments-panel-head">
        <div>
          <p className="payments-muted">{PAYMENT_TEXTS.panel}</p>
          <h2>{m.name}</h2>
        </div>
        <button type="button" className="payments-link" aria-label="Close" onClick={() => PaymentMethodActions.select(shopId, null)}>
          ✕
        </button>
      </div>
      <p className="payments-balance">{money(m.balance)}</p>
      <p className="payments-muted">
        <span className={m.is_active ? "payments-badge" : "payments-badge payments-badge-off"}>{m.is_active ? PAYMENT_TEXTS.active : PAYMENT_TEXTS.inactive}</span>{" "}
        {m.type.label + (m.is_default ? ` · ${PAYMENT_TEXTS.yourDefault}` : "")}
      </p>
      <div className="payments-actions">
        {canCreate ? (
          <>
            <Button onClick={() => PaymentMethodActions.open("fund")}>{PAYMENT_TEXTS.addMoney}</Button>
            <Button variant="secondary" onClick={() => PaymentMethodActions.open("withdraw")}>{PAYMENT_TEXTS.takeOut}</Button>
            <Button variant="secondary" onClick={() => PaymentMethodActions.open("transfer")}>{PAYMENT_TEXTS.move}</Button>
          </>
        ) : null}
        {mine && !m.is_default ? (
          <Button variant="quiet" busy={mutating} onClick={() => void makeDefault()}>
            {PAYMENT_TEXTS.makeDefault}
          </Button>
        ) : null}
        {canCreate ? (
          <Button variant="quiet" onClick={() => PaymentMethodActions.open("edit")}>
            {PAYMENT_TEXTS.edit}
          </Button>
        ) : null}
      </div>
      <h3>{PAYMENT_TEXTS.last30}</h3>
      <dl className="payments-facts">
        <dt>{PAYMENT_TEXTS.moneyIn}</dt>
        <dd>{money(m.in_30d)}</dd>
        <dt>{PAYMENT_TEXTS.moneyOut}</dt>
        <dd>{money(m.out_30d)}</dd>
        <dt>{PAYMENT_TEXTS.net}</dt>
        <dd>{money(m.in_30d - m.out_30d)}</dd>
      </dl>
      <h3>{PAYMENT_TEXTS.details}</h3>
      <dl className="payments-facts">
        {details
          .filter(([, v]) => v)
          .map(([k, v]) => (
            <div key={k} className="payments-fact">
              <dt>{k}</dt>
              <dd>{v}</dd>
            </div>
          ))}
      </dl>
      {detail === "failed" ? <p className="payments-error">{PAYMENT_TEXTS.notLoaded}</p> : null}
      {loaded ? (
        <>
          <h3>{`${PAYMENT_TEXTS.whoUsesIt} (${loaded.staff.length})`}</h3>
          {loaded.staff.length === 0 ? <p className="payments-muted">{PAYMENT_TEXTS.nobody}</p> : null}
          <ul className="payments-people">
            {loaded.staff.map((p) => (
              <li key={p.user_id}>
                <span className="payments-initials" aria-hidden="true">{initials(p.name)}</span>
                <span>{p.name}</span>
                {p.is_default ? <span className="payments-badge">{PAYMENT_TEXTS.default}</span> : null}
              </li>
            ))}
          </ul>
          <h3>{PAYMENT_TEXTS.recent}</h3>
          {loaded.recent_transactions.length === 0 ? <p className="payments-muted">{PAYMENT_TEXTS.noRecent}</p> : null}
          <ul className="payments-activity" aria-label={PAYMENT_TEXTS.recent}>
            {loaded.recent_transactions.map((t) => (
              <li key={t.id}>
                <span>
                  {activityLabel(t.type)}
                  <br />
                  <small className="payments-muted">{[when(t.created_at), t.note].filter(Boolean).join(" · ")}</small>
                </span>
                <span className={t.direction === "in" ? "payments-in" : "payments-out"}>{(t.direction === "in" ? "+" : "−") + money(t.amount)}</span>
              </li>
            ))}
          </ul>
        </>
      ) : null}
    </aside>
  );
}
