import { useEffect, type ReactNode } from "react";
import { useNavigate, useSearchParams } from "react-router";
import { TrustedDevicesScreen } from "../identity/TrustedDevicesScreen";
import { StaffActivityScreen } from "../staff/StaffActivityScreen";
import { PrinterScreen } from "../printing/PrinterScreen";
import { CustomerDisplaySettingsPage } from "../displays/CustomerDisplaySettingsPage";
import { StorageScreen } from "../media/StorageScreen";
import { VoidSettingsPage } from "../selling/VoidSettingsPage";
import { TillScreen } from "../till/TillScreen";
import { RolesScreen } from "../staff/RolesScreen";
import { StaffScreen } from "../staff/StaffScreen";
import { AsksActions } from "../requests/asksStore";
import { CustomersScreen } from "../customers/CustomersScreen";
import { ProductsScreen } from "../catalogue/ProductsScreen";
import { CategoriesScreen } from "../catalogue/CategoriesScreen";
import { BrandsScreen } from "../catalogue/BrandsScreen";
import { RefundsScreen } from "../saleChanges/RefundsScreen";
import { PurchaseLogScreen } from "../purchaseLog/PurchaseLogScreen";
import { PurchaseReturnsScreen } from "../purchaseLog/PurchaseReturnsScreen";
import { SalesLogScreen } from "../salesLog/SalesLogScreen";
import { StockRemovalsScreen } from "../stockRemovals/StockRemovalsScreen";
import { ProductPerformanceScreen } from "../productPerformance/ProductPerformanceScreen";
import { TaxReportScreen } from "../productPerformance/TaxReportScreen";
import { TransactionsScreen } from "../salesLog/TransactionsScreen";
import { ImportScreen } from "../productImport/ImportScreen";
import { CreateProductScreen, EditProductScreen } from "../productPage/ProductPageRoutes";
import { StockCountScreen } from "../stockCount/StockCountScreen";
import { TransferScreen } from "../transfers/TransferScreen";
import { TransfersLogScreen } from "../transfers/TransfersLogScreen";
import { ExpensesScreen } from "../expenses/ExpensesScreen";
import { CampaignsScreen } from "../campaigns/CampaignsScreen";
import { OffersScreen } from "../campaigns/OffersScreen";
import { SuppliersScreen } from "../suppliers/SuppliersScreen";
import { RestockPlanScreen } from "../restock/RestockPlanScreen";
import { PurchaseScreen } from "../purchases/PurchaseScreen";
import { LabelsScreen } from "../labels/LabelsScreen";
import { ReportsScreen } from "../reports/ReportsScreen";
import { ReceiptDesignerScreen } from "../receiptDesigner/ReceiptDesignerScreen";
import { WalletScreen } from "../wallet/WalletScreen";
import { StorefrontScreen } from "../storefront/StorefrontScreen";
import { OrdersScreen } from "../onlineOrders/OrdersScreen";
import { OrderHistoryScreen } from "../onlineOrders/OrderHistoryScreen";
import { ReviewsScreen } from "../onlineOrders/ReviewsScreen";
import { OnlineInsightsScreen } from "../onlineOrders/OnlineInsightsScreen";
import { ShopHandoverScreen } from "../shopHandover/ShopHandoverScreen";
import { OwnershipScreen } from "../ownership/OwnershipScreen";
import { PricingSettingsScreen } from "../pricing/PricingSettingsScreen";
import { ProfileScreen } from "../accounts/ProfileScreen";
import { PaymentsScreen } from "../payments/PaymentsScreen";
import { ActivityLogScreen } from "../shopSetup/ActivityLogScreen";
import { DeleteShopScreen } from "../ownership/DeleteShopScreen";
import { DeleteAccountScreen } from "../ownership/DeleteAccountScreen";
import { AskHistoryScreen } from "../requests/AskHistoryScreen";
import { AccessCopy, NavRuntime, SECTIONS, sectionTitle, SECTION_HUBS, SECTION_LOCKED_TEXT, SectionAccess, type SectionRecord } from "./navigation";
import { DashboardActions, useDashboardStore } from "./navigationStore";
import { SettingsHubScreen } from "../settings/SettingsHubScreen";
import { TaxSettingsScreen } from "../settings/TaxSettingsScreen";
import { CurrencySettingsScreen } from "../settings/CurrencySettingsScreen";
import { ShopHoursScreen } from "../settings/ShopHoursScreen";
import { StaffAccessScreen } from "../settings/StaffAccessScreen";
import { OrderEmailsScreen } from "../settings/OrderEmailsScreen";
import { PriceCheckerSettingsScreen } from "../settings/PriceCheckerSettingsScreen";
import { CashAlertScreen } from "../settings/CashAlertScreen";
import { useNavPlace, useRoleName, useShopMasks } from "./useSectionAccess";

interface SectionNav {
  back(): void;
  open(id: string): void;
}

/** The sections whose screens are built; any other section with a title shows the under-construction state. */
export const SECTION_SCREENS: Record<string, (nav: SectionNav) => ReactNode> = {
  trustedDevices: () => <TrustedDevicesScreen />,
  staffActivity: () => <StaffActivityScreen log={<ActivityLogScreen />} />,
  printerSetup: () => <PrinterScreen />,
  customerDisplay: ({ back }) => <CustomerDisplaySettingsPage onBack={back} />,
  storage: ({ back }) => <StorageScreen onBack={back} />,
  tillApprovals: ({ back }) => <VoidSettingsPage onBack={back} />,
  sales: () => <TillScreen />,
  purchases: () => <PurchaseScreen />,
  staff: () => <StaffScreen />,
  permissions: () => <RolesScreen />,
  customers: () => <CustomersScreen />,
  salesRefunds: () => <RefundsScreen />,
  purchaseLogs: () => <PurchaseLogScreen />,
  purchaseReturns: () => <PurchaseReturnsScreen />,
  salesLogs: () => <SalesLogScreen />,
  stockRemovals: () => <StockRemovalsScreen />,
  transactions: () => <TransactionsScreen />,
  imports: () => <ImportScreen />,
  createProduct: () => <CreateProductScreen />,
  editProduct: () => <EditProductScreen />,
  products: () => <ProductsScreen />,
  categories: () => <CategoriesScreen />,
  brands: () => <BrandsScreen />,
  stockCount: () => <StockCountScreen />,
  transfers: () => <TransferScreen />,
  transferLogs: () => <TransfersLogScreen />,
  expenses: () => <ExpensesScreen />,
  campaigns: () => <CampaignsScreen />,
  offers: () => <OffersScreen />,
  suppliers: () => <SuppliersScreen />,
  restockPlan: () => <RestockPlanScreen />,
  labels: () => <LabelsScreen />,
  productPerformance: () => <ProductPerformanceScreen />,
  taxReport: () => <TaxReportScreen />,
  reports: ({ open }) => <ReportsScreen onOpen={open} title={sectionTitle("reports")} />,
  // The side menu's "Analytics" is the shop's reports.
  analytics: ({ open }) => <ReportsScreen onOpen={open} title={sectionTitle("analytics")} />,
  receiptDesigner: () => <ReceiptDesignerScreen />,
  wallet: () => <WalletScreen />,
  onlineStore: () => <StorefrontScreen />,
  orders: () => <OrdersScreen />,
  orderHistory: () => <OrderHistoryScreen />,
  reviews: () => <ReviewsScreen />,
  onlineInsights: () => <OnlineInsightsScreen />,
  shopHandover: () => <ShopHandoverScreen />,
  settings: ({ open }) => <SettingsHubScreen onOpen={open} />,
  taxSettings: ({ open }) => <TaxSettingsScreen onBack={() => open("settings")} />,
  currencySettings: ({ open }) => <CurrencySettingsScreen onBack={() => open("settings")} />,
  shopHours: ({ open }) => <ShopHoursScreen onBack={() => open("settings")} onOpen={open} />,
  staffAccess: ({ open }) => <StaffAccessScreen onBack={() => open("settings")} />,
  orderEmails: ({ open }) => <OrderEmailsScreen onBack={() => open("settings")} />,
  priceCheckerSettings: ({ open }) => <PriceCheckerSettingsScreen onBack={() => open("settings")} />,
  cashSettings: ({ open }) => <CashAlertScreen onBack={() => open("settings")} />,
  pricingSettings: ({ open }) => <PricingSettingsScreen onBack={() => open("settings")} />,
  account: ({ open }) => <ProfileScreen onOpen={open} />,
  payments: () => <PaymentsScreen />,
  deleteShop: () => <DeleteShopScreen />,
  deleteAccount: () => <DeleteAccountScreen />,
  ownership: ({ open }) => <OwnershipScreen onOpen={open} />,
  askHistory: () => <AskHistoryScreen onBack={() => AsksActions.openList("done")} />,
};

function Locked({ section }: { section: SectionRecord }) {
  const role = useRoleName();
  const needs = AccessCopy.forRule(section.right);
  return (
    <main className="screen center section-locked" data-page={section.title}>
      <h1>{section.title}</h1>
      <p>{SECTION_LOCKED_TEXT}</p>
      <dl className="section-locked-rows">
        {needs ? (
          <>
            <dt>Needs</dt>
            <dd>{needs}</dd>
          </>
        ) : null}
        {role ? (
          <>
            <dt>Your role</dt>
            <dd>{role}</dd>
          </>
        ) : null}
      </dl>
    </main>
  );
}

function UnderConstruction({ section }: { section: SectionRecord }) {
  return (
    <main className="screen center section-unbuilt" data-page={section.title}>
      <h1>{section.title}</h1>
      <p aria-hidden="true">🚧</p>
      <p>This section is under construction. Check back soon.</p>
    </main>
  );
}

/** The section the address names, behind the right it needs; the overview (`children`) otherwise. */
export function SectionGate({ children }: { children: ReactNode }) {
  const [params] = useSearchParams();
  const id = NavRuntime.resolve(params.get("tab"), useNavPlace());
  // The address and the active section stay in step, back and forward included.
  useEffect(() => useDashboardStore.setState({ activeSection: id }), [id]);
  return <SectionView id={id}>{children}</SectionView>;
}

/** One section behind its right: its screen, the loader while the rights are read, or the lock screen. */
export function SectionView({ id, children }: { id: string; children?: ReactNode }) {
  const [params] = useSearchParams();
  const navigate = useNavigate();
  const place = useNavPlace();
  const masks = useShopMasks();
  const access = SectionAccess.state(id, masks, place);
  if (id === "overview" && access === "open") return <>{children}</>;
  const section = SECTIONS.get(id)!;
  if (access === "waiting") {
    return (
      <div className="screen center" role="status" aria-label="Loading">
        <span className="ui-spinner" aria-hidden="true" />
      </div>
    );
  }
  if (access === "locked") return <Locked section={section} />;
  const open = (to: string) =>
    DashboardActions.navigateTo({ replace: (url) => void navigate(url, { replace: true }), params, section: to });
  // Settings screens go back to their hub; the rest to the overview.
  const hub = Object.keys(SECTION_HUBS).find((h) => SECTION_HUBS[h]?.includes(id));
  const back = () => void navigate(hub ? `/dashboard?tab=${hub}` : "/dashboard", { replace: true });
  const screen = SECTION_SCREENS[id];
  return <div className="dashboard-section">{screen ? screen({ back, open }) : <UnderConstruction section={section} />}</div>;
}
