// Order history's filters, presets and query, and its figures' changes. Pure. Days are shop days
// ("YYYY-MM-DD" on the shop's clock); the query carries the instants they cover.
import { LocalDays } from "../periods/localDays";
import { makePeriod, percentChange } from "../reports/periods";

export const ORDER_HISTORY_LIMIT = 25;
/** How far back the date picker reaches. */
export const HISTORY_MAX_DAYS_BACK = 90;

export type HistorySortCol = "created_at" | "total_amount";
export type HistoryPreset = "today" | "yesterday" | "week" | "month" | "last30";

export interface HistoryFilters {
  dateFrom: string;
  dateTo: string | null;
  searchOrderNo: string;
  sortCol: HistorySortCol;
  sortDir: "asc" | "desc";
}

export const HISTORY_SORTS: ReadonlyArray<{ id: HistorySortCol; label: string }> = [
  { id: "created_at", label: "Date" },
  { id: "total_amount", label: "Total" },
];

export const HISTORY_PRESETS: ReadonlyArray<{ id: HistoryPreset; label: string }> = [
  { id: "today", label: "Today" },
  { id: "yesterday", label: "Yesterday" },
  { id: "week", label: "This week" },
  { id: "month", label: "This month" },
  { id: "last30", label: "Last 30 days" },
];

export function defaultHistoryFilters(today: string): HistoryFilters {
  return { dateFrom: LocalDays.addDays(today, -30), dateTo: null, searchOrderNo: "", sortCol: "created_at", sortDir: "desc" };
}

/** A preset's days: from its first day, and for yesterday to its end. */
export function presetDays(id: HistoryPreset, today: string): { dateFrom: string; dateTo: string | null } {
  switch (id) {
    case "today":
      return { dateFrom: today, dateTo: null };
    case "yesterday": {
      const y = LocalDays.addDays(today, -1);
      return { dateFrom: y, dateTo: y };
    }
    case "week":
      return { dateFrom: LocalDays.addDays(today, -7), dateTo: null };
    case "month":
      return { dateFrom: today.slice(0, 8) + "01", dateTo: null };
    case "last30":
      return { dateFrom: LocalDays.addDays(today, -30), dateTo: null };
  }
}

/** A start no further back than the picker reaches, and never after the end. */
export function clampFrom(dateFrom: string, dateTo: string | null, today: string): string {
  const earliest = LocalDays.addDays(today, -HISTORY_MAX_DAYS_BACK);
  let from = dateFrom < earliest ? earliest : dateFrom;
  if (from > today) from = today;
  if (dateTo && from > dateTo) from = dateTo;
  return from;
}

/** Choosing the active sort flips its direction; another sorts descending. */
export function nextSort(f: Pick<HistoryFilters, "sortCol" | "sortDir">, col: HistorySortCol): Pick<HistoryFilters, "sortCol" | "sortDir"> {
  return col === f.sortCol ? { sortCol: col, sortDir: f.sortDir === "desc" ? "asc" : "desc" } : { sortCol: col, sortDir: "desc" };
}

export const activeFilterCount = (f: HistoryFilters) => (f.dateTo ? 1 : 0) + (f.searchOrderNo.trim() ? 1 : 0);

/** The history query of one page: the period's instants, its comparison, sort and search. */
export function historyQuery(f: HistoryFilters, page: number, today: string, zone?: string, now: number = Date.now()): Record<string, string> {
  const end = f.dateTo ?? today;
  // The reports' rule picks the days compared; the history counts them from local midnight.
  const period = makePeriod(f.dateFrom, end, "all");
  const cur = LocalDays.range(period.start, period.end, zone);
  const prev = LocalDays.range(period.compareStart, period.compareEnd, zone);
  // A period running to today is compared up to the same time of day.
  const until = period.end === today ? Date.parse(LocalDays.bound(period.compareEnd, zone)) + (now - Date.parse(LocalDays.bound(today, zone))) : null;
  const w = { from: cur.from, to: cur.to, prevFrom: prev.from, prevTo: until === null ? prev.to : new Date(until).toISOString() };
  const q: Record<string, string> = {
    page: String(page),
    limit: String(ORDER_HISTORY_LIMIT),
    sort_col: f.sortCol,
    sort_dir: f.sortDir,
    date_from: w.from,
    compare_from: w.prevFrom,
    compare_to: w.prevTo,
  };
  // The end of the last day, 23:59:59.999, only when the person chose an end.
  if (f.dateTo) q.date_to = new Date(Date.parse(w.to) - 1).toISOString();
  const search = f.searchOrderNo.trim().replace(/^#/, "");
  if (search) q.search_order_no = search;
  return q;
}

export interface HistoryStats {
  total_orders: number;
  total_revenue: number;
  avg_order_value: number;
  prev_total_orders: number;
  prev_total_revenue: number;
  prev_avg_order_value: number;
}

/** A figure's change against the previous period: "+12%", "−4%", "0%"; null when there was nothing before. */
export function changeText(now: number, before: number): string | null {
  const p = percentChange(now, before);
  if (p === null) return null;
  const r = Math.round(p);
  return r > 0 ? `+${r}%` : r < 0 ? `−${Math.abs(r)}%` : "0%";
}
