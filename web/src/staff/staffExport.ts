// The staff list's export: every member under the list's current search, filters and sort, as a CSV
// sheet or an Excel workbook saved to the person's Downloads folder, or as the staff report's PDF.
// Page thread only; one export at a time, its state in the staff list's store. Files and documents
// leave through ports, so the rules are tested without them.
import { log } from "../log";
import { StaffApi, type StaffRow } from "./rightsApi";
import { buildStaffReportHtml } from "./staffReportHtml";
import { XLSX_MIME, toCsv, toXlsx } from "../exports/spreadsheet";
import { StaffListHelpers, useStaffListStore } from "./staffStore";

export type ExportState = "idle" | "loading" | "done";

/** How long "done" shows before the menu is ready again. */
export const EXPORT_DONE_MS = 2000;
/** The largest page the server gives; the export reads pages until there are no more. */
const EXPORT_PAGE = 100;

export const STAFF_EXPORT_TEXT = {
  csvSaved: "CSV saved to Downloads",
  excelSaved: "Excel file saved to Downloads",
  pdfOpened: "Opened in browser — press Cmd+P to save as PDF",
  failed: "Export failed",
  noShop: "Shop ID is required",
};

export const STAFF_SHEET_COLUMNS = ["Name", "Role", "Phone", "Email", "Sales (30d)", "Orders (30d)", "Profit (30d)", "Address", "Status"] as const;
const PROFIT_COLUMN = STAFF_SHEET_COLUMNS.indexOf("Profit (30d)");

/** The sheet's columns for a reader: "Profit (30d)" only for who may see costs (`seesCosts`). */
export function staffSheetColumns(costs: boolean): string[] {
  return STAFF_SHEET_COLUMNS.filter((_, i) => costs || i !== PROFIT_COLUMN);
}

export interface ExportPorts {
  /** Writes a file under this name into the Downloads folder. */
  saveToDownloads(fileName: string, content: string | Uint8Array, mime: string): Promise<unknown>;
  /** Hands a complete HTML document to the shell, which makes and opens its PDF. */
  openPdf(html: string): Promise<unknown>;
  /** The shop's name and currency symbol and the exporting person's name, for the report's header. */
  reportContext(): { shopName: string; symbol: string; exportedBy: string | null };
  /** The shop logo's "small" rendition as a data address, or null. */
  logo?(): Promise<string | null>;
  toast(text: string, kind: "info" | "error"): void;
  now(): Date;
}

const pad = (n: number) => String(n).padStart(2, "0");

/** "brenvik-staff-" and the local time as yyyy-mm-dd_hh-mm-ss, then the extension. */
export function staffExportFileName(at: Date, ext: "csv" | "xlsx"): string {
  const day = `${at.getFullYear()}-${pad(at.getMonth() + 1)}-${pad(at.getDate())}`;
  const time = `${pad(at.getHours())}-${pad(at.getMinutes())}-${pad(at.getSeconds())}`;
  return `brenvik-staff-${day}_${time}.${ext}`;
}

/** One sheet row per member, in the reader's column order; an absent phone or address is empty text. */
export function staffSheetRows(rows: StaffRow[], costs: boolean): Array<Array<string | number>> {
  return rows.map((r) => [
    r.fullName ?? "",
    r.roleName ?? "",
    r.phone ?? "",
    r.email ?? "",
    Number(r.totalSales ?? 0),
    Number(r.totalOrders ?? 0),
    Number(r.totalProfit ?? 0),
    r.address ?? "",
    r.isActive ? "Active" : "Inactive",
  ].filter((_, i) => costs || i !== PROFIT_COLUMN));
}

/** The sheet as CSV text: a header line, then one line per member. */
export function staffCsv(rows: StaffRow[], costs: boolean): string {
  return toCsv(staffSheetColumns(costs), staffSheetRows(rows, costs));
}

/** Every member under the list's current search, filters and sort, page after page. */
export async function allStaffRows(shopId: string): Promise<StaffRow[]> {
  const s = useStaffListStore.getState();
  const out: StaffRow[] = [];
  const seen = new Set<string>();
  for (let page = 1; ; page += 1) {
    const answer = await StaffApi.page(shopId, StaffListHelpers.query(s, EXPORT_PAGE, page));
    const rows = answer?.data ?? [];
    for (const r of rows) if (!seen.has(r.id)) (seen.add(r.id), out.push(r));
    // An empty page ends the reading even if the server says there is more.
    if (!answer?.has_more || rows.length === 0) return out;
  }
}

let doneTimer: ReturnType<typeof setTimeout> | null = null;
const setState = (exportState: ExportState) => useStaffListStore.setState({ exportState });

async function run(shopId: string | null, ports: ExportPorts, make: (shopId: string, rows: StaffRow[]) => Promise<string>): Promise<boolean> {
  if (useStaffListStore.getState().exportState === "loading") return false;
  if (doneTimer !== null) clearTimeout(doneTimer);
  doneTimer = null;
  setState("loading");
  let said: string;
  try {
    if (!shopId) throw Object.assign(new Error(STAFF_EXPORT_TEXT.noShop), { code: "SHOP_ID_REQUIRED" });
    said = await make(shopId, await allStaffRows(shopId));
  } catch (e) {
    log.error("Staff export failed", e);
    setState("idle");
    ports.toast(STAFF_EXPORT_TEXT.failed, "error");
    return false;
  }
  setState("done");
  ports.toast(said, "info");
  doneTimer = setTimeout(() => {
    doneTimer = null;
    if (useStaffListStore.getState().exportState === "done") setState("idle");
  }, EXPORT_DONE_MS);
  return true;
}

/** Each export's `costs`: whether the person may see costs and the profit over them (`seesCosts`). */
export const StaffExport = {
  /** Saves the list as a CSV sheet; answers whether it was saved. Ignored while an export runs. */
  csv: (shopId: string | null, ports: ExportPorts, costs: boolean): Promise<boolean> =>
    run(shopId, ports, async (_shop, rows) => {
      await ports.saveToDownloads(staffExportFileName(ports.now(), "csv"), staffCsv(rows, costs), "text/csv");
      return STAFF_EXPORT_TEXT.csvSaved;
    }),

  /** Saves the list as an Excel workbook with one sheet "Staff"; answers whether it was saved. */
  excel: (shopId: string | null, ports: ExportPorts, costs: boolean): Promise<boolean> =>
    run(shopId, ports, async (_shop, rows) => {
      const book = await toXlsx("Staff", staffSheetColumns(costs), staffSheetRows(rows, costs));
      await ports.saveToDownloads(staffExportFileName(ports.now(), "xlsx"), book, XLSX_MIME);
      return STAFF_EXPORT_TEXT.excelSaved;
    }),

  /** Opens the list as the staff report's PDF; answers whether it was opened. Ignored while an export runs. */
  pdf: (shopId: string | null, ports: ExportPorts, costs: boolean): Promise<boolean> =>
    run(shopId, ports, async (_shop, rows) => {
      const { status, performance } = useStaffListStore.getState().filters;
      // A logo that cannot be had leaves the initials: it never fails the report.
      const logo = (await ports.logo?.().catch(() => null)) ?? null;
      await ports.openPdf(buildStaffReportHtml({ ...ports.reportContext(), at: ports.now(), filters: { status, performance }, rows, logo, costs }));
      return STAFF_EXPORT_TEXT.pdfOpened;
    }),
};
