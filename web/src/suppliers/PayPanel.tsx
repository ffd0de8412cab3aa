// Paying a supplier: the amount ("Pay all" fills in what is owed), the account the money comes from,
// and the payment spread over their open purchases oldest first.
import { useEffect, useState } from "react";
import { DepositAccountsRepo, type PayType } from "../customers/depositAccounts";
import type { PayMethod } from "../selling/checkoutPay";
import { Helpers, roundMoney } from "../selling/money";
import { SalesPay } from "../selling/checkoutPay";
import { Button } from "../ui/Button";
import { showToast } from "../ui/toast";
import { SupplierMutationsRepo, type SupplierScope } from "./SupplierMutationsRepo";
import { failureText, payable } from "./supplierRules";

interface Props {
  scope: SupplierScope;
  supplierId: string;
  owed: number;
  onPaid(): void;
}

export function PayPanel({ scope, supplierId, owed, onPaid }: Props) {
  const [types, setTypes] = useState<PayType[]>([]);
  const [methods, setMethods] = useState<PayMethod[]>([]);
  const [methodId, setMethodId] = useState<string | null>(null);
  const [typed, setTyped] = useState("");
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);

  useEffect(() => {
    void DepositAccountsRepo.load(scope.shopId, scope.userId).then(
      ({ types: t, methods: m }) => (setTypes(t), setMethods(m.filter((x) => x.is_active))),
      (e) => setError(failureText(e)),
    );
  }, [scope.shopId, scope.userId]);

  // The amount as typed: what is no amount (or a third decimal) is said beside the box, never rounded or read as 0.
  const said = SalesPay.amountRefusal(typed);
  const amount = said ? 0 : SalesPay.parseAmount(typed);
  // Warned and held back exactly where the repository refuses: a cent over is a rounding difference it takes.
  const over = amount > 0 && !payable(amount, owed);
  const method = methods.find((m) => m.id === methodId) ?? null;
  const pay = async () => {
    if (!method) return setError("Pick where the money comes from");
    if (!payable(amount, owed)) return;
    setBusy(true);
    setError(null);
    try {
      await SupplierMutationsRepo.pay(scope, { supplierId, amount, paymentMethodId: method.id, paymentMethodTypeId: method.type_id });
      showToast("Payment recorded");
      setTyped("");
      onPaid();
    } catch (e) {
      setError(failureText(e));
    } finally {
      setBusy(false);
    }
  };
  const typeLabel = (id: string) => types.find((t) => t.id === id)?.label ?? "";
  return (
    <section className="suppliers-pay" aria-label="Pay supplier">
      <h3>Pay supplier</h3>
      <p className="suppliers-muted">Clears the oldest purchases first</p>
      <label className="suppliers-field">
        Amount
        <span className="suppliers-amount">
          <input inputMode="decimal" value={typed} onChange={(e) => setTyped(e.target.value)} aria-label="Amount" aria-invalid={said ? true : undefined} />
          <Button variant="secondary" onClick={() => setTyped(String(roundMoney(owed)))}>
            Pay all
          </Button>
        </span>
        <span className="suppliers-muted">Owed {Helpers.currencyFormat(owed)}</span>
        {over ? <span className="suppliers-error">More than you owe</span> : null}
        {said ? <span className="suppliers-error" role="alert">{said}</span> : null}
      </label>
      <div className="suppliers-methods" role="radiogroup" aria-label="Pay from">
        {methods.map((m) => (
          <label key={m.id}>
            <input type="radio" name="supplier-pay-method" checked={m.id === methodId} onChange={() => (setMethodId(m.id), setError(null))} /> {m.name}
            <span className="suppliers-muted"> · {typeLabel(m.type_id)}</span>
          </label>
        ))}
      </div>
      {error ? <p className="suppliers-error">{error}</p> : null}
      <Button busy={busy} disabled={!(amount > 0) || over} onClick={() => void pay()}>
        Pay {amount > 0 ? Helpers.currencyFormat(amount) : ""}
      </Button>
    </section>
  );
}
