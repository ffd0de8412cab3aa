// The header bell of online orders: its label and count, which orders it lists, and when its list
// must be read again. Pure.
import type { OrderRow } from "./onlineOrdersApi";

export const BELL_TEXTS = {
  label: "Online orders",
  heading: "New orders",
  none: "No new orders",
  seeAll: "See all orders",
  loadFailed: "Couldn't load your orders. Check your connection.",
} as const;

/** The most the bell lists; the rest are a click away on the orders screen. */
export const BELL_SHOWN = 6;

export const BellRules = {
  /** What the bell says to a screen reader: "Online orders, 3 new". */
  label: (pending: number): string => (pending > 0 ? `${BELL_TEXTS.label}, ${pending} new` : BELL_TEXTS.label),
  /** The badge: none at 0, "99+" past 99. */
  badge: (pending: number): string | null => (pending <= 0 ? null : pending > 99 ? "99+" : String(Math.floor(pending))),
  /** The new orders, newest first, at most BELL_SHOWN. */
  newOrders(rows: OrderRow[] | null): OrderRow[] {
    return (rows ?? [])
      .filter((r) => r.status === "pending")
      .sort((a, b) => (b.placedAt ?? "").localeCompare(a.placedAt ?? "") || b.orderNo - a.orderNo)
      .slice(0, BELL_SHOWN);
  },
  /**
   * Whether opening the bell must read the list, even when it was read within the last 30 s: the
   * counts are read on their own clock, and a list that shows another number of new orders than the
   * count is older than the count.
   */
  listIsStale(rows: OrderRow[] | null, pending: number): boolean {
    if (rows === null) return true;
    return rows.filter((r) => r.status === "pending").length !== pending;
  },
};
