// The shop's tax and currency as a person sets them: the checks a change must pass before it is sent,
// each failing with the sentence the screen shows. Pure.
import { readAmount, typedValue } from "../ui/typedNumbers";
import { AppError } from "../api/errors";

/** Every tax mode a shop may hold (`SHOP_TAX_MODES`). */
export const SHOP_TAX_MODES = ["exclusive", "inclusive", "none", "global"] as const;
export type ShopTaxMode = (typeof SHOP_TAX_MODES)[number];

/** The two the tax screen offers (`TAX_MODE_OPTIONS`). */
export const TAX_MODE_OPTIONS = [
  { value: "inclusive", label: "Inclusive", description: "Tax is already included in the listed price" },
  { value: "exclusive", label: "Exclusive", description: "Tax is added on top of the listed price" },
] as const;

export const TAX_CURRENCY_TEXTS = {
  pickCurrency: "Pick a currency",
  enterRate: "Enter a tax rate",
  belowZero: "The tax rate can't be below 0%",
  aboveHundred: "The tax rate can't be above 100%",
  pickMode: "Pick how tax applies",
  checkValues: "Check the values and try again",
} as const;

export interface TaxCurrencyChange {
  currency?: unknown;
  default_tax_rate?: unknown;
  tax_mode?: unknown;
}

const fail = (message: string): never => {
  throw new AppError(message, "VALIDATION");
};

function rateOf(v: unknown): number {
  if (typeof v === "string" && v.trim() === "") fail(TAX_CURRENCY_TEXTS.enterRate);
  // Typed text is read by the one rule for amounts ("7,5" is no 75); a minus is read only to say it is below 0.
  const n = typeof v === "string" ? (v.trim().startsWith("-") ? Number(v.trim()) : (typedValue(readAmount(v, { marks: "%" })) ?? Number.NaN)) : v;
  if (typeof n !== "number" || !Number.isFinite(n)) return fail(TAX_CURRENCY_TEXTS.enterRate);
  if (n < 0) fail(TAX_CURRENCY_TEXTS.belowZero);
  if (n > 100) fail(TAX_CURRENCY_TEXTS.aboveHundred);
  return n;
}

/** The change as it is sent: the fields it names, checked and normalised; throws `VALIDATION`. */
export function checkTaxCurrency(change: Record<string, unknown>): Record<string, string | number> {
  const out: Record<string, string | number> = {};
  for (const [key, value] of Object.entries(change)) {
    if (key === "currency") {
      const code = typeof value === "string" ? value.trim() : "";
      if (!/^[A-Z]{3}$/.test(code)) fail(TAX_CURRENCY_TEXTS.pickCurrency);
      out.currency = code;
    } else if (key === "default_tax_rate") {
      out.default_tax_rate = rateOf(value);
    } else if (key === "tax_mode") {
      if (!SHOP_TAX_MODES.includes(value as ShopTaxMode)) fail(TAX_CURRENCY_TEXTS.pickMode);
      out.tax_mode = value as string;
    } else {
      fail(TAX_CURRENCY_TEXTS.checkValues);
    }
  }
  return out;
}

/** The tax screen's starting values: the shop's, else rate 0 and "inclusive". */
export function initialTaxForm(settings: Record<string, unknown> | null | undefined): { rate: string; mode: "inclusive" | "exclusive" } {
  const rate = Number(settings?.default_tax_rate ?? 0);
  const mode = settings?.tax_mode === "exclusive" ? "exclusive" : "inclusive";
  return { rate: Number.isFinite(rate) ? String(rate) : "0", mode };
}
