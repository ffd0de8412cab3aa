// Held sales on this till: parking the cart, the list, checking a held sale against today's stock
// and prices, and resuming it. Page thread only. The list lives in this web view's storage and never
// leaves the till.
import { create } from "zustand";
import { registerStoreReset } from "../state/resets";
import { localKeyValue, readJson, writeJson, type KeyValue } from "../staff/webStorage";
import type { SaleDiscount } from "./cartDiscount";
import { ProductSelectorLocalRepo } from "./cartProductsRepo";
import { ProductSelectorActions, useProductSelectorStore, type Outcome } from "./cartStore";
import type { CartLine, SelectorItem } from "./cartTypes";
import {
  HELD_SALE_TEXTS, heldSalesKey, SuspendedCartResume, SuspendedCartRules, type HeldCustomer, type SuspendedCart, type VerifiedCart,
} from "./heldSalesRules";

export interface SuspendedCartsState {
  isListOpen: boolean;
  isDetailOpen: boolean;
  carts: SuspendedCart[];
  selectedCart: VerifiedCart | null;
  isVerifying: boolean;
}

export const SUSPENDED_CARTS_INITIAL_STATE: SuspendedCartsState = {
  isListOpen: false,
  isDetailOpen: false,
  carts: [],
  selectedCart: null,
  isVerifying: false,
};

/** Whose held sales, where. */
export interface HeldPlace {
  userId: string;
  shopId: string;
  locationId: string | null;
}

/**
 * The sale being built around the cart (its discount and customer), as the checkout state holds it.
 * The checkout joins here; until it does, held sales keep and restore lines only.
 */
export interface HeldSaleCheckout {
  read(): { discount: SaleDiscount | null; customer: HeldCustomer | null };
  reset(start: { discount: SaleDiscount | null; customer: HeldCustomer | null }): void;
  /**
   * Quantities typed into the cart's boxes and not yet taken are taken before the cart is held; the
   * sentence of a box that refuses what it holds, which keeps the sale where it is, else null.
   */
  settle?(): string | null;
}

/** Fresh rows for the held lines, by id. */
export type HeldRowReader = (shopId: string, locationId: string | null, itemIds: string[], variantIds: string[]) => Promise<Map<string, SelectorItem>>;

let kv: KeyValue = localKeyValue;
let checkout: HeldSaleCheckout = { read: () => ({ discount: null, customer: null }), reset: () => {} };
let readRows: HeldRowReader = (shopId, locationId, itemIds, variantIds) => ProductSelectorLocalRepo.refreshStock(shopId, locationId, itemIds, variantIds);

export const useSuspendedCartsStore = create<SuspendedCartsState>(() => ({ ...SUSPENDED_CARTS_INITIAL_STATE }));
registerStoreReset(() => useSuspendedCartsStore.setState({ ...SUSPENDED_CARTS_INITIAL_STATE }));

const set = (p: Partial<SuspendedCartsState>) => useSuspendedCartsStore.setState(p);

function stored(place: HeldPlace): SuspendedCart[] {
  const list = readJson<unknown>(kv, heldSalesKey(place.userId, place.shopId, place.locationId));
  return Array.isArray(list) ? (list as SuspendedCart[]).filter((c) => c && typeof c.id === "string" && Array.isArray(c.items)) : [];
}

function save(place: HeldPlace, carts: SuspendedCart[]): void {
  const key = heldSalesKey(place.userId, place.shopId, place.locationId);
  if (carts.length === 0) kv.removeItem(key);
  else writeJson(kv, key, carts);
  set({ carts });
}

function tillLines(): CartLine[] {
  const c = useProductSelectorStore.getState().carts.SALES;
  return c.selectedProductIds.map((id) => c.selectedProductMap[id]!).filter(Boolean);
}

const said = (ok: boolean, message: string): Outcome => ({ ok, message });

export const SuspendedCartFlows = {
  configure(o: { storage?: KeyValue; checkout?: HeldSaleCheckout; rows?: HeldRowReader }): void {
    if (o.storage) kv = o.storage;
    if (o.checkout) checkout = o.checkout;
    if (o.rows) readRows = o.rows;
  },

  /**
   * "Hold sale": the cart as its boxes show it, its discount and customer parked first in the list;
   * the cart starts again. A box that refuses what it holds holds nothing, with its sentence.
   */
  suspend(place: HeldPlace, now = Date.now()): Outcome {
    if (tillLines().length === 0) return said(false, HELD_SALE_TEXTS.empty);
    const refused = checkout.settle?.() ?? null;
    if (refused) return said(false, refused);
    const lines = tillLines();
    if (lines.length === 0) return said(false, HELD_SALE_TEXTS.empty);
    const { discount, customer } = checkout.read();
    const cart = SuspendedCartRules.build(lines, discount, customer, { shopId: place.shopId, locationId: place.locationId }, now);
    save(place, SuspendedCartRules.upsert(stored(place), cart));
    ProductSelectorActions.clearCart("SALES");
    checkout.reset({ discount: null, customer: null });
    return said(true, HELD_SALE_TEXTS.suspended);
  },

  load(place: HeldPlace): void {
    set({ carts: stored(place) });
  },

  /** Opens a held sale with each line checked against the stock and prices read now. */
  async select(place: HeldPlace, id: string): Promise<Outcome> {
    const cart = stored(place).find((c) => c.id === id);
    if (!cart) return said(false, HELD_SALE_TEXTS.loadFailed);
    set({ isVerifying: true, isDetailOpen: true, selectedCart: null });
    try {
      const rows = await readRows(
        place.shopId,
        place.locationId,
        cart.items.filter((i) => i.type !== "variant").map((i) => i.id),
        cart.items.filter((i) => i.type === "variant").map((i) => i.id),
      );
      const items = cart.items.map((i) => SuspendedCartRules.verify(i, rows.get(i.id)));
      set({ selectedCart: { ...cart, items, isStale: SuspendedCartRules.isStale(items) }, isVerifying: false });
      return said(true, "");
    } catch {
      set({ isVerifying: false, isDetailOpen: false });
      return said(false, HELD_SALE_TEXTS.loadFailed);
    }
  },

  /** The opened held sale back in the cart; it leaves the list whatever comes back. */
  resume(place: HeldPlace): Outcome {
    const cart = useSuspendedCartsStore.getState().selectedCart;
    if (!cart) return said(false, HELD_SALE_TEXTS.loadFailed);
    save(place, stored(place).filter((c) => c.id !== cart.id));
    set({ selectedCart: null, isDetailOpen: false, isListOpen: false });
    const { lines, skipped } = SuspendedCartResume.resumable(cart.items);
    if (lines.length > 0) {
      ProductSelectorActions.buildSelectedProductMap("SALES", lines.map((l) => l.id), Object.fromEntries(lines.map((l) => [l.id, l])));
      const discount = cart.discount ? { ...cart.discount, source: "held" as const, customerId: cart.customer?.id ?? null } : null;
      checkout.reset({ discount, customer: cart.customer });
    }
    return said(lines.length > 0, SuspendedCartResume.message(lines.length, skipped));
  },

  remove(place: HeldPlace, id: string): void {
    save(place, stored(place).filter((c) => c.id !== id));
    const open = useSuspendedCartsStore.getState().selectedCart;
    if (open?.id === id) set({ selectedCart: null, isDetailOpen: false });
  },

  openList(place: HeldPlace): void {
    set({ carts: stored(place), isListOpen: true });
  },

  closeList(): void {
    set({ isListOpen: false, isDetailOpen: false, selectedCart: null });
  },
};
