// The rules of a product's price tiers: the single item price (the base tier) and pack prices, each a
// measurement with a multiplier. Checking a form's values answers the errors per field, the warnings,
// a preview and exactly what to send to the server. Pure.
import { FormNumbers, roundTo } from "../products/formNumbers";
import { PricingFormat } from "./pricingFormat";

/** One tier as the screens show it. */
export interface PriceTier {
  id: string;
  itemId: string;
  optionId: string | null;
  measurementId: string | null;
  /** Empty when the measurement is gone. */
  measurementName: string;
  multiplier: number;
  costPrice: number;
  sellingPrice: number;
  isBase: boolean;
}

export const PRICE_TIER_LIMITS = {
  minPack: 2,
  maxPack: 10000,
  maxMoney: 100000000,
  /** Two amounts closer than this are the same amount. */
  moneyEpsilon: 0.005,
  multiplierEpsilon: 0.0001,
} as const;

export const PACK_SIZE_HINTS: Readonly<Record<string, number>> = { pair: 2, "half dozen": 6, dozen: 12, gross: 144 };

export interface PriceTierValues {
  measurementId: string | null;
  pack: string;
  price: string;
  cost: string;
}

export const PRICE_TIER_INITIAL_VALUES: PriceTierValues = { measurementId: null, pack: "", price: "", cost: "" };

export interface PriceTierContext {
  /** Every live tier of the product or variant, the base among them. */
  tiers: readonly PriceTier[];
  /** The tier being edited; null for a new pack price. */
  editing: PriceTier | null;
  base: PriceTier | null;
  offeredMeasurementIds: readonly string[];
  canSeeCosts: boolean;
}

export type TierSend =
  | { kind: "update"; id: string; price: number; cost: number; multiplier: number | null }
  | { kind: "create"; measurementId: string; multiplier: number; price: number; cost: number };

export interface TierPreview {
  each: number;
  savingEach: number | null;
  cost: number;
  suggestedCost: number | null;
  profit: number;
  marginPercent: number | null;
}

export type TierField = "measurementId" | "pack" | "price" | "cost";

export interface TierCheck {
  errors: Partial<Record<TierField, string>>;
  warnings: string[];
  preview: TierPreview | null;
  /** Null when something is wrong or nothing changed. */
  send: TierSend | null;
}

// A pack's figures are typed as the product form's are, read by the same rule: a price takes at most two
// decimals, a cost any number of them.
const typedMoney = (t: string): number | null => (FormNumbers.isMoney(t) ? FormNumbers.money(t) : null);

const { minPack, maxPack, maxMoney, moneyEpsilon, multiplierEpsilon } = PRICE_TIER_LIMITS;
const differs = (a: number, b: number, eps: number) => Math.abs(a - b) >= eps;

function unitError(v: PriceTierValues, ctx: PriceTierContext): string | undefined {
  const id = v.measurementId;
  if (!id) return "Pick what you sell it in, like Carton or Crate";
  if (!ctx.offeredMeasurementIds.includes(id)) return "That unit isn't available any more. Pick another";
  if (ctx.base && ctx.base.measurementId === id) return "That's how the single item is sold. Pick the pack's unit, like Carton";
  const others = ctx.tiers.filter((t) => !t.isBase && t.id !== ctx.editing?.id);
  if (others.some((t) => t.measurementId === id)) return "You already have a price for that unit. Edit that one instead";
  return undefined;
}

function packOf(v: PriceTierValues, ctx: PriceTierContext): { pack: number | null; error?: string } {
  if (FormNumbers.isBlank(v.pack)) return { pack: null, error: "Enter how many single items are in it" };
  const pack = FormNumbers.whole(v.pack);
  if (pack === null) return { pack: null, error: "Use a whole number, like 24" };
  if (pack < minPack) return { pack: null, error: "A pack holds at least 2. For one item, change the single item price" };
  if (pack > maxPack) return { pack: null, error: `That's more than ${PricingFormat.number(maxPack)}. Check the number` };
  const same = ctx.tiers.find((t) => !t.isBase && t.id !== ctx.editing?.id && !differs(t.multiplier, pack, multiplierEpsilon));
  if (same) {
    const name = same.measurementName || "other";
    return { pack: null, error: `Your ${name} price already covers ${PricingFormat.number(pack)}. Use a different number` };
  }
  return { pack };
}

function priceOf(v: PriceTierValues, isBase: boolean, warnings: string[]): { price: number | null; error?: string } {
  if (FormNumbers.isBlank(v.price)) return { price: null, error: isBase ? "Enter the selling price" : "Enter the price for the whole pack" };
  const price = typedMoney(v.price);
  if (price === null) return { price: null, error: "Price must be a number, like 1500 or 1500.50" };
  if (price > maxMoney) return { price: null, error: "That price looks too high. Check for an extra zero" };
  if (price === 0) {
    if (!isBase) return { price: null, error: "A pack needs a price above 0" };
    warnings.push("A price of 0 sells it for free");
  }
  return { price };
}

function costOf(
  v: PriceTierValues,
  ctx: PriceTierContext,
  suggested: number | null,
  warnings: string[],
): { cost: number | null; error?: string } {
  if (!ctx.canSeeCosts) return { cost: ctx.editing ? ctx.editing.costPrice : (suggested ?? 0) };
  if (FormNumbers.isBlank(v.cost)) {
    if (suggested !== null) return { cost: suggested };
    warnings.push("No cost, so its profit shows as the full price");
    return { cost: 0 };
  }
  const cost = FormNumbers.cost(v.cost);
  if (cost === null) return { cost: null, error: "Cost must be a number, like 250 or 250.25" };
  if (cost > maxMoney) return { cost: null, error: "That cost looks too high. Check for an extra zero" };
  return { cost };
}

function run(v: PriceTierValues, ctx: PriceTierContext): TierCheck {
  const errors: Partial<Record<TierField, string>> = {};
  const warnings: string[] = [];
  const isBase = ctx.editing?.isBase === true;

  let pack: number | null = 1;
  if (!isBase) {
    const unit = unitError(v, ctx);
    if (unit) errors.measurementId = unit;
    const p = packOf(v, ctx);
    pack = p.pack;
    if (p.error) errors.pack = p.error;
  }
  const p = priceOf(v, isBase, warnings);
  if (p.error) errors.price = p.error;
  const baseCost = ctx.base?.costPrice ?? 0;
  const suggestedCost = !isBase && pack !== null && baseCost > 0 ? roundTo(baseCost * pack, 10) : null;
  const c = costOf(v, ctx, suggestedCost, warnings);
  if (c.error) errors.cost = c.error;

  const price = p.price;
  const cost = c.cost;
  let preview: TierPreview | null = null;
  if (price !== null && cost !== null && pack !== null) {
    if (price > 0 && price < cost) {
      warnings.push(isBase ? "That's below cost, so you lose money on each one" : "That's below the pack's cost, so you lose money on each one sold");
    }
    const each = roundTo(price / pack, 2);
    const single = ctx.base && !isBase ? ctx.base.sellingPrice : null;
    if (single !== null && each >= single) warnings.push("That's no cheaper than buying them one by one. Packs usually cost a little less");
    const profit = roundTo(price - cost, 2);
    preview = {
      each,
      savingEach: single === null ? null : roundTo(single - each, 2),
      cost,
      suggestedCost,
      profit,
      marginPercent: price > 0 && cost >= 0 ? Math.round((profit / price) * 100) || 0 : null,
    };
  }

  const ok = Object.keys(errors).length === 0 && price !== null && cost !== null && pack !== null;
  let send: TierSend | null = null;
  if (ok && ctx.editing) {
    const e = ctx.editing;
    const packChanged = !isBase && differs(e.multiplier, pack!, multiplierEpsilon);
    if (differs(e.sellingPrice, price!, moneyEpsilon) || differs(e.costPrice, cost!, moneyEpsilon) || packChanged) {
      send = { kind: "update", id: e.id, price: price!, cost: cost!, multiplier: packChanged ? pack : null };
    }
  } else if (ok && v.measurementId) {
    send = { kind: "create", measurementId: v.measurementId, multiplier: pack!, price: price!, cost: cost ?? 0 };
  }
  return { errors, warnings, preview, send };
}

export const PriceTierCheck = { run };

/** The figures the server holds that differ from what was sent, as the "please check" note names them. */
function differences(tier: PriceTier, sent: TierSend): string[] {
  const out: string[] = [];
  if (differs(tier.sellingPrice, sent.price, moneyEpsilon)) out.push(`a price of ${PricingFormat.money(tier.sellingPrice)}`);
  if (differs(tier.costPrice, sent.cost, moneyEpsilon)) out.push(`a cost of ${PricingFormat.money(tier.costPrice)}`);
  if (sent.multiplier !== null && differs(tier.multiplier, sent.multiplier, multiplierEpsilon)) {
    out.push(`${PricingFormat.number(tier.multiplier)} items in the pack`);
  }
  return out;
}

export const PriceTierAgree = {
  differences,
  agrees: (tier: PriceTier, sent: TierSend) =>
    (sent.kind !== "create" || tier.measurementId === sent.measurementId) && differences(tier, sent).length === 0,
};
