// The shop's new-order push setting (a server setting, on unless the shop turned it off): read when
// the orders screen opens, changed at once on screen and put back when the server refuses. Page
// thread only; reset on sign-out and shop switch.
import { create } from "zustand";
import { ApiClient } from "../api/client";
import { log } from "../log";
import { registerStoreReset } from "../state/resets";
import { serverMessage } from "./onlineOrdersApi";

export const ORDER_PUSH_TEXTS = {
  label: "Push alert for each new order",
  hint: "A notification as soon as a customer pays for an order from your shop.",
  saved: "Saved",
  saveFailed: "Couldn't save that. Try again.",
  loadFailed: "Couldn't load this setting. Check your connection.",
} as const;

/** The flag in the server's answer: true when absent. */
export function readOrderPush(answer: unknown): boolean {
  const v = typeof answer === "object" && answer !== null ? (answer as { new_order_push?: unknown }).new_order_push : undefined;
  return v !== false;
}

interface OrderPushState {
  shopId: string | null;
  /** null until read. */
  on: boolean | null;
  saving: boolean;
  loadFailed: boolean;
}

const initial = (): OrderPushState => ({ shopId: null, on: null, saving: false, loadFailed: false });
export const useOrderPushStore = create<OrderPushState>(initial);
registerStoreReset(() => useOrderPushStore.setState(initial()));

const get = () => useOrderPushStore.getState();
const set = (p: Partial<OrderPushState>) => useOrderPushStore.setState(p);
const path = (shopId: string) => `/v1/shops/${encodeURIComponent(shopId)}/settings/order-push`;

export const OrderPushActions = {
  async load(shopId: string): Promise<void> {
    if (get().shopId !== shopId) set({ ...initial(), shopId });
    try {
      const on = readOrderPush(await ApiClient.request<unknown>(path(shopId)));
      if (get().shopId === shopId && !get().saving) set({ on, loadFailed: false });
    } catch (e) {
      log.warn("[onlineOrders] push setting failed", e);
      if (get().shopId === shopId) set({ loadFailed: true });
    }
  },

  /** Turns the alert on or off; the error text when the server refused it (the switch is put back). */
  async change(shopId: string, on: boolean): Promise<string | null> {
    const s = get();
    if (s.shopId !== shopId || s.on === null || s.saving || s.on === on) return null;
    const before = s.on;
    set({ on, saving: true });
    try {
      const saved = readOrderPush(await ApiClient.request<unknown>(path(shopId), { method: "PATCH", body: { new_order_push: on } }));
      if (get().shopId === shopId) set({ on: saved });
      return null;
    } catch (e) {
      if (get().shopId === shopId) set({ on: before });
      return serverMessage(e) ?? ORDER_PUSH_TEXTS.saveFailed;
    } finally {
      if (get().shopId === shopId) set({ saving: false });
    }
  },
};
