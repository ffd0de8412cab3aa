// A restock list (or an approved request's items) into the purchase cart. `apply` is pure over the
// cart's lines; `importIntoPurchaseCart` puts its result into the product selector's "PURCHASES"
// cart. The expiry days travel beside the cart, keyed by line id, for the purchase screen to keep.
import { lineFromRow, setLineQty } from "../selling/cartLine";
import { ProductSelectorActions, useProductSelectorStore, type CartState } from "../selling/cartStore";
import type { CartLine, SelectorItem } from "../selling/cartTypes";
import type { TaxMode } from "../selling/taxAndTotals";
import type { SelectedItem } from "./WishlistPullRepo";

export type CartImportMode = "merge" | "replace" | "skip";

export const IMPORT_CHOICES: ReadonlyArray<{ mode: CartImportMode; label: string; note: string }> = [
  { mode: "merge", label: "Merge quantities", note: "Add list quantities on top of existing cart" },
  { mode: "replace", label: "Replace cart", note: "Clear cart first, then import this list" },
  { mode: "skip", label: "Skip duplicates", note: "Only add items not already in cart" },
];
export const IMPORT_QUESTION = "Your cart has items. How should we import?";

export interface CartImportResult {
  cart: CartState;
  /** Expiry day per line id. */
  expiryDays: Record<string, string>;
  /** Lines added or merged. */
  added: number;
}

function rowOf(i: SelectedItem): SelectorItem {
  return {
    id: i.id, name: i.name ?? i.productName ?? "", price: i.price ?? 0, cost: i.cost ?? 0, priceMin: null, priceMax: null, sku: i.sku,
    hasVariants: false, qty: i.availableQty, taxRate: i.taxRate, taxMode: i.taxMode as TaxMode, img_path: null, img_blurhash: null,
    categoryId: null, stockAlert: 0, hasOtherPrices: i.hasOtherPrices, pricingTiers: [], discountType: null, discountValue: null,
    discountEndsAt: null, dealBuyQty: null, dealFreeQty: null,
    ...(i.type === "variant" ? { productId: i.productId, productName: i.productName ?? undefined } : {}),
  };
}

export const PurchaseCartImport = {
  /**
   * The cart after importing `items`. With `keepExpiry` an expiry day already set for a line stays
   * (a request's items); otherwise an item's expiry day replaces it.
   */
  apply(
    cart: CartState,
    expiryDays: Record<string, string>,
    items: readonly SelectedItem[],
    mode: CartImportMode,
    keepExpiry = false,
  ): CartImportResult {
    const start = mode === "replace" || cart.selectedProductIds.length === 0;
    const ids = start ? [] : [...cart.selectedProductIds];
    const map: Record<string, CartLine> = start ? {} : { ...cart.selectedProductMap };
    const days: Record<string, string> = start ? {} : { ...expiryDays };
    let added = 0;
    for (const item of items) {
      const qty = Math.max(0, Number(item.selectedQty) || 0);
      const existing = map[item.id];
      if (existing) {
        if (mode === "skip") continue;
        map[item.id] = setLineQty(existing, existing.selectedQty + qty, "PURCHASES").line;
      } else {
        map[item.id] = lineFromRow(rowOf(item), qty, "PURCHASES");
        ids.push(item.id);
      }
      added += 1;
      if (item.expiryDate && !(keepExpiry && days[item.id])) days[item.id] = item.expiryDate;
    }
    return { cart: { selectedProductIds: ids, selectedProductMap: map }, expiryDays: days, added };
  },

  /** The toast after an import. */
  addedText: (n: number) => `${n} item${n === 1 ? "" : "s"} added to cart`,
};

/** Imports into the purchase cart; an empty cart always takes the mode "replace". */
export function importIntoPurchaseCart(
  items: readonly SelectedItem[],
  mode: CartImportMode,
  expiryDays: Record<string, string>,
  keepExpiry = false,
): CartImportResult {
  const cart = useProductSelectorStore.getState().carts.PURCHASES;
  const r = PurchaseCartImport.apply(cart, expiryDays, items, cart.selectedProductIds.length === 0 ? "replace" : mode, keepExpiry);
  ProductSelectorActions.buildSelectedProductMap("PURCHASES", r.cart.selectedProductIds, r.cart.selectedProductMap);
  return r;
}
