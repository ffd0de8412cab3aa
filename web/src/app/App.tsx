import { useEffect, type ReactNode } from "react";
import { BrowserRouter, Navigate, Route, Routes, useLocation } from "react-router";
import { ChunkReloadGuard, ErrorScreen, NumberBoxScanGuard, ScanDotGuard, ScanPressGuard } from "./Layout";
import { NotFound } from "./NotFound";
import { RedirectGuard, RootRedirect } from "./StartScreen";
import { startSessionLifecycle } from "./sessionLifecycle";
import { PageShell } from "../pages/PageShell";
import { useProactiveTokenRefresh } from "../identity/useProactiveTokenRefresh";
import { MyDayScreen } from "../dayEnd/MyDayScreen";
import { DashboardLayout } from "./DashboardLayout";
import { SectionGate, SectionView } from "./SectionGate";
import { OverviewScreen } from "../home/OverviewScreen";
import { OAuthReturnPage } from "../identity/OAuthReturnPage";
import { ReauthGate } from "../identity/ReauthGate";
import { SignInPage } from "../identity/SignInPage";
import { TillSetupScreen } from "../identity/TillSetupScreen";
import { TillLostScreen } from "../identity/TillLostScreen";
import { CUSTOMER_DISPLAY_ROUTE } from "../displays/customerDisplayTypes";
import { CustomerDisplayPage } from "../displays/CustomerDisplayPage";
import { PayoutMethodsScreen } from "../wallet/PayoutMethodsScreen";

function Providers({ children }: { children: ReactNode }) {
  const { pathname } = useLocation();
  const isDisplay = pathname.startsWith("/customer-display");
  useEffect(() => {
    // The customer-display window never opens the database.
    if (isDisplay) return;
    return startSessionLifecycle();
  }, [isDisplay]);
  useProactiveTokenRefresh();
  return <>{children}</>;
}

const dashboard = (title: string) => (
  <RedirectGuard location="dashboard">
    <DashboardLayout>
      <PageShell title={title} />
    </DashboardLayout>
  </RedirectGuard>
);

// Every page route also answers under its ".html" file name, which is how the shell serves it.
function routes(path: string, element: ReactNode) {
  return [<Route key={path} path={path} element={element} />, <Route key={`${path}.html`} path={`${path}.html`} element={element} />];
}

export function App() {
  return (
    <BrowserRouter>
      <ChunkReloadGuard />
      <ScanDotGuard />
      <NumberBoxScanGuard />
      <ScanPressGuard />
      <Providers>
        <ErrorScreen>
          <TillLostScreen />
          <Routes>
            <Route path="/" element={<RootRedirect />} />
            <Route path="/index.html" element={<RootRedirect />} />
            {routes("/signin", <RedirectGuard location="auth"><SignInPage authType="signin" /></RedirectGuard>)}
            {routes("/signup", <RedirectGuard location="auth"><SignInPage authType="signup" /></RedirectGuard>)}
            {routes("/signin/oauth", <RedirectGuard location="auth"><OAuthReturnPage /></RedirectGuard>)}
            {routes("/onboarding", <RedirectGuard location="auth"><SignInPage authType="signup" /></RedirectGuard>)}
            {routes(
              "/till-setup",
              <RedirectGuard location="auth">
                <TillSetupScreen />
              </RedirectGuard>,
            )}
            {routes("/account/recovery", <Navigate to="/signin" replace />)}
            {routes("/account/reset", <Navigate to="/signin" replace />)}
            {routes(
              "/dashboard/wallet/payout-methods",
              <RedirectGuard location="dashboard"><DashboardLayout><ReauthGate><PayoutMethodsScreen /></ReauthGate></DashboardLayout></RedirectGuard>,
            )}
            {routes(
              "/dashboard",
              <RedirectGuard location="dashboard"><DashboardLayout><SectionGate><OverviewScreen /></SectionGate></DashboardLayout></RedirectGuard>,
            )}
            {routes("/dashboard/my-day", <RedirectGuard location="dashboard"><DashboardLayout><MyDayScreen /></DashboardLayout></RedirectGuard>)}
            <Route path="/dashboard/*" element={dashboard("Dashboard")} />
            {routes("/edit-product", <RedirectGuard location="dashboard"><DashboardLayout><SectionView id="editProduct" /></DashboardLayout></RedirectGuard>)}
            {routes(CUSTOMER_DISPLAY_ROUTE, <CustomerDisplayPage />)}
            <Route path="*" element={<NotFound />} />
          </Routes>
        </ErrorScreen>
      </Providers>
    </BrowserRouter>
  );
}
