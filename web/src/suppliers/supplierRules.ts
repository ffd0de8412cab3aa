// What a supplier form accepts and how a payment to a supplier is checked and spread over the
// purchases still owed. Pure apart from the currency its texts write money in, the selected shop's;
// used by the local repository, the screen and the tests.
import { AppError, PlainError } from "../api/errors";
import { Helpers, roundMoney } from "../selling/money";
import { characterCount } from "../ui/characters";
import { NAME_LIMITS } from "../ui/nameLimits";

/**
 * How far a payment may go past what is owed, for cents lost in rounding the purchases' amounts due.
 * The pay panel warns and holds back exactly what this refuses, so the screen and the repository
 * never disagree about one amount.
 */
export const PAYMENT_TOLERANCE = 0.01;

const money = (n: number) => Helpers.currencyFormat(roundMoney(n));

export const PAYMENT_TEXT = {
  notPositive: "Payment must be greater than 0",
  tooMuch: (amount: number, owed: number) => `Payment (${money(amount)}) is more than what's owed (${money(owed)})`,
} as const;

export interface OpenPurchase {
  id: string;
  total_cost: number;
  amount_paid: number;
  amount_due: number;
}

export interface PaymentPart {
  purchaseId: string;
  /** What this purchase receives. */
  part: number;
  /** The purchase's amount paid after it. */
  amountPaid: number;
}

const cents = (v: number) => Math.round(roundMoney(v) * 100);

/**
 * The amount as it will be paid (rounded to cents) against what the open purchases owe. Compared in
 * whole cents, so owed + 0.01 is taken and owed + 0.02 is not, whatever residue the sums carry.
 */
export function checkPayment(amount: number, open: readonly Pick<OpenPurchase, "amount_due">[]): { amount: number; owed: number } {
  const taken = roundMoney(amount);
  if (!(taken > 0)) throw new AppError(PAYMENT_TEXT.notPositive, "VALIDATION_ERROR");
  const owed = roundMoney(open.reduce((n, p) => n + (p.amount_due > 0 ? p.amount_due : 0), 0));
  if (cents(taken) > cents(owed) + cents(PAYMENT_TOLERANCE)) throw new AppError(PAYMENT_TEXT.tooMuch(taken, owed), "VALIDATION_ERROR");
  return { amount: taken, owed };
}

/** Whether the pay panel may send an amount against what the supplier owes (the check above, in cents). */
export function payable(amount: number, owed: number): boolean {
  const taken = roundMoney(amount);
  return taken > 0 && cents(taken) <= cents(owed) + cents(PAYMENT_TOLERANCE);
}

/**
 * The amount spread over the open purchases in the order given (oldest first). A purchase never
 * takes more than it owes nor is paid past its total, so a cent over what is owed is not booked.
 */
export function allocatePayment(amount: number, open: readonly OpenPurchase[]): PaymentPart[] {
  const parts: PaymentPart[] = [];
  let left = roundMoney(amount);
  for (const p of open) {
    if (left <= 0) break;
    if (!(p.amount_due > 0)) continue;
    const part = roundMoney(Math.min(p.amount_due, left));
    if (part <= 0) continue;
    parts.push({ purchaseId: p.id, part, amountPaid: roundMoney(Math.min(p.amount_paid + part, p.total_cost)) });
    left = roundMoney(left - part);
  }
  return parts;
}

// ---- The supplier form ------------------------------------------------------------------------------

export interface SupplierFields {
  name: string;
  phone: string | null;
  email: string | null;
  address: string | null;
}

/** The longest supplier name, as the customer form it shares its layout with; the backend refuses longer. */
export const SUPPLIER_NAME_MAX = NAME_LIMITS.suppliers.name.max;

export const FORM_TEXT = {
  nameRequired: "Add a name",
  nameTooLong: NAME_LIMITS.suppliers.name.text,
  badEmail: "That email doesn't look right",
} as const;

// Text without spaces or at signs, one at sign, then such text holding a point with text either side.
const EMAIL = /^[^\s@]+@[^\s@]+\.[^\s@]+$/;

export interface SupplierDraft {
  name: string;
  phone: string;
  email: string;
  address: string;
}

/** The draft as stored (empty texts as none), or the first field's complaint. */
export function validateSupplier(d: SupplierDraft): { fields: SupplierFields } | { error: string; field: keyof SupplierDraft } {
  const name = d.name.trim();
  if (!name) return { error: FORM_TEXT.nameRequired, field: "name" };
  if (characterCount(name) > SUPPLIER_NAME_MAX) return { error: FORM_TEXT.nameTooLong, field: "name" };
  const email = d.email.trim();
  if (email && !EMAIL.test(email)) return { error: FORM_TEXT.badEmail, field: "email" };
  const none = (v: string) => v.trim() || null;
  return { fields: { name, phone: none(d.phone), email: email || null, address: none(d.address) } };
}

/** The plain sentence a failure shows on the suppliers screen. */
export function failureText(e: unknown): string {
  if (e instanceof AppError && e.code === "SHOP_ID_REQUIRED") return "Some arguments are missing, please refresh the page and try again.";
  return e instanceof AppError ? PlainError.own(e, "Something went wrong. Try again.") : "Something went wrong. Try again.";
}
