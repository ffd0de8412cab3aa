// Reading the body of a product write: lists, ids, texts, amounts, opening stock and new variants,
// each refused with 400 and the field's path when it is not what the product form sends.

import { randomUUID } from "node:crypto";
import { ApiFail } from "../http.js";
import { PRODUCT_NAME_TEXT, characterCount } from "../textLimits.js";
import { spelledBarcode } from "../barcodeForm.js";

export type Json = Record<string, unknown>;

const MAX_MONEY = 100000000;
const MAX_QTY = 100000;
const MAX_NAME = 120;
export const MAX_TEXT = 500;
export const MAX_BARCODE = 120;
const MAX_LIST = 500;
const TAX_MODES = ["inclusive", "exclusive", "none", "global"];
const DAY = /^\d{4}-\d{2}-\d{2}$/;

export const bad = (message: string) => new ApiFail(400, "bad_request", message);

export function list(v: unknown, what: string): Json[] {
  if (v == null) return [];
  if (!Array.isArray(v) || v.some((x) => typeof x !== "object" || x === null || Array.isArray(x))) throw bad(`${what} must be a list of objects`);
  if (v.length > MAX_LIST) throw bad(`At most ${MAX_LIST} ${what}`);
  return v as Json[];
}

export function id(v: unknown, what: string): string {
  if (typeof v !== "string" || v.trim() === "" || v.length > 100) throw bad(`${what} must be an id`);
  return v;
}

export const optId = (v: unknown, what: string): string | null => (v == null || v === "" ? null : id(v, what));

export function optText(v: unknown, what: string, max: number): string | null {
  if (v == null) return null;
  if (typeof v !== "string") throw bad(`${what} must be text`);
  const t = v.trim();
  if (t.length > max) throw bad(`${what} can be at most ${max} characters`);
  return t === "" ? null : t;
}

/** A product's or variant's name: counted in characters as seen, and refused with the product form's text. */
export function name(v: unknown, what: string): string {
  const t = optText(v, what, Number.MAX_SAFE_INTEGER);
  if (t === null) throw bad(`${what} is required`);
  if (characterCount(t) > MAX_NAME) throw bad(`${what}: ${PRODUCT_NAME_TEXT}`);
  return t;
}

export function amount(v: unknown, what: string, max = MAX_MONEY): number {
  if (v == null) return 0;
  if (typeof v !== "number" || !Number.isFinite(v) || v < 0 || v > max) throw bad(`${what} must be a number from 0 to ${max}`);
  return v;
}

export function whole(v: unknown, what: string): number {
  const n = amount(v, what, MAX_QTY);
  if (!Number.isInteger(n)) throw bad(`${what} must be a whole number`);
  return n;
}

export function taxMode(v: unknown): string {
  if (v == null || v === "") return "global";
  if (typeof v !== "string" || !TAX_MODES.includes(v)) throw bad(`tax_mode must be one of ${TAX_MODES.join(", ")}`);
  return v;
}

export interface Stock {
  trackExpiry: boolean;
  qty: number;
  groups: Array<{ day: string; qty: number }>;
}

export function stock(b: Json, what: string): Stock {
  const trackExpiry = b.track_expiry === true || b.track_expiry === 1;
  const groups = list(b.qtys_with_expiry, `${what}.qtys_with_expiry`).map((g, i) => {
    const at = `${what}.qtys_with_expiry[${i}]`;
    if (typeof g.expiry_date !== "string" || !DAY.test(g.expiry_date) || Number.isNaN(Date.parse(g.expiry_date))) throw bad(`${at}.expiry_date must be a day like 2026-12-31`);
    return { day: g.expiry_date, qty: whole(g.qty, `${at}.qty`) };
  });
  return { trackExpiry, qty: trackExpiry ? 0 : whole(b.initial_qty, `${what}.initial_qty`), groups: trackExpiry ? groups : [] };
}

export const hasStock = (s: Stock) => s.qty > 0 || s.groups.some((g) => g.qty > 0);

/** A code as it was spelt (trimmed); one with nothing to scan in it is missing. */
export function barcodeText(v: unknown, what: string): string {
  const t = optBarcode(v, what);
  if (t === null) throw bad(`${what} is required`);
  return t;
}

function optBarcode(v: unknown, what: string): string | null {
  const t = optText(v, what, MAX_BARCODE);
  return t === null ? null : spelledBarcode(t);
}

export interface NewVariant {
  id: string;
  name: string;
  type: string;
  barcode: string | null;
  cost: number;
  price: number;
  stock: Stock;
}

export function readNewVariant(v: Json, at: string): NewVariant {
  return {
    id: v.id == null ? randomUUID() : id(v.id, `${at}.id`), name: name(v.name, `${at}.name`),
    type: optText(v.variant_type, `${at}.variant_type`, 40) ?? "custom", barcode: optBarcode(v.barcode, `${at}.barcode`),
    cost: amount(v.cost_price, `${at}.cost_price`), price: amount(v.selling_price, `${at}.selling_price`), stock: stock(v, at),
  };
}

export function refuseRepeatedNames(variants: Array<{ name: string }>): void {
  const seen = new Set<string>();
  for (const v of variants) {
    const k = v.name.toLowerCase();
    if (seen.has(k)) throw bad(`There's already a variant called ${v.name}`);
    seen.add(k);
  }
}
