// The sale discount as the cart applies it: typed by the cashier (or approved by a manager), a
// customer's default, or the one a held sale brings back. Pure.
import { readAmount, typedValue, type TypedNumber } from "../ui/typedNumbers";

export interface SaleDiscount {
  type: "percent" | "fixed";
  value: number;
  /** Where it came from: a typed one is never replaced by a customer's default. */
  source: "typed" | "customer" | "held";
  /** The manager's first name when a manager approved it. */
  approvedBy?: string | null;
  /** The customer whose default or held sale it is. */
  customerId?: string | null;
}

/** Applying needs a value above 0, and a percentage at most 100. */
function canApply(type: SaleDiscount["type"], value: number): boolean {
  return Number.isFinite(value) && value > 0 && (type !== "percent" || value <= 100);
}

/** A typed discount, or null (nothing happens) when it cannot be applied. */
function typed(type: SaleDiscount["type"], value: number, approvedBy: string | null = null): SaleDiscount | null {
  return canApply(type, value) ? { type, value, source: "typed", approvedBy } : null;
}

/**
 * A customer chosen: their default percentage unless the cashier typed a discount; a customer
 * without one clears a discount that was not typed. A held sale's discount for the same customer stays.
 */
function customerChosen(current: SaleDiscount | null, customer: { id: string; default_discount?: number | null } | null): SaleDiscount | null {
  if (current?.source === "typed") return current;
  if (current?.source === "held" && customer && current.customerId === customer.id) return current;
  const pct = Number(customer?.default_discount ?? 0);
  if (customer && pct > 0 && pct <= 100) return { type: "percent", value: pct, source: "customer", customerId: customer.id };
  return null;
}

/**
 * What the discount field's text reads as for a discount type: a percentage may carry its "%", an
 * amount its thousands commas. Nothing typed is ever dropped or cut to make it read.
 */
function read(type: SaleDiscount["type"], text: string): TypedNumber {
  return type === "percent" ? readAmount(text, { marks: "%" }) : readAmount(text, { decimals: 2 });
}

/** The discount field while the cashier types: the text exactly as typed, and what it reads as (0 when nothing). */
function entry(typedText: string, type: SaleDiscount["type"] = "percent"): { text: string; value: number } {
  return { text: typedText, value: typedValue(read(type, typedText)) ?? 0 };
}

export const DISCOUNT_TEXTS = {
  notNumber: "Type the discount as a number, like 10",
  decimals: "Use at most 2 decimals",
  overHundred: "A discount can't be more than 100%",
  nothing: "Enter a discount above 0",
} as const;

/**
 * Why the typed discount cannot be applied, or null. While typing only text that cannot become a
 * discount is refused; on "Apply" (`applying`) nothing typed, 0 and more than the sale's subtotal too.
 */
function refusal(type: SaleDiscount["type"], text: string, subtotal: number, money: (n: number) => string, applying: boolean): string | null {
  const r = read(type, text);
  switch (r.kind) {
    case "notNumber":
      return DISCOUNT_TEXTS.notNumber;
    case "decimals":
      return DISCOUNT_TEXTS.decimals;
    case "blank":
      return applying ? DISCOUNT_TEXTS.nothing : null;
    case "number":
      if (type === "percent" && r.value > 100) return DISCOUNT_TEXTS.overHundred;
      if (!applying) return null;
      if (!(r.value > 0)) return DISCOUNT_TEXTS.nothing;
      return type === "fixed" && r.value > Math.max(0, subtotal) ? `A discount can't be more than the sale's ${money(Math.max(0, subtotal))}` : null;
    default:
      return DISCOUNT_TEXTS.notNumber;
  }
}

/** The chip's text; `money` writes an amount in the shop's currency. */
function chip(d: SaleDiscount, money: (n: number) => string): string {
  return d.type === "percent" ? `${d.value}% discount` : `${money(d.value)} off`;
}

/** The label under the chip, if any. */
function label(d: SaleDiscount): string | null {
  if (d.approvedBy) return `Approved by ${d.approvedBy}`;
  return d.source === "customer" ? "Customer default" : null;
}

export const SaleDiscountRules = { canApply, typed, read, entry, refusal, customerChosen, chip, label };
