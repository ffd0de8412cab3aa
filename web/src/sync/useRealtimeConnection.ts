// The dashboard's realtime connection in the web runtime: connected for the selected shop, dropped
// when the shop changes or the dashboard closes. The desktop engine keeps its own connection, so
// inside the desktop window this does nothing. Page thread only.
import { useEffect } from "react";
import { isDesktop } from "../native/bridge";
import { WsClient } from "./wsClient";

/** `allowed` is false on a till whose seller has no selling token yet. */
export function useRealtimeConnection(shopId: string | null, allowed = true): void {
  useEffect(() => {
    if (isDesktop() || !shopId || !allowed) return;
    WsClient.connect(shopId);
    return () => WsClient.disconnect();
  }, [shopId, allowed]);
}
