import type { ReactNode } from "react";
import { useSearchParams } from "react-router";
import { TrustedDevicesScreen } from "../identity/TrustedDevicesScreen";
import { StaffActivityScreen } from "../staff/StaffActivityScreen";
import { PrinterScreen } from "../printing/PrinterScreen";
import { CustomerDisplaySettingsPage } from "../displays/CustomerDisplaySettingsPage";
import { useStaffMask } from "../staff/useStaffMask";
import { DashboardSections, SECTION_LOCKED_TEXT, type SectionId, type SectionRecord } from "./dashboardSections";

const SCREENS: Record<SectionId, () => ReactNode> = {
  trustedDevices: () => <TrustedDevicesScreen />,
  staffActivity: () => <StaffActivityScreen />,
  printerSetup: () => <PrinterScreen />,
  customerDisplay: () => <CustomerDisplaySettingsPage />,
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
  const section = DashboardSections.of(params.get("tab"));
  const mask = useStaffMask();
  if (!section) return <>{children}</>;
  const access = DashboardSections.access(section, mask === null ? null : { staff: mask });
  if (access === "waiting") {
    return (
      <div className="screen center" role="status" aria-label="Loading">
        <span className="ui-spinner" aria-hidden="true" />
      </div>
    );
  }
  if (access === "locked") return <Locked section={section} />;
  return <div className="dashboard-section">{SCREENS[section.id]()}</div>;
}
