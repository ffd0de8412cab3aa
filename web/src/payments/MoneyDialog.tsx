// Adding money to a method, taking it out, or moving it to another active method.
import { useState } from "react";
import { Button } from "../ui/Button";
import { Dialog } from "../ui/Dialog";
import { amountOf, amountProblem, MONEY_DIALOG, MONEY_DIALOG_TEXTS, noteOf, type MoneyKind, type PaymentMethod } from "./paymentRules";

interface Props {
  kind: MoneyKind;
  method: PaymentMethod;
  /** The other active methods, which money can be moved into. */
  others: PaymentMethod[];
  money(n: number): string;
  busy: boolean;
  error: string | null;
  onCancel(): void;
  onSend(amount: number, note: string | null, toMethodId?: string): void;
}

export function MoneyDialog({ kind, method, others, money, busy, error, onCancel, onSend }: Props) {
  const copy = MONEY_DIALOG[kind];
  const [amount, setAmount] = useState("");
  const [note, setNote] = useState("");
  const [to, setTo] = useState(others[0]?.id ?? "");
  const problem = amountProblem(kind, amount, method.balance, money);
  const noTarget = kind === "transfer" && others.length === 0;
  const ready = problem === null && !noTarget && (kind !== "transfer" || to !== "");
  const send = () => {
    if (ready) onSend(amountOf(amount)!, noteOf(note), kind === "transfer" ? to : undefined);
  };
  return (
    <Dialog
      title={copy.title}
      onDismiss={busy ? undefined : onCancel}
      actions={
        <>
          <Button variant="secondary" disabled={busy} onClick={onCancel}>
            {MONEY_DIALOG_TEXTS.cancel}
          </Button>
          <Button busy={busy} disabled={!ready} onClick={send}>
            {copy.action}
          </Button>
        </>
      }
    >
      <p className="payments-muted">{`${copy.place} ${method.name} · ${money(method.balance)}${copy.tail}`}</p>
      <form
        className="payments-form"
        onSubmit={(e) => {
          e.preventDefault();
          send();
        }}
      >
        <label className="payments-field">
          {MONEY_DIALOG_TEXTS.amount}
          <span className="payments-amount">
            <input inputMode="decimal" autoFocus aria-label={MONEY_DIALOG_TEXTS.amount} value={amount} onChange={(e) => setAmount(e.target.value)} aria-invalid={!!problem?.text} />
            {kind !== "fund" && method.balance > 0 ? (
              <button type="button" className="payments-link" onClick={() => setAmount(String(method.balance))}>
                {MONEY_DIALOG_TEXTS.allOfIt}
              </button>
            ) : null}
          </span>
        </label>
        {problem?.text ? <p className="payments-error">{problem.text}</p> : null}
        {kind === "transfer" ? (
          noTarget ? (
            <p className="payments-muted">{MONEY_DIALOG_TEXTS.noTarget}</p>
          ) : (
            <label className="payments-field">
              {MONEY_DIALOG_TEXTS.to}
              <select aria-label={MONEY_DIALOG_TEXTS.to} value={to} onChange={(e) => setTo(e.target.value)}>
                {others.map((o) => (
                  <option key={o.id} value={o.id}>
                    {`${o.name} · ${money(o.balance)}`}
                  </option>
                ))}
              </select>
            </label>
          )
        ) : null}
        <label className="payments-field">
          {MONEY_DIALOG_TEXTS.note}
          <input aria-label={MONEY_DIALOG_TEXTS.note} placeholder={MONEY_DIALOG_TEXTS.optional} value={note} onChange={(e) => setNote(e.target.value)} />
        </label>
        {error ? <p className="payments-error" role="alert">{error}</p> : null}
      </form>
    </Dialog>
  );
}
