import type { ReactNode } from "react";
import { isDesktop } from "../native/bridge";
import { DeviceGate } from "../identity/DeviceGate";
import { DeviceGuards } from "../identity/DeviceGuards";
import { useShopStore } from "../identity/shopStore";
import { useFirstShop } from "../identity/useFirstShop";
import { LegalGate } from "../accounts/LegalGate";
import { SessionExpiredNotice } from "../identity/SessionExpiredNotice";
import { useTillShop } from "../identity/useTill";
import { HeaderSyncButton } from "../sync/HeaderSyncButton";
import { SignOutDialog } from "../sync/SignOutDialog";
import { StaffHosts } from "../staff/StaffHosts";
import { DayEndHosts } from "../dayEnd/DayEndHosts";
import { AsksHosts } from "../requests/AsksHosts";
import { RequestsButton } from "../requests/RequestsButton";
import { CustomersHosts } from "../customers/CustomerPicker";
import { SaleChangeHost } from "../saleChanges/SaleChangeDialogs";
import { BatchCorrectionHost } from "../stock/BatchCorrectionHost";
import { MarkdownHost } from "../campaigns/MarkdownHost";
import { SyncOverlay } from "../sync/SyncOverlay";
import { useRealtimeConnection } from "../sync/useRealtimeConnection";
import { ToastHost } from "../ui/toast";
import { ExportSheetHost } from "../exports/ExportSheet";
import { SupportDialog } from "../shopSetup/SupportDialog";
import { configureDesktopPrinting } from "../printing/desktopPrinting";
import { AccountMenu } from "./AccountMenu";
import { KioskGate } from "./KioskGate";
import { SideMenu, SideMenuButton } from "./SideMenu";
import { useDashboardStartup } from "./useSectionAccess";
import { useCustomerDisplayHost } from "../displays/useCustomerDisplayHost";
import { useTillDisplayFeeds } from "../displays/tillDisplayFeeds";
import { joinTillQuickAdd } from "../products/tillQuickAdd";
import { OnlineOrdersHost } from "../onlineOrders/OnlineOrdersHost";
import { OrdersBell } from "../onlineOrders/OrdersBell";
import { LocationButton, ShopsHosts } from "../shops/ShopsHosts";
import { OwnershipHosts } from "../ownership/OwnershipHosts";
import "./dashboard.css";

/** Every dashboard page, unless this device is the person's price checker. */
export function DashboardLayout({ children }: { children: ReactNode }) {
  return (
    <KioskGate>
      <Dashboard>{children}</Dashboard>
    </KioskGate>
  );
}

/** The header with the shop, sync and the account menu, the page, and what stands over it. */
function Dashboard({ children }: { children: ReactNode }) {
  configureDesktopPrinting();
  joinTillQuickAdd();
  useFirstShop();
  useTillShop();
  useDashboardStartup();
  useCustomerDisplayHost();
  useTillDisplayFeeds();
  const shop = useShopStore((s) => s.shop);
  useRealtimeConnection(useShopStore((s) => s.shopId));
  const desktop = isDesktop();
  const shopName = shop && typeof shop.name === "string" ? shop.name : null;
  return (
    <div className="dashboard">
      <header className="dashboard-header">
        <SideMenuButton />
        {/* Toasts stand here, over the shop's name: the one stretch of the window with no control. */}
        <div className="ui-toast-place" data-toast-place>
          <span className="dashboard-shop ui-clip" data-testid="shop-name">
            {shopName ?? ""}
          </span>
        </div>
        <div className="dashboard-header-actions">
          <LocationButton />
          <OrdersBell />
          <RequestsButton />
          {desktop ? <HeaderSyncButton /> : null}
          <AccountMenu />
        </div>
      </header>
      <div className="dashboard-main">
        <SideMenu />
        <div className="dashboard-body" data-scroller>{children}</div>
      </div>
      {desktop ? <SyncOverlay /> : null}
      <SignOutDialog />
      <StaffHosts />
      <DayEndHosts />
      <AsksHosts />
      <CustomersHosts />
      <SaleChangeHost />
      <BatchCorrectionHost />
      <MarkdownHost />
      <DeviceGate />
      <DeviceGuards />
      <ExportSheetHost />
      <OnlineOrdersHost />
      <LegalGate />
      <SessionExpiredNotice />
      <SupportDialog />
      <ShopsHosts />
      <OwnershipHosts />
      <ToastHost />
    </div>
  );
}
