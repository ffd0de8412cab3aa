// The sale discount as the cart applies it: typed by the cashier (or approved by a manager), a
// customer's default, or the one a held sale brings back. Pure.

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
 * The discount field while the cashier types: the text stays as typed (digits, thousands commas and
 * the first point; anything else is dropped) so that "2." can become "2.5", and `value` is what it
 * reads as, 0 when it reads as nothing.
 */
function entry(typedText: string): { text: string; value: number } {
  let point = false;
  let text = "";
  for (const ch of typedText) {
    if ((ch >= "0" && ch <= "9") || ch === ",") text += ch;
    else if (ch === "." && !point) {
      point = true;
      text += ch;
    }
  }
  const value = Number.parseFloat(text.replace(/,/g, ""));
  return { text, value: Number.isFinite(value) ? value : 0 };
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

export const SaleDiscountRules = { canApply, typed, entry, customerChosen, chip, label };
