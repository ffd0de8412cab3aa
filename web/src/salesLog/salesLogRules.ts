// The sales log's pure rules: filters and their defaults, date presets, the 90-day line between the
// till's own records and the server's, the comparison window, query keys and the server's query.
// No React, no bridge: golden tables test these directly.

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

export function defaultFilters(now = Date.now()): SalesLogFilters {
  return {
    dateFrom: midnightDaysAgo(30, now).toISOString(),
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
        return { dateFrom: midnightDaysAgo(30, now).toISOString(), dateTo: null };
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

export type ComparisonUnit = "day" | "week" | "month" | "year" | "custom";

/** The window before, what kind of range it followed from, and how the figures name it ("vs …"). */
export interface Comparison extends Window {
  unit: ComparisonUnit;
  label: string;
}

const MONTHS = ["Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"];
const LONG_MONTHS = ["January", "February", "March", "April", "May", "June", "July", "August", "September", "October", "November", "December"];
const WEEKDAYS = ["Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"];
const clock = (d: Date) => `${String(d.getHours()).padStart(2, "0")}:${String(d.getMinutes()).padStart(2, "0")}`;

/** The unit's start one step before or after `d` (local calendar; days and weeks follow daylight saving). */
function step(unit: Exclude<ComparisonUnit, "custom">, d: Date, by: number): Date {
  switch (unit) {
    case "day":
      return new Date(d.getFullYear(), d.getMonth(), d.getDate() + by);
    case "week":
      return new Date(d.getFullYear(), d.getMonth(), d.getDate() + 7 * by);
    case "month":
      return new Date(d.getFullYear(), d.getMonth() + by, 1);
    case "year":
      return new Date(d.getFullYear() + by, 0, 1);
  }
}

/**
 * The calendar unit a range is: it starts on the unit's first local midnight (weeks on a Monday) and
 * ends at its last instant (within 1 ms) or, when it runs to now (within a minute), inside it. Day,
 * week, month and year are tried in that order; null for any other range.
 */
function calendarUnit(start: number, end: number, runsToNow: boolean): { unit: Exclude<ComparisonUnit, "custom">; next: number; previous: number } | null {
  const s = new Date(start);
  if (s.getHours() !== 0 || s.getMinutes() !== 0 || s.getSeconds() !== 0 || s.getMilliseconds() !== 0) return null;
  const starts = { day: true, week: s.getDay() === 1, month: s.getDate() === 1, year: s.getDate() === 1 && s.getMonth() === 0 };
  for (const unit of ["day", "week", "month", "year"] as const) {
    if (!starts[unit]) continue;
    const next = step(unit, s, 1).getTime();
    if (Math.abs(end - (next - 1)) <= 1 || (runsToNow && end < next)) return { unit, next, previous: step(unit, s, -1).getTime() };
  }
  return null;
}

function unitLabel(unit: Exclude<ComparisonUnit, "custom">, prevFrom: Date, prevTo: Date, partial: boolean, reachesStart: boolean): string {
  if (!partial) return `vs the ${unit} before`;
  if (reachesStart) {
    if (unit === "year") return `vs all of ${prevFrom.getFullYear()}`;
    if (unit === "month") return `vs all of ${LONG_MONTHS[prevFrom.getMonth()]}`;
    return `vs all of last ${unit}`;
  }
  switch (unit) {
    case "day":
      return `vs yesterday by ${clock(prevTo)}`;
    case "week":
      return `vs last week to ${WEEKDAYS[prevTo.getDay()]} ${clock(prevTo)}`;
    case "month":
      return `vs ${MONTHS[prevFrom.getMonth()]} 1–${prevTo.getDate()} by ${clock(prevTo)}`;
    case "year":
      return `vs ${prevFrom.getFullYear()} to ${MONTHS[prevTo.getMonth()]} ${prevTo.getDate()}`;
  }
}

/**
 * The window figures are compared with, and its label. A calendar day, week, month or year (or this
 * one so far) is compared with the one before, up to the same time into it while now lies inside it;
 * any other range with the same length just before its start, stepped back by whole days (at least
 * one). Its start is never before `floor` when one is given (the label still names the whole window).
 */
export function comparison(from: string, to: string | null, now = Date.now(), floor?: Date): Comparison {
  const start = Date.parse(from);
  const asked = to ? Date.parse(to) : now;
  const end = Math.min(asked, now);
  const length = Math.max(0, end - start);
  const clamp = (prevFrom: number, prevTo: number) => {
    const f = floor && prevFrom < floor.getTime() ? floor.getTime() : prevFrom;
    return { from: new Date(f).toISOString(), to: new Date(Math.max(f, prevTo)).toISOString() };
  };
  const unit = calendarUnit(start, asked, Math.abs(asked - now) <= 60_000);
  if (unit) {
    const partial = now < unit.next;
    const prevTo = partial ? Math.min(start, unit.previous + length) : start;
    const label = unitLabel(unit.unit, new Date(unit.previous), new Date(prevTo), partial, prevTo >= start);
    return { ...clamp(unit.previous, prevTo), unit: unit.unit, label };
  }
  const stepDays = Math.max(1, Math.ceil(length / DAY_MS));
  const label = stepDays === 1 ? "vs the day before" : `vs the previous ${stepDays} days`;
  return { ...clamp(start - stepDays * DAY_MS, start - stepDays * DAY_MS + length), unit: "custom", label };
}

/** The window before alone, as the repositories bind it. */
export function comparisonWindow(from: string, to: string | null, now = Date.now(), floor?: Date): Window {
  const c = comparison(from, to, now, floor);
  return { from: c.from, to: c.to };
}
