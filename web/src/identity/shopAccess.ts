// Which shops the server has refused this person, as the sync engine reports them. Page thread only.
import { create } from "zustand";
import { registerStoreReset } from "../state/resets";
import { SHOP_REFUSED } from "../sync/syncLifecycle";

export interface ShopAccessState {
  lostShopIds: string[];
}

export const useShopAccessStore = create<ShopAccessState>(() => ({ lostShopIds: [] }));

registerStoreReset(() => useShopAccessStore.setState({ lostShopIds: [] }));

export const ShopAccess = {
  /** Records the shop as lost when the engine's error code is a refusal; answers whether it was one. */
  reportSyncError(shopId: string, code: string): boolean {
    if (!SHOP_REFUSED.test(code)) return false;
    const { lostShopIds } = useShopAccessStore.getState();
    if (!lostShopIds.includes(shopId)) useShopAccessStore.setState({ lostShopIds: [...lostShopIds, shopId] });
    return true;
  },
  isLost: (shopId: string): boolean => useShopAccessStore.getState().lostShopIds.includes(shopId),
};
