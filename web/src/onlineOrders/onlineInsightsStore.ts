// Marketplace insights as the insights screen holds them. Thread rule: the page's single thread.
// Lifetime: one store for the page, reset on sign-out and shop switch. Loading the same period keeps
// the shown report; answers for another period or shop are dropped.
import { create } from "zustand";
import { ApiClient } from "../api/client";
import { useShopStore } from "../identity/shopStore";
import { registerStoreReset } from "../state/resets";
import { DEFAULT_INSIGHT_DAYS, ONLINE_INSIGHTS_COPY, readInsights, type InsightsReport } from "./onlineInsights";

export interface OnlineInsightsState {
  shopId: string | null;
  days: number;
  report: InsightsReport | null;
  loading: boolean;
  error: string | null;
}

const initial = (): OnlineInsightsState => ({ shopId: null, days: DEFAULT_INSIGHT_DAYS, report: null, loading: false, error: null });
export const useOnlineInsightsStore = create<OnlineInsightsState>(initial);
registerStoreReset(() => useOnlineInsightsStore.setState(initial()));
const get = () => useOnlineInsightsStore.getState();
const set = useOnlineInsightsStore.setState;

export const OnlineInsightsActions = {
  async load(days: number = get().days): Promise<void> {
    const shopId = useShopStore.getState().shopId;
    if (!shopId) return;
    const same = get().shopId === shopId && get().days === days;
    set({ shopId, days, loading: true, error: null, ...(same ? {} : { report: null }) });
    try {
      const r = await ApiClient.request<unknown>(`/v1/shops/${encodeURIComponent(shopId)}/marketplace-insights?days=${days}`);
      if (get().shopId !== shopId || get().days !== days) return;
      set({ report: readInsights(r, days), loading: false });
    } catch {
      if (get().shopId === shopId && get().days === days) set({ loading: false, error: ONLINE_INSIGHTS_COPY.failed });
    }
  },
};
