// Everything of the PINs and the selling mode that sits over the dashboard: the PIN dialog, Your tills,
// the staff picker. Mounted once inside the dashboard; it starts the selling mode for each shop.
import { useEffect } from "react";
import { localEventBus } from "../db/buses";
import { useShopStore } from "../identity/shopStore";
import { WsClient } from "../sync/wsClient";
import { PinDialogHost } from "./PinDialog";
import { RightsHosts } from "./RightsHosts";
import { SellingGate } from "./SellingGate";
import { SellingActions, SellingRights } from "./sellingStore";
import { YourTillsDialogHost } from "./YourTillsDialog";
import { YourTillsActions } from "./yourTillsStore";

// Screens read a seller's own-records and time-windowed rights as a plain read right.
SellingRights.configure(true);

export function StaffHosts() {
  const shopId = useShopStore((s) => s.shopId);
  useEffect(() => {
    void SellingActions.init();
  }, [shopId]);
  // A till's people changed on the server: load them again, and lock when the seller is gone.
  useEffect(() => WsClient.onFrame("till_people", () => void SellingActions.tillPeopleChanged()), []);
  // That notice is not sent again to a connection that was down or not yet up when it went out: each
  // time the live channel is (back) up, the people are loaded again rather than a minute later.
  useEffect(() => WsClient.onReady(() => void SellingActions.tillPeopleChanged()), []);
  // Your tills lists the shop's paired tills; a change to them while it is open loads it again.
  useEffect(() => localEventBus.on("shop_devices", () => YourTillsActions.devicesChanged()), []);
  return (
    <>
      <RightsHosts />
      <SellingGate />
      <YourTillsDialogHost />
      <PinDialogHost />
    </>
  );
}
