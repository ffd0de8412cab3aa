// Completed and cancelled online orders as the history screen holds them: filters, pages of 25, the
// first page's figures, and the order open in the side panel with its links. Thread rule: the page's
// single thread. Lifetime: one store for the page, reset on sign-out and shop switch. An answer for
// other filters or another shop is dropped by the query key.
import { create } from "zustand";
import { ApiClient } from "../api/client";
import { log } from "../log";
import { LocalDays } from "../periods/localDays";
import { registerStoreReset } from "../state/resets";
import { OnlineOrdersApi, readOrderRow, serverMessage, type OrderDetail, type OrderRow } from "./onlineOrdersApi";
import { defaultHistoryFilters, historyQuery, type HistoryFilters, type HistoryStats } from "./orderHistory";

export const HISTORY_FRESH_MS = 30_000;
export const HISTORY_DETAIL_FRESH_MS = 60_000;

export interface LinkedSale {
  id: string;
  receiptNo: string | null;
  location: string | null;
}

export interface OrderHistoryState {
  shopId: string | null;
  filters: HistoryFilters;
  rows: OrderRow[] | null;
  page: number;
  hasMore: boolean;
  stats: HistoryStats | null;
  loading: boolean;
  error: boolean;
  loadedKey: string;
  loadedAt: number;
  openId: string | null;
  detail: OrderDetail | null;
  detailAt: number;
  detailError: string | null;
  links: LinkedSale[] | null;
}

const initial = (): OrderHistoryState => ({
  shopId: null,
  filters: defaultHistoryFilters(LocalDays.today()),
  rows: null,
  page: 0,
  hasMore: false,
  stats: null,
  loading: false,
  error: false,
  loadedKey: "",
  loadedAt: 0,
  openId: null,
  detail: null,
  detailAt: 0,
  detailError: null,
  links: null,
});

export const useOrderHistoryStore = create<OrderHistoryState>(initial);
registerStoreReset(() => useOrderHistoryStore.setState(initial()));

const get = () => useOrderHistoryStore.getState();
const set = useOrderHistoryStore.setState;
const keyOf = (shopId: string, f: HistoryFilters) => JSON.stringify([shopId, f]);
const num = (v: unknown) => (typeof v === "number" && Number.isFinite(v) ? v : Number(v) || 0);

function readStats(v: unknown): HistoryStats | null {
  if (typeof v !== "object" || v === null) return null;
  const s = v as Record<string, unknown>;
  return {
    total_orders: num(s.total_orders), total_revenue: num(s.total_revenue), avg_order_value: num(s.avg_order_value),
    prev_total_orders: num(s.prev_total_orders), prev_total_revenue: num(s.prev_total_revenue), prev_avg_order_value: num(s.prev_avg_order_value),
  };
}

async function fetchPage(shopId: string, f: HistoryFilters, page: number) {
  const q = new URLSearchParams(historyQuery(f, page, LocalDays.today()));
  const r = await ApiClient.request<Record<string, unknown> | null>(`/v1/shops/${encodeURIComponent(shopId)}/orders/history?${q}`);
  const rows = Array.isArray(r?.data) ? r.data.map(readOrderRow).filter((x): x is OrderRow => x !== null) : [];
  return { rows, hasMore: r?.has_more === true, stats: readStats(r?.stats) };
}

export const OrderHistoryActions = {
  setShop(shopId: string | null): void {
    if (get().shopId !== shopId) set({ ...initial(), shopId });
  },

  setFilters(patch: Partial<HistoryFilters>): void {
    set((s) => ({ filters: { ...s.filters, ...patch } }));
    void OrderHistoryActions.load(true);
  },

  reset(): void {
    set({ filters: defaultHistoryFilters(LocalDays.today()) });
    void OrderHistoryActions.load(true);
  },

  /** The first page and its figures; kept 30 s for the same filters unless `force`. */
  async load(force = false): Promise<void> {
    const { shopId, filters, loadedKey, loadedAt } = get();
    if (!shopId) return;
    const key = keyOf(shopId, filters);
    if (!force && key === loadedKey && Date.now() - loadedAt < HISTORY_FRESH_MS) return;
    set({ loading: true, error: false });
    try {
      const p = await fetchPage(shopId, filters, 1);
      if (keyOf(get().shopId ?? "", get().filters) !== key) return;
      set({ rows: p.rows, page: 1, hasMore: p.hasMore, stats: p.stats, loadedKey: key, loadedAt: Date.now(), loading: false });
    } catch (e) {
      log.warn("[orderHistory] load failed", e);
      if (keyOf(get().shopId ?? "", get().filters) === key) set({ loading: false, error: true });
    }
  },

  async more(): Promise<void> {
    const { shopId, filters, page, hasMore, loading, rows } = get();
    if (!shopId || !hasMore || loading || !rows) return;
    const key = keyOf(shopId, filters);
    set({ loading: true });
    try {
      const p = await fetchPage(shopId, filters, page + 1);
      if (keyOf(get().shopId ?? "", get().filters) !== key) return;
      const seen = new Set(rows.map((r) => r.id));
      set({ rows: [...rows, ...p.rows.filter((r) => !seen.has(r.id))], page: page + 1, hasMore: p.hasMore, loading: false });
    } catch (e) {
      log.warn("[orderHistory] next page failed", e);
      if (keyOf(get().shopId ?? "", get().filters) === key) set({ loading: false, error: true });
    }
  },

  async open(id: string, force = false): Promise<void> {
    const { shopId, openId, detailAt, detail } = get();
    if (!shopId) return;
    if (!force && openId === id && detail?.id === id && Date.now() - detailAt < HISTORY_DETAIL_FRESH_MS) return;
    set({ openId: id, detailError: null, ...(openId === id ? {} : { detail: null, links: null }) });
    try {
      const d = await OnlineOrdersApi.order(shopId, id);
      if (get().shopId === shopId && get().openId === id) set({ detail: d, detailAt: Date.now() });
    } catch (e) {
      if (get().shopId === shopId && get().openId === id) set({ detailError: serverMessage(e) ?? "Couldn't load this order. Try again." });
    }
  },

  close: () => set({ openId: null, detail: null, links: null, detailError: null }),

  /** The till sales made from an order (only for people who may see the sales log, or the owner). */
  async links(id: string): Promise<LinkedSale[]> {
    const shopId = get().shopId;
    if (!shopId) return [];
    const r = await ApiClient.request<{ sales?: unknown } | null>(`/v1/shops/${encodeURIComponent(shopId)}/orders/${encodeURIComponent(id)}/links`);
    const sales = Array.isArray(r?.sales)
      ? r.sales
          .filter((x): x is Record<string, unknown> => typeof x === "object" && x !== null && typeof (x as { id?: unknown }).id === "string")
          .map((x) => ({ id: String(x.id), receiptNo: x.receipt_no == null ? null : String(x.receipt_no), location: typeof x.location_name === "string" ? x.location_name : null }))
      : [];
    if (get().openId === id) set({ links: sales });
    return sales;
  },

  /** An "order_history" frame (or a resync, `null`): the list again, and the order it names when open. */
  frame(data: unknown): void {
    const d = typeof data === "object" && data !== null ? (data as { shop_id?: unknown; order_id?: unknown }) : null;
    const shopId = get().shopId;
    if (!shopId || (d && d.shop_id !== shopId)) return;
    if (get().rows !== null) void OrderHistoryActions.load(true);
    const named = typeof d?.order_id === "string" ? d.order_id : null;
    if (named && named === get().openId) void OrderHistoryActions.open(named, true);
  },
};
