// The product page's typed fields: their defaults, the checks run as each one changes, and the choices
// the page offers (tax modes, variant types, sections). Pure apart from the currency of the margin
// line, which is the selected shop's.
import { PRODUCT_FORM_LIMITS, type ProductFormValues, type TaxMode, type VariantGroupType } from "../products/formTypes";
import { Helpers } from "../selling/money";
import { characterCount } from "../ui/characters";
import { NAME_LIMITS } from "../ui/nameLimits";
import { readAmount, readWhole, typedValue } from "../ui/typedNumbers";

/** The typed fields: the product form's own, as the person types them. */
export type PageFields = Pick<ProductFormValues, "name" | "description" | "specs" | "notes" | "sellingPrice" | "cost" | "taxRate" | "taxMode" | "lowStockAlert">;

export type PageFieldName = keyof PageFields;

export const DEFAULT_FORM_VALUES: Readonly<PageFields> = Object.freeze({
  name: "", description: "", specs: "", notes: "", sellingPrice: "0", cost: "0", taxRate: "0", taxMode: "global", lowStockAlert: "3",
});

/** A typed amount by the one rule for typed numbers: thousands commas only where they group ("1,000"). */
const amountOf = (value: string): number | null => typedValue(readAmount(value));

/** An amount; a leading minus is a negative amount, anything else that is no amount is not a number. */
function amountCheck(value: string, notNumber: string, negative: string): string | null {
  const t = value.trim();
  if (/^-\d+(\.\d+)?$/.test(t)) return negative;
  return amountOf(t) === null ? notNumber : null;
}

const longText = (label: string) => (value: string) =>
  value.trim().length > PRODUCT_FORM_LIMITS.longText ? `${label} must be at most ${PRODUCT_FORM_LIMITS.longText} characters` : null;

/** Each field's check: null when it passes, else the message shown under it. */
export const itemSchema: { [K in PageFieldName]: (value: PageFields[K]) => string | null } = {
  name(v) {
    const t = v.trim();
    if (t === "") return "Item name is required";
    return characterCount(t) > NAME_LIMITS.inventory.name.max ? NAME_LIMITS.inventory.name.text : null;
  },
  description: longText("Description"),
  specs: longText("Specs"),
  notes: longText("Notes"),
  sellingPrice: (v) => amountCheck(v, "Price must be a valid number", "Price must be positive"),
  cost: (v) => amountCheck(v, "Cost must be a valid number", "Cost must be positive"),
  taxRate(v) {
    const issue = amountCheck(v, "Tax rate must be a valid number", "Tax rate must be positive");
    if (issue) return issue;
    return amountOf(v)! > PRODUCT_FORM_LIMITS.taxRateMax ? "Tax rate must be less than or equal to 100" : null;
  },
  taxMode: (v) => (TAX_MODE_CHOICES.some((c) => c.value === v) ? null : "Pick a tax mode"),
  lowStockAlert: (v) => (readWhole(v).kind === "number" ? null : "Low stock alert must be a whole number"),
};

export type FieldErrors = Partial<Record<PageFieldName, string>>;

/** Every failing field with its message; empty when the fields can be saved. */
export function checkFields(fields: PageFields): FieldErrors {
  const out: FieldErrors = {};
  for (const name of Object.keys(itemSchema) as PageFieldName[]) {
    const issue = (itemSchema[name] as (v: string) => string | null)(fields[name]);
    if (issue) out[name] = issue;
  }
  return out;
}

export const TAX_MODE_CHOICES: ReadonlyArray<{ value: TaxMode; label: string; hint: string }> = [
  { value: "inclusive", label: "Inclusive", hint: "Tax is included in the price" },
  { value: "exclusive", label: "Exclusive", hint: "Tax is excluded from the price" },
  { value: "none", label: "No tax", hint: "No tax is applied to the price" },
  { value: "global", label: "Global", hint: "Uses the shop's tax mode" },
];

export const VARIANT_TYPES: ReadonlyArray<{ type: VariantGroupType; example: string }> = [
  { type: "size", example: "XS, S, M, L, XL" },
  { type: "color", example: "Red, Blue, Black" },
  { type: "storage", example: "64GB, 128GB, 256GB" },
  { type: "model", example: "Pro, Lite, Max" },
  { type: "custom", example: "Any attribute" },
];

export type SectionId = "basic" | "pricing" | "inventory" | "variants" | "organisation";
export const SECTIONS: ReadonlyArray<{ id: SectionId; title: string }> = [
  { id: "basic", title: "Basics" },
  { id: "pricing", title: "Pricing" },
  { id: "inventory", title: "Inventory" },
  { id: "variants", title: "Variants" },
  { id: "organisation", title: "Details" },
];

export interface MoreOptionsFacts {
  hasVariants: boolean;
  trackExpiry: boolean;
  liveBarcodes: number;
  hasVideo: boolean;
  categoryId: string | null;
  brandId: string | null;
}

/** In create mode the extra sections show once any of their values is set; edit mode shows them all. */
export function anyMoreOptionSet(fields: PageFields, f: MoreOptionsFacts): boolean {
  return (
    f.hasVariants || f.trackExpiry || f.liveBarcodes > 0 || f.hasVideo || f.categoryId !== null || f.brandId !== null ||
    fields.description.trim() !== "" || fields.specs.trim() !== "" || fields.notes.trim() !== "" ||
    (fields.taxRate.trim() !== "" && Number(fields.taxRate) !== 0) || fields.taxMode !== "global"
  );
}

/** The margin line under the price: only when both are above 0. */
export function marginOf(price: string, cost: string): { profit: number; percent: number } | null {
  const p = amountOf(price);
  const c = amountOf(cost);
  if (p === null || c === null || !(p > 0) || !(c > 0)) return null;
  return { profit: Math.round((p - c) * 100) / 100, percent: Math.round(((p - c) / p) * 100) };
}

/** The margin line as it reads: the profit in the shop's money, then its share of the price. */
export function marginText(margin: { profit: number; percent: number }): string {
  return `${Helpers.currencyFormat(margin.profit)} profit · ${margin.percent}%`;
}
