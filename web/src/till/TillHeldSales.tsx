// "Held sales" at the till: the list with each sale's lines, age and total; a held sale opened is
// checked against today's stock and prices before it can be resumed. Page thread only.
import { Button } from "../ui/Button";
import { Dialog } from "../ui/Dialog";
import { showToast } from "../ui/toast";
import { HELD_SALE_TEXTS, type VerifiedItem } from "../selling/heldSalesRules";
import { SuspendedCartFlows, useSuspendedCartsStore, type HeldPlace } from "../selling/heldSalesStore";
import { heldAge, heldTotal } from "./tillHeld";
import { itemsText } from "./tillText";

type Money = (n: number) => string;

function lineMark(i: VerifiedItem, money: Money): string | null {
  if (i.isUnavailable) return "Unavailable";
  if (i.qtyReduced) return `Reduced from ${i.suspendedQty}`;
  if (i.priceChanged) return `Was ${money(i.basePrice)}`;
  return null;
}

export function TillHeldSales({ place, money }: { place: HeldPlace; money: Money }) {
  const st = useSuspendedCartsStore();
  if (!st.isListOpen) return null;
  const say = (o: { ok: boolean; message: string | null }) => o.message && showToast(o.message, o.ok ? "info" : "error");
  const open = st.selectedCart;
  if (st.isDetailOpen) {
    return (
      <Dialog
        title="Held sale"
        onDismiss={SuspendedCartFlows.closeList}
        actions={
          <>
            <Button variant="quiet" onClick={() => useSuspendedCartsStore.setState({ isDetailOpen: false, selectedCart: null })}>Back</Button>
            <Button variant="danger" disabled={!open} onClick={() => open && SuspendedCartFlows.remove(place, open.id)}>Delete</Button>
            <Button disabled={!open || st.isVerifying} onClick={() => say(SuspendedCartFlows.resume(place))}>Resume sale</Button>
          </>
        }
      >
        {st.isVerifying || !open ? <p role="status">Checking stock</p> : null}
        {open?.isStale ? <p role="alert">Some items changed since you held this sale.</p> : null}
        {open ? (
          <ul className="till-held-lines">
            {open.items.map((i) => {
              const mark = lineMark(i, money);
              return (
                <li key={i.id}>
                  <span>{`${i.suspendedQty} × ${i.name}`}</span>
                  {mark ? <small className="till-warning">{mark}</small> : null}
                </li>
              );
            })}
          </ul>
        ) : null}
      </Dialog>
    );
  }
  const now = Date.now();
  return (
    <Dialog title={HELD_SALE_TEXTS.listTitle} onDismiss={SuspendedCartFlows.closeList}>
      {st.carts.length === 0 ? (
        <div className="till-empty">
          <h2>No held sales</h2>
          <p>{HELD_SALE_TEXTS.listEmpty}</p>
        </div>
      ) : (
        <ul className="till-choices">
          {st.carts.map((c) => (
            <li key={c.id}>
              <button type="button" className="till-held" onClick={() => void SuspendedCartFlows.select(place, c.id).then((o) => !o.ok && say(o))}>
                <span>{itemsText(c.items.length)}{c.customer ? ` · ${c.customer.name}` : ""}</span>
                <small>{heldAge(c.suspendedAt, now)}</small>
                <strong>{money(heldTotal(c.items))}</strong>
              </button>
            </li>
          ))}
        </ul>
      )}
    </Dialog>
  );
}
