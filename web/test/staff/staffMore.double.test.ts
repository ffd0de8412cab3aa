// The member panel's 30 days and the staff list's export, against the double.
import { createElement } from "react";
import { renderToStaticMarkup } from "react-dom/server";
import { afterAll, beforeAll, beforeEach, describe, expect, it } from "vitest";
import { ApiClient } from "../../src/api/client";
import { resetAllStores } from "../../src/state/resets";
import { StaffExport, staffCsv, staffExportFileName, type ExportPorts } from "../../src/staff/staffExport";
import { hadActivity, performanceDays, performanceTotals } from "../../src/staff/staffPerformance";
import { StaffListHelpers, StaffFilterActions, StaffLoads, StaffSortActions, useStaffListStore } from "../../src/staff/staffStore";
import { StaffPerformanceChart } from "../../src/staff/StaffPerformanceChart";
import { buildStaffReportHtml } from "../../src/staff/staffReportHtml";
import ExcelJS from "exceljs";
import { control, seedId, startBackend, type DevServer } from "../support/backend";

let dev: DevServer;
let SHOP: string;
const user: Record<string, string> = {};
let token: string;

beforeAll(async () => {
  dev = await startBackend();
  SHOP = await seedId("shop:main");
  for (const k of ["owner", "manager", "cashier"]) user[k] = await seedId("user:" + k);
});
afterAll(async () => {
  await dev?.close();
});
beforeEach(async () => {
  await control(dev, "POST", "/reset");
  resetAllStores();
  token = (await control(dev, "POST", "/dev-sign-in", {})).access_token;
  ApiClient.configure({ baseUrl: dev.url, getAccessToken: async () => token });
});

const day = (today: string, back: number) => new Date(Date.parse(today) - back * 86_400_000).toISOString().slice(0, 10);

async function sold(staff: string, date: string, total_sales: number, orders = 1, location = "location:main"): Promise<void> {
  const id = await seedId(`dss:${staff}:${date}:${location}`);
  await control(dev, "POST", "/changes", {
    shop_id: SHOP,
    changes: [{ table: "daily_staff_sales", row: { id, shop_id: SHOP, staff_id: staff, sales_location_id: await seedId(location), date, total_sales, total_profit: total_sales / 5, total_orders: orders } }],
  });
}

interface Saved {
  name: string;
  text: string | Uint8Array;
  mime: string;
}

function ports(): ExportPorts & { saved: Saved[]; pdfs: string[]; toasts: string[] } {
  const saved: Saved[] = [];
  const pdfs: string[] = [];
  const toasts: string[] = [];
  return {
    saved,
    pdfs,
    toasts,
    saveToDownloads: async (name, text, mime) => void saved.push({ name, text, mime }),
    openPdf: async (html) => void pdfs.push(html),
    reportContext: () => ({ shopName: "Corner <Shop>", symbol: "₦", exportedBy: null }),
    toast: (text) => void toasts.push(text),
    now: () => new Date(2025, 2, 1, 9, 5, 3),
  };
}

/** The first sheet of a workbook as read by the Excel library: its name and each row's cell values. */
async function readBook(bytes: Uint8Array): Promise<{ name: string; rows: unknown[][] }> {
  const book = new ExcelJS.Workbook();
  await book.xlsx.load(Buffer.from(bytes) as never);
  const sheet = book.worksheets[0]!;
  const rows: unknown[][] = [];
  sheet.eachRow((row) => void rows.push((row.values as unknown[]).slice(1)));
  return { name: sheet.name, rows };
}

describe("performance over the last 30 days", () => {
  it("the detail's days become 30 bars ending on the server's today; a member who sold nothing has no activity", async () => {
    const today = new Date().toISOString().slice(0, 10); // the double's clock is this one
    await sold(user.cashier!, today, 400);
    await sold(user.cashier!, today, 100, 2, "location:other");
    await sold(user.cashier!, day(today, 29), 50);
    await sold(user.cashier!, day(today, 30), 9999);

    const detail = await StaffLoads.detail(SHOP, user.cashier!);
    const days = performanceDays(detail?.performance);
    expect(days).toHaveLength(30);
    expect(days[0]).toEqual({ date: day(today, 29), total_sales: 50, total_orders: 1, total_profit: 10 });
    expect(days[29]).toMatchObject({ date: today, total_sales: 500, total_orders: 3 });
    expect(performanceTotals(days)).toEqual({ sales: 550, orders: 4, profit: 110 });
    expect(hadActivity(days)).toBe(true);

    const idle = await StaffLoads.detail(SHOP, user.manager!);
    expect(hadActivity(performanceDays(idle?.performance))).toBe(false);
  });
});

describe("export", () => {
  it("saves every member under the list's filters and sort as CSV, named by the local time", async () => {
    const today = new Date().toISOString().slice(0, 10);
    await sold(user.manager!, today, 300);
    await sold(user.cashier!, today, 1200);
    StaffFilterActions.set("performance", "has-sales");
    StaffSortActions.sortBy("totalSales"); // descending
    const p = ports();

    expect(await StaffExport.csv(SHOP, p, true)).toBe(true);
    expect(p.saved).toHaveLength(1);
    const { name, text, mime } = p.saved[0]!;
    expect([name, mime]).toEqual(["brenvik-staff-2025-03-01_09-05-03.csv", "text/csv"]);
    const lines = String(text).trimEnd().split("\r\n");
    expect(lines[0]).toBe("\ufeffName,Role,Phone,Email,Sales (30d),Orders (30d),Profit (30d),Address,Status");
    expect(lines.slice(1).map((l) => l.split(",").slice(4, 7).join(" "))).toEqual(["1200 1 240", "300 1 60"]);
    expect(lines[1]).toMatch(/,Cashier,/);
    expect(lines[1]).toMatch(/,Active$/);
    expect(p.toasts).toEqual(["CSV saved to Downloads"]);
    expect(useStaffListStore.getState().exportState).toBe("done");
  });

  it("the report lists the same members with their shares, totals and the chosen filters, every text escaped", async () => {
    const today = new Date().toISOString().slice(0, 10);
    await sold(user.manager!, today, 250);
    await sold(user.cashier!, today, 750, 3);
    StaffFilterActions.set("status", "active");
    const p = ports();
    expect(await StaffExport.pdf(SHOP, p, true)).toBe(true);
    const html = p.pdfs[0]!;
    expect(html).toContain("Corner &lt;Shop&gt;");
    expect(html).not.toMatch(/<script/i);
    expect(html).toContain("Status: Active · 3 staff members");
    expect(html).toContain("Exported by Staff");
    expect(html).toMatch(/₦750<small>\+75\.0%<\/small>/);
    expect(html).toContain("Totals (3 members)</td><td>₦1,000</td><td>4</td>");
    expect(p.toasts).toEqual(["Opened in browser — press Cmd+P to save as PDF"]);
  });

  it("the report's header carries the shop logo as a data address, else the initials", async () => {
    for (const [logo, expected] of [
      ["data:image/png;base64,AQID", '<img class="logo" src="data:image/png;base64,AQID" alt="">'],
      ["https://cdn.test/logo.png", '<div class="logo">C&lt;</div>'],
    ] as const) {
      const p = { ...ports(), logo: async () => logo };
      expect(await StaffExport.pdf(SHOP, p, true)).toBe(true);
      expect(p.pdfs[0]).toContain(expected);
      useStaffListStore.setState({ exportState: "idle" });
    }
    const failing = { ...ports(), logo: async () => Promise.reject(new Error("offline")) };
    expect(await StaffExport.pdf(SHOP, failing, true)).toBe(true);
  });

  it("the Excel workbook holds the same sheet, named Staff, read back with numbers as numbers", async () => {
    await sold(user.cashier!, new Date().toISOString().slice(0, 10), 1200);
    StaffSortActions.sortBy("totalSales");
    const p = ports();
    expect(await StaffExport.excel(SHOP, p, true)).toBe(true);
    const { name, text } = p.saved[0]!;
    expect(name).toBe("brenvik-staff-2025-03-01_09-05-03.xlsx");
    const book = await readBook(text as Uint8Array);
    expect(book.name).toBe("Staff");
    expect(book.rows[0]).toEqual(["Name", "Role", "Phone", "Email", "Sales (30d)", "Orders (30d)", "Profit (30d)", "Address", "Status"]);
    expect(book.rows[1]![1]).toBe("Cashier");
    expect(book.rows[1]!.slice(4, 7)).toEqual([1200, 1, 240]);
    expect(p.toasts).toEqual(["Excel file saved to Downloads"]);
  });

  it("a failed read or a missing shop ends idle with one toast and no file", async () => {
    await control(dev, "POST", "/faults", { route: "rest", kind: "fail", method: "GET", status: 500, times: 2 });
    for (const shop of [SHOP, null]) {
      const p = ports();
      expect(await StaffExport.csv(shop, p, true)).toBe(false);
      expect(p.saved).toEqual([]);
      expect(p.toasts).toEqual(["Export failed"]);
      expect(useStaffListStore.getState().exportState).toBe("idle");
    }
  });
});

describe("the sheet", () => {
  it("quotes what a spreadsheet would split, leaves absent values empty and marks suspended members", () => {
    const csv = staffCsv([
      { id: "1", fullName: 'Ade "Big" Obi', roleName: "Shift, lead", isActive: false, roleId: null, email: "a@x.ng", address: "1 Road\nLagos", totalSales: 12.5 },
    ], true);
    expect(csv.split("\r\n")[1]).toBe('"Ade ""Big"" Obi","Shift, lead",,a@x.ng,12.5,0,0,"1 Road\nLagos",Inactive');
  });

  // "Profit (30d)" is made from what goods cost: only a reader who may see costs gets it, on the
  // screen's list and in every file the list makes.
  describe("profit by the reader's right", () => {
    const row = { id: "1", fullName: "Ade Obi", roleName: "Cashier", isActive: true, roleId: null, totalSales: 900, totalOrders: 3, totalProfit: 345 };
    const pdf = (costs: boolean) =>
      buildStaffReportHtml({ shopName: "Kemi Foods", symbol: "₦", exportedBy: null, at: new Date(), filters: { status: "", performance: "" }, rows: [row], costs });
    const screen = (costs: boolean) => {
      const shown = StaffListHelpers.forReader({ visibleColumns: { email: false, totalProfit: true, address: false } }, costs);
      return JSON.stringify([shown.sortOptions, shown.columnChoices, shown.columns.totalProfit ? row.totalProfit : null]);
    };
    const chart = (costs: boolean) =>
      renderToStaticMarkup(createElement(StaffPerformanceChart, { days: performanceDays([{ date: "2026-12-13", total_sales: 900, total_orders: 3, total_profit: 345 }], "2026-12-13"), costs }));
    const surfaces: Array<[string, (costs: boolean) => string, string[]]> = [
      ["the list's sort, toggle and line", screen, ["Total Profit (30d)", "totalProfit", "345"]],
      ["the CSV", (costs) => staffCsv([row], costs), ["Profit (30d)", "345"]],
      ["the PDF", pdf, ["Profit (30d)", "345"]],
      ["the member's 30 days", chart, ["Profit", "345"]],
    ];
    it.each(surfaces)("%s", (_, make, words) => {
      for (const w of words) {
        expect(make(true), w).toContain(w);
        expect(make(false), w).not.toContain(w);
      }
    });
  });

  it.each([
    [new Date(2025, 2, 1, 9, 5, 3), "brenvik-staff-2025-03-01_09-05-03.csv"],
    [new Date(2025, 11, 31, 23, 59, 59), "brenvik-staff-2025-12-31_23-59-59.csv"],
  ])("a sheet made at %s is named %s", (at, name) => {
    expect(staffExportFileName(at, "csv")).toBe(name);
  });
});
