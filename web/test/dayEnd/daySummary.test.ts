// A seller's day read from the till's own database: a small shop day of sales, payments and refunds,
// with rows either side of its midnights, by other people and deleted.
import { beforeEach, describe, expect, it, vi } from "vitest";
import { DaySummaryRepo } from "../../src/dayEnd/daySummaryRepo";
import { DaySummaryFlow, DaySummaryRules, useDaySummaryStore } from "../../src/dayEnd/daySummaryStore";
import { ReceiptPrintPorts } from "../../src/printing/receiptPrintPorts";
import { Helpers } from "../../src/selling/money";
import { resetAllStores } from "../../src/state/resets";
import { useToastStore } from "../../src/ui/toast";
import { shopDayRange } from "../../src/selling/shopDay";
import { bootedDouble } from "../support/boot";
import type { NativeDouble } from "../support/nativeDouble";

// The till's clock is in the shop's zone; the flows read the day in the device's zone.
process.env.TZ = "Africa/Lagos";

const SHOP = "shop-1";
const ME = "u-ada";
const OTHER = "u-bola";
// The shop day of 13 December in Lagos: 12 Dec 23:00 UTC to 13 Dec 23:00 UTC.
const DAY = shopDayRange(Date.parse("2026-12-13T12:00:00Z"), "Africa/Lagos");

let d: NativeDouble;
let ins: (table: string, row: Record<string, unknown>) => void;

function seedDay(insert: typeof ins): void {
  insert("shops", { id: SHOP, name: "Corner Shop", owner_id: OTHER, public_id: "corner" });
  insert("users", { id: ME, full_name: "Ada Obi", email: "ada@shop.test" });
  insert("payment_method_types", { id: "t-cash", code: "cash", label: "Cash" });
  insert("payment_method_types", { id: "t-bank", code: "transfer", label: "Transfer" });
  insert("shop_payment_methods", { id: "pm-cash", shop_id: SHOP, type_id: "t-cash", name: "Cash" });
  insert("shop_payment_methods", { id: "pm-bank", shop_id: SHOP, type_id: "t-bank", name: "Transfer" });
  const sale = (id: string, by: string, at: string, total: number, extra: Record<string, unknown> = {}) =>
    insert("sales", { id, shop_id: SHOP, customer_id: "walk-in", sold_by: by, receipt_no: "R-" + id, quantity: 1, total_price: total, grand_total: total, deposit: total, profit: 0, created_at: at, ...extra });
  let n = 0;
  const money = (sale: string, by: string, at: string, amount: number, method: "cash" | "bank", type = "sale", extra: Record<string, unknown> = {}) =>
    insert("transactions", { id: `t${++n}`, shop_id: SHOP, type, payment_method_id: "pm-" + method, payment_method_type_id: "t-" + method, sales_id: sale, amount, created_by: by, created_at: at, ...extra });

  sale("a", ME, "2026-12-13T08:00:00.000Z", 1000);
  money("a", ME, "2026-12-13T08:00:00.000Z", 600, "cash");
  money("a", ME, "2026-12-13T08:00:00.000Z", 400, "bank");
  money("a", ME, "2026-12-13T15:00:00.000Z", 150, "bank", "sale_refund");
  money("a", OTHER, "2026-12-13T16:00:00.000Z", 999, "cash"); // someone else's hand
  // 23:30 in Lagos: still today. Part paid: 200 on credit.
  sale("b", ME, "2026-12-13T22:30:00.000Z", 550, { discount: 50, grand_total: 500, deposit: 300 });
  money("b", ME, "2026-12-13T22:30:00.000Z", 300.005, "cash");
  // Yesterday's credit sale: a payment today is an old debt collected, yesterday's is not counted.
  sale("c", ME, "2026-12-12T22:30:00.000Z", 800, { deposit: 100 });
  money("c", ME, "2026-12-12T22:45:00.000Z", 100, "cash");
  money("c", ME, "2026-12-13T10:00:00.000Z", 250, "cash");
  // Local midnight: tomorrow's.
  sale("d", ME, "2026-12-13T23:00:00.000Z", 70);
  money("d", ME, "2026-12-13T23:00:00.000Z", 70, "cash");
  // Deleted, someone else's, and money not for a sale.
  sale("e", ME, "2026-12-13T09:00:00.000Z", 5000, { deleted_at: "2026-12-13T09:05:00.000Z" });
  money("e", ME, "2026-12-13T09:00:00.000Z", 5000, "cash", "sale", { deleted_at: "2026-12-13T09:05:00.000Z" });
  sale("f", OTHER, "2026-12-13T11:00:00.000Z", 700);
  money("f", OTHER, "2026-12-13T11:00:00.000Z", 700, "cash");
  insert("transactions", { id: "x1", shop_id: SHOP, type: "expense", payment_method_id: "pm-cash", payment_method_type_id: "t-cash", amount: 40, created_by: ME, created_at: "2026-12-13T12:00:00.000Z" });
}

beforeEach(async () => {
  d = await bootedDouble();
  ins = (table, row) =>
    d.db.prepare(`INSERT INTO ${table} (${Object.keys(row).join(", ")}) VALUES (${Object.keys(row).map(() => "?").join(", ")})`).run(...Object.values(row));
  seedDay(ins);
  resetAllStores();
  ReceiptPrintPorts.reset();
  useToastStore.setState({ toasts: [] });
});

describe("a seller's day", () => {
  it("sums sales, credit, old debts, refunds and each method for the shop day", async () => {
    expect(await DaySummaryRepo.pull(SHOP, ME, DAY)).toEqual({
      staff_name: "Ada Obi",
      shop_name: "Corner Shop",
      currency: "NGN",
      sales_count: 2,
      sales_total: 1500,
      credit_total: 200,
      debt_collected: 250,
      refunds_total: 150,
      methods: [
        { method_name: "Cash", code: "cash", amount: 1150.01 },
        { method_name: "Transfer", code: "transfer", amount: 250 },
      ],
      collected_total: 1400.01,
    });
  });

  it("the next day has only what crossed midnight; an unknown seller has no name and nothing taken", async () => {
    ins("shop_settings", { id: SHOP, shop_id: SHOP, currency: "GHS" });
    const next = await DaySummaryRepo.pull(SHOP, ME, shopDayRange(Date.parse("2026-12-14T12:00:00Z"), "Africa/Lagos"));
    expect(next).toMatchObject({ currency: "GHS", sales_count: 1, sales_total: 70, methods: [{ method_name: "Cash", amount: 70 }], collected_total: 70 });
    expect(await DaySummaryRepo.pull(SHOP, "u-nobody", DAY)).toMatchObject({ staff_name: "", sales_count: 0, methods: [], collected_total: 0 });
  });

  it("a failed read is the summary's own error", async () => {
    d.db.exec("DROP TABLE transactions");
    await expect(DaySummaryRepo.pull(SHOP, ME, DAY)).rejects.toMatchObject({ message: "Failed to load the day's summary", code: "DB_ERROR" });
  });
});

describe("My day", () => {
  const NOON = Date.parse("2026-12-13T12:00:00Z");
  const state = () => useDaySummaryStore.getState();

  it("opens on today's figures; a later opening wins over an older read still running", async () => {
    const first = DaySummaryFlow.open(SHOP, ME, NOON - 86_400_000);
    const second = DaySummaryFlow.open(SHOP, ME, NOON);
    await Promise.all([first, second]);
    expect(state()).toMatchObject({ open: true, day: NOON, loading: false, error: null });
    const v = DaySummaryRules.view(state().data!, NOON, (n) => Helpers.currencyFormat(n, "NGN"));
    expect(v.methods).toEqual([["Cash", "₦1,150.01"], ["Transfer", "₦250"]]);
    expect(v.rows[0]).toEqual(["2 sales", "₦1,500"]);
    expect(v.who).toBe("Ada Obi · 13 Dec 2026");
    expect(DaySummaryRules.view({ ...state().data!, methods: [], sales_count: 1 }, NOON, String)).toMatchObject({
      empty: "No payments taken today",
      rows: [["1 sale", "1500"], ["Sold on credit", "200"], ["Old debts collected", "250"], ["Refunds paid out", "150"]],
    });
  });

  it("a failed read shows the panel's text", async () => {
    d.db.exec("DROP TABLE sales");
    await DaySummaryFlow.open(SHOP, ME, NOON);
    expect(state()).toMatchObject({ loading: false, data: null, error: "Couldn't load your day" });
  });

  it("Open PDF hands an escaped document with the currency's symbol to the PDF path; a failure says so", async () => {
    d.db.prepare("UPDATE users SET full_name = ? WHERE id = ?").run("<b>Ada</b>", ME);
    let html = "";
    d.handlers.set("html_to_pdf", (a) => ((html = String(a.html)), "/tmp/day.pdf"));
    await DaySummaryFlow.open(SHOP, ME, NOON);
    expect(await DaySummaryFlow.openPdf()).toBe("/tmp/day.pdf");
    expect(html).toContain("<title>Day summary – &lt;b&gt;Ada&lt;/b&gt;</title>");
    expect(html).not.toContain("<b>Ada</b>");
    for (const t of ["Money taken", "Total taken", "₦ 1,150.01", "2 sales", "Refunds paid out", "Powered by Brenvik"]) expect(html).toContain(t);
    expect(html).not.toMatch(/<script/i);
    expect(state().busy).toBeNull();
    d.handlers.set("html_to_pdf", () => {
      throw new Error("chromium gone");
    });
    await expect(DaySummaryFlow.openPdf()).rejects.toThrow("Couldn't open the summary");
  });

  it("Print sends the day-summary document to the saved printer, or shows why it could not", async () => {
    const print = vi.fn(async () => {});
    ReceiptPrintPorts.configure({
      host: () => ({ kinds: ["network"], print }),
      savedPrinter: async () => ({ target: { kind: "network", address: "127.0.0.9:9100" }, label: "Front", paperMm: 80 }),
    });
    await DaySummaryFlow.open(SHOP, ME, NOON);
    expect(await DaySummaryFlow.print()).toBe(true);
    const doc = JSON.parse(String((print.mock.calls[0] as unknown[])[1]));
    const texts = JSON.stringify(doc.blocks);
    for (const t of ["DAY SUMMARY", "Ada Obi", "Cash", "₦ 1,150.01", "Total taken", "₦ 1,400.01"]) expect(texts).toContain(t);
    expect(useToastStore.getState().toasts.map((t) => t.text)).toContain("Summary printed");
    ReceiptPrintPorts.configure({ savedPrinter: async () => null });
    expect(await DaySummaryFlow.print()).toBe(false);
    expect(useToastStore.getState().toasts.at(-1)).toMatchObject({ tone: "error", text: expect.stringContaining("No receipt printer") });
  });
});
