// What one cart line costs: its tier for the quantity, the campaign discount, pack prices and the
// buy-and-get-free deal, whichever of campaign and deal is cheaper for the customer. Pure.
import { roundMoney } from "./money";
import { BulkPricingHelpers, type PricingTier } from "./bulkPricing";

/** The fields of a cart line that its price is made of; the cart's own line type carries more. */
export interface PricedLine {
  selectedQty: number;
  /** Units given free by hand. */
  freeQty?: number | null;
  /** The unit price in force (the tier's when one is). */
  price: number;
  basePrice: number;
  cost?: number;
  baseCost?: number;
  /** "percentage", or any other type for a fixed amount off each unit. */
  discountType?: string | null;
  discountValue?: number | null;
  dealBuyQty?: number | null;
  dealFreeQty?: number | null;
  selectedPricingId?: string | null;
  selectedPricingName?: string | null;
  /** Units per pack and the whole pack's price, set only while a pack tier is in force. */
  selectedPriceMultiplier?: number | null;
  selectedBulkPrice?: number | null;
  pricingTiers?: readonly PricingTier[] | null;
  taxRate?: number | null;
  taxMode?: string | null;
}

/** Shown when a pack line drops below a full pack and goes back to the unit price. */
export const QTY_TOO_LOW_TEXT = "Quantity too low, price reverted to unit price";

function hasDiscount(type: string | null | undefined, value: number | null | undefined): value is number {
  return Boolean(type) && value != null;
}

/** A campaign never takes a price below 0, whatever its size. */
export function campaignUnitPrice(price: number, type: string | null | undefined, value: number | null | undefined): number {
  if (!hasDiscount(type, value)) return price;
  return type === "percentage" ? Math.max(0, price * (1 - value / 100)) : Math.max(0, price - value);
}

function paidUnits(line: PricedLine): number {
  // More free units than units must not turn into a credit on the bill.
  return Math.max(0, line.selectedQty - (line.freeQty ?? 0));
}

/** The line's charge before any deal; left unrounded for the totals to round. */
function pricedTotal(line: PricedLine): number {
  const paid = paidUnits(line);
  const { discountType: type, discountValue: value } = line;
  const size = line.selectedPriceMultiplier ?? 0;
  const bulk = line.selectedBulkPrice;
  if (size > 0 && bulk != null) {
    const packs = Math.floor(paid / size);
    const loose = paid - packs * size;
    let packPrice = bulk;
    if (hasDiscount(type, value)) {
      // A fixed discount is per unit, so a pack loses it once for every unit inside.
      packPrice = type === "percentage" ? Math.max(0, bulk * (1 - value / 100)) : Math.max(0, bulk - value * size);
    }
    return packs * packPrice + loose * campaignUnitPrice(line.basePrice, type, value);
  }
  return campaignUnitPrice(line.price, type, value) * paid;
}

/** Units the buy-and-get-free deal would give on this line. */
function dealUnits(line: PricedLine): number {
  const buy = line.dealBuyQty ?? 0;
  const free = line.dealFreeQty ?? 0;
  if (buy < 1 || free < 1) return 0;
  return Math.floor(paidUnits(line) / (buy + free)) * free;
}

/** The line as the deal would charge it: n more free units, no campaign, the tier of the fewer paid units. */
function dealLine<L extends PricedLine>(line: L, units: number): L {
  return applyQtyPricing({ ...line, freeQty: (line.freeQty ?? 0) + units, discountType: null, discountValue: null });
}

/** The deal's free units when the deal is cheaper than the campaign; on a tie the campaign stays. */
function dealFree(line: PricedLine): number {
  const units = dealUnits(line);
  if (units <= 0) return 0;
  return roundMoney(pricedTotal(dealLine(line, units))) < roundMoney(pricedTotal(line)) ? units : 0;
}

function chargedLine<L extends PricedLine>(line: L): L {
  const units = dealFree(line);
  return units > 0 ? dealLine(line, units) : line;
}

function calcLineTotal(line: PricedLine): number {
  return pricedTotal(chargedLine(line));
}

function lineFreeQty(line: PricedLine): number {
  return (line.freeQty ?? 0) + dealFree(line);
}

const NO_TIER = {
  selectedPricingId: null,
  selectedPricingName: null,
  selectedPriceMultiplier: null,
  selectedBulkPrice: null,
} as const;

/** Unit cost of a pack tier, kept to 10 decimals as a hand-chosen tier keeps it. */
function unitCost(tier: PricingTier): number {
  return Number((tier.cost / BulkPricingHelpers.packSize(tier)).toFixed(10));
}

/** Free units held within 0 … the line's units. */
function heldFree(line: PricedLine): number {
  return Math.min(Math.max(line.freeQty ?? 0, 0), Math.max(line.selectedQty, 0));
}

/** True when applyQtyPricing will drop a hand-chosen pack for too few units (say QTY_TOO_LOW_TEXT). */
function qtyPricingReverts(line: PricedLine): boolean {
  if ((line.pricingTiers?.length ?? 0) > 0) return false;
  const size = line.selectedPriceMultiplier ?? 0;
  const paid = line.selectedQty - heldFree(line);
  return size > 1 && paid >= 1 && paid < size;
}

/**
 * After any change of quantity or free units: free units held within the line, and the price and tier
 * that the paid units buy at.
 */
function applyQtyPricing<L extends PricedLine>(line: L): L {
  const freeQty = heldFree(line);
  const paid = line.selectedQty - freeQty;
  const tiers = line.pricingTiers ?? [];
  if (tiers.length > 0) {
    const tier = BulkPricingHelpers.getActiveTier(paid, tiers);
    const price = BulkPricingHelpers.getEffectiveUnitPrice(paid, tiers);
    if (!tier || tier.is_base) return { ...line, freeQty, price, cost: line.baseCost ?? line.cost, ...NO_TIER };
    const size = BulkPricingHelpers.packSize(tier);
    return {
      ...line,
      freeQty,
      price,
      cost: unitCost(tier),
      selectedPricingId: tier.id,
      selectedPricingName: tier.name,
      selectedPriceMultiplier: size > 1 ? size : null,
      selectedBulkPrice: size > 1 ? tier.selling_price : null,
    };
  }
  if (qtyPricingReverts(line)) {
    return { ...line, freeQty, price: line.basePrice, cost: line.baseCost ?? line.cost, ...NO_TIER };
  }
  return { ...line, freeQty };
}

export const ProductSelectorHelpers = {
  campaignUnitPrice,
  pricedTotal,
  dealUnits,
  dealLine,
  dealFree,
  chargedLine,
  calcLineTotal,
  lineFreeQty,
  applyQtyPricing,
  qtyPricingReverts,
};
