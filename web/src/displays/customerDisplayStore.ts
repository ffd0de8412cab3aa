// The till's state of the second screen: the person's choices, the monitors and window as last
// reported, the thank-you after a sale and the slides' sources. Page thread only. Created once with
// the stored preferences; everything but the preferences lives only as long as the page.
import { create } from "zustand";
import { CustomerDisplayPrefsStore } from "./customerDisplayPrefs";
import type {
  CustomerDisplayPrefs,
  DisplayCampaign,
  DisplayScreen,
  DisplayStatus,
  ShopBanner,
  ShowcaseItem,
} from "./customerDisplayTypes";

export interface CustomerDisplayState {
  prefs: CustomerDisplayPrefs;
  screens: DisplayScreen[];
  status: DisplayStatus;
  thanks: { total: number; change: number; until: number } | null;
  promos: DisplayCampaign[];
  banners: ShopBanner[];
  showcase: ShowcaseItem[];
}

export const CUSTOMER_DISPLAY_STORE_INITIAL_STATE: Omit<CustomerDisplayState, "prefs"> = {
  screens: [],
  status: { open: false, screenId: null },
  thanks: null,
  promos: [],
  banners: [],
  showcase: [],
};

export const useCustomerDisplayStore = create<CustomerDisplayState>(() => ({
  ...CUSTOMER_DISPLAY_STORE_INITIAL_STATE,
  prefs: CustomerDisplayPrefsStore.load(),
}));
