// The cart's totals: each line's charge from the line pricing, then the sale's totals. Lines at no
// units count for nothing, neither in money nor in the number of lines.
import { ProductSelectorHelpers } from "./linePricing";
import { calcSalesTotals, type SaleTotals, type TotalsLine } from "./taxAndTotals";
import type { CartLine } from "./cartTypes";
import type { SaleDiscount } from "./cartDiscount";

/** A line as the totals take it: its charge (campaign or deal, whichever is cheaper) and its cost. */
export function totalsLineOf(line: CartLine): TotalsLine {
  const charged = ProductSelectorHelpers.chargedLine(line);
  return {
    lineTotal: ProductSelectorHelpers.pricedTotal(charged),
    // Free units leave the shelf too: every unit in the line costs the shop.
    costTotal: charged.cost * line.selectedQty,
    taxRate: line.taxRate,
    taxMode: line.taxMode,
  };
}

export function cartTotals(lines: readonly CartLine[], opts: { globalTaxMode: string | null; discount?: SaleDiscount | null; deposit?: number }): SaleTotals {
  const counted = lines.filter((l) => l.selectedQty > 0).map(totalsLineOf);
  const d = opts.discount;
  return calcSalesTotals(counted, {
    globalTaxMode: opts.globalTaxMode,
    discountValue: d?.type === "fixed" ? d.value : null,
    discountPercent: d?.type === "percent" ? d.value : null,
    totalDeposit: opts.deposit ?? 0,
  });
}
