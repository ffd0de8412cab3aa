// The removed-items log's rules: its filters and sorts, the window it reads (never more than 90 days
// back) and the window its figures are compared with. No React, no database.
import { comparison, type Comparison } from "../periods/comparison";
import { LagosDays } from "../periods/lagosDays";
import { PlainError } from "../api/errors";

export const REMOVED_ITEMS_PAGE_SIZE = 20;
export const REMOVED_ITEMS_DAYS = 90;

export type RemovedSort = "itemName" | "quantity" | "lossValue" | "createdAt";

export interface RemovedItemFilters {
  dateFrom: string | null;
  dateTo: string | null;
  removedBy: string | null;
  itemId: string | null;
  categoryId: string | null;
  locationId: string | null;
  sort: RemovedSort;
  sortDir: "asc" | "desc";
}

export const REMOVED_ITEMS_DEFAULT_FILTERS: Readonly<RemovedItemFilters> = Object.freeze({
  dateFrom: null,
  dateTo: null,
  removedBy: null,
  itemId: null,
  categoryId: null,
  locationId: null,
  sort: "createdAt",
  sortDir: "desc",
});

export const REMOVED_SORT_OPTIONS: { value: RemovedSort; label: string }[] = [
  { value: "createdAt", label: "Date" },
  { value: "itemName", label: "Product" },
  { value: "quantity", label: "Quantity" },
  { value: "lossValue", label: "Loss value" },
];

export const REMOVED_TEXTS = {
  noPermission: "You do not have permission to view this data.",
  somethingWrong: "Something went wrong. Try again.",
  loadFailed: "Couldn't load removed items",
  breakdownFailed: "Error getting category breakdown",
  searchFailed: "Error searching removed items",
  noPnl: "· no P&L impact",
  countsAgainstProfit: "Counts against profit",
  addFailed: "Couldn't add the category.",
  saveFailed: "Couldn't save the changes.",
} as const;

export interface RemovalWindow {
  from: string;
  to: string;
  previous: Comparison;
}

/**
 * The window the log reads: from the later of the chosen start and the shop's midnight 90 days ago, to the
 * chosen end or now; and the window before it, which is held to the same floor.
 */
export function removalWindow(f: Pick<RemovedItemFilters, "dateFrom" | "dateTo">, now = Date.now()): RemovalWindow {
  const floor = new Date(LagosDays.midnightDaysAgo(REMOVED_ITEMS_DAYS, now));
  const asked = f.dateFrom ? Date.parse(f.dateFrom) : NaN;
  const from = new Date(Number.isFinite(asked) && asked > floor.getTime() ? asked : floor.getTime()).toISOString();
  const to = f.dateTo ?? new Date(now).toISOString();
  return { from, to, previous: comparison(from, f.dateTo, LagosDays.wall, now, floor) };
}

/** The loss of a removal: its quantity at its unit cost, nothing without a cost. */
export const lossValue = (quantity: number, unitCost: number | null): number => (unitCost == null ? 0 : quantity * unitCost);

/** What the screen says when a read fails: the refusal of a right, the failure's own sentence, or a plain retry. */
export function removalFailureText(e: unknown): string {
  if ((e as { code?: unknown } | null)?.code === "NO_PERMISSIONS") return REMOVED_TEXTS.noPermission;
  const message = e instanceof Error ? PlainError.own(e, "") : "";
  return message !== "" ? message : REMOVED_TEXTS.somethingWrong;
}

/** A figure's change against the window before, in per cent; none when there was nothing before. */
export const changeOf = (now: number, before: number): number | null => (before === 0 ? null : ((now - before) / Math.abs(before)) * 100);

/** One empty list for a store read before start-up data exists, so the selector's answer stays the same. */
export const NO_LOCATIONS: ReadonlyArray<{ id: string; name: string }> = Object.freeze([]);
