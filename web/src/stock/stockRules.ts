// The stock rules without a screen or a database: limits, the forms' starting values, the ledger's
// reason labels, the removal colours, a correction's arithmetic (`BatchMath`) and whether the server's
// copy of a batch is what was sent (`BatchAgree`). Pure; safe from any thread.
import { readWhole, typedValue } from "../ui/typedNumbers";

export const STOCK_LIMITS = { maxQty: 100000, note: 120, qtyEpsilon: 0.000001 } as const;

export interface BatchAddValues {
  optionId: string | null;
  locationId: string | null;
  qty: string;
  cost: string;
  hasExpiry: boolean;
  /** A day, `YYYY-MM-DD`. */
  expiryDate: string | null;
  note: string;
}

export const BATCH_ADD_INITIAL_VALUES: Readonly<BatchAddValues> = Object.freeze({
  optionId: null, locationId: null, qty: "", cost: "", hasExpiry: false, expiryDate: null, note: "",
});

export type AdjustTab = "count" | "remove" | "expiry";

export interface BatchAdjustValues {
  tab: AdjustTab;
  qty: string;
  categoryId: string | null;
  note: string;
  expiryDate: string | null;
}

export const BATCH_ADJUST_INITIAL_VALUES: Readonly<BatchAdjustValues> = Object.freeze({
  tab: "count", qty: "", categoryId: null, note: "", expiryDate: null,
});

/** A tab's starting values: the count tab starts from what the batch holds, the others empty. */
export function adjustValuesFor(tab: AdjustTab, remaining: number, expiryDate: string | null): BatchAdjustValues {
  return { ...BATCH_ADJUST_INITIAL_VALUES, tab, qty: tab === "count" ? String(remaining) : "", expiryDate: tab === "expiry" ? expiryDate : null };
}

/** What another screen opens the correction with (the expiring list's write-off, say). */
export interface AdjustStart {
  tab: AdjustTab;
  qty: number;
  categoryId: string | null;
}

const COUNT_CATEGORY_NAMES = ["count correction", "stock count", "count"];

/** The removal category a count correction starts with, by the first of its names that the shop has. */
export function countCorrectionCategory<T extends { name: string }>(categories: readonly T[]): T | null {
  for (const name of COUNT_CATEGORY_NAMES) {
    const hit = categories.find((c) => c.name.trim().toLowerCase() === name);
    if (hit) return hit;
  }
  return null;
}

/** The values a tab opens with: a handed-in start wins; a count without a reason takes the count one. */
export function adjustOpening(
  tab: AdjustTab,
  remaining: number,
  expiryDate: string | null,
  categories: ReadonlyArray<{ id: string; name: string }>,
  start: AdjustStart | null = null,
): BatchAdjustValues {
  const v = adjustValuesFor(tab, remaining, expiryDate);
  if (start && start.tab === tab) return { ...v, qty: String(start.qty), categoryId: start.categoryId };
  return tab === "count" ? { ...v, categoryId: countCorrectionCategory(categories)?.id ?? null } : v;
}

export const STOCK_LEDGER_REASONS_OPTIONS: ReadonlyArray<{ value: string; label: string }> = [
  { value: "sale", label: "Sale" },
  { value: "purchase", label: "Purchase" },
  { value: "adjustment", label: "Adjustment" },
  { value: "transfer_in", label: "Transfer in" },
  { value: "transfer_out", label: "Transfer out" },
  { value: "reversal", label: "Reversal" },
  { value: "opening_stock", label: "Opening stock" },
];

/** Where batches come from (`batch_source`), for the batches' filter. */
export const BATCH_SOURCE_OPTIONS: ReadonlyArray<{ value: string; label: string }> = [
  { value: "purchase", label: "Purchase" },
  { value: "opening_stock", label: "Opening stock" },
  { value: "adjustment", label: "Adjustment" },
  { value: "stock_take", label: "Stock count" },
  { value: "transfer", label: "Transfer" },
  // Units a refund or a deleted sale brought back whose own batch was gone.
  { value: "sale_return", label: "Sale return" },
];

export const REMOVAL_COLORS: ReadonlyArray<{ name: string; value: string }> = [
  { name: "Red", value: "#ef4444" }, { name: "Orange", value: "#f97316" }, { name: "Amber", value: "#f59e0b" },
  { name: "Yellow", value: "#eab308" }, { name: "Green", value: "#22c55e" }, { name: "Teal", value: "#14b8a6" },
  { name: "Blue", value: "#3b82f6" }, { name: "Violet", value: "#8b5cf6" }, { name: "Pink", value: "#ec4899" },
  { name: "Gray", value: "#6b7280" },
];
export const DEFAULT_REMOVAL_COLOR = "#ef4444";

const COUNT = new Intl.NumberFormat("en-US", { maximumFractionDigits: 6 });

/** A quantity with thousands commas, as every stock text writes it. */
export const qtyText = (n: number): string => COUNT.format(n);
/** "<n> unit" or "<n> units". */
export const unitsText = (n: number): string => `${qtyText(n)} ${n === 1 ? "unit" : "units"}`;

/** A whole number typed by a person (thousands commas allowed), or null. */
export function wholeNumber(text: string, allowMinus = false): number | null {
  const t = text.trim();
  // A comma stands only between thousands ("1,500"), by the one rule for typed numbers: "1,5" is no 15.
  const minus = allowMinus && t.startsWith("-");
  const n = typedValue(readWhole(minus ? t.slice(1) : t));
  return n === null ? null : minus ? -n : n;
}

/** Whether a day text is a real calendar day, `YYYY-MM-DD`. */
export function isDay(v: string | null | undefined): v is string {
  if (typeof v !== "string" || !/^\d{4}-\d{2}-\d{2}$/.test(v)) return false;
  const d = new Date(`${v}T00:00:00Z`);
  return Number.isFinite(d.getTime()) && d.toISOString().slice(0, 10) === v;
}

export const sameQty = (a: number, b: number): boolean => Math.abs(a - b) < STOCK_LIMITS.qtyEpsilon;

export type BatchPlan =
  | { ok: false; issue: string }
  | { ok: true; change: "none"; newQty: number; removed: 0; added: 0; label: string }
  | { ok: true; change: "decrease"; newQty: number; removed: number; added: 0; label: string }
  | { ok: true; change: "increase"; newQty: number; removed: 0; added: number; label: string };

export const BatchMath = {
  /** What a typed count or removal does to a batch that holds `remaining`. */
  plan(remaining: number, tab: "count" | "remove", text: string): BatchPlan {
    if (text.trim() === "") return { ok: false, issue: tab === "count" ? "Enter how many you counted" : "Enter how many to remove" };
    const n = wholeNumber(text, tab === "remove");
    if (n === null) return { ok: false, issue: "Use a whole number, like 3" };
    const from = qtyText(remaining);
    if (tab === "remove") {
      if (n < 1) return { ok: false, issue: "Remove at least 1" };
      if (n > remaining + STOCK_LIMITS.qtyEpsilon) return { ok: false, issue: `Only ${from} left in this batch` };
      return { ok: true, change: "decrease", newQty: remaining - n, removed: n, added: 0, label: `−${qtyText(n)} from ${from}` };
    }
    if (sameQty(n, remaining)) return { ok: true, change: "none", newQty: remaining, removed: 0, added: 0, label: "No change" };
    if (n < remaining) return { ok: true, change: "decrease", newQty: n, removed: remaining - n, added: 0, label: `−${qtyText(remaining - n)} from ${from}` };
    return { ok: true, change: "increase", newQty: remaining, removed: 0, added: n - remaining, label: `+${qtyText(n - remaining)} from ${from}` };
  },

  /** How full a batch's bar is drawn: remaining ÷ initial within 0..1. */
  fill(remaining: number, initial: number): number {
    if (!(initial > 0)) return 0;
    return Math.min(1, Math.max(0, remaining / initial));
  },
};

/** What was sent for a batch, and the server's copy of it. */
export interface BatchFigures {
  qtyRemaining: number;
  cost: number | null;
  /** A day or an ISO time; compared as days. */
  expiryDate: string | null;
}

export type BatchMismatch =
  | { field: "qty"; expected: number; actual: number }
  | { field: "expiry"; expected: string | null; actual: string | null }
  | { field: "cost"; expected: number | null; actual: number | null };

const asDay = (v: string | null): string | null => (v ? v.slice(0, 10) : null);
const hundredths = (v: number | null): number => Math.round((v ?? 0) * 100);

export const BatchAgree = {
  /** Every way the server's row differs from what was sent; empty when they agree. */
  check(expected: BatchFigures, server: BatchFigures): BatchMismatch[] {
    const out: BatchMismatch[] = [];
    if (!sameQty(expected.qtyRemaining, server.qtyRemaining)) out.push({ field: "qty", expected: expected.qtyRemaining, actual: server.qtyRemaining });
    if (asDay(expected.expiryDate) !== asDay(server.expiryDate)) out.push({ field: "expiry", expected: asDay(expected.expiryDate), actual: asDay(server.expiryDate) });
    if (hundredths(expected.cost) !== hundredths(server.cost)) out.push({ field: "cost", expected: expected.cost, actual: server.cost });
    return out;
  },
};
