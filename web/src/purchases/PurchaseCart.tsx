// The purchase cart: each line's quantity, free units, unit cost and expiry day, the supplier, the
// payments from the shop's accounts and the day the rest is due, and "Complete purchase". Page thread
// only; what is typed lives here until the purchase is recorded.
import { useEffect, useRef, useState } from "react";
import { AppError } from "../api/errors";
import { DepositAccountsRepo } from "../customers/depositAccounts";
import { ProductSelectorActions, useProductSelectorStore } from "../selling/cartStore";
import { readTypedQty } from "../selling/cartLine";
import type { CartLine } from "../selling/cartTypes";
import type { PayMethod } from "../selling/checkoutPay";
import { Button } from "../ui/Button";
import { showToast } from "../ui/toast";
import { PurchasesMutations } from "./purchaseRecord";
import { LinePricesDialog, PackPricesDialog } from "./PurchasePriceDialogs";
import {
  FREE_UNITS_NOTE,
  PURCHASE_DONE_TEXT,
  PurchaseCheckout,
  creditRefusal,
  freeUnitsRefusal,
  paidAmount,
  paidRefusal,
  purchaseFailureText,
  purchaseFigures,
  unitCostOf,
  unitCostRefusal,
  type PurchaseLine,
  type TypedPurchaseLine,
} from "./purchaseRules";
import { roundMoney } from "../selling/money";
import { readWhole, shownFigure, typedValue } from "../ui/typedNumbers";
import { SupplierPicker, type PickerSupplier } from "../suppliers/SupplierPicker";
import { NumberBoxScans } from "../selling/numberBoxScans";

const KIND = "PURCHASES";

interface Payment {
  key: number;
  methodId: string;
  amount: string;
}

interface Props {
  shopId: string;
  userId: string | null;
  locationId: string | null;
  /** The picked supplier; none sends the purchase to the general supplier. */
  supplier: PickerSupplier | null;
  onSupplier(s: PickerSupplier | null): void;
  /** Expiry days per cart line; the screen keeps them so that a list import can fill them. */
  expiries: Record<string, string>;
  onExpiries(days: Record<string, string>): void;
  money(n: number): string;
}

const optionOf = (l: CartLine) => (l.type === "variant" ? l.id : null);

/** The line's own unit cost, which its box shows until something is typed over it. */
const ownCost = (l: CartLine): number => l.baseCost || l.cost || 0;

function without(typed: Record<string, string>, id: string): Record<string, string> {
  const { [id]: _gone, ...rest } = typed;
  return rest;
}

export function PurchaseCart({ shopId, userId, locationId, supplier, onSupplier, expiries, onExpiries, money }: Props) {
  const cart = useProductSelectorStore((s) => s.carts.PURCHASES);
  const lines = cart.selectedProductIds.map((id) => cart.selectedProductMap[id]!).filter(Boolean);
  const [costs, setCosts] = useState<Record<string, string>>({});
  const [typedQty, setTypedQty] = useState<Record<string, string>>({});
  const [typedFree, setTypedFree] = useState<Record<string, string>>({});
  // A line's quantity and free units follow their boxes key by key. While a box holds text the line
  // does not take (emptied, refused) the line keeps what it held, noted here: a box put back to that
  // text after a scanner's burst gives the line it again, whatever the burst's first keys made it.
  const heldUnder = useRef<Record<string, number>>({});
  const [picking, setPicking] = useState(false);
  const [invoiceNo, setInvoiceNo] = useState("");
  const [methods, setMethods] = useState<PayMethod[]>([]);
  const [payments, setPayments] = useState<Payment[]>([]);
  const [dueOn, setDueOn] = useState("");
  const [error, setError] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);
  const [pricesFor, setPricesFor] = useState<CartLine | null>(null);
  const [packsFor, setPacksFor] = useState<CartLine | null>(null);

  useEffect(() => {
    if (!userId) return;
    DepositAccountsRepo.load(shopId, userId).then(
      (a) => {
        const usable = a.methods.filter((m) => m.is_active);
        setMethods(usable);
        const first = usable.find((m) => m.is_default) ?? usable[0];
        setPayments((now) => (now.length > 0 || !first ? now : [{ key: 1, methodId: first.id, amount: "" }]));
      },
      () => setMethods([]),
    );
  }, [shopId, userId]);

  // What the boxes hold as typed and the line or payment cannot take: each said beside its box.
  const qtySaid = (l: CartLine): string | null => {
    const text = typedQty[l.id];
    const r = text === undefined ? null : readTypedQty(text, l, KIND);
    return r?.kind === "refused" ? r.text : null;
  };
  const freeSaid = (l: CartLine): string | null => (typedFree[l.id] === undefined ? null : freeUnitsRefusal(typedFree[l.id]!, l.selectedQty));
  const costSaid = (l: CartLine): string | null => (costs[l.id] === undefined ? null : unitCostRefusal(costs[l.id]!));
  const lineSaid = (l: CartLine): string | null => qtySaid(l) ?? freeSaid(l) ?? costSaid(l);
  const firstRefusal = (): string | null =>
    lines.map(lineSaid).find((t) => t !== null) ?? payments.map((p) => paidRefusal(p.amount)).find((t) => t !== null) ?? null;
  // Each box's number as it stands: the line's own until something is typed, then what the text reads
  // as, and null while it reads as none, so that no figure is worked out from it.
  const typedLines: TypedPurchaseLine[] = lines.map((l) => {
    const q = typedQty[l.id] === undefined ? null : readTypedQty(typedQty[l.id]!, l, KIND);
    const f = typedFree[l.id];
    return {
      qty: q === null ? l.selectedQty : q.kind === "qty" ? q.qty : null,
      free: f === undefined ? l.freeQty : freeSaid(l) === null ? typedValue(readWhole(f)) : null,
      cost: costs[l.id] === undefined ? ownCost(l) : unitCostOf(costs[l.id]!),
    };
  });
  const purchaseLines: PurchaseLine[] = lines.map((l, i) => ({
    id: l.id, productId: l.productId, optionId: optionOf(l), selectedQty: l.selectedQty, freeQty: l.freeQty, cost: typedLines[i]!.cost ?? Number.NaN,
  }));
  const paid = payments.map((p) => ({ methodId: p.methodId, methodTypeId: methods.find((m) => m.id === p.methodId)?.type_id ?? "", amount: paidAmount(p.amount) || 0 }));
  const figures = purchaseFigures(typedLines, payments.map((p) => (Number.isNaN(paidAmount(p.amount)) ? null : paidAmount(p.amount))));
  const owed = figures.owed;

  const reset = () => {
    ProductSelectorActions.clearCart(KIND);
    setCosts({});
    onExpiries({});
    setTypedQty({});
    setTypedFree({});
    setInvoiceNo("");
    setDueOn("");
    setPayments((now) => now.slice(0, 1).map((p) => ({ ...p, amount: "" })));
  };

  const submit = async () => {
    setError(null);
    // Never recorded with a number other than the one a box shows.
    const refused = firstRefusal();
    if (refused) return setError(refused);
    if (!locationId) return setError(purchaseFailureText(new AppError("No location", "NO_LOCATION_ID")));
    try {
      const params = PurchaseCheckout.buildParams({
        shopId, supplierId: supplier?.id ?? null, locationId, userId: userId ?? "", lines: purchaseLines, expiries, payments: paid,
        dueOn: (owed ?? 0) > 0 && dueOn ? dueOn : null,
      });
      // Without a pick the purchase goes to the general supplier, which nothing may be owed to.
      const refusal = creditRefusal(owed ?? 0, supplier);
      if (refusal) return setError(refusal);
      setBusy(true);
      await PurchasesMutations.createPurchase({ ...params, p_invoice_no: invoiceNo.trim() || null });
      reset();
      showToast(PURCHASE_DONE_TEXT);
    } catch (e) {
      setError(purchaseFailureText(e));
    } finally {
      setBusy(false);
    }
  };

  const typeQty = (l: CartLine, text: string) => {
    setTypedQty((t) => ({ ...t, [l.id]: text }));
    const r = readTypedQty(text, l, KIND);
    if (r.kind === "qty") ProductSelectorActions.typeSafeUpdateProductQty(l.id, r.qty, KIND);
    else heldUnder.current[`qty:${l.id}`] = l.selectedQty;
  };
  const typeFree = (l: CartLine, text: string) => {
    setTypedFree((t) => ({ ...t, [l.id]: text }));
    const n = typedValue(readWhole(text));
    if (n !== null && freeUnitsRefusal(text, l.selectedQty) === null) ProductSelectorActions.setFreeQty(l.id, n, KIND);
    else heldUnder.current[`free:${l.id}`] = l.freeQty;
  };
  /**
   * A box put back as it was before a scanner's burst (`NumberBoxScans.isPutBack`), which is no typing:
   * the line holds again what it held before the burst's first keys, and a text that is just that number
   * is nothing typed, so that the box follows the line when the scan adds to it.
   */
  const putBack = (l: CartLine, box: "qty" | "free", text: string) => {
    const reads = box === "qty" ? readTypedQty(text, l, KIND) : null;
    const typed = box === "qty" ? (reads?.kind === "qty" ? reads.qty : null) : freeUnitsRefusal(text, l.selectedQty) === null ? typedValue(readWhole(text)) : null;
    const n = typed ?? heldUnder.current[`${box}:${l.id}`];
    if (n !== undefined && box === "qty") ProductSelectorActions.typeSafeUpdateProductQty(l.id, n, KIND);
    if (n !== undefined && box === "free") ProductSelectorActions.setFreeQty(l.id, n, KIND);
    const set = box === "qty" ? setTypedQty : setTypedFree;
    set((t) => (typed !== null && text === String(typed) ? without(t, l.id) : { ...t, [l.id]: text }));
  };
  /** The free units' box left: free units typed while the quantity was too low count once it is not. */
  const leaveFree = (l: CartLine) => {
    const text = typedFree[l.id];
    const n = text === undefined ? null : typedValue(readWhole(text));
    if (n !== null && freeSaid(l) === null) ProductSelectorActions.setFreeQty(l.id, n, KIND);
    setTypedFree((t) => leave(t, l.id, freeSaid(l)));
  };
  /** A box left: text the line took (or none) gives way to the line's own number; refused text stays. */
  const leave = (typed: Record<string, string>, id: string, said: string | null) => (said === null && typed[id] !== undefined ? without(typed, id) : typed);
  const setPayment = (key: number, change: Partial<Payment>) => setPayments((ps) => ps.map((p) => (p.key === key ? { ...p, ...change } : p)));

  if (lines.length === 0) {
    return (
      <div className="purchase-empty">
        <strong>Add products to start a purchase</strong>
        <p>Tap products on the left to add them to this purchase</p>
      </div>
    );
  }

  return (
    <div className="purchase-cart-body">
      <h2>{`Items (${lines.length})`}</h2>
      <ul className="purchase-lines">
        {lines.map((l) => (
          <li key={l.id} className="purchase-line">
            <div className="purchase-line-head">
              <span className="purchase-line-name">
                <strong>{l.productName || l.name}</strong>
                {l.type === "variant" ? <small>{l.name}</small> : null}
              </span>
              <Button variant="quiet" aria-label={`Remove ${l.name}`} onClick={() => ProductSelectorActions.updateProductQty(l.id, -l.selectedQty, KIND)}>
                ×
              </Button>
            </div>
            <div className="purchase-line-fields">
              <label>
                Quantity
                <input
                  aria-label={`Quantity of ${l.name}`}
                  inputMode="numeric"
                  value={typedQty[l.id] ?? String(l.selectedQty)}
                  onFocus={(e) => e.target.select()}
                  aria-invalid={qtySaid(l) ? true : undefined}
                  onChange={(e) => (NumberBoxScans.isPutBack(e) ? putBack(l, "qty", e.target.value) : typeQty(l, e.target.value))}
                  onBlur={() => setTypedQty((t) => leave(t, l.id, qtySaid(l)))}
                />
              </label>
              <label>
                Free
                <input
                  aria-label={`Free units of ${l.name}`}
                  inputMode="numeric"
                  aria-invalid={freeSaid(l) ? true : undefined}
                  value={typedFree[l.id] ?? String(l.freeQty)}
                  onChange={(e) => (NumberBoxScans.isPutBack(e) ? putBack(l, "free", e.target.value) : typeFree(l, e.target.value))}
                  onBlur={() => leaveFree(l)}
                />
              </label>
              <label>
                Unit cost
                <input
                  aria-label={`Unit cost of ${l.name}`}
                  inputMode="decimal"
                  aria-invalid={costSaid(l) ? true : undefined}
                  value={costs[l.id] ?? String(ownCost(l))}
                  onChange={(e) => {
                    const text = e.target.value;
                    // Put back to the line's own cost after a burst, the box has nothing typed over it.
                    const untyped = NumberBoxScans.isPutBack(e) && text === String(ownCost(l));
                    setCosts((c) => (untyped ? without(c, l.id) : { ...c, [l.id]: text }));
                  }}
                />
              </label>
              <label>
                Expiry
                <input type="date" aria-label={`Expiry of ${l.name}`} value={expiries[l.id] ?? ""} onChange={(e) => onExpiries({ ...expiries, [l.id]: e.target.value })} />
              </label>
            </div>
            {lineSaid(l) ? <p className="purchase-error" role="alert">{lineSaid(l)}</p> : null}
            {l.freeQty > 0 ? (
              <p className="purchase-free">
                {`${l.freeQty} free · ${FREE_UNITS_NOTE}`}
                <button type="button" className="purchase-link" onClick={() => ProductSelectorActions.setFreeQty(l.id, 0, KIND)}>
                  Remove free units
                </button>
              </p>
            ) : null}
            <div className="purchase-line-actions">
              <button type="button" className="purchase-link" onClick={() => setPricesFor(l)}>
                Prices
              </button>
              <button type="button" className="purchase-link" onClick={() => setPacksFor(l)}>
                Measurement prices
              </button>
            </div>
          </li>
        ))}
      </ul>

      <div className="purchase-field">
        Supplier
        <Button variant="secondary" onClick={() => setPicking(true)}>
          {supplier ? supplier.name : "Select Supplier"}
        </Button>
        {supplier ? (
          <button type="button" className="purchase-link" onClick={() => onSupplier(null)}>
            Clear supplier
          </button>
        ) : null}
      </div>
      <label className="purchase-field">
        Invoice number
        <input aria-label="Invoice number" placeholder="Optional" value={invoiceNo} onChange={(e) => setInvoiceNo(e.target.value)} />
      </label>

      <fieldset className="purchase-payments">
        <legend>Paid from</legend>
        {payments.map((p) => (
          <div key={p.key} className="purchase-payment">
            <select aria-label="Account" value={p.methodId} onChange={(e) => setPayment(p.key, { methodId: e.target.value })}>
              {methods.map((m) => (
                <option key={m.id} value={m.id}>
                  {m.name}
                </option>
              ))}
            </select>
            <input aria-label="Amount paid" inputMode="decimal" placeholder="0" aria-invalid={paidRefusal(p.amount) ? true : undefined} value={p.amount} onChange={(e) => setPayment(p.key, { amount: e.target.value })} />
            <button type="button" className="purchase-link" disabled={owed === null} onClick={() => owed !== null && setPayment(p.key, { amount: String(Math.max(0, roundMoney(owed + (paidAmount(p.amount) || 0)))) })}>
              All
            </button>
            {paidRefusal(p.amount) ? <p className="purchase-error" role="alert">{paidRefusal(p.amount)}</p> : null}
          </div>
        ))}
        {methods.length > 0 ? (
          <button
            type="button"
            className="purchase-link"
            onClick={() => setPayments((ps) => [...ps, { key: Math.max(0, ...ps.map((x) => x.key)) + 1, methodId: methods[0]!.id, amount: "" }])}
          >
            Split payment
          </button>
        ) : null}
      </fieldset>
      {owed !== null && owed > 0.004 ? (
        <label className="purchase-field">
          {`Pay later: ${money(owed)} owed on`}
          <input type="date" aria-label="Due day" value={dueOn} onChange={(e) => setDueOn(e.target.value)} />
        </label>
      ) : null}

      <dl className="purchase-totals">
        <dt>Items</dt>
        <dd>{shownFigure(figures.items)}</dd>
        <dt>Total</dt>
        <dd>{shownFigure(figures.total, money)}</dd>
      </dl>
      {error ? (
        <p className="purchase-error" role="alert">
          {error}
        </p>
      ) : null}
      <Button busy={busy} onClick={() => void submit()}>
        Complete purchase
      </Button>
      {pricesFor ? (
        <LinePricesDialog
          shopId={shopId}
          line={pricesFor}
          costText={costs[pricesFor.id] ?? String(ownCost(pricesFor))}
          expiry={expiries[pricesFor.id] ?? ""}
          onSaved={(costText, expiry) => {
            setCosts((c) => ({ ...c, [pricesFor.id]: costText }));
            onExpiries({ ...expiries, [pricesFor.id]: expiry });
          }}
          onClose={() => setPricesFor(null)}
        />
      ) : null}
      {picking ? (
        <SupplierPicker
          onPick={(s) => {
            onSupplier(s);
            setPicking(false);
          }}
          onClose={() => setPicking(false)}
        />
      ) : null}
      {packsFor ? <PackPricesDialog shopId={shopId} line={packsFor} money={money} onClose={() => setPacksFor(null)} /> : null}
    </div>
  );
}
