// Listens for lost access (realtime frames, recorded refusals) and shows what follows: the lost-shop
// notice and the pending account deletion; the shop switcher lists the deleted shops to restore.
import { useEffect } from "react";
import { useNavigate } from "react-router";
import { WsClient } from "../sync/wsClient";
import { AccessActions, AccessLostActions } from "./accessActions";
import { LostShopNotice } from "./LostShopNotice";
import { useOwnershipStore } from "./ownershipStore";
import { PendingAccountOverlay } from "./PendingAccountOverlay";
import { DeletedShopsList } from "./DeletedShopsList";
import { setDeletedShopsSlot } from "../shops/ShopSwitcherSheet";

// The shop switcher lists the owner's deleted shops under their shops, to restore.
setDeletedShopsSlot(() => <DeletedShopsList />);

function useAccessWatch(): void {
  const navigate = useNavigate();
  const lostShop = useOwnershipStore((s) => s.lostShop);
  const changedShop = useOwnershipStore((s) => s.changedShop);
  const accountLost = useOwnershipStore((s) => s.accountLost);
  useEffect(() => {
    const stopRevoked = WsClient.onRevoked((info) => AccessActions.revoked(info));
    const stopChanged = WsClient.onAccessChanged((change) => AccessActions.accessChanged(change));
    return () => {
      stopRevoked();
      stopChanged();
    };
  }, []);
  useEffect(() => {
    if (lostShop) void AccessLostActions.checkShop();
  }, [lostShop]);
  useEffect(() => {
    if (changedShop) void AccessLostActions.reloadShop((path) => void navigate(path));
  }, [changedShop, navigate]);
  useEffect(() => {
    if (accountLost) void AccessLostActions.signOut((path) => void navigate(path));
  }, [accountLost, navigate]);
}

export function OwnershipHosts() {
  useAccessWatch();
  return (
    <>
      <LostShopNotice />
      <PendingAccountOverlay />
    </>
  );
}
