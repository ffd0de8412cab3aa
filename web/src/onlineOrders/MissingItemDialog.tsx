// "Out of stock" on an order's line: how many are missing, and either a refund of them or a
// replacement offered to the buyer. Page thread only.
import { useEffect, useState } from "react";
import { Button } from "../ui/Button";
import { Dialog } from "../ui/Dialog";
import { OnlineOrdersApi, type OrderDetail, type Replacement } from "./onlineOrdersApi";
import { MissingText, missingRange, type OrderItem } from "./orderItemsText";
import { koboText, toKobo } from "./orderMoneyText";
import { OrdersActions, useOrdersStore } from "./ordersStore";

export function MissingItemDialog({ order, item, onClose }: { order: OrderDetail; item: OrderItem; onClose: () => void }) {
  const range = missingRange(item);
  const shopId = useOrdersStore((s) => s.shopId);
  const choice = useOrdersStore((s) => s.buyerChoice);
  const wantsRefund = choice === "refund";
  const [qty, setQty] = useState(range.start);
  const [options, setOptions] = useState<Replacement[] | null>(wantsRefund ? [] : null);
  const [picked, setPicked] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);

  useEffect(() => {
    if (wantsRefund || !shopId) return;
    let live = true;
    OnlineOrdersApi.replacements(shopId, order.id, item.id)
      .then((r) => live && setOptions(r))
      // A failed look-up offers nothing: the refund stays open to the shop.
      .catch(() => live && setOptions([]));
    return () => {
      live = false;
    };
  }, [shopId, order.id, item.id, wantsRefund]);

  const send = async (replacementId: string | null) => {
    setBusy(true);
    setError(null);
    const r = await OrdersActions.markMissing(item.id, qty, replacementId);
    setBusy(false);
    if (r.ok) onClose();
    else setError(MissingText.failure(r.error));
  };

  return (
    <Dialog
      title={MissingText.dialogTitle(item)}
      onDismiss={onClose}
      actions={
        <>
          <Button variant="secondary" onClick={onClose}>
            Cancel
          </Button>
          <Button variant={picked ? "secondary" : "primary"} busy={busy} onClick={() => void send(null)}>
            {`Refund ${qty}`}
          </Button>
          {!wantsRefund ? (
            <Button busy={busy} disabled={!picked} onClick={() => void send(picked)}>
              Ask buyer
            </Button>
          ) : null}
        </>
      }
    >
      {range.max > 1 ? (
        <div className="orders-missing-qty">
          <span>Missing</span>
          <Button variant="secondary" aria-label="Fewer" disabled={qty <= range.min} onClick={() => setQty(qty - 1)}>
            −
          </Button>
          <strong aria-live="polite">{qty}</strong>
          <Button variant="secondary" aria-label="More" disabled={qty >= range.max} onClick={() => setQty(qty + 1)}>
            +
          </Button>
        </div>
      ) : null}
      {!wantsRefund ? (
        <>
          <h3>Offer instead</h3>
          {options === null ? <p className="orders-muted">Looking for similar items…</p> : null}
          {options?.length === 0 ? <p className="orders-muted">Nothing similar at this price or less.</p> : null}
          <ul className="orders-options">
            {options?.map((o) => (
              <li key={o.id}>
                <label>
                  <input type="radio" name="replacement" checked={picked === o.id} onChange={() => setPicked(o.id)} />
                  <span>{o.name}</span>
                  <span className="orders-muted">{koboText(toKobo(o.price))}</span>
                </label>
              </li>
            ))}
          </ul>
        </>
      ) : null}
      {error ? <p className="orders-error">{error}</p> : null}
    </Dialog>
  );
}
