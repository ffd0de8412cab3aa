// Taking a payment against what a customer owes: the amount, the account it is paid into (grouped by
// the kind of account), and the deposit spread over their unpaid sales oldest first.
import { useEffect, useState } from "react";
import { AppError, PlainError } from "../api/errors";
import type { PayMethod } from "../selling/checkoutPay";
import { Helpers, roundMoney } from "../selling/money";
import { SalesPay } from "../selling/checkoutPay";
import { Button } from "../ui/Button";
import { showToast } from "../ui/toast";
import { CustomersMutationsRepo, type CustomerScope } from "./CustomersMutationsRepo";
import { DEPOSIT_TOLERANCE } from "./customerRules";
import { DepositAccountsRepo, type PayType } from "./depositAccounts";

interface Props {
  scope: CustomerScope;
  customerId: string;
  owed: number;
  onApplied(owed: number): void;
}

export function DepositPanel({ scope, customerId, owed, onApplied }: Props) {
  const [types, setTypes] = useState<PayType[]>([]);
  const [methods, setMethods] = useState<PayMethod[]>([]);
  const [typeId, setTypeId] = useState<string | null>(null);
  const [methodId, setMethodId] = useState<string | null>(null);
  const [typed, setTyped] = useState("");
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);

  useEffect(() => {
    void DepositAccountsRepo.load(scope.shopId, scope.userId)
      .then(({ types: t, methods: m }) => {
        setTypes(t);
        setMethods(m);
        const first = m.find((x) => x.shop_default) ?? m[0];
        if (first) (setTypeId(first.type_id), setMethodId(first.id));
        else if (t[0]) setTypeId(t[0].id);
      })
      .catch(() => setError("Failed to apply deposit. Please try again."));
  }, [scope.shopId, scope.userId]);

  // The amount as typed: what is no amount (or a third decimal) is said beside the box, never rounded or read as 0.
  const said = SalesPay.amountRefusal(typed);
  const amount = said ? 0 : SalesPay.parseAmount(typed);
  // Warned only where the check refuses: a cent over is a rounding difference it takes.
  const over = amount > roundMoney(owed + DEPOSIT_TOLERANCE);
  const ofType = methods.filter((m) => m.type_id === typeId);
  const apply = async () => {
    if (!methodId || !typeId) return;
    setBusy(true);
    setError(null);
    try {
      const done = await CustomersMutationsRepo.applyDeposit(scope, { customerId, amount, paymentMethodId: methodId, paymentMethodTypeId: typeId });
      showToast("Deposit applied");
      setTyped("");
      onApplied(done.owed);
    } catch (e) {
      setError(e instanceof AppError && e.code === "VALIDATION_ERROR" ? PlainError.own(e, "Failed to apply deposit. Please try again.") : "Failed to apply deposit. Please try again.");
    } finally {
      setBusy(false);
    }
  };
  return (
    <section className="customers-deposit" aria-label="Deposit">
      <p>
        Owed <strong>{Helpers.currencyFormat(owed)}</strong>
      </p>
      <p className="customers-muted">Deposit clears the earliest unpaid sales first</p>
      <label className="customers-field">
        Amount
        <input inputMode="decimal" aria-invalid={said ? true : undefined} value={typed} onChange={(e) => setTyped(e.target.value)} />
        <span className="customers-muted">Max {Helpers.currencyFormat(owed)}</span>
        {over ? <span className="customers-error">More than they owe</span> : null}
        {said ? <span className="customers-error" role="alert">{said}</span> : null}
      </label>
      <div className="customers-types" role="group" aria-label="Account type">
        {types.map((t) => (
          <Button key={t.id} variant={t.id === typeId ? "primary" : "secondary"} aria-pressed={t.id === typeId} onClick={() => (setTypeId(t.id), setMethodId(methods.find((m) => m.type_id === t.id)?.id ?? null))}>
            {t.label}
          </Button>
        ))}
      </div>
      {ofType.length === 0 ? (
        <p className="customers-muted">No methods for this type</p>
      ) : (
        <div className="customers-methods" role="radiogroup" aria-label="Account">
          {ofType.map((m) => (
            <label key={m.id}>
              <input type="radio" name="deposit-method" checked={m.id === methodId} onChange={() => setMethodId(m.id)} /> {m.name}
            </label>
          ))}
        </div>
      )}
      {error ? <p className="customers-error">{error}</p> : null}
      <Button busy={busy} disabled={!methodId || !(amount > 0) || over} onClick={() => void apply()}>
        Apply deposit
      </Button>
    </section>
  );
}
