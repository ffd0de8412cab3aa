// What the person at the screen may do in each shop: the action masks by resource, their set-up and
// the role. Page thread only; the sign-in fills it for the account, a selling turn swaps in the
// seller's and puts the account's back when the turn ends.
import { create } from "zustand";
import { registerStoreReset } from "../state/resets";
import type { SellerPermission } from "./sellingRules";

export interface ShopRights {
  /** Resource → actions mask as the screens test it (READ 1, CREATE 2, UPDATE 4, DELETE 8). */
  permissions: Record<string, number>;
  setup: SellerPermission[];
  role: string | null;
  /** The role's id and name, where the rights came from a role of the shop (`role` is its slug). */
  roleId?: string | null;
  roleName?: string | null;
}

export const useShopRightsStore = create<{ byShop: Record<string, ShopRights> }>(() => ({ byShop: {} }));

registerStoreReset(() => useShopRightsStore.setState({ byShop: {} }));

export const ShopRightsActions = {
  get: (shopId: string): ShopRights | null => useShopRightsStore.getState().byShop[shopId] ?? null,
  set(shopId: string, rights: ShopRights | null): void {
    useShopRightsStore.setState((s) => {
      const byShop = { ...s.byShop };
      if (rights) byShop[shopId] = rights;
      else delete byShop[shopId];
      return { byShop };
    });
  },
  /** Whether the person may update staff in the shop (the staff resource's UPDATE bit). */
  mayManageStaff: (shopId: string): boolean => ((ShopRightsActions.get(shopId)?.permissions.staff ?? 0) & 4) !== 0,
};
