// The pole display following the till's SALES cart: the item just added with its quantity over the
// running total, or the welcome between customers. The till screen hands it every cart change
// (`cartChanged`) while it is shown and `stop`s it when it goes; the saved settings and a running
// thank-you are followed through `usePoleDisplayStore`. Page thread only.
//
// Each change restarts a short wait, so a burst of scans writes once, featuring the last item added.
import { bridge } from "../native/bridge";
import { PoleDisplayFormatters, shopNameShown } from "./poleDisplayFormatters";
import { PoleDisplayInvoker } from "./poleDisplayInvoker";
import { usePoleDisplayStore } from "./poleDisplayStore";

export const POLE_DISPLAY_DEBOUNCE_MS = 150;

/** The cart as the feed reads it: line ids in the cart's order, and each line's name and quantity. */
export interface PoleCart {
  selectedProductIds: readonly string[];
  selectedProductMap: Readonly<Record<string, { name: string; selectedQty: number }>>;
}

export interface PoleCartView {
  cart: PoleCart;
  /** The cart's grand total, shown as a plain number ("Total: 1250.5"). */
  grandTotal: number;
  shopName: string | null;
}

let last: PoleCartView | null = null;
let rememberedIds: readonly string[] = [];
let pending: ReturnType<typeof setTimeout> | null = null;
let unsubscribe: (() => void) | null = null;

function sameView(a: PoleCartView, b: PoleCartView): boolean {
  const ids = a.cart.selectedProductIds;
  if (a.grandTotal !== b.grandTotal || a.shopName !== b.shopName || ids.length !== b.cart.selectedProductIds.length) return false;
  return ids.every((id, i) => {
    const x = a.cart.selectedProductMap[id];
    const y = b.cart.selectedProductMap[id];
    return id === b.cart.selectedProductIds[i] && x?.name === y?.name && x?.selectedQty === y?.selectedQty;
  });
}

function cancelPending(): void {
  if (pending !== null) clearTimeout(pending);
  pending = null;
}

function run(view: PoleCartView): void {
  cancelPending();
  if (!usePoleDisplayStore.getState().config.enabled || bridge() === null) return;
  const ids = view.cart.selectedProductIds;
  const before = new Set(rememberedIds);
  const added = ids.filter((id) => !before.has(id));
  // A quantity change keeps the featured line where it was: only an added line takes the display.
  const featuredId = added.length > 0 ? added[added.length - 1] : ids[ids.length - 1];
  const featured = featuredId === undefined ? undefined : view.cart.selectedProductMap[featuredId];
  rememberedIds = [...ids];
  pending = setTimeout(() => {
    pending = null;
    const { config, thankYouActiveUntil } = usePoleDisplayStore.getState();
    const width = config.line_width;
    if (ids.length === 0 || !featured) {
      // A sale's thank-you owns the display until its time is up.
      if (Date.now() >= thankYouActiveUntil) PoleDisplayInvoker.write(config, PoleDisplayFormatters.welcomeLines(shopNameShown(view.shopName), width));
      return;
    }
    PoleDisplayInvoker.write(config, [
      PoleDisplayFormatters.line1(featured.name, featured.selectedQty, width),
      PoleDisplayFormatters.line2(String(view.grandTotal), width),
    ]);
  }, POLE_DISPLAY_DEBOUNCE_MS);
}

export const PoleDisplayFeed = {
  /** The till's cart, total or shop name as they are now; the same view again changes nothing. */
  cartChanged(view: PoleCartView): void {
    if (!unsubscribe) {
      unsubscribe = usePoleDisplayStore.subscribe((s, prev) => {
        if (last && (s.config !== prev.config || s.thankYouActiveUntil !== prev.thankYouActiveUntil)) run(last);
      });
    }
    if (last && sameView(last, view)) return;
    last = view;
    run(view);
  },

  /** The till screen is gone: nothing pending is written and the feed forgets the cart. */
  stop(): void {
    cancelPending();
    unsubscribe?.();
    unsubscribe = null;
    last = null;
    rememberedIds = [];
  },

  /** After a recorded sale: the thank-you with the saved settings. */
  saleDone(shopName: string | null): Promise<void> {
    return PoleDisplayInvoker.thankYou(usePoleDisplayStore.getState().config, shopNameShown(shopName));
  },
};
