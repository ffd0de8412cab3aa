// Price arithmetic shared by the product form, the pack prices and the purchase screen: unit costs,
// rounding suggested selling prices up to a step, markups and margins. Pure; every function answers
// null when an input is not a finite number.
// Amounts round by the product form's one rule (halves away from zero, binary residue cut first).
import { roundTo } from "../products/formNumbers";

/** How suggested selling prices round: up to a step picked by the price, a fixed step, or cents. */
export type RoundStep = "auto" | "10" | "50" | "100" | "none";

export const ROUND_STEPS: readonly RoundStep[] = ["auto", "10", "50", "100", "none"];

/** Under "auto": below each bound the price rounds up to its step; above the last, to the top step. */
export const AUTO_ROUND_STEPS: ReadonlyArray<{ below: number; step: number }> = [
  { below: 50, step: 1 },
  { below: 1000, step: 10 },
  { below: 10000, step: 50 },
];
export const AUTO_ROUND_TOP_STEP = 100;

export const MARKUP_RANGE = { min: 1.01, max: 10 } as const;

const fin = (...xs: unknown[]): boolean => xs.every((x) => typeof x === "number" && Number.isFinite(x));

function stepOf(price: number, step: RoundStep): number {
  if (step === "none") return 0.01;
  if (step === "auto") {
    const p = roundTo(price, 6);
    return AUTO_ROUND_STEPS.find((s) => p < s.below)?.step ?? AUTO_ROUND_TOP_STEP;
  }
  const n = Number(step);
  return n > 0 ? n : 0.01;
}

function unitCost(total: number, quantity: number): number | null {
  if (!fin(total, quantity) || total < 0 || quantity <= 0) return null;
  return roundTo(total / quantity, 10);
}

/** Up to the next multiple of the step, never below one step; 0 for a price that is not above 0. */
function roundSelling(price: number, step: RoundStep): number | null {
  if (!fin(price)) return null;
  if (price <= 0) return 0;
  const s = stepOf(price, step);
  // The quotient is cut to 9 places first so that an exact multiple (1250 / 50 = 25.000000000000004)
  // is not pushed up a whole step.
  const rounded = roundTo(Math.ceil(roundTo(price / s, 9)) * s, 2);
  return Math.max(rounded, s);
}

function applyMarkup(cost: number, markup: number, step: RoundStep): number | null {
  if (!fin(cost, markup) || cost <= 0 || markup <= 0) return null;
  return roundSelling(cost * markup, step);
}

function impliedMarkup(cost: number, price: number): number | null {
  if (!fin(cost, price) || cost <= 0) return null;
  return roundTo(price / cost, 2);
}

function marginPercent(cost: number, price: number): number | null {
  if (!fin(cost, price) || price <= 0 || cost < 0) return null;
  return Math.round(((price - cost) / price) * 100) || 0;
}

function guessCost(price: number, ratio: number): number | null {
  if (!fin(price, ratio)) return null;
  return roundTo(price * ratio, 2);
}

function ratioOf(percent: number, fallback: number): number {
  return fin(percent) && percent >= 1 && percent <= 99 ? percent / 100 : fallback / 100;
}

/** "1.35", "x1.35", "×2" or "35%"; null unless it lands within the markup range. */
function parseMarkup(text: string): number | null {
  let t = String(text ?? "").trim().toLowerCase();
  if (t.startsWith("x") || t.startsWith("×")) t = t.slice(1).trim();
  const percent = t.endsWith("%");
  if (percent) t = t.slice(0, -1).trim();
  if (!/^\d+(\.\d+)?$|^\.\d+$/.test(t)) return null;
  const n = Number(t);
  // Taken as typed, never cut to two decimals ("1.234" once became 1.23); a percent only loses the
  // binary residue of its division.
  const value = percent ? roundTo(1 + n / 100, 10) : n;
  return value >= MARKUP_RANGE.min && value <= MARKUP_RANGE.max ? value : null;
}

export const PriceMath = {
  unitCost,
  roundSelling,
  applyMarkup,
  impliedMarkup,
  marginPercent,
  guessCost,
  ratioOf,
  parseMarkup,
};
