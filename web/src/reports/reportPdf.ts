// "Save as PDF" on the reports screen: the shown period's shop report as a document, through the
// same route as the other documents (html_to_pdf on the desktop, a printable tab in a browser).
// Page thread only. The document and the shell are ports, so the flow is tested without them.
import { documentContext, reportLogo } from "../exports/documentContext";
import { isDesktop } from "../native/bridge";
import { log } from "../log";
import { DocumentOutput } from "../selling/receiptOutput";
import { buildShopReportHtml, type ShopReportPdfInput } from "./reportPdfHtml";

export const REPORT_PDF_TEXT = {
  button: "Save as PDF",
  opened: "Shop report opened as a PDF",
  tab: "Shop report opened in a new tab to print",
  failed: "Couldn't make the report's PDF",
};

export type ShownReport = Pick<ShopReportPdfInput, "periodLabel" | "comparison" | "report" | "insights" | "money" | "costs">;

export interface ReportPdfPorts {
  context(): { shopName: string; exportedBy: string | null };
  logo(): Promise<string | null>;
  /** Hands the complete document to the shell; the PDF's path, or "" when a browser tab opened it. */
  open(html: string): Promise<string>;
  desktop(): boolean;
  now(): Date;
  toast(text: string, kind: "info" | "error"): void;
}

export const realReportPdfPorts = (toast: ReportPdfPorts["toast"]): ReportPdfPorts => ({
  context: documentContext,
  logo: reportLogo,
  open: DocumentOutput.openPdf,
  desktop: isDesktop,
  now: () => new Date(),
  toast,
});

export const ShopReportPdf = {
  /** Makes and opens the document; answers whether it opened. A logo that cannot be had leaves the initials. */
  async open(shown: ShownReport, ports: ReportPdfPorts): Promise<boolean> {
    try {
      const logo = await ports.logo().catch(() => null);
      const { shopName, exportedBy } = ports.context();
      await ports.open(buildShopReportHtml({ ...shown, shopName, exportedBy, at: ports.now(), logo }));
    } catch (e) {
      log.error("Shop report PDF failed", e);
      ports.toast(REPORT_PDF_TEXT.failed, "error");
      return false;
    }
    ports.toast(ports.desktop() ? REPORT_PDF_TEXT.opened : REPORT_PDF_TEXT.tab, "info");
    return true;
  },
};
