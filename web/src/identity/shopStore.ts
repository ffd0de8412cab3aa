import { create } from "zustand";
import { registerStoreReset } from "../state/resets";
import type { Row } from "../native/bridge";

export interface ShopState {
  /** The selected shop's id; null until a shop is chosen. */
  shopId: string | null;
  /** The selected shop's row as the server or the local database gave it. */
  shop: Row | null;
  /** The shop's ISO 4217 currency (shop setting `currency`). */
  currency: string;
  setShop(shop: Row | null): void;
  setCurrency(currency: string | null | undefined): void;
}

export const DEFAULT_CURRENCY = "NGN";

export const useShopStore = create<ShopState>((set) => ({
  shopId: null,
  shop: null,
  currency: DEFAULT_CURRENCY,
  setShop: (shop) => set({ shop, shopId: shop && typeof shop.id === "string" ? shop.id : null }),
  setCurrency: (currency) => set({ currency: currency || DEFAULT_CURRENCY }),
}));

registerStoreReset(() => useShopStore.setState({ shopId: null, shop: null, currency: DEFAULT_CURRENCY }));
