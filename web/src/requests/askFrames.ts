// The realtime frames that carry requests between staff, joined to the asks store. Page thread only;
// the subscription lasts until the function returned is called.
import type { RealtimeClient } from "../sync/wsClient";
import { AskHoldActions, AsksActions } from "./asksStore";

/** Quiet time before an "asks_changed" frame reloads the boxes. */
export const ASKS_CHANGED_QUIET_MS = 400;

type FrameSource = Pick<RealtimeClient, "onFrame" | "onReady" | "onResync">;

/**
 * Follows the asks: each "ask" frame is merged, "ask_holds" reloads the holds, and the socket's ready
 * and resync signals reload everything. "asks_changed" reloads only for a member selling with a PIN:
 * the server addresses "ask" frames to the signed-in account, which on a shared till is not the seller.
 */
export function followAskFrames(client: FrameSource, sellsWithPin: () => boolean): () => void {
  let timer: ReturnType<typeof setTimeout> | null = null;
  const offs = [
    client.onFrame("ask", (d) => AsksActions.frame(d)),
    client.onFrame("ask_holds", () => void AskHoldActions.refresh()),
    client.onFrame("asks_changed", () => {
      if (!sellsWithPin()) return;
      if (timer !== null) clearTimeout(timer);
      timer = setTimeout(() => {
        timer = null;
        void AsksActions.refresh();
      }, ASKS_CHANGED_QUIET_MS);
    }),
    client.onReady(() => void AsksActions.refresh()),
    client.onResync(() => void AsksActions.refresh()),
  ];
  return () => {
    if (timer !== null) clearTimeout(timer);
    for (const off of offs) off();
  };
}
