// Today's top sellers of the current shop, for the overview's card. Page thread only; `load` is its
// one writer besides the reset.
import { create } from "zustand";
import { TeamApi } from "../api/endpoints";
import { log } from "../log";
import { registerStoreReset } from "../state/resets";
import { TopSellerRules, type TopSeller } from "./topSellerRules";

export interface TopSellerState {
  shopId: string | null;
  people: TopSeller[];
}

export const useTopSellerStore = create<TopSellerState>(() => ({ shopId: null, people: [] }));

registerStoreReset(() => useTopSellerStore.setState({ shopId: null, people: [] }));

export const TopSellerActions = {
  /**
   * Reads today's top sellers of `shopId`. Another shop's list is emptied first, an answer for a shop
   * that is no longer current is dropped, and a failure empties the list: the card never names
   * yesterday's or another shop's people.
   */
  async load(shopId: string, now: number = Date.now()): Promise<void> {
    if (useTopSellerStore.getState().shopId !== shopId) useTopSellerStore.setState({ shopId, people: [] });
    const { from, to } = TopSellerRules.today(now);
    let people: TopSeller[] = [];
    try {
      people = TopSellerRules.parse(await TeamApi.topSellers(shopId, from, to));
    } catch (e) {
      log.warn("Reading today's top sellers failed", e);
    }
    if (useTopSellerStore.getState().shopId === shopId) useTopSellerStore.setState({ people });
  },
};
