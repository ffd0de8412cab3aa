// Joins the requests to the dashboard: whose asks are shown, the frames that carry them, and the count
// the end-of-shift handover reads. Mounted once inside the dashboard.
import { useEffect } from "react";
import { HandoverActions } from "../dayEnd/handoverStore";
import { TillDevice } from "../identity/tillDevice";
import { useShopStore } from "../identity/shopStore";
import { useSellingStore } from "../staff/sellingStore";
import { useAuthStore } from "../state/auth";
import { WsClient } from "../sync/wsClient";
import { showToast } from "../ui/toast";
import { AskDialogs } from "./AskDialogs";
import { AsksPanelHost } from "./AsksPanel";
import { AskWhisper } from "./askWhisper";
import { followAskFrames } from "./askFrames";
import { AskHistoryActions } from "./askHistory";
import { AskContext, AsksActions, openAsksFor, useAsksStore } from "./asksStore";
import { joinTillHolds } from "./tillHolds";

HandoverActions.configure({ openAsks: openAsksFor });
AsksActions.configure({ announce: (ask) => showToast(AskWhisper.line(ask)) });
joinTillHolds();

export function AsksHosts() {
  const shopId = useShopStore((s) => s.shopId);
  const sellerId = useSellingStore((s) => s.seller?.userId ?? null);
  const accountId = useAuthStore((s) => s.session?.user?.id ?? null);
  const me = AskContext.me({ sellerId, accountId, isTill: TillDevice.isTill() });
  useEffect(() => {
    AsksActions.setContext(shopId, me);
    AskHistoryActions.setContext(shopId, me);
  }, [shopId, me]);
  useEffect(() => followAskFrames(WsClient, () => useSellingStore.getState().seller !== null), []);
  return (
    <>
      <AsksPanelHost />
      <AskDialogs />
    </>
  );
}

/** The waiting count, for a badge. */
export const useWaitingOnMe = () => useAsksStore((s) => s.waitingOnMe);
