// What the settings section, checkout and the host do to the second screen's state. Page thread only.
import { useShopStore } from "../identity/shopStore";
import { log } from "../log";
import { CustomerDisplayBannersRepo } from "./customerDisplayBanners";
import { CustomerDisplayBridge } from "./customerDisplayBridge";
import { CustomerDisplayPrefsStore } from "./customerDisplayPrefs";
import { CustomerDisplaySender } from "./customerDisplaySender";
import { CustomerDisplaySources } from "./customerDisplaySources";
import { useCustomerDisplayStore } from "./customerDisplayStore";
import { CUSTOMER_DISPLAY_TIMING, type CustomerDisplayPrefs, type ShopBanner } from "./customerDisplayTypes";
import { CustomerDisplayWindow } from "./customerDisplayWindow";

const store = useCustomerDisplayStore;

async function refreshSlides(): Promise<void> {
  const { prefs } = store.getState();
  const shopId = useShopStore.getState().shopId;
  if (!prefs.enabled || !shopId) return;
  const sources = CustomerDisplaySources.get();
  const [promos, banners] = await Promise.all([
    prefs.showPromos ? sources.activeCampaigns(shopId).catch((e) => (log.error("CustomerDisplayActions.refreshSlides", e), [])) : Promise.resolve([]),
    prefs.showBanners ? CustomerDisplayBannersRepo.load(shopId) : Promise.resolve([] as ShopBanner[]),
  ]);
  const showcase =
    promos.length === 0 && banners.length === 0
      ? await sources.bestSellers(shopId).catch((e) => (log.error("CustomerDisplayActions.refreshSlides", e), []))
      : [];
  // A shop switched meanwhile: these lists belong to the old shop.
  if (useShopStore.getState().shopId !== shopId) return;
  store.setState({ promos, banners, showcase });
}

let thanksTimer: ReturnType<typeof setTimeout> | null = null;

export const CustomerDisplayActions = {
  setPrefs(partial: Partial<CustomerDisplayPrefs>): void {
    const prefs = { ...store.getState().prefs, ...partial };
    CustomerDisplayPrefsStore.save(prefs);
    store.setState({ prefs });
    if ("enabled" in partial || "screenId" in partial) void CustomerDisplayWindow.sync();
    if (prefs.enabled && ("enabled" in partial || "showPromos" in partial || "showBanners" in partial)) void refreshSlides();
  },
  async refreshScreens(): Promise<void> {
    try {
      store.setState({ screens: await CustomerDisplayBridge.screens() });
    } catch (e) {
      log.error("CustomerDisplayActions.refreshScreens", e);
    }
  },
  refreshSlides,
  /** After a sale is recorded: the thank-you shows for 8 s, then the display leaves it by itself. */
  saleDone(total: number, change: number): void {
    store.setState({ thanks: { total, change, until: Date.now() + CUSTOMER_DISPLAY_TIMING.thanksMs } });
    if (thanksTimer) clearTimeout(thanksTimer);
    thanksTimer = setTimeout(() => {
      thanksTimer = null;
      CustomerDisplaySender.schedule();
    }, CUSTOMER_DISPLAY_TIMING.thanksMs + 50);
  },
};
