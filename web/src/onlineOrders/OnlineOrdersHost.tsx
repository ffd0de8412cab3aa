// Joins online orders to the dashboard: the shop they belong to, the frames that change them, and
// the counts read every 120 s in the desktop program (300 s in a browser) and when the window
// regains focus. Mounted once inside the dashboard.
import { useEffect } from "react";
import { useShopStore } from "../identity/shopStore";
import { isDesktop } from "../native/bridge";
import { WsClient } from "../sync/wsClient";
import { OrderHistoryActions } from "./orderHistoryStore";
import { followOrderFrames } from "./orderFrames";
import { COUNTS_EVERY_MS, OrdersActions } from "./ordersStore";

export function OnlineOrdersHost() {
  const shopId = useShopStore((s) => s.shopId);
  useEffect(() => {
    OrdersActions.setShop(shopId);
    OrderHistoryActions.setShop(shopId);
    if (!shopId) return;
    void OrdersActions.refreshCounts();
    const every = setInterval(() => void OrdersActions.refreshCounts(), isDesktop() ? COUNTS_EVERY_MS.desktop : COUNTS_EVERY_MS.browser);
    const onFocus = () => void OrdersActions.refreshCounts();
    window.addEventListener("focus", onFocus);
    return () => {
      clearInterval(every);
      window.removeEventListener("focus", onFocus);
    };
  }, [shopId]);
  useEffect(() => followOrderFrames(WsClient, (d) => OrderHistoryActions.frame(d)), []);
  return null;
}
