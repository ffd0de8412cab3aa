// The till side of the second screen while the signed-in dashboard is up: it keeps the window open
// on the right monitor, follows every change that alters the snapshot and answers the display page's
// requests for a full one. Page thread only. Started by the dashboard layout (not in price-checker
// mode) and stopped when it unmounts; outside the desktop window it does nothing.
import { localEventBus } from "../db/buses";
import { useShopStore } from "../identity/shopStore";
import { log } from "../log";
import { isDesktop } from "../native/bridge";
import { useProductSelectorStore } from "../selling/cartStore";
import { useAddSalesUiStore } from "../selling/checkoutStore";
import { useTillQtyTexts } from "../till/tillQtyTyping";
import { CustomerDisplayActions } from "./customerDisplayActions";
import { CustomerDisplayBridge } from "./customerDisplayBridge";
import { useCustomerDisplayTillStore } from "./customerDisplayInputs";
import { CustomerDisplaySender } from "./customerDisplaySender";
import { useCustomerDisplayStore } from "./customerDisplayStore";
import { CUSTOMER_DISPLAY_TIMING } from "./customerDisplayTypes";
import { CustomerDisplayWindow } from "./customerDisplayWindow";

const CAMPAIGN_SETTLE_MS = 300;

/** Starts the host; the function returned stops it. */
function start(): () => void {
  if (!isDesktop()) return () => {};
  CustomerDisplayWindow.setActive(true);
  const schedule = () => CustomerDisplaySender.schedule();
  const offs = [
    useProductSelectorStore.subscribe(schedule),
    useTillQtyTexts.subscribe(schedule),
    useAddSalesUiStore.subscribe(schedule),
    useCustomerDisplayTillStore.subscribe(schedule),
    useCustomerDisplayStore.subscribe(schedule),
    useShopStore.subscribe((s, before) => {
      schedule();
      if (s.shopId !== before.shopId) void CustomerDisplayActions.refreshSlides();
    }),
    // A campaign made, changed or ended (here or through a sync) shows without waiting for the
    // periodic read; a burst of rows is read once.
    ...["shop_campaigns", "shop_campaign_items"].map((t) => localEventBus.on(t, () => campaignsChanged())),
  ];
  let campaignTimer: ReturnType<typeof setTimeout> | null = null;
  function campaignsChanged(): void {
    if (campaignTimer) clearTimeout(campaignTimer);
    campaignTimer = setTimeout(() => {
      campaignTimer = null;
      void CustomerDisplayActions.refreshSlides();
    }, CAMPAIGN_SETTLE_MS);
  }
  let stopped = false;
  let unlisten: (() => void) | null = null;
  CustomerDisplayBridge.onReady(() => CustomerDisplaySender.send(true))
    .then((off) => {
      if (stopped) off();
      else unlisten = off;
    })
    .catch((e) => log.error("CustomerDisplayHost.listen", e));
  void CustomerDisplayWindow.sync();
  void CustomerDisplayActions.refreshSlides();
  const poll = setInterval(() => {
    if (useCustomerDisplayStore.getState().prefs.enabled) void CustomerDisplayWindow.sync();
  }, CUSTOMER_DISPLAY_TIMING.screenPollMs);
  const promos = setInterval(() => void CustomerDisplayActions.refreshSlides(), CUSTOMER_DISPLAY_TIMING.promoRefreshMs);
  return () => {
    stopped = true;
    for (const off of offs) off();
    unlisten?.();
    clearInterval(poll);
    clearInterval(promos);
    if (campaignTimer) clearTimeout(campaignTimer);
    CustomerDisplaySender.cancel();
    CustomerDisplayWindow.setActive(false);
    // Closes the window.
    void CustomerDisplayWindow.sync();
  };
}

export const CustomerDisplayHost = { start };
