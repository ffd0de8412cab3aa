// Which shops the server has refused this person, as the sync engine reports them. Page thread only.
import { create } from "zustand";
import { registerStoreReset } from "../state/resets";
import { SHOP_REFUSED } from "../sync/syncLifecycle";
import { AccessActions as OwnershipAccess } from "../ownership/accessActions";

export interface ShopAccessState {
  lostShopIds: string[];
}

export const useShopAccessStore = create<ShopAccessState>(() => ({ lostShopIds: [] }));

registerStoreReset(() => useShopAccessStore.setState({ lostShopIds: [] }));

export const AccessActions = {
  /** Records the shop as lost when the engine's error code is a refusal; other errors pass. */
  reportSyncError(shopId: string, code: string): void {
    if (!SHOP_REFUSED.test(code)) return;
    // A deleted shop or a removed person or device: the page confirms it and leaves the shop.
    OwnershipAccess.fromSyncError(shopId, code);
    const { lostShopIds } = useShopAccessStore.getState();
    if (!lostShopIds.includes(shopId)) useShopAccessStore.setState({ lostShopIds: [...lostShopIds, shopId] });
  },
  isLost: (shopId: string): boolean => useShopAccessStore.getState().lostShopIds.includes(shopId),
};
