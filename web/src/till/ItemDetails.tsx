// "View item details": one cart line's product, prices, stock and offers. Page thread only; one panel
// is open at a time.
import { create } from "zustand";
import { Button } from "../ui/Button";
import { Dialog } from "../ui/Dialog";
import { useSeesCosts } from "../staff/costRights";
import { useProductSelectorStore } from "../selling/cartStore";
import type { CartLine } from "../selling/cartTypes";
import { resolveTaxMode } from "../selling/taxAndTotals";

const useDetailsStore = create<{ lineId: string | null }>(() => ({ lineId: null }));

export const TillItemDetails = {
  open: (lineId: string) => useDetailsStore.setState({ lineId }),
  close: () => useDetailsStore.setState({ lineId: null }),
};

type Money = (n: number) => string;

/** The panel's rows, in order: label and value. */
export function itemDetailRows(line: CartLine, money: Money, seesCost: boolean, shopTaxMode: string | null): Array<[string, string]> {
  const rows: Array<[string, string]> = [];
  if (line.sku) rows.push(["Barcode", line.sku]);
  rows.push(["Price", `${money(line.basePrice)} each`]);
  if (line.selectedPricingId) {
    const m = line.selectedPriceMultiplier ?? 1;
    const tier = line.selectedPricingName || (m > 1 ? `Pack of ${m}` : "");
    rows.push(["Selling at", `${tier} · ${money(line.price)} each`]);
  }
  for (const t of line.pricingTiers.filter((t) => !t.is_base && t.multiplier > 1)) {
    rows.push([t.name || `Pack of ${t.multiplier}`, money(t.selling_price)]);
  }
  rows.push(["In stock", String(line.availableQty)]);
  rows.push(["In this cart", line.freeQty > 0 ? `${line.selectedQty} (${line.freeQty} free)` : String(line.selectedQty)]);
  if (line.discountType && line.discountValue) {
    rows.push(["On sale", line.discountType === "percentage" ? `${line.discountValue}% off` : `${money(line.discountValue)} off each`]);
  }
  if (line.dealBuyQty && line.dealFreeQty) rows.push(["Deal", `Buy ${line.dealBuyQty}, get ${line.dealFreeQty} free`]);
  if (line.taxRate > 0) {
    rows.push(["Tax", `${line.taxRate}% ${resolveTaxMode(line.taxMode, shopTaxMode) === "inclusive" ? "included" : "added"}`]);
  }
  if (seesCost) rows.push(["Cost", `${money(line.baseCost)} each`]);
  return rows;
}

export function ItemDetails({ money, shopTaxMode }: { money: Money; shopTaxMode: string | null }) {
  const lineId = useDetailsStore((s) => s.lineId);
  const line = useProductSelectorStore((s) => (lineId ? s.carts.SALES.selectedProductMap[lineId] : undefined));
  const seesCost = useSeesCosts();
  if (!lineId || !line) return null;
  return (
    <Dialog title={line.type === "variant" && line.productName ? line.productName : line.name} onDismiss={TillItemDetails.close}
      actions={<Button variant="secondary" onClick={TillItemDetails.close}>Close</Button>}>
      {line.type === "variant" && line.productName && line.productName !== line.name ? <p>{line.name}</p> : null}
      <dl className="till-details">
        {itemDetailRows(line, money, seesCost, shopTaxMode).map(([k, v]) => (
          <div key={k}><dt>{k}</dt><dd>{v}</dd></div>
        ))}
      </dl>
    </Dialog>
  );
}
