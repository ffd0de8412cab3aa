// The purchase detail's three changes: edit the lines, delete the purchase, record a payment. Each
// checks what was typed, sends one change, and tells the detail to read the purchase again.
import { useEffect, useMemo, useState } from "react";
import { AppError, PlainError } from "../api/errors";
import { SalesPay, type PayMethod } from "../selling/checkoutPay";
import { DepositAccountsRepo } from "../customers/depositAccounts";
import { Helpers, roundMoney } from "../selling/money";
import { actingUserId } from "../staff/actingUser";
import { Button } from "../ui/Button";
import { Dialog } from "../ui/Dialog";
import { showToast } from "../ui/toast";
import { PurchaseEditCalc, PurchaseEditParams, PurchaseEditReason, PURCHASE_EDIT_TEXTS as T, lineLabel, type LineEdit } from "./purchaseEditRules";
import { PurchaseStockBalancesRepo, type PurchaseDetail } from "./purchaseLogData";
import { PurchasesMutations, type WriteSeams } from "./purchaseWrites";

export type PurchaseChange = "edit" | "delete" | "pay";

const seams = (): WriteSeams => ({ newId: () => crypto.randomUUID(), now: () => new Date(), userId: () => actingUserId() ?? "" });
const messageOf = (e: unknown, fallback: string) => (e instanceof AppError || e instanceof Error ? PlainError.own(e, fallback) : fallback);

function useAccounts(shopId: string): PayMethod[] {
  const [methods, setMethods] = useState<PayMethod[]>([]);
  useEffect(() => {
    const userId = actingUserId();
    if (!userId) return;
    DepositAccountsRepo.load(shopId, userId).then((a) => setMethods(a.methods.filter((m) => m.is_active)), () => setMethods([]));
  }, [shopId]);
  return methods;
}

function AccountPicker(p: { label: string; hint: string; methods: PayMethod[]; value: string; onChange: (id: string) => void; optional: boolean }) {
  return (
    <label className="purchase-field">
      {p.label}
      <select value={p.value} onChange={(e) => p.onChange(e.target.value)}>
        {p.optional ? <option value="">None</option> : <option value="">Pick an account</option>}
        {p.methods.map((m) => (
          <option key={m.id} value={m.id}>
            {m.name}
          </option>
        ))}
      </select>
      <small>{p.hint}</small>
    </label>
  );
}

interface Props {
  shopId: string;
  detail: PurchaseDetail;
  kind: PurchaseChange;
  onClose: () => void;
  onDone: (kind: PurchaseChange) => void;
}

export function PurchaseChangeDialog(p: Props) {
  if (p.kind === "edit") return <EditDialog {...p} />;
  if (p.kind === "delete") return <DeleteDialog {...p} />;
  return <PayDialog {...p} />;
}

function EditDialog({ shopId, detail, onClose, onDone }: Props) {
  const methods = useAccounts(shopId);
  const money = (n: number) => Helpers.currencyFormat(n);
  const [stock, setStock] = useState<Record<string, number> | null>(null);
  const [edits, setEdits] = useState<Record<string, LineEdit>>({});
  const [reason, setReason] = useState("");
  const [reasonTouched, setReasonTouched] = useState(false);
  const [account, setAccount] = useState("");
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const lines = detail.lines;

  useEffect(() => {
    PurchaseStockBalancesRepo.get(shopId, detail.purchase.id, detail.purchase.location_id, lines).then(setStock, (e) => setError(messageOf(e, T.editFallback)));
  }, [shopId, detail]);
  const suggested = useMemo(() => PurchaseEditReason.suggest(lines, edits), [lines, edits]);
  const shownReason = reasonTouched ? reason : suggested;
  const changed = PurchaseEditCalc.hasChanges(lines, edits);

  const setQty = (id: string, qty: number) => setEdits((e) => ({ ...e, [id]: { ...e[id], qty } }));
  const save = async () => {
    if (!PurchaseEditReason.hasMinWords(shownReason)) return setError(T.reasonTooShort);
    const m = methods.find((x) => x.id === account);
    setBusy(true);
    setError(null);
    try {
      await PurchasesMutations.editPurchase(
        PurchaseEditParams.build({ shopId, purchaseId: detail.purchase.id, lines, edits, reason: shownReason, methodId: m?.id, methodTypeId: m?.type_id }),
        seams(),
      );
      showToast(T.updated);
      onDone("edit");
    } catch (e) {
      setError(messageOf(e, T.editFallback));
    } finally {
      setBusy(false);
    }
  };

  return (
    <Dialog
      title="Edit purchase"
      onDismiss={onClose}
      actions={
        <>
          <Button variant="secondary" onClick={onClose}>Cancel</Button>
          <Button busy={busy} disabled={!changed || !stock} onClick={() => void save()}>Save changes</Button>
        </>
      }
    >
      <ul className="sale-change-lines">
        {lines.map((l) => {
          const left = stock?.[l.id] ?? 0;
          const e = edits[l.id];
          const qty = e?.qty ?? l.quantity;
          return (
            <li key={l.id} className="sale-change-line" data-removed={e?.remove ? "true" : undefined}>
              <span className="sale-change-line-name">
                <strong>{lineLabel(l)}</strong>
                <small>{stock ? `${money(l.cost_price)} each · ${left} left in stock` : `${money(l.cost_price)} each`}</small>
              </span>
              {e?.remove ? (
                <Button variant="secondary" onClick={() => setEdits((x) => ({ ...x, [l.id]: { ...x[l.id], remove: false } }))}>undo</Button>
              ) : (
                <>
                  <Button variant="secondary" aria-label="Less" disabled={!stock || !PurchaseEditCalc.canStepDown(qty, l, left)} onClick={() => setQty(l.id, qty - 1)}>−</Button>
                  <span>{qty}</span>
                  <Button variant="secondary" aria-label="More" onClick={() => setQty(l.id, qty + 1)}>+</Button>
                  <Button variant="secondary" disabled={!stock || !PurchaseEditCalc.canRemove(l, left)} onClick={() => setEdits((x) => ({ ...x, [l.id]: { ...x[l.id], remove: true } }))}>
                    Remove
                  </Button>
                </>
              )}
            </li>
          );
        })}
      </ul>
      <p>
        New total <strong>{money(PurchaseEditCalc.newTotal(lines, edits))}</strong>
      </p>
      <label className="purchase-field">
        Why are you changing this purchase?
        <textarea value={shownReason} onChange={(e) => { setReasonTouched(true); setReason(e.target.value); }} />
      </label>
      <AccountPicker label="Account for the change" hint="Optional. Records the refund or extra payment against this account." methods={methods} value={account} onChange={setAccount} optional />
      {error ? <p role="alert" className="purchase-error">{error}</p> : null}
    </Dialog>
  );
}

function DeleteDialog({ shopId, detail, onClose, onDone }: Props) {
  const methods = useAccounts(shopId);
  const [reason, setReason] = useState("");
  const [account, setAccount] = useState("");
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const remove = async () => {
    if (!PurchaseEditReason.hasMinWords(reason)) return setError(T.reasonTooShort);
    const m = methods.find((x) => x.id === account);
    setBusy(true);
    setError(null);
    try {
      await PurchasesMutations.deletePurchase(
        { p_shop_id: shopId, p_purchase_id: detail.purchase.id, p_reason: reason.trim(), p_payment_method_id: m?.id ?? null, p_payment_method_type_id: m?.type_id ?? null },
        seams(),
      );
      showToast(T.deleted);
      onDone("delete");
    } catch (e) {
      setError(messageOf(e, T.deleteFallback));
    } finally {
      setBusy(false);
    }
  };
  return (
    <Dialog
      title="Delete purchase"
      onDismiss={onClose}
      actions={
        <>
          <Button variant="secondary" onClick={onClose}>Cancel</Button>
          <Button variant="danger" busy={busy} onClick={() => void remove()}>Delete purchase</Button>
        </>
      }
    >
      <label className="purchase-field">
        Why are you deleting this purchase?
        <textarea value={reason} onChange={(e) => setReason(e.target.value)} />
      </label>
      <AccountPicker label="Refund to" hint="Optional. Where the supplier's refund lands." methods={methods} value={account} onChange={setAccount} optional />
      {error ? <p role="alert" className="purchase-error">{error}</p> : null}
    </Dialog>
  );
}

function PayDialog({ shopId, detail, onClose, onDone }: Props) {
  const methods = useAccounts(shopId);
  const owed = detail.purchase.amount_due;
  const [amount, setAmount] = useState("");
  const [account, setAccount] = useState("");
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);
  // The amount as typed: text that is no amount is said beside the box and holds the payment back.
  const said = SalesPay.amountRefusal(amount);
  const pay = async () => {
    if (said) return;
    const n = SalesPay.parseAmount(amount);
    if (!(n > 0 && n <= owed)) return setError(T.badAmount);
    const m = methods.find((x) => x.id === account);
    if (!m) return setError(T.pickMethod);
    setBusy(true);
    setError(null);
    try {
      await PurchasesMutations.addPurchasePayment({ p_shop_id: shopId, p_purchase_id: detail.purchase.id, amount: n, payment_method_id: m.id, payment_method_type_id: m.type_id }, seams());
      showToast(T.paid);
      onDone("pay");
    } catch (e) {
      setError(messageOf(e, T.payFallback));
    } finally {
      setBusy(false);
    }
  };
  return (
    <Dialog
      title="Record payment"
      onDismiss={onClose}
      actions={
        <>
          <Button variant="secondary" onClick={onClose}>Cancel</Button>
          <Button busy={busy} disabled={said !== null} onClick={() => void pay()}>Record payment</Button>
        </>
      }
    >
      <p>
        You owe <strong>{Helpers.currencyFormat(owed)}</strong>
      </p>
      <label className="purchase-field">
        Amount
        <input inputMode="decimal" aria-invalid={said ? true : undefined} value={amount} onChange={(e) => setAmount(e.target.value)} />
        {said ? <small className="purchase-error" role="alert">{said}</small> : null}
      </label>
      <div className="purchase-shortcuts">
        <Button variant="secondary" onClick={() => setAmount(String(owed))}>All owing</Button>
        <Button variant="secondary" onClick={() => setAmount(String(roundMoney(owed / 2)))}>Half</Button>
      </div>
      <AccountPicker label="Paid from" hint="The account the money left." methods={methods} value={account} onChange={setAccount} optional={false} />
      {error ? <p role="alert" className="purchase-error">{error}</p> : null}
    </Dialog>
  );
}
