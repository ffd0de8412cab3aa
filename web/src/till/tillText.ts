// The till's short texts that depend on a row or line: stock on a tile, the line count, a line's
// campaign tag. Pure.
import type { CartLine, SelectorItem } from "../selling/cartTypes";
import { ProductSelectorHelpers } from "../selling/linePricing";

/** A tile's stock: "Variants" for an item with variants, N + " left", else "Out of stock". */
export function tileStock(row: Pick<SelectorItem, "hasVariants" | "qty">): string {
  if (row.hasVariants) return "Variants";
  return row.qty > 0 ? `${row.qty} left` : "Out of stock";
}

export const itemsText = (n: number): string => `${n} ${n === 1 ? "item" : "items"}`;

/** The campaign a line's price uses: rounded percentage + "% off", or amount + " off"; null when none. */
export function campaignTag(line: CartLine, money: (n: number) => string): string | null {
  const charged = ProductSelectorHelpers.chargedLine(line);
  if (!charged.discountType || !charged.discountValue) return null;
  return charged.discountType === "percentage" ? `${Math.round(charged.discountValue)}% off` : `${money(charged.discountValue)} off`;
}
