// The rules of buying stock that need no database: the purchase cart's totals, the arguments a
// purchase is recorded from, what is left owing, the unit cost of a batch with free units in it, when
// a typed price counts as a change, pack prices worked out from the base, and the screen's texts.
// Pure.
import { AppError, PlainError } from "../api/errors";
import { SalesPay } from "../selling/checkoutPay";
import { roundMoney } from "../selling/money";
import { Reminders } from "../selling/recordRules";
import { readAmount, sumOf, typedValue } from "../ui/typedNumbers";

/** A line of the purchase cart: how many arrive (free units included) and what one paid unit costs. */
export interface PurchaseLine {
  id: string;
  productId: string;
  optionId: string | null;
  selectedQty: number;
  freeQty: number;
  cost: number;
}

export interface PurchasePaymentIn {
  methodId: string;
  methodTypeId: string;
  amount: number;
}

export interface PurchaseItemParam {
  productId: string;
  optionId: string | null;
  quantity: number;
  freeQty: number;
  cost: number;
  expiryDate: string | null;
}

export interface PurchaseParams {
  p_shop_id: string;
  p_supplier_id: string | null;
  p_items: PurchaseItemParam[];
  p_total_cost: number;
  p_payments: PurchasePaymentIn[];
  p_location_id: string;
  p_due_on: string | null;
  p_user_id: string;
  p_invoice_no?: string | null;
}

export const NO_ITEMS_SELECTED_TEXT = "No items selected";
export const PURCHASE_DONE_TEXT = "Purchase submitted successfully";
export const PRICE_SAVED_TEXT = "Price and expiry updated successfully";
export const FREE_UNITS_NOTE = "Goes into stock, not charged";
export const CREDIT_NEEDS_SUPPLIER_TEXT = "Pick a supplier to pay later.";
export const CREDIT_NOT_DEFAULT_TEXT = "The general supplier can't be owed. Pick a supplier.";

const num = (v: unknown) => Number(v ?? 0) || 0;
const paidUnits = (quantity: number, free: number) => num(quantity) - num(free);

export const PurchaseCheckout = {
  totals(lines: readonly PurchaseLine[]): { totalValue: number; totalItems: number; lines: number } {
    let value = 0;
    let items = 0;
    for (const l of lines) {
      value += num(l.cost) * paidUnits(l.selectedQty, l.freeQty);
      items += num(l.selectedQty);
    }
    return { totalValue: roundMoney(value), totalItems: items, lines: lines.length };
  },

  buildParams(a: {
    shopId: string;
    supplierId: string | null;
    locationId: string;
    userId: string;
    lines: readonly PurchaseLine[];
    expiries: Readonly<Record<string, string | null | undefined>>;
    payments: readonly PurchasePaymentIn[];
    dueOn: string | null;
  }): PurchaseParams {
    const items = a.lines
      .filter((l) => num(l.selectedQty) > 0)
      .map((l) => ({
        productId: l.productId, optionId: l.optionId ?? null, quantity: num(l.selectedQty), freeQty: num(l.freeQty),
        cost: num(l.cost), expiryDate: a.expiries[l.id] || null,
      }));
    if (items.length === 0) throw new AppError(NO_ITEMS_SELECTED_TEXT, "NO_ITEMS_SELECTED");
    return {
      p_shop_id: a.shopId, p_supplier_id: a.supplierId, p_items: items,
      p_total_cost: PurchaseCheckout.totals(a.lines.filter((l) => num(l.selectedQty) > 0)).totalValue,
      p_payments: a.payments.filter((p) => num(p.amount) > 0).map((p) => ({ methodId: p.methodId, methodTypeId: p.methodTypeId, amount: num(p.amount) })),
      p_location_id: a.locationId, p_due_on: a.dueOn, p_user_id: a.userId,
    };
  },

  /**
   * The typed cost and price that replace the old ones: each only when it reads as an amount and
   * differs from the old value; an empty box changes nothing. Text that is no amount changes nothing
   * either, and `priceRefusal` says so beside its box. An empty answer means nothing to send.
   */
  priceChanges(old: { cost: number; price: number }, typed: { cost?: string | null; price?: string | null }): { cost?: number; price?: number } {
    const out: { cost?: number; price?: number } = {};
    const read = (t: string | null | undefined): number | null => (t === null || t === undefined ? null : typedValue(readMoney(t)));
    const cost = read(typed.cost);
    const price = read(typed.price);
    if (cost !== null && cost !== num(old.cost)) out.cost = cost;
    if (price !== null && price !== num(old.price)) out.price = price;
    return out;
  },
};

export const PURCHASE_NUMBER_TEXTS = {
  unitCost: "Type the unit cost as an amount, like 1500",
  cost: "Type the cost as an amount, like 1500",
  price: "Type the price as an amount, like 1500",
} as const;

/** Money as typed into the purchase's boxes: "₦" and thousands commas allowed, never a decimal comma. */
const readMoney = (text: string) => readAmount(text, { marks: "₦" });

/** A line's typed unit cost, or null while its box holds none (emptied, or text that is no amount). */
export const unitCostOf = (text: string): number | null => typedValue(readMoney(text));

/** Why a line's unit cost box holds no cost, or null; an emptied box is refused too: a purchase needs its costs. */
export const unitCostRefusal = (text: string): string | null => (unitCostOf(text) === null ? PURCHASE_NUMBER_TEXTS.unitCost : null);

/** Why a typed cost or price cannot be saved, or null; an empty box leaves the old one. */
export function priceRefusal(text: string, what: "cost" | "price"): string | null {
  const k = readMoney(text).kind;
  return k === "number" || k === "blank" ? null : PURCHASE_NUMBER_TEXTS[what];
}

/** A purchase line as its boxes stand: each number null while its box holds none. */
export interface TypedPurchaseLine {
  qty: number | null;
  free: number | null;
  cost: number | null;
}

/**
 * The cart's figures as the boxes stand: the units, the total and what is left owing, each worked out
 * only while every box it depends on holds a number (null otherwise), never from part of a box's text
 * or the number it held before.
 */
export function purchaseFigures(lines: readonly TypedPurchaseLine[], paid: readonly (number | null)[]): { items: number | null; total: number | null; owed: number | null } {
  const items = sumOf(lines.map((l) => l.qty));
  const known = lines.every((l) => l.qty !== null && l.free !== null && l.cost !== null);
  const rows = lines.map((l) => ({ quantity: l.qty ?? 0, freeQty: l.free ?? 0, cost: l.cost ?? 0 }));
  const total = known ? PurchaseCheckout.totals(rows.map((r, i) => ({ id: String(i), productId: "", optionId: null, selectedQty: r.quantity, freeQty: r.freeQty, cost: r.cost }))).totalValue : null;
  const payments = sumOf(paid);
  const owed = total === null || payments === null ? null : purchaseOwed(rows, paid.map((amount) => ({ amount: amount ?? 0 })));
  return { items, total, owed };
}

/** What the purchase leaves owing: its paid units' cost less the payments (a negative one counts 0). */
export function purchaseOwed(items: readonly Pick<PurchaseItemParam, "quantity" | "freeQty" | "cost">[], payments: readonly Pick<PurchasePaymentIn, "amount">[]): number {
  const cost = items.reduce((n, i) => n + num(i.cost) * paidUnits(i.quantity, i.freeQty), 0);
  const paid = payments.reduce((n, p) => n + Math.max(0, num(p.amount)), 0);
  return cost - paid;
}

/** The due day a purchase is recorded with: the chosen one, else 14 days ahead while it owes. */
export function purchaseDueOn(p: Pick<PurchaseParams, "p_items" | "p_payments" | "p_due_on">, now: Date): string | null {
  return Reminders.dueOn(p.p_due_on, purchaseOwed(p.p_items, p.p_payments), now);
}

/** A batch's unit cost: the paid units' cost spread over every unit received, free ones included. */
export function batchUnitCost(quantity: number, free: number, cost: number): number {
  const q = num(quantity);
  return q > 0 ? (paidUnits(q, free) * num(cost)) / q : 0;
}

/** Why the purchase cannot be left owing, or null: it needs a supplier other than the general one. */
export function creditRefusal(owed: number, supplier: { id: string; isDefault: boolean } | null): string | null {
  if (roundMoney(owed) <= 0) return null;
  if (!supplier) return CREDIT_NEEDS_SUPPLIER_TEXT;
  if (supplier.isDefault) return CREDIT_NOT_DEFAULT_TEXT;
  return null;
}

export { freeUnitsRefusal, FREE_UNITS_OVER_TEXT } from "../selling/cartLine";

/** Why an amount typed as paid is no amount, or null (nothing typed pays nothing). */
export function paidRefusal(text: string): string | null {
  return SalesPay.amountRefusal(text);
}

/** An amount typed as paid: 0 when nothing is typed, NaN when it is no amount. */
export const paidAmount = (text: string): number => SalesPay.parseAmount(text);

const FAILURE_TEXTS: Record<string, string> = {
  INVALID_COST: "Invalid cost",
  NO_ITEMS_SELECTED: "Please select at least one item. Items must have a cost and quantity.",
  NO_SHOP_ID: "We encountered an error, please refresh the page and try again.",
  NO_LOCATION_ID: "Please select a location.",
  NO_SUPPLIER_ID: "Please select a supplier.",
  INVALID_PRICE: "Invalid price",
  MISSING_ARGUMENT: "Missing argument",
  NOT_FOUND: "Not found",
};
const SOMETHING_WRONG = "Something went wrong, please try again.";

/** What the purchase screen shows for a failure, by its code. */
export function purchaseFailureText(e: unknown): string {
  const code = e instanceof AppError ? e.code : null;
  const message = e instanceof Error ? PlainError.own(e, SOMETHING_WRONG) : null;
  if (code && code !== "DB_ERROR" && FAILURE_TEXTS[code]) return FAILURE_TEXTS[code]!;
  return message ?? SOMETHING_WRONG;
}

export interface PackTier {
  id: string;
  name: string;
  multiplier: number;
  cost: number;
  price: number;
}

/** Each pack's cost and price as its multiple of the base ones, to two decimals. */
export function recalcFromBase<T extends PackTier>(tiers: readonly T[], base: { cost: number; price: number }): T[] {
  return tiers.map((t) => ({ ...t, cost: roundMoney(num(t.multiplier) * num(base.cost)), price: roundMoney(num(t.multiplier) * num(base.price)) }));
}
