// What the prices panel shows: the single item price and the pack prices of a product (or variant) as
// rows, and the price form's titles, hints, summary and profit for what is typed. Pure; money is
// written by the function the caller gives, so the texts follow the shop's currency format. Costs,
// margins and profit are left out for people who may not see costs.
import { FormNumbers, roundTo } from "../products/formNumbers";
import { PriceMath } from "./priceMath";
import { PricingFormat } from "./pricingFormat";
import type { Measurement } from "./pricingApi";
import type { PriceTier, PriceTierValues, TierCheck } from "./priceTierRules";

type Money = (n: number) => string;

export const PRICES_TEXTS = {
  single: "Single item",
  packs: "Pack prices",
  noSingle: "This product has no single item price yet. Edit the product to set one.",
  noPacks: "No pack prices yet",
  noPacksText: "Sell by the carton, crate or dozen? The till charges the pack price when someone buys that many.",
  addPack: "Add a pack price",
  newPack: "New pack price",
  singleTitle: "Single item price",
  soldIn: "Sold in",
  chooseUnit: "Choose a unit",
  noUnitLeft: "Every unit already has a price here.",
  itemsIn: "Items in it",
  itemsHint: "How many single items are in one pack",
  price: "Price",
  pricePack: "For the whole pack",
  priceOne: "For one item",
  cost: "Cost",
  costPack: "What the whole pack costs you",
  costOne: "What one costs you",
  mainPrice: "This is the product's main price. It shows everywhere the product does.",
  removeText: "The till goes back to single prices for this product. Past sales keep the price they were sold at.",
  dearer: "Dearer than buying singly",
  edit: "Edit",
  remove: "Remove",
  cancel: "Cancel",
  add: "Add",
  save: "Save",
  close: "Close",
  variant: "Variant",
} as const;

export const pricesTitle = (product: string): string => `Prices · ${product}`;

/** How a tier is named in titles and outcomes: its unit, "Pack" when the unit is gone. */
export const unitName = (t: Pick<PriceTier, "isBase" | "measurementName">): string => (t.isBase ? PRICES_TEXTS.single : t.measurementName || "Pack");

export const removeQuestion = (t: Pick<PriceTier, "isBase" | "measurementName">): string => `Remove the ${unitName(t)} price?`;

const cents = (n: number) => Math.round(roundTo(n, 2) * 100);

/** "Cost <amount> · <p>% margin", "Cost <amount> · selling at a loss", or the bare cost without a price or a cost to compare. */
export function costLine(price: number, cost: number, money: Money): string {
  const head = `Cost ${money(cost)}`;
  if (cost > 0 && cents(price) < cents(cost)) return `${head} · selling at a loss`;
  const margin = cost > 0 ? PriceMath.marginPercent(cost, price) : null;
  return margin === null ? head : `${head} · ${margin}% margin`;
}

export interface TierRow {
  id: string;
  unit: string;
  /** "<n> items" for a pack. */
  items: string | null;
  price: string;
  /** A pack's price per item, "<price> each". */
  each: string | null;
  /** "Saves <amount> each" or "Dearer than buying singly" against the single price; none when the same or without one. */
  versus: string | null;
  /** Null for people who may not see costs. */
  cost: string | null;
}

export interface PricesView {
  single: TierRow | null;
  noSingle: string | null;
  packs: TierRow[];
  /** Shown instead of pack rows when there are none. */
  noPacks: { title: string; text: string } | null;
}

function packRow(t: PriceTier, base: PriceTier | null, canSeeCosts: boolean, money: Money): TierRow {
  const each = roundTo(t.sellingPrice / (t.multiplier || 1), 2);
  let versus: string | null = null;
  if (base) {
    const saving = cents(base.sellingPrice) - cents(each);
    if (saving > 0) versus = `Saves ${money(saving / 100)} each`;
    else if (saving < 0) versus = PRICES_TEXTS.dearer;
  }
  return {
    id: t.id,
    unit: unitName(t),
    items: `${PricingFormat.number(t.multiplier)} items`,
    price: money(t.sellingPrice),
    each: `${money(each)} each`,
    versus,
    cost: canSeeCosts ? costLine(t.sellingPrice, t.costPrice, money) : null,
  };
}

export function pricesView(tiers: readonly PriceTier[], canSeeCosts: boolean, money: Money): PricesView {
  const base = tiers.find((t) => t.isBase) ?? null;
  const packs = tiers.filter((t) => !t.isBase).map((t) => packRow(t, base, canSeeCosts, money));
  return {
    single: base
      ? {
          id: base.id,
          unit: base.measurementName || PRICES_TEXTS.single,
          items: null,
          price: money(base.sellingPrice),
          each: null,
          versus: null,
          cost: canSeeCosts ? costLine(base.sellingPrice, base.costPrice, money) : null,
        }
      : null,
    noSingle: base ? null : PRICES_TEXTS.noSingle,
    packs,
    noPacks: packs.length === 0 ? { title: PRICES_TEXTS.noPacks, text: PRICES_TEXTS.noPacksText } : null,
  };
}

/** The values a form opens with: blank for a new pack, the tier's figures for an edit (no cost when hidden). */
export function formValues(editing: PriceTier | null, canSeeCosts: boolean): PriceTierValues {
  if (!editing) return { measurementId: null, pack: "", price: "", cost: "" };
  return {
    measurementId: editing.measurementId,
    pack: editing.isBase ? "1" : String(editing.multiplier),
    price: FormNumbers.showMoney(editing.sellingPrice),
    cost: canSeeCosts ? FormNumbers.showCost(editing.costPrice) : "",
  };
}

export interface TierFormInput {
  editing: PriceTier | null;
  tiers: readonly PriceTier[];
  measurements: readonly Measurement[];
  values: PriceTierValues;
  check: TierCheck;
  canSeeCosts: boolean;
  money: Money;
}

export interface TierFormView {
  title: string;
  isBase: boolean;
  /** The units the "Sold in" picker offers; an edit keeps its own. */
  units: Measurement[];
  noUnitLeft: string | null;
  priceHint: string;
  /** "Buying <n> singly costs <amount>." */
  singly: string | null;
  /** Null when costs are hidden: the cost field is not shown. */
  costHint: string | null;
  /** "Left blank, we'll use <cost> (<n> × <single cost>)." */
  blankCost: string | null;
  summary: string | null;
  profit: string | null;
  note: string | null;
  submit: string;
}

export function tierFormView(i: TierFormInput): TierFormView {
  const { editing, values, check, money } = i;
  const isBase = editing?.isBase === true;
  const base = i.tiers.find((t) => t.isBase) ?? null;
  const taken = new Set(i.tiers.filter((t) => !t.isBase && t.id !== editing?.id).map((t) => t.measurementId));
  // An edit keeps its unit, shown by its tier's name when the unit is no longer offered.
  const own = editing ? i.measurements.find((m) => m.id === editing.measurementId) : undefined;
  const units = editing
    ? [own ?? { id: editing.measurementId ?? "", name: unitName(editing), isSystem: false }]
    : i.measurements.filter((m) => m.id !== base?.measurementId && !taken.has(m.id));
  const pack = isBase ? 1 : FormNumbers.whole(values.pack);
  const sized = !isBase && pack !== null && pack >= 2;
  const unit = editing ? unitName(editing) : (i.measurements.find((m) => m.id === values.measurementId)?.name ?? "");
  const p = check.preview;

  // A preview exists only when the price and the pack size were read.
  const price = FormNumbers.money(values.price);
  let summary: string | null = null;
  if (p && price !== null) {
    summary = isBase ? `${money(price)} each` : `${PricingFormat.number(pack ?? 1)} of ${unit || "Pack"} for ${money(price)} · ${money(p.each)} each`;
  }

  let blankCost: string | null = null;
  if (i.canSeeCosts && sized && base && base.costPrice > 0 && FormNumbers.isBlank(values.cost)) {
    blankCost = `Left blank, we'll use ${money(roundTo(base.costPrice * pack, 10))} (${PricingFormat.number(pack)} × ${money(base.costPrice)}).`;
  }

  return {
    title: isBase ? PRICES_TEXTS.singleTitle : editing ? `${unit} price` : PRICES_TEXTS.newPack,
    isBase,
    units,
    noUnitLeft: !editing && units.length === 0 ? PRICES_TEXTS.noUnitLeft : null,
    priceHint: isBase ? PRICES_TEXTS.priceOne : PRICES_TEXTS.pricePack,
    singly: sized && base ? `Buying ${PricingFormat.number(pack)} singly costs ${money(roundTo(base.sellingPrice * pack, 2))}.` : null,
    costHint: i.canSeeCosts ? (isBase ? PRICES_TEXTS.costOne : PRICES_TEXTS.costPack) : null,
    blankCost,
    summary,
    profit: i.canSeeCosts && p ? `${money(p.profit)} profit on each sale` + (p.marginPercent === null ? "" : ` · ${p.marginPercent}%`) : null,
    note: isBase ? PRICES_TEXTS.mainPrice : null,
    submit: editing ? PRICES_TEXTS.save : PRICES_TEXTS.add,
  };
}

/** The server's figures as "This price just changed" names them. */
export function serverFigures(t: PriceTier, canSeeCosts: boolean, money: Money): string {
  const price = t.isBase ? money(t.sellingPrice) : `${money(t.sellingPrice)} for ${PricingFormat.number(t.multiplier)} items`;
  return canSeeCosts ? `${price}, cost ${money(t.costPrice)}` : price;
}

export const changedText = (t: PriceTier, canSeeCosts: boolean, money: Money): string =>
  `It's now ${serverFigures(t, canSeeCosts, money)} on another device. What you typed is still here: check it, then save again.`;
