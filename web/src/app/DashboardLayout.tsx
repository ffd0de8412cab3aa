import { useState, type ReactNode } from "react";
import { isDesktop } from "../native/bridge";
import { signOutWithCheck } from "../identity/signOutAction";
import { DeviceGuards } from "../identity/DeviceGuards";
import { useShopStore } from "../identity/shopStore";
import { useFirstShop } from "../identity/useFirstShop";
import { useTillShop } from "../identity/useTill";
import { HeaderSyncButton } from "../sync/HeaderSyncButton";
import { SignOutDialog } from "../sync/SignOutDialog";
import { StaffHosts } from "../staff/StaffHosts";
import { LockScreenButton } from "../staff/LockScreenButton";
import { SyncOverlay } from "../sync/SyncOverlay";
import { useRealtimeConnection } from "../sync/useRealtimeConnection";
import { Button } from "../ui/Button";
import { ToastHost } from "../ui/toast";
import { log } from "../log";
import "./dashboard.css";

/** Every dashboard page: the header with the shop, sync and sign-out, the page, and the sync overlay. */
export function DashboardLayout({ children }: { children: ReactNode }) {
  useFirstShop();
  useTillShop();
  const shop = useShopStore((s) => s.shop);
  useRealtimeConnection(useShopStore((s) => s.shopId));
  const [signingOut, setSigningOut] = useState(false);
  const desktop = isDesktop();
  const onSignOut = () => {
    setSigningOut(true);
    signOutWithCheck()
      .catch((e) => log.error("Sign-out failed", e))
      .finally(() => setSigningOut(false));
  };
  const shopName = shop && typeof shop.name === "string" ? shop.name : null;
  return (
    <div className="dashboard">
      <header className="dashboard-header">
        <span className="dashboard-shop" data-testid="shop-name">
          {shopName ?? ""}
        </span>
        <div className="dashboard-header-actions">
          {desktop ? <HeaderSyncButton /> : null}
          <LockScreenButton />
          <Button variant="secondary" busy={signingOut} onClick={onSignOut}>
            Sign out
          </Button>
        </div>
      </header>
      <div className="dashboard-body">{children}</div>
      {desktop ? <SyncOverlay /> : null}
      <SignOutDialog />
      <StaffHosts />
      <DeviceGuards />
      <ToastHost />
    </div>
  );
}
