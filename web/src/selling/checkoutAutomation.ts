// A sale as a screen test or benchmark hands it to the page hook: lines of plain items at a price.
import type { SelectorItem } from "./cartTypes";

export interface TillSale {
  locationId: string;
  cash: { id: string; type_id: string };
  lines: { itemId: string; qty: number; price: number }[];
  /** False: "Complete sale" pressed the moment the sheet opens, before anything could be read ahead. */
  readAhead?: boolean;
}

/** A product-list row for an item sold at one price, with no tiers, campaigns or tax. */
export function benchRow(itemId: string, price: number): SelectorItem {
  return {
    id: itemId, name: itemId, price, cost: 0, priceMin: null, priceMax: null, sku: null, hasVariants: false, qty: Number.MAX_SAFE_INTEGER,
    taxRate: 0, taxMode: "none", img_path: null, img_blurhash: null, categoryId: null, stockAlert: 0, hasOtherPrices: false, pricingTiers: [],
    discountType: null, discountValue: null, discountEndsAt: null, dealBuyQty: null, dealFreeQty: null,
  };
}
