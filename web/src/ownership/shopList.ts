// The signed-in person's shops as the backend lists them, and opening one of them. The list outlives
// leaving a lost shop, so the screens that follow can show it at once.
import { create } from "zustand";
import { ShopsApi } from "../api/endpoints";
import { LastShop } from "../identity/lastShop";
import { resolveFirstShop } from "../identity/firstShop";
import { useShopStore } from "../identity/shopStore";
import { ShopSwitcherActions } from "../shops/shopsStore";
import { registerStoreReset } from "../state/resets";

export interface UserShop {
  id: string;
  name: string;
  is_owner: boolean;
  role: string | null;
}

export const useShopListStore = create<{ shops: UserShop[] | null }>(() => ({ shops: null }));
registerStoreReset(() => useShopListStore.setState({ shops: null }));

function shopsOf(answer: unknown): UserShop[] {
  const list = (answer as { shops?: unknown } | null)?.shops;
  if (!Array.isArray(list)) return [];
  return list
    .filter((s): s is Record<string, unknown> => typeof s === "object" && s !== null && typeof (s as { id?: unknown }).id === "string")
    .map((s) => ({ id: String(s.id), name: typeof s.name === "string" ? s.name : "", is_owner: s.is_owner === true, role: typeof s.role === "string" ? s.role : null }));
}

export const ShopList = {
  /** The list straight from the backend, stored; null when it could not be loaded. */
  async fresh(): Promise<UserShop[] | null> {
    try {
      const shops = shopsOf(await ShopsApi.getUserShops({ fresh: true }));
      useShopListStore.setState({ shops });
      return shops;
    } catch {
      return null;
    }
  },

  /** Closes the open shop and lets the person choose one in the shop switcher. */
  async leaveForSwitcher(userId: string): Promise<void> {
    await LastShop.clear(userId).catch(() => undefined);
    useShopStore.getState().setShop(null);
    ShopSwitcherActions.open("list", true);
  },

  /** Makes the shop the open one and remembers it for the person. */
  async open(userId: string, shopId: string): Promise<void> {
    await LastShop.set(userId, shopId);
    useShopStore.getState().setShop(null);
    await resolveFirstShop(userId);
  },
};
