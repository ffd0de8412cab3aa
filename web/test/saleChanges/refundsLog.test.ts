import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { bootedDouble } from "../support/boot";
import type { NativeDouble } from "../support/nativeDouble";
import { comparisonWindow, defaultFilters, SalesRefundsData, searchRefunds, type RefundsFilters } from "../../src/saleChanges/refundsLog";
import { SalesRefundsLogActions, useSalesRefundsLogStore } from "../../src/saleChanges/refundsLogStore";

const SHOP = "shop-r";
const NOW = Date.parse("2026-12-13T12:00:00.000Z");
const daysAgo = (n: number) => new Date(NOW - n * 86_400_000).toISOString();

let d: NativeDouble;

function insert(table: string, row: Record<string, unknown>): void {
  const cols = Object.keys(row);
  d.db.prepare(`INSERT INTO ${table} (${cols.join(", ")}) VALUES (${cols.map(() => "?").join(", ")})`).run(...Object.values(row));
}

beforeEach(async () => {
  d = await bootedDouble();
  insert("roles", { id: "r-m", shop_id: SHOP, name: "Manager", slug: "manager" });
  insert("roles", { id: "r-c", shop_id: SHOP, name: "Cashier", slug: "cashier" });
  insert("role_permissions", { id: "p-m", role_id: "r-m", resource: "sales", actions_mask: 15, shop_id: SHOP });
  insert("role_permissions", { id: "p-c", role_id: "r-c", resource: "sales", actions_mask: 7, view_own_records: 1, shop_id: SHOP });
  insert("user_shop_roles", { id: "u1", user_id: "manager", shop_id: SHOP, role_id: "r-m" });
  insert("user_shop_roles", { id: "u2", user_id: "cashier", shop_id: SHOP, role_id: "r-c" });
  insert("users", { id: "cashier", full_name: "Chidi Eze", email: "cashier@shop.test" });
  insert("customers", { id: "ngozi", name: "Ngozi", shop_id: SHOP, created_by: "manager" });
  insert("shop_locations", { id: "front", name: "Front", shop_id: SHOP });
  // Five refunds: 2, 5, 8 and 40 days ago, and one from before the till's 90 days.
  const refunds: Array<[string, number, number, string, string | null]> = [
    ["a", 2, 300, "manager", "ngozi"], ["b", 5, 1200, "cashier", null], ["c", 8, 50, "manager", "ngozi"], ["d", 40, 700, "manager", null], ["old", 120, 999, "manager", null],
  ];
  for (const [id, ago, amount, by, customer] of refunds) {
    insert("sales", { id: `sale-${id}`, shop_id: SHOP, quantity: 1, total_price: 5000, profit: 0, sold_by: by, customer_id: customer ?? "walk", receipt_no: `R-${id.toUpperCase()}` });
    insert("sales_refunds", {
      id, shop_id: SHOP, location_id: "front", sales_id: `sale-${id}`, customer_id: customer ?? "walk", reason: `Returned ${id}`, refund_amount: amount,
      processed_by: by, created_at: daysAgo(ago),
    });
    insert("sales_refund_items", { id: `i-${id}`, sales_refund_id: id, item_id: "rice", qty: 1, unit_price: amount, shop_id: SHOP });
  }
});
afterEach(() => d.close());

const filters = (more: Partial<RefundsFilters> = {}): RefundsFilters => ({ ...defaultFilters(new Date(NOW)), dateFrom: daysAgo(30), ...more });
const ids = async (more: Partial<RefundsFilters>, userId = "manager") =>
  (await SalesRefundsData.getSalesRefundsLog(filters(more), { shopId: SHOP, userId, now: NOW })).data.map((r) => r.id);

describe("the refunds log", () => {
  it.each<[string, Partial<RefundsFilters>, string[]]>([
    ["newest first by default", {}, ["a", "b", "c"]],
    ["by amount, smallest first", { sortCol: "refund_amount", sortDir: "asc" }, ["c", "a", "b"]],
    ["an unknown sort column sorts by date", { sortCol: "refund_amount; DROP TABLE sales_refunds" as never, sortDir: "sideways" as never }, ["a", "b", "c"]],
    ["amount from and to", { amountMin: 100, amountMax: 1000 }, ["a"]],
    ["by customer", { customerId: "ngozi" }, ["a", "c"]],
    ["by processor", { processedBy: "cashier" }, ["b"]],
    ["a start inside the till's 90 days reads the till", { dateFrom: daysAgo(89) }, ["a", "b", "c", "d"]],
  ])("%s", async (_what, more, want) => {
    expect(await ids(more)).toEqual(want);
  });

  it("shows a seller limited to own records only what they processed, with names, counts and totals", async () => {
    const log = await SalesRefundsData.getSalesRefundsLog(filters(), { shopId: SHOP, userId: "cashier", now: NOW });
    expect(log.data).toEqual([expect.objectContaining({ id: "b", receiptNo: "R-B", processedByName: "Chidi Eze", locationName: "Front", customerName: null, itemCount: 1 })]);
    expect(log.totals).toEqual({ totalRefunded: 1200, totalRefunds: 1, avgRefundValue: 1200, affectedSales: 1 });

    const all = await SalesRefundsData.getSalesRefundsLog(filters({ dateFrom: daysAgo(10) }), { shopId: SHOP, userId: "manager", now: NOW });
    expect(all.totals).toEqual({ totalRefunded: 1550, totalRefunds: 3, avgRefundValue: 1550 / 3, affectedSales: 3 });
    // The ten days before hold nothing; the same window a month back holds refund d.
    expect(all.previous.totalRefunds).toBe(0);
    const month = await SalesRefundsData.getSalesRefundsLog(filters({ dateFrom: daysAgo(30) }), { shopId: SHOP, userId: "manager", now: NOW });
    expect(month.previous).toEqual({ totalRefunded: 700, totalRefunds: 1, avgRefundValue: 700, affectedSales: 1 });
  });

  it("reads a refund's lines, and narrows loaded rows by customer, receipt or reason", async () => {
    const detail = await SalesRefundsData.getSalesRefundDetail(SHOP, "a");
    expect(detail?.items).toEqual([expect.objectContaining({ itemId: "rice", qty: 1, unitPrice: 300 })]);
    const rows = (await SalesRefundsData.getSalesRefundsLog(filters(), { shopId: SHOP, userId: "manager", now: NOW })).data;
    expect(searchRefunds(rows, "ngo").map((r) => r.id)).toEqual(["a", "c"]);
    expect(searchRefunds(rows, "r-b").map((r) => r.id)).toEqual(["b"]);
    expect(searchRefunds(rows, "RETURNED C").map((r) => r.id)).toEqual(["c"]);
  });

  it("compares with a window of the same length before, never before the till's 90 days", () => {
    expect(comparisonWindow(daysAgo(10), new Date(NOW).toISOString(), NOW)).toEqual({ from: daysAgo(20), to: new Date(NOW - 10 * 86_400_000 - 1).toISOString() });
    expect(comparisonWindow(daysAgo(60), new Date(NOW).toISOString(), NOW).from).toBe(daysAgo(90));
  });
});

describe("the open refund's detail", () => {
  afterEach(() => (vi.restoreAllMocks(), useSalesRefundsLogStore.setState({ openId: null, detail: null })));

  it("stays shown while it is read again, then shows the new reading; another refund opens from empty", async () => {
    const first = await SalesRefundsData.getSalesRefundDetail(SHOP, "a");
    expect(first?.reason).toBe("Returned a");
    let answer: (v: typeof first) => void = () => {};
    vi.spyOn(SalesRefundsData, "getSalesRefundDetail")
      .mockResolvedValueOnce(first)
      .mockImplementationOnce(() => new Promise((resolve) => (answer = resolve)));
    await SalesRefundsLogActions.open(SHOP, "a");
    const reread = SalesRefundsLogActions.open(SHOP, "a");
    expect(useSalesRefundsLogStore.getState().detail).toBe(first);
    const second = { ...first!, reason: "Returned a, torn" };
    answer(second);
    await reread;
    expect(useSalesRefundsLogStore.getState().detail).toBe(second);

    vi.restoreAllMocks();
    const other = SalesRefundsLogActions.open(SHOP, "b");
    expect(useSalesRefundsLogStore.getState()).toMatchObject({ openId: "b", detail: null });
    await other;
    expect(useSalesRefundsLogStore.getState().detail?.reason).toBe("Returned b");
  });
});
