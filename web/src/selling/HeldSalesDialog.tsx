// "Held sales": this till's parked sales, newest first; opening one shows its lines as checked now,
// with "Resume" and "Delete". The view is pure; the host binds the store and the place.
import { Button } from "../ui/Button";
import { Dialog } from "../ui/Dialog";
import { showToast } from "../ui/toast";
import { HELD_SALE_TEXTS, SuspendedCartRules } from "./heldSalesRules";
import { SuspendedCartFlows, useSuspendedCartsStore, type HeldPlace, type SuspendedCartsState } from "./heldSalesStore";
import type { Money } from "./voidRules";

export interface HeldSalesViewProps {
  state: SuspendedCartsState;
  money: Money;
  onOpen(id: string): void;
  onResume(): void;
  onDelete(id: string): void;
  onClose(): void;
}

function lineNote(i: { isUnavailable: boolean; qtyReduced: boolean; priceChanged: boolean; current: { qty: number } | null }): string | null {
  if (i.isUnavailable) return "No longer available";
  if (i.qtyReduced) return `Only ${i.current?.qty ?? 0} left`;
  if (i.priceChanged) return "Price changed";
  return null;
}

export function HeldSalesView({ state, money, onOpen, onResume, onDelete, onClose }: HeldSalesViewProps) {
  if (!state.isListOpen) return null;
  const open = state.selectedCart;
  return (
    <Dialog title={HELD_SALE_TEXTS.listTitle} onDismiss={onClose}>
      {state.carts.length === 0 ? <p>{HELD_SALE_TEXTS.listEmpty}</p> : null}
      <ul className="held-sales">
        {state.carts.map((c) => (
          <li key={c.id}>
            <button type="button" onClick={() => onOpen(c.id)}>
              {new Date(c.suspendedAt).toLocaleTimeString()} · {c.items.length} {c.items.length === 1 ? "item" : "items"}
              {c.customer ? ` · ${c.customer.name}` : ""}
            </button>
            <Button variant="quiet" onClick={() => onDelete(c.id)}>
              Delete
            </Button>
          </li>
        ))}
      </ul>
      {state.isDetailOpen ? (
        <div className="held-sale-detail" aria-busy={state.isVerifying}>
          {open
            ? SuspendedCartRules.asLines(open).map((l, i) => (
                <p key={l.id}>
                  {l.selectedQty} × {l.name} · {money(l.price * l.selectedQty)}
                  {lineNote(open.items[i]!) ? ` — ${lineNote(open.items[i]!)}` : ""}
                </p>
              ))
            : null}
          <Button disabled={!open || state.isVerifying} onClick={onResume}>
            Resume
          </Button>
        </div>
      ) : null}
    </Dialog>
  );
}

export function HeldSalesHost({ place, money }: { place: HeldPlace; money: Money }) {
  const state = useSuspendedCartsStore();
  const say = (o: { message: string | null }) => o.message && showToast(o.message);
  return (
    <HeldSalesView
      state={state}
      money={money}
      onOpen={(id) => void SuspendedCartFlows.select(place, id).then((o) => !o.ok && say(o))}
      onResume={() => say(SuspendedCartFlows.resume(place))}
      onDelete={(id) => SuspendedCartFlows.remove(place, id)}
      onClose={SuspendedCartFlows.closeList}
    />
  );
}
