// Prices changed from the purchase cart: a line's single-item cost and price with its expiry day, and
// the product's pack prices ("Measurement prices"). Page thread only.
import { useEffect, useState } from "react";
import type { CartLine } from "../selling/cartTypes";
import { Button } from "../ui/Button";
import { Dialog } from "../ui/Dialog";
import { showToast } from "../ui/toast";
import { NO_PACK_PRICES_TEXT, PACKS_SAVED_TEXT, PurchasePrices, type PriceKey } from "./purchasePrices";
import { PRICE_SAVED_TEXT, PURCHASE_NUMBER_TEXTS, PurchaseCheckout, priceRefusal, purchaseFailureText, recalcFromBase } from "./purchaseRules";

/** A pack's cost or price is sent whole: an emptied box is refused as well as one that is no amount. */
const packRefusal = (text: string, what: "cost" | "price"): string | null => (text.trim() === "" ? PURCHASE_NUMBER_TEXTS[what] : priceRefusal(text, what));

const keyOf = (shopId: string, l: CartLine): PriceKey => ({ shopId, itemId: l.productId, optionId: l.type === "variant" ? l.id : null });

export function LinePricesDialog({ shopId, line, costText, expiry, onSaved, onClose }: {
  shopId: string;
  line: CartLine;
  /** The line's unit cost box as it stands. */
  costText: string;
  expiry: string;
  /** The cost as the dialog's box holds it, for the line's own box, and the expiry day. */
  onSaved(costText: string, expiry: string): void;
  onClose(): void;
}) {
  const [typedCost, setTypedCost] = useState(costText);
  const [typedPrice, setTypedPrice] = useState(String(line.basePrice || line.price));
  const [day, setDay] = useState(expiry);
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);
  // A box holding what is no amount is said beside it, and the save waits: it once went without it unseen.
  const costSaid = priceRefusal(typedCost, "cost");
  const priceSaid = priceRefusal(typedPrice, "price");

  const save = async () => {
    if (costSaid || priceSaid) return;
    setBusy(true);
    setError(null);
    try {
      const change = PurchaseCheckout.priceChanges({ cost: line.baseCost, price: line.basePrice }, { cost: typedCost, price: typedPrice });
      await PurchasePrices.saveBase(keyOf(shopId, line), change);
      onSaved(typedCost.trim() === "" ? costText : typedCost, day);
      showToast(PRICE_SAVED_TEXT);
      onClose();
    } catch (e) {
      setError(purchaseFailureText(e));
    } finally {
      setBusy(false);
    }
  };

  return (
    <Dialog
      title={line.productName || line.name}
      onDismiss={onClose}
      actions={
        <>
          <Button variant="secondary" onClick={onClose}>Cancel</Button>
          <Button busy={busy} disabled={costSaid !== null || priceSaid !== null} onClick={() => void save()}>Save</Button>
        </>
      }
    >
      <label className="purchase-field">
        Cost price
        <input aria-label="Cost price" inputMode="decimal" aria-invalid={costSaid ? true : undefined} value={typedCost} onChange={(e) => setTypedCost(e.target.value)} />
        {costSaid ? <small className="purchase-error" role="alert">{costSaid}</small> : null}
      </label>
      <label className="purchase-field">
        Selling price
        <input aria-label="Selling price" inputMode="decimal" aria-invalid={priceSaid ? true : undefined} value={typedPrice} onChange={(e) => setTypedPrice(e.target.value)} />
        {priceSaid ? <small className="purchase-error" role="alert">{priceSaid}</small> : null}
      </label>
      <label className="purchase-field">
        Expiry
        <input type="date" aria-label="Expiry" value={day} onChange={(e) => setDay(e.target.value)} />
      </label>
      {error ? <p className="purchase-error" role="alert">{error}</p> : null}
    </Dialog>
  );
}

interface PackRow {
  id: string;
  name: string;
  multiplier: number;
  cost: string;
  price: string;
}

export function PackPricesDialog({ shopId, line, money, onClose }: { shopId: string; line: CartLine; money(n: number): string; onClose(): void }) {
  const [base, setBase] = useState<{ cost: number; price: number } | null>(null);
  const [packs, setPacks] = useState<PackRow[] | null>(null);
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);

  useEffect(() => {
    PurchasePrices.packs(keyOf(shopId, line)).then(
      (r) => {
        setBase(r.base ? { cost: r.base.costPrice, price: r.base.sellingPrice } : { cost: line.baseCost, price: line.basePrice });
        setPacks(r.packs.map((t) => ({ id: t.id, name: t.measurementName || `Pack of ${t.multiplier}`, multiplier: t.multiplier, cost: String(t.costPrice), price: String(t.sellingPrice) })));
      },
      (e) => {
        setPacks([]);
        setError(purchaseFailureText(e));
      },
    );
  }, [shopId, line]);

  const recalc = () => {
    if (!base || !packs) return;
    const next = recalcFromBase(packs.map((p) => ({ ...p, cost: 0, price: 0 })), base);
    setPacks(next.map((p) => ({ ...p, cost: String(p.cost), price: String(p.price) })));
  };
  const edit = (id: string, change: Partial<PackRow>) => setPacks((ps) => (ps ?? []).map((p) => (p.id === id ? { ...p, ...change } : p)));
  // A pack's box holding what is no amount (or nothing) is said beside it, and the save waits for it,
  // where the pack was once left out of the save unseen.
  const said = (p: PackRow): string | null => packRefusal(p.cost, "cost") ?? packRefusal(p.price, "price");
  const held = (packs ?? []).some((p) => said(p) !== null);
  const save = async () => {
    if (!packs || held) return;
    setBusy(true);
    setError(null);
    try {
      await PurchasePrices.savePacks(keyOf(shopId, line), packs);
      showToast(PACKS_SAVED_TEXT);
      onClose();
    } catch (e) {
      setError(purchaseFailureText(e));
    } finally {
      setBusy(false);
    }
  };

  return (
    <Dialog
      title="Measurement prices"
      onDismiss={onClose}
      actions={
        packs && packs.length > 0 ? (
          <>
            <Button variant="secondary" onClick={recalc}>Recalculate from base cost</Button>
            <Button busy={busy} disabled={held} onClick={() => void save()}>Save all prices</Button>
          </>
        ) : (
          <Button variant="secondary" onClick={onClose}>Close</Button>
        )
      }
    >
      {base ? <p>{`Base: ${money(base.cost)} cost · ${money(base.price)} price`}</p> : null}
      {packs === null ? <span className="ui-spinner" aria-hidden="true" /> : null}
      {packs && packs.length === 0 && !error ? <p>{NO_PACK_PRICES_TEXT}</p> : null}
      {(packs ?? []).map((p) => (
        <div key={p.id} className="purchase-pack">
          <strong>{p.name}</strong>
          <input aria-label={`Cost of ${p.name}`} inputMode="decimal" aria-invalid={packRefusal(p.cost, "cost") ? true : undefined} value={p.cost} onChange={(e) => edit(p.id, { cost: e.target.value })} />
          <input aria-label={`Price of ${p.name}`} inputMode="decimal" aria-invalid={packRefusal(p.price, "price") ? true : undefined} value={p.price} onChange={(e) => edit(p.id, { price: e.target.value })} />
          {said(p) ? <small className="purchase-error" role="alert">{said(p)}</small> : null}
        </div>
      ))}
      {error ? <p className="purchase-error" role="alert">{error}</p> : null}
    </Dialog>
  );
}
