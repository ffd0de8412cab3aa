// The open online orders as the dashboard holds them: the list, the counts for the bell and the menu
// badge, the open order with its missing-item questions, and the steps in flight. Thread rule: the
// page's single thread. Lifetime: one store for the page, reset on sign-out and shop switch.
// Answers for another shop are dropped by the shop guard; a step is shown at once and undone when
// the server refuses it, so the screen never claims a state the server does not hold.
import { create } from "zustand";
import { log } from "../log";
import { registerStoreReset } from "../state/resets";
import { OnlineOrdersApi, serverMessage, type OrderCounts, type OrderDetail, type OrderRow } from "./onlineOrdersApi";
import type { OrderSub } from "./orderItemsText";
import { OrderStatusRules, pendingAfter, stampsFor, type OrderStatus, type OrderTab } from "./orderStatus";

/** How long a loaded list counts as fresh. */
export const ORDER_LIST_FRESH_MS = 30_000;
/** How often open questions to a buyer are read again. */
export const SUBS_POLL_MS = 5_000;
/** How often the counts are read: the desktop program, and a browser. */
export const COUNTS_EVERY_MS = { desktop: 120_000, browser: 300_000 };

export interface OrdersState {
  shopId: string | null;
  activeTab: OrderTab;
  selectedOrderId: string | null;
  isDetailPanelOpen: boolean;
  searchOrderNo: string;
  isBellOpen: boolean;
  isRefreshing: boolean;
  busyIds: string[];
  rows: OrderRow[] | null;
  listError: boolean;
  listLoadedAt: number;
  counts: OrderCounts;
  detail: OrderDetail | null;
  detailError: string | null;
  subs: OrderSub[];
  buyerChoice: string | null;
  buyerPhone: string | null;
}

const initial = (): OrdersState => ({
  shopId: null,
  activeTab: "all",
  selectedOrderId: null,
  isDetailPanelOpen: false,
  searchOrderNo: "",
  isBellOpen: false,
  isRefreshing: false,
  busyIds: [],
  rows: null,
  listError: false,
  listLoadedAt: 0,
  counts: { pending: 0, active: 0 },
  detail: null,
  detailError: null,
  subs: [],
  buyerChoice: null,
  buyerPhone: null,
});

export const useOrdersStore = create<OrdersState>(initial);
let subsTimer: ReturnType<typeof setTimeout> | null = null;
const stopSubsPoll = () => {
  if (subsTimer !== null) clearTimeout(subsTimer);
  subsTimer = null;
};
registerStoreReset(() => {
  stopSubsPoll();
  useOrdersStore.setState(initial());
});

const get = () => useOrdersStore.getState();
const set = (p: Partial<OrdersState> | ((s: OrdersState) => Partial<OrdersState>)) => useOrdersStore.setState(p);
const sameShop = (shopId: string) => get().shopId === shopId;

function patchOrder<T extends OrderRow>(o: T, to: OrderStatus, now: string): T {
  const s = stampsFor({ confirmed_at: o.confirmedAt }, to, now);
  return {
    ...o,
    status: to,
    confirmedAt: s.confirmed_at !== undefined ? s.confirmed_at : o.confirmedAt,
    preparingAt: s.preparing_at !== undefined ? s.preparing_at : o.preparingAt,
    readyAt: s.ready_for_pickup_at !== undefined ? s.ready_for_pickup_at : o.readyAt,
  };
}

export interface StepResult {
  ok: boolean;
  error: string | null;
}

export const OrdersActions = {
  /** Follows the selected shop; a new shop starts empty. */
  setShop(shopId: string | null): void {
    if (get().shopId === shopId) return;
    stopSubsPoll();
    set({ ...initial(), shopId });
  },

  setTab: (activeTab: OrderTab) => set({ activeTab }),
  setSearch: (searchOrderNo: string) => set({ searchOrderNo }),
  setBellOpen: (isBellOpen: boolean) => set({ isBellOpen }),

  /** The list and the counts; a list younger than 30 s is kept unless `force`. */
  async refresh(force = false): Promise<void> {
    const { shopId, listLoadedAt, rows, searchOrderNo } = get();
    if (!shopId) return;
    if (!force && rows !== null && Date.now() - listLoadedAt < ORDER_LIST_FRESH_MS) return;
    set({ isRefreshing: true });
    try {
      const [list, counts] = await Promise.all([OnlineOrdersApi.open(shopId, searchOrderNo.trim() || null), OnlineOrdersApi.counts(shopId)]);
      if (!sameShop(shopId)) return;
      set({ rows: list.rows, counts, listError: false, listLoadedAt: Date.now() });
    } catch (e) {
      log.warn("[onlineOrders] list failed", e);
      if (sameShop(shopId)) set({ listError: true });
    } finally {
      if (sameShop(shopId)) set({ isRefreshing: false });
    }
  },

  async refreshCounts(): Promise<void> {
    const shopId = get().shopId;
    if (!shopId) return;
    try {
      const counts = await OnlineOrdersApi.counts(shopId);
      if (sameShop(shopId)) set({ counts });
    } catch (e) {
      log.warn("[onlineOrders] counts failed", e);
    }
  },

  async open(id: string): Promise<void> {
    stopSubsPoll();
    set({ selectedOrderId: id, isDetailPanelOpen: true, detail: get().detail?.id === id ? get().detail : null, detailError: null, subs: [] });
    await OrdersActions.loadDetail(id);
  },

  close(): void {
    stopSubsPoll();
    set({ selectedOrderId: null, isDetailPanelOpen: false, detail: null, detailError: null, subs: [] });
  },

  async loadDetail(id: string): Promise<void> {
    const shopId = get().shopId;
    if (!shopId) return;
    try {
      const detail = await OnlineOrdersApi.order(shopId, id);
      if (!sameShop(shopId) || get().selectedOrderId !== id) return;
      set({ detail, detailError: null });
      if (detail.subs_enabled) await OrdersActions.loadSubs(id);
    } catch (e) {
      if (!sameShop(shopId) || get().selectedOrderId !== id) return;
      set({ detailError: serverMessage(e) ?? "Couldn't load this order. Try again." });
    }
  },

  /** The order's missing-item questions; read again every 5 s while the buyer is being asked. */
  async loadSubs(id: string): Promise<void> {
    const shopId = get().shopId;
    if (!shopId) return;
    stopSubsPoll();
    try {
      const r = await OnlineOrdersApi.subs(shopId, id);
      if (!sameShop(shopId) || get().selectedOrderId !== id) return;
      set({ subs: r.subs, buyerChoice: r.buyerChoice, buyerPhone: r.phone });
      if (r.subs.some((s) => s.status === "asked")) {
        subsTimer = setTimeout(() => {
          subsTimer = null;
          void OrdersActions.loadDetail(id);
        }, SUBS_POLL_MS);
      }
    } catch (e) {
      log.warn("[onlineOrders] missing items failed", e);
    }
  },

  /**
   * Takes the order's next step: shown on screen at once (detail, list and counts), undone when the
   * server refuses it; the detail is read again either way.
   */
  async advance(id: string): Promise<StepResult> {
    const s0 = get();
    const shopId = s0.shopId;
    const row = s0.rows?.find((r) => r.id === id) ?? null;
    const from = s0.detail?.id === id ? s0.detail.status : row?.status;
    const to = from ? OrderStatusRules.next(from) : null;
    if (!shopId || !from || !to || s0.busyIds.includes(id)) return { ok: false, error: null };
    const before = { rows: s0.rows, detail: s0.detail, counts: s0.counts };
    const now = new Date().toISOString();
    set((s) => ({
      busyIds: [...s.busyIds, id],
      rows: s.rows?.map((r) => (r.id === id ? patchOrder(r, to, now) : r)) ?? null,
      detail: s.detail?.id === id ? patchOrder(s.detail, to, now) : s.detail,
      counts: { ...s.counts, pending: pendingAfter(s.counts.pending, from, to) },
    }));
    let result: StepResult;
    try {
      await OnlineOrdersApi.setStatus(shopId, id, to);
      result = { ok: true, error: null };
    } catch (e) {
      // Put back only what this step changed: a frame may have brought other orders meanwhile.
      if (sameShop(shopId)) {
        set((s) => ({
          rows: s.rows?.map((r) => (r.id === id ? (before.rows?.find((b) => b.id === id) ?? r) : r)) ?? null,
          detail: s.detail?.id === id && before.detail?.id === id ? before.detail : s.detail,
          // Give back the one this step took off, on top of whatever the counts read since.
          counts: { ...s.counts, pending: s.counts.pending + (before.counts.pending - pendingAfter(before.counts.pending, from, to)) },
        }));
      }
      result = { ok: false, error: serverMessage(e) ?? OrderStatusRules.failureText(to) };
    } finally {
      if (sameShop(shopId)) set((s) => ({ busyIds: s.busyIds.filter((b) => b !== id) }));
    }
    if (sameShop(shopId) && get().selectedOrderId === id) await OrdersActions.loadDetail(id);
    return result;
  },

  /** Marks `qty` of a line missing: refunded when `replacementId` is null, else the buyer is asked. */
  async markMissing(orderItemId: string, qty: number, replacementId: string | null): Promise<StepResult> {
    const { shopId, selectedOrderId: id } = get();
    if (!shopId || !id) return { ok: false, error: null };
    try {
      await OnlineOrdersApi.missing(shopId, id, orderItemId, qty, replacementId);
    } catch (e) {
      return { ok: false, error: serverMessage(e) ?? "Couldn't save that" };
    }
    await OrdersActions.loadDetail(id);
    return { ok: true, error: null };
  },

  async decide(subId: string, outcome: "refunded" | "replaced"): Promise<StepResult> {
    const { shopId, selectedOrderId: id } = get();
    if (!shopId || !id) return { ok: false, error: null };
    try {
      await OnlineOrdersApi.decide(shopId, id, subId, outcome);
    } catch (e) {
      return { ok: false, error: serverMessage(e) ?? "Couldn't save that" };
    }
    await OrdersActions.loadDetail(id);
    return { ok: true, error: null };
  },

  async confirmReturn(): Promise<StepResult> {
    const { shopId, selectedOrderId: id } = get();
    if (!shopId || !id) return { ok: false, error: null };
    let result: StepResult = { ok: true, error: null };
    try {
      await OnlineOrdersApi.confirmReturn(shopId, id);
    } catch (e) {
      result = { ok: false, error: serverMessage(e) ?? "Couldn't confirm the return" };
    }
    await OrdersActions.loadDetail(id);
    return result;
  },

  /** An "online_orders" frame: the list and counts again, and the order it names when that one is open. */
  frame(data: unknown): void {
    const d = typeof data === "object" && data !== null ? (data as { shop_id?: unknown; row?: { id?: unknown } }) : {};
    const shopId = get().shopId;
    if (!shopId || d.shop_id !== shopId) return;
    void OrdersActions.refresh(true);
    const named = typeof d.row?.id === "string" ? d.row.id : null;
    if (named && named === get().selectedOrderId) void OrdersActions.loadDetail(named);
  },

  /** The socket lost its place: everything shown may be stale. */
  resync(): void {
    if (!get().shopId) return;
    void OrdersActions.refresh(true);
    const id = get().selectedOrderId;
    if (id) void OrdersActions.loadDetail(id);
  },
};

/** The rows of the active tab. */
export const rowsOnTab = (rows: OrderRow[], tab: OrderTab) => rows.filter((r) => OrderStatusRules.onTab(r.status, tab));
