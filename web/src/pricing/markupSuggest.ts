// What the product form and the purchase screen suggest beside a selling price: markup chips from
// the cost, the note on the typed price, and a new price when a purchase changes the cost. Pure.
import { PriceMath } from "./priceMath";
import { PRICING_LIMITS, type PricingSettings } from "./pricingSettings";
import { PricingFormat } from "./pricingFormat";
import { PRICE_TIER_LIMITS } from "./priceTierRules";

export interface MarkupChip {
  markup: number;
  price: number;
  label: string;
}

const near = (a: number, b: number) => Math.abs(a - b) < PRICE_TIER_LIMITS.moneyEpsilon;

/** The supplier's markup, the last one used, then the list ascending; each once, at most four. */
function chips(cost: number, settings: PricingSettings, supplierId?: string | null): MarkupChip[] {
  if (!(cost > 0)) return [];
  const candidates: number[] = [];
  const add = (v: number | null | undefined) => {
    if (typeof v === "number" && !candidates.includes(v)) candidates.push(v);
  };
  if (supplierId) add(settings.markups.find((m) => m.supplierId === supplierId)?.value);
  add(settings.lastMarkup);
  for (const v of settings.markups.map((m) => m.value).sort((a, b) => a - b)) add(v);
  const out: MarkupChip[] = [];
  for (const markup of candidates.slice(0, PRICING_LIMITS.maxChips)) {
    const price = PriceMath.applyMarkup(cost, markup, settings.roundStep);
    if (price === null) continue;
    out.push({ markup, price, label: `×${PricingFormat.number(markup)} · ${PricingFormat.money(price)}` });
  }
  return out;
}

/** The note beside the chips for the typed price; null when there is nothing to say. */
function priceNote(cost: number, price: number, shown: readonly MarkupChip[]): string | null {
  if (!(price > 0) || !(cost > 0)) return null;
  if (price < cost) return "Below cost";
  const margin = PriceMath.marginPercent(cost, price);
  if (margin === null) return null;
  if (shown.some((c) => near(c.price, price))) return `${margin}% margin`;
  const implied = PriceMath.impliedMarkup(cost, price);
  return `×${PricingFormat.number(implied ?? 0)} · ${margin}% margin`;
}

export interface CostChange {
  price: number;
  percent: number;
  label: string;
}

/** A new price that keeps the old markup after a purchase changed the cost; null when none is worth offering. */
function costChange(oldCost: number, oldPrice: number, newCost: number, currentPrice: number, settings: Pick<PricingSettings, "roundStep">): CostChange | null {
  if (![oldCost, oldPrice, newCost].every((x) => Number.isFinite(x) && x > 0)) return null;
  if (Math.abs(newCost - oldCost) < 1e-9) return null;
  const price = PriceMath.roundSelling((oldPrice / oldCost) * newCost, settings.roundStep);
  if (price === null || price === 0 || near(price, currentPrice)) return null;
  const change = Math.round(((newCost - oldCost) / oldCost) * 100);
  if (change === 0) return null;
  const percent = Math.abs(change);
  const label = `Cost ${change > 0 ? "up" : "down"} ${percent}% · new price ${PricingFormat.money(price)}?`;
  return { price, percent, label };
}

export const MarkupSuggest = { chips, priceNote, costChange };
