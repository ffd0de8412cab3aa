// The online stock reserve: how many last units of a fast seller the online store leaves for the
// till. Texts pure; the repository reads and saves the shop's value.
import { ApiClient } from "../api/client";

export const STOCK_RESERVE = {
  min: 0,
  max: 5,
  title: "Hold back for the till",
  label: "Fast sellers",
  saveFailed: "Couldn't save that. Try again.",
} as const;

const path = (shopId: string) => `/v1/shops/${encodeURIComponent(shopId)}/marketplace-settings`;

/** A whole number from 0 to 5; anything else reads as 0. */
function clean(v: unknown): number {
  return typeof v === "number" && Number.isInteger(v) && v >= STOCK_RESERVE.min && v <= STOCK_RESERVE.max ? v : 0;
}

export const StockReserveRules = {
  clean,
  option: (n: number): string => (n === 0 ? "Off" : n === 1 ? "Last 1 unit" : `Last ${n} units`),
  note: (n: number): string =>
    n === 0
      ? "Buyers online can order every unit you have."
      : `Items selling 3 or more a day keep their last ${n === 1 ? "unit" : `${n} units`} off your online store, so a count that is behind can't oversell. The till still sells them.`,
};

export const StockReserveRemoteRepo = {
  async get(shopId: string): Promise<number> {
    const body = (await ApiClient.request(path(shopId))) as { stock_reserve?: unknown } | null;
    return clean(body?.stock_reserve);
  },

  /** Saves the value; fails with the sentence to show. */
  async set(shopId: string, value: number): Promise<number> {
    if (clean(value) !== value) throw new Error(STOCK_RESERVE.saveFailed);
    try {
      const body = (await ApiClient.request(path(shopId), { method: "PUT", body: { stock_reserve: value } })) as { stock_reserve?: unknown } | null;
      return clean(body?.stock_reserve);
    } catch {
      throw new Error(STOCK_RESERVE.saveFailed);
    }
  },
};
