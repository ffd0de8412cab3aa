// The expiring-stock list's rules: its filters, how far a batch is from its day, how urgent that is and
// how the list says it, and which actions a role is offered on a batch. No React, no database.

export const EXPIRY_ITEMS_PAGE_SIZE = 25;
/** A batch is listed once it is at most this many days from its expiry day (or past it). */
export const EXPIRY_HORIZON_DAYS = 30;
export const EXPIRY_CRITICAL_DAYS = 7;
/** How long Write off waits for the batch to be read before it gives up. */
export const WRITE_OFF_FIND_MS = 8_000;

/** The stock removals section's address value for the expiring list. */
export const EXPIRING_VIEW = "expiring";
/**
 * The products section's own address value for its lists ("list=expiring"). Not "view": the
 * dashboard carries the address's values from section to section, and the stock removals' view
 * would otherwise open the products on the expiring list.
 */
export const PRODUCTS_LIST_PARAM = "list";
/**
 * Where the expiring list opens from elsewhere (the overview's Expiring card, the products screen's
 * "Expiring soon"): with the products, which everyone who reads stock may open; stock removals is
 * for those who may change it.
 */
export const EXPIRING_STOCK_SECTION = "products";
export const EXPIRING_STOCK_ADDRESS = `/dashboard?tab=${EXPIRING_STOCK_SECTION}&${PRODUCTS_LIST_PARAM}=${EXPIRING_VIEW}`;

export type ExpirySortCol = "expiry_date" | "cost" | "qty_remaining";
export type Urgency = "expired" | "critical" | "warning" | "upcoming";

export interface ExpiryFilters {
  locationId: string | null;
  expiredOnly: boolean;
  inStockOnly: boolean;
  search: string;
  sortCol: ExpirySortCol;
  sortDir: "asc" | "desc";
}

export const EXPIRY_ITEMS_DEFAULT_FILTERS: Readonly<ExpiryFilters> = Object.freeze({
  locationId: null,
  expiredOnly: false,
  inStockOnly: true,
  search: "",
  sortCol: "expiry_date",
  sortDir: "asc",
});

export const EXPIRY_ORDER_OPTIONS = [
  { label: "Sooner to expiry", sortCol: "expiry_date", sortDir: "asc" },
  { label: "Further from expiry", sortCol: "expiry_date", sortDir: "desc" },
] as const;

export const EXPIRY_TEXTS = {
  title: "Expiring Stock",
  allLocations: "All Locations",
  expiredOnly: "Expired only",
  inStockOnly: "In stock only",
  search: "Search by item name or barcode…",
  emptyTitle: "No expiring batches",
  emptyBody: "Nothing expires in the next 30 days.",
  hint: "Click a batch to mark it down or write it off.",
  hintMarkDown: "Click a batch to mark it down.",
  hintWriteOff: "Click a batch to write it off.",
  markDown: "Mark down",
  markDownWhy: "Sell it cheaper so it goes before the date.",
  writeOff: "Write off",
  writeOffWhy: "Takes every unit left off your stock, with the reason Expired.",
  noRights: "Your role can't change stock or prices. Ask the owner.",
  batchGone: "Couldn't find that batch. It may have just sold out.",
} as const;

const DAY_MS = 86_400_000;

/** The local calendar day of an instant ("YYYY-MM-DD"). */
export function localDay(at: number | Date = Date.now()): string {
  const d = new Date(at);
  return `${d.getFullYear()}-${String(d.getMonth() + 1).padStart(2, "0")}-${String(d.getDate()).padStart(2, "0")}`;
}

const dayNumber = (day: string): number => Date.UTC(Number(day.slice(0, 4)), Number(day.slice(5, 7)) - 1, Number(day.slice(8, 10))) / DAY_MS;

/** The day `days` after `day`, both "YYYY-MM-DD". */
export function addDays(day: string, days: number): string {
  const d = new Date((dayNumber(day) + days) * DAY_MS);
  return d.toISOString().slice(0, 10);
}

/** Whole calendar days from `today` to the expiry day (negative once past); an expiry stored with a time counts by its day. */
export function daysToExpiry(expiryDate: string, today: string): number {
  return dayNumber(expiryDate.slice(0, 10)) - dayNumber(today);
}

export function urgencyOf(days: number): Urgency {
  if (days < 0) return "expired";
  if (days <= EXPIRY_CRITICAL_DAYS) return "critical";
  if (days <= EXPIRY_HORIZON_DAYS) return "warning";
  return "upcoming";
}

export function daysToExpiryText(days: number): string {
  if (days === 0) return "Expires today";
  if (days === -1) return "Expired yesterday";
  if (days < -1) return `Expired ${-days} days ago`;
  if (days === 1) return "Tomorrow";
  return `In ${days} days`;
}

export interface ExpiryActions {
  markDown: boolean;
  writeOff: boolean;
  /** Shown instead of the actions when neither is allowed. */
  notice: string | null;
  /** Above the list: what a click on a batch offers, and nothing when it offers neither. */
  hint: string | null;
}

/** Mark down needs the right to change prices, write off the right to change stock. */
export function expiryActions(canChangePrices: boolean, canChangeStock: boolean): ExpiryActions {
  const hint = canChangePrices && canChangeStock ? EXPIRY_TEXTS.hint : canChangePrices ? EXPIRY_TEXTS.hintMarkDown : canChangeStock ? EXPIRY_TEXTS.hintWriteOff : null;
  return { markDown: canChangePrices, writeOff: canChangeStock, notice: canChangePrices || canChangeStock ? null : EXPIRY_TEXTS.noRights, hint };
}

/** The removal category a write-off is logged under: the first whose name mentions expiry. */
export function writeOffCategory<T extends { name: string }>(categories: readonly T[]): T | null {
  return categories.find((c) => c.name.toLowerCase().includes("expir")) ?? null;
}
