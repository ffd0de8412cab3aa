// A shop's pricing settings on this device: the markups offered under a selling price, how suggested
// prices round, and the share of the price a blank cost is saved as. Pure: every change answers new
// settings, already sanitised; the store keeps and persists them.
import { MARKUP_RANGE, PriceMath, ROUND_STEPS, type RoundStep } from "./priceMath";
import { readJson, writeJson, type KeyValue } from "../staff/webStorage";
import { readWhole } from "../ui/typedNumbers";

export interface Markup {
  id: string;
  value: number;
  supplierId: string | null;
  supplierName: string | null;
}

export interface PricingSettings {
  markups: Markup[];
  roundStep: RoundStep;
  costGuessPercent: number;
  lastMarkup: number | null;
}

export const DEFAULT_COST_GUESS_PERCENT = 65;

export const PRICING_LIMITS = {
  minMarkup: MARKUP_RANGE.min,
  maxMarkup: MARKUP_RANGE.max,
  maxMarkups: 8,
  minCostGuess: 1,
  maxCostGuess: 99,
  maxChips: 4,
  moneyDecimals: 2,
  costDecimals: 10,
} as const;

export const ROUND_STEP_LABELS: Record<RoundStep, string> = { auto: "Auto", "10": "10", "50": "50", "100": "100", none: "None" };

export const DEFAULT_PRICING_SETTINGS: PricingSettings = {
  markups: [1.2, 1.3, 1.4, 1.5].map((value) => ({ id: `default-${value}`, value, supplierId: null, supplierName: null })),
  roundStep: "auto",
  costGuessPercent: DEFAULT_COST_GUESS_PERCENT,
  lastMarkup: null,
};

export const PRICING_STORAGE_VERSION = 1;
export const pricingStorageKey = (shopId: string) => `brenvik:pricing-settings:${shopId}`;

const inMarkupRange = (v: unknown): v is number =>
  typeof v === "number" && Number.isFinite(v) && v >= PRICING_LIMITS.minMarkup && v <= PRICING_LIMITS.maxMarkup;

const textOrNull = (v: unknown): string | null => (typeof v === "string" && v !== "" ? v : null);

/** Whatever was stored or changed, made into settings every screen can trust. */
export function sanitisePricingSettings(input: unknown): PricingSettings {
  const s = typeof input === "object" && input !== null ? (input as Record<string, unknown>) : {};
  const markups: Markup[] = [];
  for (const raw of Array.isArray(s.markups) ? s.markups : []) {
    if (typeof raw !== "object" || raw === null) continue;
    const m = raw as Record<string, unknown>;
    if (!inMarkupRange(m.value) || markups.some((k) => k.value === m.value)) continue;
    markups.push({
      id: textOrNull(m.id) ?? `m-${m.value}`,
      value: m.value,
      supplierId: textOrNull(m.supplierId),
      supplierName: textOrNull(m.supplierName),
    });
    if (markups.length === PRICING_LIMITS.maxMarkups) break;
  }
  const step = s.roundStep;
  const percent = s.costGuessPercent;
  return {
    markups,
    roundStep: (ROUND_STEPS as readonly unknown[]).includes(step) ? (step as RoundStep) : "auto",
    costGuessPercent:
      typeof percent === "number" && percent >= PRICING_LIMITS.minCostGuess && percent <= PRICING_LIMITS.maxCostGuess
        ? percent
        : DEFAULT_COST_GUESS_PERCENT,
    lastMarkup: inMarkupRange(s.lastMarkup) ? s.lastMarkup : null,
  };
}

export type AddMarkupResult = "added" | "invalid" | "duplicate" | "full";

function addMarkup(s: PricingSettings, text: string, nowMs: number): { result: AddMarkupResult; settings: PricingSettings } {
  const value = PriceMath.parseMarkup(text);
  if (value === null) return { result: "invalid", settings: s };
  if (s.markups.some((m) => m.value === value)) return { result: "duplicate", settings: s };
  if (s.markups.length >= PRICING_LIMITS.maxMarkups) return { result: "full", settings: s };
  const markup: Markup = { id: `m-${value}-${nowMs}`, value, supplierId: null, supplierName: null };
  return { result: "added", settings: sanitisePricingSettings({ ...s, markups: [...s.markups, markup] }) };
}

function removeMarkup(s: PricingSettings, id: string): PricingSettings {
  return sanitisePricingSettings({ ...s, markups: s.markups.filter((m) => m.id !== id) });
}

/** A supplier has at most one markup: tying one unties whichever markup held that supplier. */
function tieMarkup(s: PricingSettings, id: string, supplier: { id: string; name: string } | null): PricingSettings {
  const markups = s.markups.map((m) => {
    if (m.id === id) return { ...m, supplierId: supplier?.id ?? null, supplierName: supplier?.name ?? null };
    if (supplier && m.supplierId === supplier.id) return { ...m, supplierId: null, supplierName: null };
    return m;
  });
  return sanitisePricingSettings({ ...s, markups });
}

/** Only whole numbers 1..99 are taken; anything else leaves the settings as they are (null). */
export const COST_GUESS_TEXT = `Use a whole number from ${PRICING_LIMITS.minCostGuess} to ${PRICING_LIMITS.maxCostGuess}`;

/** Why a typed cost-guess percent cannot be kept, or null; an empty box is refused too (a guess needs a percent). */
export function costGuessRefusal(text: string): string | null {
  const r = readWhole(text, { min: PRICING_LIMITS.minCostGuess, max: PRICING_LIMITS.maxCostGuess });
  return r.kind === "number" ? null : COST_GUESS_TEXT;
}

function setCostGuessPercent(s: PricingSettings, percent: number): PricingSettings | null {
  if (!Number.isInteger(percent) || percent < PRICING_LIMITS.minCostGuess || percent > PRICING_LIMITS.maxCostGuess) return null;
  return sanitisePricingSettings({ ...s, costGuessPercent: percent });
}

export const PricingSettingsRules = {
  addMarkup,
  removeMarkup,
  tieMarkup,
  setCostGuessPercent,
  setRoundStep: (s: PricingSettings, step: string) => sanitisePricingSettings({ ...s, roundStep: step }),
  rememberMarkup: (s: PricingSettings, value: number) => sanitisePricingSettings({ ...s, lastMarkup: value }),
};

/** The defaults when nothing is stored, the stored value is unreadable or of another version. */
export function loadPricingSettings(kv: KeyValue, shopId: string): PricingSettings {
  const stored = readJson<Record<string, unknown>>(kv, pricingStorageKey(shopId));
  if (!stored || stored.v !== PRICING_STORAGE_VERSION) return sanitisePricingSettings(DEFAULT_PRICING_SETTINGS);
  return sanitisePricingSettings(stored);
}

export function savePricingSettings(kv: KeyValue, shopId: string, settings: PricingSettings): void {
  writeJson(kv, pricingStorageKey(shopId), { ...settings, v: PRICING_STORAGE_VERSION });
}
