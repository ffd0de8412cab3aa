// The realtime frames that carry online orders, joined to the stores that show them. Page thread
// only; the subscription lasts until the function returned is called.
import type { RealtimeClient } from "../sync/wsClient";
import { OrdersActions } from "./ordersStore";

type FrameSource = Pick<RealtimeClient, "onFrame" | "onResync">;

/** "online_orders" refreshes the open orders; "order_history" and a resync go to `onHistory` too. */
export function followOrderFrames(client: FrameSource, onHistory: (data: unknown) => void = () => {}): () => void {
  const offs = [
    client.onFrame("online_orders", (d) => OrdersActions.frame(d)),
    client.onFrame("order_history", (d) => onHistory(d)),
    client.onResync(() => {
      OrdersActions.resync();
      onHistory(null);
    }),
  ];
  return () => offs.forEach((off) => off());
}
