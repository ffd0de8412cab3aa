// The sales log's pure rules: filters and their defaults, date presets, the 90-day line between the
// till's own records and the server's, query keys and the server's query.
// No React, no bridge: golden tables test these directly.

import { Comparison, type PeriodWindow } from "../periods/comparison";
import { LocalDays } from "../periods/localDays";

export const SALES_LOG_LIMIT = 25;
export const SALES_LOG_RANGE = { localDays: 90, lookbackDays: 730, maxSpanDays: 366 } as const;
export const MULTIPLE_PILL = "Multiple";
export const NOTE_SEARCH_MIN = 3;
export const NOTE_SEARCH_DELAY_MS = 300;

export const SALES_LOG_CHANNEL_OPTIONS = [
  { value: "all", label: "All sales" },
  { value: "online", label: "Online" },
  { value: "in_store", label: "In store" },
] as const;
export type SalesChannel = (typeof SALES_LOG_CHANNEL_OPTIONS)[number]["value"];

export const SALES_LOG_SORT_OPTIONS = [
  { value: "created_at", label: "Date" },
  { value: "total_price", label: "Total" },
  { value: "outstanding", label: "Outstanding" },
  { value: "quantity", label: "Items" },
  { value: "profit", label: "Profit" },
] as const;
/** The sort options offered: the profit sort only to those who may see costs. */
export function salesLogSortOptions(seesCosts: boolean) {
  return seesCosts ? SALES_LOG_SORT_OPTIONS : SALES_LOG_SORT_OPTIONS.filter((o) => o.value !== "profit");
}
/** Every column the list may be sorted by; the screen offers the first five. */
export type SalesSortCol = (typeof SALES_LOG_SORT_OPTIONS)[number]["value"] | "discount" | "tax_amount" | "due_on";

export const SALES_LOG_TEXTS = {
  remoteFailed: "Sales older than 90 days load from Brenvik. Connect to the internet and try again.",
  loadFailed: "Couldn't load sales",
  tryAgain: "Try again",
  detailFailed: "Error fetching sale detail",
  copied: "Receipt number copied",
  copyFailed: "Couldn't copy. Try again.",
  copyFailedPanel: "Couldn't copy. Select the number and copy it instead.",
} as const;

export interface SalesLogFilters {
  dateFrom: string | null;
  dateTo: string | null;
  customerId: string | null;
  customerName: string | null;
  soldBy: string | null;
  locationId: string | null;
  paymentMethodId: string | null;
  itemId: string | null;
  itemName: string | null;
  note: string | null;
  amountMin: number | null;
  amountMax: number | null;
  hasOutstanding: boolean | null;
  hasOutstandingAll: boolean;
  isOverdue: boolean;
  channel: SalesChannel;
  sortCol: SalesSortCol;
  sortDir: "asc" | "desc";
}

const DAY_MS = 86_400_000;

/** Local midnight `days` days before `now`. */
export function midnightDaysAgo(days: number, now: number): Date {
  const d = new Date(now);
  d.setHours(0, 0, 0, 0);
  d.setDate(d.getDate() - days);
  return d;
}

/** The local calendar day of an instant, as a date field shows it ("YYYY-MM-DD"). */
export function dayOf(iso: string): string {
  const d = new Date(iso);
  return `${d.getFullYear()}-${String(d.getMonth() + 1).padStart(2, "0")}-${String(d.getDate()).padStart(2, "0")}`;
}

/** The last instant of a local day given as a date field gives it ("YYYY-MM-DD"): an end day is included whole. */
export function endOfDay(day: string): string {
  const d = new Date(`${day}T00:00:00`);
  return new Date(new Date(d.getFullYear(), d.getMonth(), d.getDate() + 1).getTime() - 1).toISOString();
}

/**
 * The start of "Last 30 days": today and the 29 days before, so that the period is 30 days long and
 * its figures compare with the 30 days just before it (from 30 days back it would be 31, and "vs the
 * previous 31 days").
 */
const last30Start = (now: number) => midnightDaysAgo(29, now);

export function defaultFilters(now = Date.now()): SalesLogFilters {
  return {
    dateFrom: last30Start(now).toISOString(),
    dateTo: null,
    customerId: null,
    customerName: null,
    soldBy: null,
    locationId: null,
    paymentMethodId: null,
    itemId: null,
    itemName: null,
    note: null,
    amountMin: null,
    amountMax: null,
    hasOutstanding: null,
    hasOutstandingAll: false,
    isOverdue: false,
    channel: "all",
    sortCol: "created_at",
    sortDir: "desc",
  };
}
export const SALES_LOG_DEFAULT_FILTERS = defaultFilters;

export type DatePreset = "Today" | "Yesterday" | "This week" | "This month" | "Last 30 days";
export const SALES_LOG_DATE_RANGE_PRESETS: DatePreset[] = ["Today", "Yesterday", "This week", "This month", "Last 30 days"];

/** Tells which of the three outstanding toggles is on; they exclude each other. */
export type OutstandingToggle = "hasOutstanding" | "hasOutstandingAll" | "isOverdue";

/** The window of the previous period a figure is compared with. */
export interface Window {
  from: string;
  to: string;
}

export const SalesLogHelpers = {
  computePreset(preset: DatePreset, now = Date.now()): { dateFrom: string; dateTo: string | null } {
    switch (preset) {
      case "Today":
        return { dateFrom: midnightDaysAgo(0, now).toISOString(), dateTo: null };
      case "Yesterday": {
        const start = midnightDaysAgo(1, now);
        return { dateFrom: start.toISOString(), dateTo: new Date(midnightDaysAgo(0, now).getTime() - 1).toISOString() };
      }
      case "This week":
        return { dateFrom: midnightDaysAgo(7, now).toISOString(), dateTo: null };
      case "This month": {
        const d = new Date(now);
        return { dateFrom: new Date(d.getFullYear(), d.getMonth(), 1).toISOString(), dateTo: null };
      }
      case "Last 30 days":
        return { dateFrom: last30Start(now).toISOString(), dateTo: null };
    }
  },

  /** (current − previous) ÷ previous × 100; 100 from nothing to something, 0 from nothing to nothing. */
  pctDelta(current: number, previous: number): number {
    if (previous === 0) return current > 0 ? 100 : 0;
    return ((current - previous) / previous) * 100;
  },

  /** The payment label and code of a row from its methods' names and types. */
  getMethodPill(methods: { name: string | null; type: string | null }[]): { label: string; code: string } {
    if (methods.length > 1) return { label: MULTIPLE_PILL, code: "multiple" };
    if (methods.length === 0) return { label: "—", code: "" };
    return { label: methods[0]!.name || "—", code: methods[0]!.type ?? "" };
  },

  /** Whether the filters are the defaults, the start compared by its day only (it moves with the clock). */
  isDefaultFilters(f: SalesLogFilters, now = Date.now()): boolean {
    const d = defaultFilters(now);
    return (Object.keys(d) as (keyof SalesLogFilters)[]).every((k) =>
      k === "dateFrom" ? (f.dateFrom ?? "").slice(0, 10) === (d.dateFrom ?? "").slice(0, 10) : f[k] === d[k],
    );
  },

  /**
   * A chosen range made to fit: the start no earlier than the look-back, the end not before the
   * start's day and at most the longest range after it (an open end that would run past it is closed).
   */
  fitRange(dateFrom: string, dateTo: string | null, now = Date.now()): { dateFrom: string; dateTo: string | null } {
    const earliest = midnightDaysAgo(SALES_LOG_RANGE.lookbackDays, now).getTime();
    const from = new Date(Math.max(Date.parse(dateFrom), earliest));
    const last = Date.parse(endOfDay(dayOf(DateSpan.lastDay(from).toISOString())));
    const asked = dateTo ? Date.parse(dateTo) : null;
    let to = asked;
    if (asked !== null && asked < from.getTime()) to = Date.parse(endOfDay(dayOf(from.toISOString())));
    if ((asked ?? now) > last) to = last;
    return { dateFrom: from.toISOString(), dateTo: to === null ? null : new Date(to).toISOString() };
  },

  /** The number of filters set beyond the date start and the sort. */
  activeFilterCount(f: SalesLogFilters): number {
    const set = [
      f.dateTo,
      f.paymentMethodId,
      f.amountMin !== null || f.amountMax !== null ? "amount" : null,
      f.hasOutstanding !== null ? "o" : null,
      f.hasOutstandingAll ? "oa" : null,
      f.isOverdue ? "od" : null,
      f.soldBy,
      f.locationId,
      f.customerId,
      f.itemId,
      f.note,
      f.channel !== "all" ? f.channel : null,
    ];
    return set.filter((v) => v !== null && v !== "").length;
  },

  /** Turning one outstanding toggle on turns the other two off. */
  setOutstanding(f: SalesLogFilters, which: OutstandingToggle, on: boolean): SalesLogFilters {
    const next = { ...f, hasOutstanding: null, hasOutstandingAll: false, isOverdue: false } as SalesLogFilters;
    if (!on) return which === "hasOutstanding" ? { ...f, hasOutstanding: null } : { ...f, [which]: false };
    return which === "hasOutstanding" ? { ...next, hasOutstanding: true } : { ...next, [which]: true };
  },

  /** The note text as a filter: applied only from 3 characters. */
  noteFilter(text: string): string | null {
    const t = text.trim();
    return t.length >= NOTE_SEARCH_MIN ? t : null;
  },

  buildQueryKey(shopId: string, f: SalesLogFilters): string {
    const keys = Object.keys(f).sort() as (keyof SalesLogFilters)[];
    return JSON.stringify([shopId, keys.map((k) => [k, f[k]])]);
  },

  /** The filters as the list repository takes them ("p_" keys). */
  buildRpcParams(f: SalesLogFilters, page: number, userId: string | null, limit = SALES_LOG_LIMIT): SalesLogParams {
    return {
      p_date_from: f.dateFrom,
      p_date_to: f.dateTo,
      p_customer_id: f.customerId,
      p_sold_by: f.soldBy,
      p_location_id: f.locationId,
      p_payment_method_id: f.paymentMethodId,
      p_item_id: f.itemId,
      p_note: f.note,
      p_amount_min: f.amountMin,
      p_amount_max: f.amountMax,
      p_has_outstanding: f.hasOutstanding,
      p_has_outstanding_all: f.hasOutstandingAll,
      p_is_overdue: f.isOverdue,
      p_channel: f.channel,
      p_sort_col: f.sortCol,
      p_sort_dir: f.sortDir,
      p_limit: limit,
      p_page: page,
      p_user_id: userId,
    };
  },
};

export interface SalesLogParams {
  p_date_from: string | null;
  p_date_to: string | null;
  p_customer_id: string | null;
  p_sold_by: string | null;
  p_location_id: string | null;
  p_payment_method_id: string | null;
  p_item_id: string | null;
  p_note: string | null;
  p_amount_min: number | null;
  p_amount_max: number | null;
  p_has_outstanding: boolean | null;
  p_has_outstanding_all: boolean;
  p_is_overdue: boolean;
  p_channel: SalesChannel;
  p_sort_col: SalesSortCol;
  p_sort_dir: "asc" | "desc";
  p_limit: number;
  p_page: number;
  p_user_id: string | null;
}

export const SalesLogRange = {
  /** The first instant the till answers for itself: local midnight 90 days ago. */
  localStart(now = Date.now()): Date {
    return midnightDaysAgo(SALES_LOG_RANGE.localDays, now);
  },
  /** Whether the asked range reaches before the till's own 90 days (the all-time filters never do). */
  needsRemote(p: Pick<SalesLogParams, "p_date_from" | "p_has_outstanding_all" | "p_is_overdue">, now = Date.now()): boolean {
    if (p.p_has_outstanding_all || p.p_is_overdue || !p.p_date_from) return false;
    const from = Date.parse(p.p_date_from);
    return Number.isFinite(from) && from < SalesLogRange.localStart(now).getTime();
  },
};

export const DateSpan = {
  /** The last day a range starting at `from` may reach. */
  lastDay(from: Date): Date {
    return new Date(from.getTime() + (SALES_LOG_RANGE.maxSpanDays - 1) * DAY_MS);
  },
  /** A range fits when it starts within the look-back and spans at most the longest range. */
  fits(from: Date, to: Date, now = Date.now()): boolean {
    if (to.getTime() < from.getTime()) return false;
    if (from.getTime() < midnightDaysAgo(SALES_LOG_RANGE.lookbackDays, now).getTime()) return false;
    return to.getTime() - from.getTime() <= SALES_LOG_RANGE.maxSpanDays * DAY_MS;
  },
};

// The comparison window is shared with the other logs (periods/); the sales log counts its days from
// local midnight, so its units (a day, a week, a month) are the computer's clock's.
export type { Comparison, ComparisonUnit } from "../periods/comparison";
export const comparison = (from: string, to: string | null, now = Date.now(), floor?: Date): Comparison =>
  Comparison.of(from, to, LocalDays.wall, now, floor);
export const comparisonWindow = (from: string, to: string | null, now = Date.now(), floor?: Date): PeriodWindow =>
  Comparison.window(from, to, LocalDays.wall, now, floor);
