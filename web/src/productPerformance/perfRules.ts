// Product performance: the filters and their defaults, the period a time filter covers, which side
// answers a period, and the texts of the screen's cells. Pure.
import { LagosDays } from "../periods/lagosDays";
import { counted } from "../ui/counted";

export type PerfTimeFilter = "today" | "week" | "month" | "custom";
export type PerfGranularity = "daily" | "weekly";
export type PerfSortKey = "revenue" | "units_sold" | "margin_pct" | "velocity" | "days_since_last_sale" | "stock_qty" | "name";
export type SortDir = "asc" | "desc";

export interface PerfFilters {
  startDate: string;
  endDate: string;
  timeFilter: PerfTimeFilter;
  granularity: PerfGranularity;
  locationId: string | null;
  brandId: string | null;
  categoryIds: string[];
  search: string;
  sortKey: PerfSortKey;
  sortDir: SortDir;
  deadStockDays: number;
}

export const PP_TIME_FILTERS: ReadonlyArray<[PerfTimeFilter, string]> = [
  ["today", "Today"],
  ["week", "7 Days"],
  ["month", "30 Days"],
  ["custom", "Custom"],
];

export const PP_GRANULARITIES: ReadonlyArray<[PerfGranularity, string]> = [
  ["daily", "Daily"],
  ["weekly", "Weekly"],
];

export const PP_SORT_OPTIONS: ReadonlyArray<[PerfSortKey, string]> = [
  ["revenue", "Revenue"],
  ["units_sold", "Units Sold"],
  ["margin_pct", "Margin %"],
  ["velocity", "Velocity"],
  ["days_since_last_sale", "Last Sale"],
  ["stock_qty", "Stock"],
  ["name", "Name"],
];

export const MAX_PERIOD_DAYS = 366;
export const PP_DEAD_STOCK_THRESHOLDS = [30, 60, 90] as const;
export const PP_LIST_PAGE_SIZE = 25;
export const PP_LIST_MAX_ROWS = 500;
export const PP_STALE_TIME = 5 * 60_000;
export const DEAD_STOCK_MAX = 50;
export const DETAIL_TOP_CUSTOMERS = 5;
export const DETAIL_PRICE_CHANGES = 20;

export const OFFLINE_RANGE = "Connect to the internet to see periods older than three months.";

export const PP_TEXTS = {
  title: "Sales metrics per product",
  loadFailed: "Couldn't load product performance.",
  deadStockFailed: "Couldn't load dead stock.",
  detailFailed: "Couldn't load the product.",
  noBrands: "No brand data for this period.",
  noCategories: "No category data for this period.",
  noLocations: "No location data found.",
  noDeadStock: "No dead stock found.",
} as const;

/** The days a time filter covers, ending today (a custom range keeps the days it was given). */
export function periodOf(filter: PerfTimeFilter, today: string, custom?: { start: string; end: string }): { start: string; end: string } {
  switch (filter) {
    case "today":
      return { start: today, end: today };
    case "week":
      return { start: LagosDays.addDays(today, -6), end: today };
    case "month":
      return { start: LagosDays.addDays(today, -29), end: today };
    case "custom": {
      if (!custom || LagosDays.span(custom.start, custom.end) < 1) return { start: LagosDays.addDays(today, -29), end: today };
      // A longer range is cut to a year's days from its start, as every report's period is.
      const last = LagosDays.addDays(custom.start, MAX_PERIOD_DAYS - 1);
      return { start: custom.start, end: custom.end > last ? last : custom.end };
    }
  }
}

export function initialPerfFilters(today: string): PerfFilters {
  const { start, end } = periodOf("month", today);
  return {
    startDate: start,
    endDate: end,
    timeFilter: "month",
    granularity: "daily",
    locationId: null,
    brandId: null,
    categoryIds: [],
    search: "",
    sortKey: "revenue",
    sortDir: "desc",
    deadStockDays: 30,
  };
}

/** The dead-stock window in days: the threshold when above 0, else 30. */
export const deadStockDays = (threshold: number): number => (Number.isFinite(threshold) && threshold > 0 ? Math.trunc(threshold) : 30);

// --- cells ----------------------------------------------------------------------------------------

/** "—" without revenue, "No cost" when none of it had a cost, else the percent with one decimal. */
export function marginText(revenue: number, noCostRevenue: number, marginPct: number): string {
  if (!(revenue > 0)) return "—";
  if (noCostRevenue >= revenue) return "No cost";
  return `${marginPct.toFixed(1)}%`;
}

export function unitsText(units: number): string {
  if (units > 1_000_000) return `${(units / 1_000_000).toFixed(1)}M`;
  if (units > 1000) return `${(units / 1000).toFixed(1)}K`;
  return String(Math.round(units * 100) / 100);
}

export const velocityText = (velocity: number): string => `${velocity.toFixed(2)}/day`;

export function lastSaleText(days: number | null | undefined): string {
  if (days === null || days === undefined) return "—";
  if (days === 0) return "Today";
  if (days === 1) return "Yesterday";
  return `${days}d ago`;
}

export type StockState = "Out of stock" | "Low stock" | "Healthy stock";

export function stockState(stock: number, reorderPoint: number): StockState {
  if (stock === 0) return "Out of stock";
  if (reorderPoint > 0 && stock <= reorderPoint) return "Low stock";
  return "Healthy stock";
}

export function stockLine(stock: number, reorderPoint: number): string {
  return `${counted(stock, "unit", "units")} on hand${reorderPoint > 0 ? ` · reorder at ${reorderPoint}` : ""}`;
}
