import type { ReactNode } from "react";
import { useNavigate, useSearchParams } from "react-router";
import { TrustedDevicesScreen } from "../identity/TrustedDevicesScreen";
import { StaffActivityScreen } from "../staff/StaffActivityScreen";
import { PrinterScreen } from "../printing/PrinterScreen";
import { CustomerDisplaySettingsPage } from "../displays/CustomerDisplaySettingsPage";
import { StorageScreen } from "../media/StorageScreen";
import { VoidSettingsPage } from "../selling/VoidSettingsPage";
import { useResourceMask } from "../staff/useStaffMask";
import { TillScreen } from "../till/TillScreen";
import { RolesScreen } from "../staff/RolesScreen";
import { StaffScreen } from "../staff/StaffScreen";
import { AsksScreen } from "../requests/AsksScreen";
import { DashboardSections, SECTION_LOCKED_TEXT, type SectionId, type SectionRecord } from "./dashboardSections";

/** `back` leaves a settings screen for the dashboard (there is no settings hub yet). */
const SCREENS: Record<SectionId, (nav: { back(): void }) => ReactNode> = {
  trustedDevices: () => <TrustedDevicesScreen />,
  staffActivity: () => <StaffActivityScreen />,
  printerSetup: () => <PrinterScreen />,
  customerDisplay: ({ back }) => <CustomerDisplaySettingsPage onBack={back} />,
  storage: ({ back }) => <StorageScreen onBack={back} />,
  tillApprovals: ({ back }) => <VoidSettingsPage onBack={back} />,
  sales: () => <TillScreen />,
  staff: () => <StaffScreen />,
  permissions: () => <RolesScreen />,
  asks: () => <AsksScreen />,
};

function Locked({ section }: { section: SectionRecord }) {
  return (
    <main className="screen center section-locked" data-page={section.title}>
      <h1>{section.title}</h1>
      <p>{SECTION_LOCKED_TEXT}</p>
      <dl className="section-locked-rows">
        <dt>Needs</dt>
        <dd>{DashboardSections.rightText(section.right)}</dd>
      </dl>
    </main>
  );
}

/** The section the address names, behind the right it needs; the overview (`children`) otherwise. */
export function SectionGate({ children }: { children: ReactNode }) {
  const [params] = useSearchParams();
  const navigate = useNavigate();
  const section = DashboardSections.of(params.get("tab"));
  const resource = section?.right.resource ?? "staff";
  const mask = useResourceMask(resource);
  if (!section) return <>{children}</>;
  const access = DashboardSections.access(section, mask === null ? null : { [resource]: mask });
  if (access === "waiting") {
    return (
      <div className="screen center" role="status" aria-label="Loading">
        <span className="ui-spinner" aria-hidden="true" />
      </div>
    );
  }
  if (access === "locked") return <Locked section={section} />;
  const back = () => void navigate("/dashboard", { replace: true });
  return <div className="dashboard-section">{SCREENS[section.id]({ back })}</div>;
}
