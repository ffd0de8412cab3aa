// Restock lists from the purchase screen: the cart saved as a new list or added to one, a list's
// name and date edited, a list deleted, and a list imported into the cart. Page thread only; each
// action answers with what to tell the person.
import { AppError, PlainError } from "../api/errors";
import type { CartState } from "../selling/cartStore";
import { importIntoPurchaseCart, PurchaseCartImport, type CartImportMode, type CartImportResult } from "./purchaseCartImport";
import { PurchasesMutations, type WishlistItemInput } from "./wishlistMutations";
import { WishlistPullRepo, type RestockLine } from "./WishlistPullRepo";

export const CART_LIST_TEXTS = {
  emptyCart: "Cart is empty",
  defaultTitle: "My Restock List",
  saved: "Cart saved as restock list",
  saveFailed: "Failed to save list",
  added: "Cart added to restock list",
  addFailed: "Failed to update list",
  nameNeeded: "Please enter a list name",
  created: "Restock list created",
  changed: "Changes saved",
  deleted: "Restock list deleted",
  notFound: "List not found",
} as const;

export interface ListOutcome {
  ok: boolean;
  message: string;
  listId?: string;
}

const ok = (message: string, listId?: string): ListOutcome => ({ ok: true, message, listId });
const failed = (e: unknown, fallback: string): ListOutcome => ({ ok: false, message: e instanceof AppError && e.code !== "DB_ERROR" ? PlainError.own(e, fallback) : fallback });

/** A year-month-day `days` after `from`, in local time. */
export function daysAhead(days: number, from = new Date()): string {
  const d = new Date(from);
  d.setDate(d.getDate() + days);
  return `${d.getFullYear()}-${String(d.getMonth() + 1).padStart(2, "0")}-${String(d.getDate()).padStart(2, "0")}`;
}

const sameProduct = (a: { itemId: string; optionId: string | null }, b: { itemId: string; optionId: string | null }) =>
  a.itemId === b.itemId && (a.optionId ?? null) === (b.optionId ?? null);

/** The cart's lines as list items, each with its selected quantity and expiry day. */
export function cartItems(cart: CartState, expiryDays: Record<string, string>): WishlistItemInput[] {
  return cart.selectedProductIds.flatMap((id) => {
    const l = cart.selectedProductMap[id];
    if (!l) return [];
    return [{ itemId: l.productId, optionId: l.type === "variant" ? l.id : null, quantity: l.selectedQty, expiryDate: expiryDays[id] ?? null }];
  });
}

/** A list's items after the cart is added to it: products already there go up, new ones are appended. */
export function addedToList(list: readonly RestockLine[], cart: readonly WishlistItemInput[]): WishlistItemInput[] {
  const out: WishlistItemInput[] = list.map((l) => ({ itemId: l.itemId, optionId: l.optionId, quantity: l.quantity, expiryDate: l.expiryDate }));
  for (const c of cart) {
    const there = out.find((o) => sameProduct(o, c));
    if (there) {
      there.quantity += c.quantity;
      there.expiryDate = c.expiryDate ?? there.expiryDate;
    } else out.push({ ...c });
  }
  return out;
}

interface Who {
  shopId: string;
  userId: string;
}

export const CartLists = {
  async saveAsNew(who: Who, cart: CartState, expiryDays: Record<string, string>, title: string, expectedDate: string | null = daysAhead(7)): Promise<ListOutcome> {
    const items = cartItems(cart, expiryDays);
    if (items.length === 0) return { ok: false, message: CART_LIST_TEXTS.emptyCart };
    try {
      const id = await PurchasesMutations.savePurchaseWishlist({
        ...who, wishlistId: null, title: title.trim() || CART_LIST_TEXTS.defaultTitle, expectedDate, items,
      });
      return ok(CART_LIST_TEXTS.saved, id);
    } catch (e) {
      return failed(e, CART_LIST_TEXTS.saveFailed);
    }
  },

  async addToList(who: Who, listId: string, cart: CartState, expiryDays: Record<string, string>): Promise<ListOutcome> {
    const items = cartItems(cart, expiryDays);
    if (items.length === 0) return { ok: false, message: CART_LIST_TEXTS.emptyCart };
    try {
      const list = await WishlistPullRepo.getDetail(who.shopId, listId);
      await PurchasesMutations.savePurchaseWishlist({
        ...who, wishlistId: listId, title: list.title, expectedDate: list.expectedDate, items: addedToList(list.items, items),
      });
      return ok(CART_LIST_TEXTS.added, listId);
    } catch (e) {
      return failed(e, CART_LIST_TEXTS.addFailed);
    }
  },

  /** A new list (no id) or an existing list's name and date; its items stay as they are. */
  async edit(who: Who, listId: string | null, title: string, expectedDate: string | null): Promise<ListOutcome> {
    if (title.trim() === "") return { ok: false, message: CART_LIST_TEXTS.nameNeeded };
    try {
      const id = await PurchasesMutations.savePurchaseWishlist({ ...who, wishlistId: listId, title: title.trim(), expectedDate, items: [] });
      return ok(listId ? CART_LIST_TEXTS.changed : CART_LIST_TEXTS.created, id);
    } catch (e) {
      return failed(e, listId ? CART_LIST_TEXTS.addFailed : CART_LIST_TEXTS.saveFailed);
    }
  },

  async remove(who: Who, listId: string): Promise<ListOutcome> {
    try {
      await PurchasesMutations.deletePurchaseWishlist(who.shopId, who.userId, listId);
      return ok(CART_LIST_TEXTS.deleted);
    } catch (e) {
      return failed(e, e instanceof AppError && e.code === "NOT_FOUND" ? CART_LIST_TEXTS.notFound : PlainError.own(e));
    }
  },

  /** The list's items priced at the location, into the purchase cart. */
  async importList(shopId: string, listId: string, locationId: string, mode: CartImportMode, expiryDays: Record<string, string>): Promise<CartImportResult & { message: string }> {
    const items = await WishlistPullRepo.getSelectedItems({ shopId, wishlistId: listId, locationId });
    const r = importIntoPurchaseCart(items, mode, expiryDays);
    return { ...r, message: PurchaseCartImport.addedText(r.added) };
  },
};
