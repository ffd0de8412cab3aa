// The unsent cart kept across restarts, per user, shop and cart kind. Page thread only; `watch`
// returns the function that stops writing.
import { localKeyValue, readJson, writeJson, type KeyValue } from "../staff/webStorage";
import { ProductSelectorActions, useProductSelectorStore, type CartState } from "./cartStore";
import type { CartKind } from "./cartTypes";

export interface DraftOwner {
  userId: string;
  shopId: string;
  kind: CartKind;
}

const keyOf = (o: DraftOwner) => `cart:${o.userId}:${o.shopId}:${o.kind}`;

function isCart(v: unknown): v is CartState {
  if (typeof v !== "object" || v === null) return false;
  const c = v as Partial<CartState>;
  return Array.isArray(c.selectedProductIds) && typeof c.selectedProductMap === "object" && c.selectedProductMap !== null;
}

export const CartDrafts = {
  keyOf,

  /**
   * The till opening: an empty cart takes the stored one, then every change of the lines is written
   * back and an empty cart removes the key.
   */
  watch(owner: DraftOwner, kv: KeyValue = localKeyValue): () => void {
    const key = keyOf(owner);
    const cartNow = () => useProductSelectorStore.getState().carts[owner.kind];
    if (cartNow().selectedProductIds.length === 0) {
      const stored = readJson<unknown>(kv, key);
      if (isCart(stored)) ProductSelectorActions.buildSelectedProductMap(owner.kind, stored.selectedProductIds, stored.selectedProductMap);
    }
    return useProductSelectorStore.subscribe((now, before) => {
      const cart = now.carts[owner.kind];
      if (cart === before.carts[owner.kind]) return;
      if (cart.selectedProductIds.length === 0) kv.removeItem(key);
      else writeJson(kv, key, { selectedProductIds: cart.selectedProductIds, selectedProductMap: cart.selectedProductMap });
    });
  },
};
