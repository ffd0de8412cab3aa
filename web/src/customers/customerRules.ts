// The customer form's rules and the rules of taking a payment against what a customer owes. Pure: no
// React, no database (money is written in the selected shop's currency); the repositories and the
// screen call these so that both sides agree.
import { readAmount, typedValue } from "../ui/typedNumbers";
import { AppError } from "../api/errors";
import { Helpers, roundMoney } from "../selling/money";
import { characterCount } from "../ui/characters";
import { NAME_LIMITS } from "../ui/nameLimits";

export const CUSTOMER_TEXT = {
  nameRequired: "Name is required",
  nameLong: NAME_LIMITS.customers.name.text,
  phoneLong: "Phone can be at most 30 characters",
  email: "Enter a valid email address",
  addressLong: "Address can be at most 500 characters",
  discountNegative: "Discount cannot be negative",
  discountHigh: "Discount must be under 100%",
  discountNotNumber: "Discount must be a number",
  capPositive: "Owing cap must be greater than 0",
} as const;

export const DISCOUNT_MAX = 99.99;

export interface CustomerFormInput {
  name: string;
  phone?: string | null;
  email?: string | null;
  address_details?: string | null;
  /** As typed: blank is 0. */
  default_discount?: string | number | null;
  /** As typed: blank is no cap. */
  owing_cap?: string | number | null;
}

export interface CustomerFields {
  name: string;
  phone: string | null;
  email: string | null;
  address_details: string | null;
  default_discount: number;
  owing_cap: number | null;
}

export type CustomerFieldName = keyof CustomerFields;
export type CustomerFormResult =
  | { ok: true; value: CustomerFields }
  | { ok: false; errors: Partial<Record<CustomerFieldName, string>> };

// Deliberately loose: one "@", something on each side, a dot in the domain, no spaces.
const EMAIL = /^[^\s@]+@[^\s@]+\.[^\s@]+$/;

const trimmed = (v: string | null | undefined) => (v ?? "").trim();
const blank = (v: unknown) => v === null || v === undefined || (typeof v === "string" && v.trim() === "");

/**
 * A number typed into the form, read by the one rule for typed amounts ("1,500" is fifteen hundred,
 * "1,5" is none, never 15); a minus is read only to say the number is below 0. NaN when it is none.
 */
function typedNumber(v: string | number | null | undefined, mark: string): number {
  if (typeof v === "number") return v;
  const t = String(v ?? "").trim();
  if (/^-\d/.test(t)) return Number(t);
  return typedValue(readAmount(t, { marks: mark })) ?? Number.NaN;
}

/** The form checked as a whole: every field's first failure, or the values to store (empties as null). */
export function checkCustomerForm(input: CustomerFormInput): CustomerFormResult {
  const errors: Partial<Record<CustomerFieldName, string>> = {};
  const name = trimmed(input.name);
  if (name.length < 1) errors.name = CUSTOMER_TEXT.nameRequired;
  else if (characterCount(name) > NAME_LIMITS.customers.name.max) errors.name = CUSTOMER_TEXT.nameLong;
  const phone = trimmed(input.phone);
  if (phone.length > 30) errors.phone = CUSTOMER_TEXT.phoneLong;
  const email = trimmed(input.email);
  if (email && !EMAIL.test(email)) errors.email = CUSTOMER_TEXT.email;
  const address = trimmed(input.address_details);
  if (address.length > 500) errors.address_details = CUSTOMER_TEXT.addressLong;

  let discount = 0;
  if (!blank(input.default_discount)) {
    discount = typedNumber(input.default_discount, "%");
    if (!Number.isFinite(discount)) errors.default_discount = CUSTOMER_TEXT.discountNotNumber;
    else if (discount < 0) errors.default_discount = CUSTOMER_TEXT.discountNegative;
    else if (discount > DISCOUNT_MAX) errors.default_discount = CUSTOMER_TEXT.discountHigh;
  }
  let cap: number | null = null;
  if (!blank(input.owing_cap)) {
    cap = typedNumber(input.owing_cap, "₦");
    if (!Number.isFinite(cap) || cap <= 0) errors.owing_cap = CUSTOMER_TEXT.capPositive;
  }
  if (Object.keys(errors).length > 0) return { ok: false, errors };
  return {
    ok: true,
    value: { name, phone: phone || null, email: email || null, address_details: address || null, default_discount: discount, owing_cap: cap },
  };
}

// ---- Deposits -------------------------------------------------------------------------------------

/** How far a deposit may go past what is owed, for cents lost in rounding the sales' amounts due. */
export const DEPOSIT_TOLERANCE = 0.01;

const money = (n: number) => Helpers.currencyFormat(roundMoney(n));

export const DEPOSIT_TEXT = {
  notPositive: "Deposit amount must be greater than 0",
  tooMuch: (amount: number, owed: number) => `Deposit (${money(amount)}) is more than what's owed (${money(owed)})`,
} as const;

export interface OpenSale {
  id: string;
  amount_due: number;
  deposit: number;
}

export interface DepositPart {
  saleId: string;
  /** What this sale receives. */
  part: number;
  /** The sale's deposit after it. */
  deposit: number;
}

const cents = (v: number) => Math.round(roundMoney(v) * 100);

/**
 * The amount as it will be taken (rounded to cents) against what the open sales owe; refuses an
 * amount of nothing and one above owed + DEPOSIT_TOLERANCE. Compared in whole cents, so the edge
 * (owed + 0.01) is taken and owed + 0.02 is not, whatever binary residue the sums carry.
 */
export function checkDeposit(amount: number, openSales: readonly Pick<OpenSale, "amount_due">[]): { amount: number; owed: number } {
  const taken = roundMoney(amount);
  if (!(taken > 0)) throw new AppError(DEPOSIT_TEXT.notPositive, "VALIDATION_ERROR");
  const owed = roundMoney(openSales.reduce((n, s) => n + (s.amount_due > 0 ? s.amount_due : 0), 0));
  if (cents(taken) > cents(owed) + cents(DEPOSIT_TOLERANCE)) throw new AppError(DEPOSIT_TEXT.tooMuch(taken, owed), "VALIDATION_ERROR");
  return { amount: taken, owed };
}

/** The amount spread over the open sales in the order given (oldest first), each taking what it owes. */
export function allocateDeposit(amount: number, openSales: readonly OpenSale[]): DepositPart[] {
  const parts: DepositPart[] = [];
  let left = roundMoney(amount);
  for (const s of openSales) {
    if (left <= 0) break;
    if (!(s.amount_due > 0)) continue;
    const part = roundMoney(Math.min(s.amount_due, left));
    if (part <= 0) continue;
    parts.push({ saleId: s.id, part, deposit: roundMoney(s.deposit + part) });
    left = roundMoney(left - part);
  }
  return parts;
}
