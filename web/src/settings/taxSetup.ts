// Tax by category and the shop's default from the tax report: the modes, the rate check
// (`TaxSetupCheck`), the editor's mode switching and the summary each category shows. Pure.
import { readAmount, typedValue } from "../ui/typedNumbers";

export const CATEGORY_TAX_MODE_OPTIONS = [
  { value: "exclusive", label: "Exclusive", description: "Tax is added on top of the selling price. Customer pays price + tax." },
  { value: "inclusive", label: "Inclusive", description: "Tax is already built into the selling price. No extra charge to customer." },
  { value: "none", label: "None", description: "No tax is applied to products in this category." },
  { value: "global", label: "Global", description: "Uses your shop's default tax rate set in Settings." },
] as const;
export type CategoryTaxMode = (typeof CATEGORY_TAX_MODE_OPTIONS)[number]["value"];

/** Modes without a rate of their own (`TAX_RATE_ZERO_MODES`). */
export const TAX_RATE_ZERO_MODES: ReadonlySet<string> = new Set(["none", "global"]);

export const TAX_SETUP_TEXTS = {
  invalidRate: "Enter a valid tax rate between 0 and 100",
  updatedFailed: "Failed to update tax rate",
  requestFailed: "Error updating category tax rate: ",
  loadFailed: "Failed to load categories",
  globalSaved: "Global tax settings saved",
  globalFailed: "Failed to save global tax settings",
  noSettingsRow: "Failed to find shop settings row",
} as const;

/** A typed tax rate, by the one rule for typed amounts: "7.5" or "7.5%", never "7,5" read as 75. */
export const readTaxRate = (text: string) => readAmount(text, { marks: "%", max: 100 });

export const TaxSetupCheck = {
  /** The rate as a number from 0 to 100, or null. */
  rate(text: string): number | null {
    return typedValue(readTaxRate(text));
  },
  /** Why a typed rate cannot be one, or null: said beside the box while it is typed. */
  refusal(text: string): string | null {
    return readTaxRate(text).kind === "number" ? null : TAX_SETUP_TEXTS.invalidRate;
  },
};

export interface TaxEditor {
  rate: string;
  mode: CategoryTaxMode;
  /** The rate typed before a switch to a mode without one, given back on the way out. */
  remembered: string | null;
}

export const initialTaxEditor = (): TaxEditor => ({ rate: "7.5", mode: "exclusive", remembered: null });

export function switchMode(e: TaxEditor, mode: CategoryTaxMode): TaxEditor {
  const hadRate = !TAX_RATE_ZERO_MODES.has(e.mode);
  const hasRate = !TAX_RATE_ZERO_MODES.has(mode);
  if (hadRate && !hasRate) return { mode, rate: "0", remembered: e.rate };
  if (!hadRate && hasRate) return { mode, rate: e.remembered ?? e.rate, remembered: null };
  return { ...e, mode };
}

/** What `set-tax` is sent: the rate (0 for the modes without one) and the mode; null when the rate fails. */
export function setTaxBody(e: TaxEditor): { tax_rate: number; tax_mode: CategoryTaxMode } | null {
  if (TAX_RATE_ZERO_MODES.has(e.mode)) return { tax_rate: 0, tax_mode: e.mode };
  const rate = TaxSetupCheck.rate(e.rate);
  return rate === null ? null : { tax_rate: rate, tax_mode: e.mode };
}

export interface CategoryTaxSummary {
  id: string;
  name: string;
  productCount: number;
  mixed: boolean;
  rate: number;
  mode: string;
}

/** How a category's products stand: "Mixed rates", "Exempt", or the rate and mode. */
export function summaryText(c: CategoryTaxSummary): string {
  if (c.mixed) return "Mixed rates";
  if (c.rate === 0 || c.mode === "none") return "Exempt";
  return `${c.rate}% ${c.mode}`;
}

export const applyLabel = (count: number, busy: boolean) => (busy ? "Applying…" : `Apply to all ${count} ${count === 1 ? "product" : "products"}`);

/** The shop default dialog's starting values: an unknown mode shows as exclusive, "none" with rate 0. */
export function globalTaxForm(settings: Record<string, unknown> | null | undefined): { rate: string; mode: "exclusive" | "inclusive" | "none" } {
  const stored = settings?.tax_mode;
  const mode = stored === "inclusive" || stored === "none" ? stored : "exclusive";
  const rate = Number(settings?.default_tax_rate ?? 0);
  return { mode, rate: mode === "none" ? "0" : String(Number.isFinite(rate) ? rate : 0) };
}
