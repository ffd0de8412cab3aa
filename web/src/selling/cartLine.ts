// A cart line's own rules: how it is built from a product row, how its quantity, free units, note
// and hand-chosen price change. Pure; the price each change leads to comes from the line pricing.
import { BulkPricingHelpers, roundUnitPrice } from "./bulkPricing";
import { ProductSelectorHelpers } from "./linePricing";
import type { CartKind, CartLine, PricingTier, SelectorItem } from "./cartTypes";
import { readWhole } from "../ui/typedNumbers";

export const WHOLE_NUMBERS_TEXT = "Whole numbers only";
export const LINE_NOTE_MAX = 500;

/** The till clamps to stock; purchases and transfers take what is typed. */
const clampsToStock = (kind: CartKind) => kind === "SALES";

/** What a line takes from its row: the base price and cost, stock, tax, tiers and offers; no tier chosen. */
function rowFields(row: SelectorItem) {
  return {
    price: row.price,
    cost: row.cost,
    basePrice: row.price,
    baseCost: row.cost,
    availableQty: row.qty,
    taxRate: row.taxRate,
    taxMode: row.taxMode,
    hasOtherPrices: row.hasOtherPrices,
    pricingTiers: row.pricingTiers ?? [],
    discountType: row.discountType,
    discountValue: row.discountValue,
    dealBuyQty: row.dealBuyQty,
    dealFreeQty: row.dealFreeQty,
    selectedPricingId: null,
    selectedPricingName: null,
    selectedPriceMultiplier: null,
    selectedBulkPrice: null,
  } satisfies Partial<CartLine>;
}

/** A new line for a row at a quantity (the pending scan quantity, else 1), priced for that quantity. */
export function lineFromRow(row: SelectorItem, qty: number, kind: CartKind): CartLine {
  const base: CartLine = {
    ...rowFields(row),
    id: row.id,
    type: row.productId ? "variant" : "product",
    productId: row.productId ?? row.id,
    name: row.name,
    productName: row.productName ?? row.name,
    sku: row.sku,
    selectedQty: qty,
    freeQty: 0,
    lineNote: null,
  };
  return setLineQty(base, qty, kind).line;
}

export interface QtyChange {
  line: CartLine;
  /** The pack price was dropped for too few units. */
  reverted: boolean;
}

/** A quantity floored to whole units and, at the till, held within 0 … available stock. */
export function clampQty(qty: number, line: Pick<CartLine, "availableQty">, kind: CartKind): number {
  let n = Number.isFinite(qty) ? Math.floor(qty) : 0;
  if (clampsToStock(kind)) n = Math.min(n, Math.max(0, Math.floor(line.availableQty)));
  return Math.max(0, n);
}

/** The line at a new quantity, re-priced for its paid units. */
export function setLineQty(line: CartLine, qty: number, kind: CartKind): QtyChange {
  const next = { ...line, selectedQty: clampQty(qty, line, kind) };
  const reverted = ProductSelectorHelpers.qtyPricingReverts(next);
  return { line: ProductSelectorHelpers.applyQtyPricing(next), reverted };
}

/** What a typed quantity reads as: nothing typed, the quantity, or the sentence that refuses it. */
export type TypedQty = { kind: "blank" } | { kind: "qty"; qty: number } | { kind: "refused"; text: string };

export const onlyInStockText = (n: number): string => `Only ${n} in stock`;

/**
 * A quantity as typed into a line's box. Never floored or held to the stock behind the person's
 * back: anything but a whole number ("2.5", "1,5") is refused, and at the till so is more than the
 * stock, each with the sentence the line shows until the box is fixed.
 */
export function readTypedQty(text: string, line: Pick<CartLine, "availableQty">, kind: CartKind): TypedQty {
  const r = readWhole(text);
  if (r.kind === "blank") return r;
  if (r.kind !== "number") return { kind: "refused", text: WHOLE_NUMBERS_TEXT };
  const stock = Math.max(0, Math.floor(line.availableQty));
  if (clampsToStock(kind) && r.value > stock) return { kind: "refused", text: onlyInStockText(stock) };
  return { kind: "qty", qty: r.value };
}

/**
 * A line as its quantity box stands: the line itself while nothing is typed over it, priced at the
 * typed quantity while the text is one the line takes, and null while the box is emptied or refused,
 * so that no figure is worked out from part of the text or from the quantity it held before.
 */
export function lineAsTyped(line: CartLine, text: string | undefined, kind: CartKind): CartLine | null {
  if (text === undefined) return line;
  const r = readTypedQty(text, line, kind);
  if (r.kind !== "qty") return null;
  return r.qty === line.selectedQty ? line : setLineQty(line, r.qty, kind).line;
}

/** The cart's lines as their boxes stand; null while any box holds no quantity the line takes. */
export function linesAsTyped(lines: readonly CartLine[], texts: Readonly<Record<string, string>>, kind: CartKind): CartLine[] | null {
  const out: CartLine[] = [];
  for (const l of lines) {
    const typed = lineAsTyped(l, texts[l.id], kind);
    if (typed === null) return null;
    out.push(typed);
  }
  // The same array when no box changes a line, so that what is worked out from it is not worked out again.
  return out.every((l, i) => l === lines[i]) ? (lines as CartLine[]) : out;
}

export const FREE_UNITS_OVER_TEXT = "Free units can't be more than the quantity";

/**
 * Why a line's typed free units cannot be taken, or null (nothing typed included): kept as typed,
 * never held to the quantity or stripped of what is not a digit.
 */
export function freeUnitsRefusal(text: string, qty: number): string | null {
  const r = readWhole(text);
  if (r.kind === "blank") return null;
  if (r.kind !== "number") return WHOLE_NUMBERS_TEXT;
  return r.value > qty ? FREE_UNITS_OVER_TEXT : null;
}

export function setLineFreeQty(line: CartLine, free: number): CartLine {
  const n = Number.isFinite(free) ? Math.floor(free) : 0;
  return ProductSelectorHelpers.applyQtyPricing({ ...line, freeQty: Math.min(Math.max(n, 0), line.selectedQty) });
}

export const LineNote = {
  /** Trimmed, at most 500 code points (cut, then trimmed again); empty is no note. */
  clean(text: string | null | undefined): string | null {
    let note = (text ?? "").trim();
    const points = [...note];
    if (points.length > LINE_NOTE_MAX) note = points.slice(0, LINE_NOTE_MAX).join("").trim();
    return note === "" ? null : note;
  },
  /** Characters left, shown once 60 or fewer remain. */
  left(text: string): number | null {
    const left = LINE_NOTE_MAX - [...text].length;
    return left <= 60 ? left : null;
  },
  hint(qty: number): string {
    return qty > 1 ? `Selling ${qty}? One serial or IMEI per line.` : "Prints under this item on the receipt.";
  },
};

export type TierChoice = { line: CartLine } | { error: string };

/** The prices sheet: base restores the base price; another tier needs at least its pack's units. */
export function chooseTier(line: CartLine, tier: PricingTier): TierChoice {
  const size = BulkPricingHelpers.packSize(tier);
  if (tier.is_base) {
    return {
      line: { ...line, price: line.basePrice, cost: line.baseCost, selectedPricingId: null, selectedPricingName: null, selectedPriceMultiplier: null, selectedBulkPrice: null },
    };
  }
  if (tier.multiplier > line.selectedQty) return { error: `Minimum quantity for this price is ${tier.multiplier}` };
  const pack = size > 1;
  return {
    line: {
      ...line,
      price: pack ? roundUnitPrice(tier.selling_price / size) : tier.selling_price,
      cost: Number((tier.cost / size).toFixed(10)),
      selectedPricingId: tier.id,
      selectedPricingName: tier.name,
      selectedPriceMultiplier: pack ? size : null,
      selectedBulkPrice: pack ? tier.selling_price : null,
    },
  };
}

/**
 * "Refresh stock": the row's price and cost become the line's base, a chosen tier is dropped, the
 * offers and tax follow the row, and at the till the quantity is cut to the new stock.
 */
export function refreshLine(line: CartLine, row: SelectorItem, kind: CartKind): CartLine {
  const fresh: CartLine = { ...line, ...rowFields(row) };
  const qty = clampsToStock(kind) ? Math.min(line.selectedQty, Math.max(0, Math.floor(row.qty))) : line.selectedQty;
  return setLineQty(fresh, qty, kind).line;
}
