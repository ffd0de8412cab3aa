// A seller's day read from the till's own database: a small shop day of sales, payments and refunds,
// with rows either side of its midnights, by other people and deleted.
import { beforeEach, describe, expect, it } from "vitest";
import { DaySummaryRepo } from "../../src/dayEnd/daySummaryRepo";
import { shopDayRange } from "../../src/selling/shopDay";
import { bootedDouble } from "../support/boot";
import type { NativeDouble } from "../support/nativeDouble";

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
