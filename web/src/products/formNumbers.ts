// The numbers of the product form, read from what a person typed: money, costs and whole counts.
// Pure. Spaces and the naira sign are typing habits, never part of the value; a comma is a thousands
// separator only where it groups digits in threes ("1,500"), by the one rule for typed numbers, so
// "1,5" is no number rather than 15.
import { readAmount, readWhole, typedValue } from "../ui/typedNumbers";

const NOISE = /[\s₦]/g;

export const MONEY_DECIMALS = 2;
export const COST_DECIMALS = 10;
export const COST_GUESS_RATIO = 0.65;

const clean = (text: string | null | undefined): string => String(text ?? "").replace(NOISE, "");

/** Rounded half away from zero at `decimals`; the product is cut to 15 digits first against binary residue. */
export function roundTo(value: number, decimals: number): number {
  if (!Number.isFinite(value)) return 0;
  const scale = 10 ** decimals;
  const units = Math.round(Number((Math.abs(value) * scale).toPrecision(15)));
  if (units === 0) return 0;
  return (Math.sign(value) * units) / scale;
}

function amount(text: string | null | undefined, decimals: number): number | null {
  const n = typedValue(readAmount(clean(text)));
  return n === null ? null : roundTo(n, decimals);
}

/** Trailing zeros and a trailing point removed; empty for nothing or not a number. */
function show(value: number | null | undefined, decimals: number): string {
  if (value === null || value === undefined || typeof value !== "number" || !Number.isFinite(value)) return "";
  const text = roundTo(value, decimals).toFixed(decimals);
  return text.includes(".") ? text.replace(/0+$/, "").replace(/\.$/, "") : text;
}

export const FormNumbers = {
  /** An amount rounded to two decimals (more decimals are rounded away); null when it is not one. */
  money: (text: string | null | undefined): number | null => amount(text, MONEY_DECIMALS),
  /** An amount as typed at most two decimals: what the money fields accept. */
  isMoney: (text: string | null | undefined): boolean => readAmount(clean(text), { decimals: MONEY_DECIMALS }).kind === "number",
  /** An amount kept to ten decimals: a unit cost worked out from a pack may need them. */
  cost: (text: string | null | undefined): number | null => amount(text, COST_DECIMALS),
  isCost: (text: string | null | undefined): boolean => amount(text, COST_DECIMALS) !== null,
  whole: (text: string | null | undefined): number | null => typedValue(readWhole(clean(text))),
  isBlank: (text: string | null | undefined): boolean => clean(text) === "",
  /** The cost when above 0, else the cost guessed from the price. */
  resolveCost(cost: number | null | undefined, price: number | null | undefined, ratio: number = COST_GUESS_RATIO): number {
    if (typeof cost === "number" && cost > 0) return cost;
    return roundTo((price ?? 0) * ratio, MONEY_DECIMALS);
  },
  showMoney: (value: number | null | undefined): string => show(value, MONEY_DECIMALS),
  showCost: (value: number | null | undefined): string => show(value, COST_DECIMALS),
};
