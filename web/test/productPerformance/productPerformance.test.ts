import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { ApiClient } from "../../src/api/client";
import { LagosDays } from "../../src/periods/lagosDays";
import { finishDeadStock } from "../../src/productPerformance/deadStockLocal";
import { ProductPerformanceLocal } from "../../src/productPerformance/perfLocalRepo";
import { ProductPerformanceRemote } from "../../src/productPerformance/perfRemoteRepo";
import { ProductPerformanceRepo } from "../../src/productPerformance/perfRepo";
import { lastSaleText, marginText, OFFLINE_RANGE, periodOf, PP_SORT_OPTIONS, stockLine, type PerfTimeFilter, stockState, unitsText, velocityText } from "../../src/productPerformance/perfRules";
import type { PerfQuery } from "../../src/productPerformance/perfTypes";
import { control, seedId, startBackend, type DevServer } from "../support/backend";
import { bootedDouble } from "../support/boot";
import { loadDemoShop } from "../support/localSeed";
import type { NativeDouble } from "../support/nativeDouble";
import { BACK_STORE, fixtureRows } from "./fixture";
import { initialTaxFilters, taxFreshness, taxReportExportRows, TaxReportRepo } from "../../src/productPerformance/taxReport";

describe("cells", () => {
  it.each([
    // revenue, no-cost revenue, margin, text
    [0, 0, 0, "—"],
    [-5, 0, 10, "—"],
    [400, 400, 0, "No cost"],
    [730, 0, 38.356, "38.4%"],
  ])("margin of %d with %d uncosted at %d reads %s", (revenue, noCost, margin, text) => {
    expect(marginText(revenue, noCost, margin)).toBe(text);
  });

  it("writes units, velocity, last sale and the stock state as the screen shows them", () => {
    expect([1000, 1001, 2_500_000, 7.5].map(unitsText)).toEqual(["1000", "1.0K", "2.5M", "7.5"]);
    expect(velocityText(0.5714)).toBe("0.57/day");
    expect([0, 1, 12, null].map(lastSaleText)).toEqual(["Today", "Yesterday", "12d ago", "—"]);
    expect([stockState(0, 5), stockState(5, 5), stockState(6, 5), stockState(1, 0)]).toEqual(["Out of stock", "Low stock", "Healthy stock", "Healthy stock"]);
    expect([stockLine(10, 12), stockLine(4, 0), stockLine(1, 0)]).toEqual(["10 units on hand · reorder at 12", "4 units on hand", "1 unit on hand"]);
  });

  it("covers today, the last 7 or 30 days, or a custom range of at most a year", () => {
    expect(["today", "week", "month"].map((f) => periodOf(f as PerfTimeFilter, "2026-03-01"))).toEqual([
      { start: "2026-03-01", end: "2026-03-01" },
      { start: "2026-02-23", end: "2026-03-01" },
      { start: "2026-01-31", end: "2026-03-01" },
    ]);
    expect(periodOf("custom", "2026-12-13", { start: "2024-02-29", end: "2026-12-13" })).toEqual({ start: "2024-02-29", end: "2025-02-28" });
    expect(periodOf("custom", "2026-12-13", { start: "2026-12-10", end: "2026-12-01" })).toEqual({ start: "2026-11-14", end: "2026-12-13" });
  });

  it("puts a product never sold before one that stopped selling at the same stock value", () => {
    const c = (id: string, value: number, last: string | null) => ({ item_id: id, name: id, stock_qty: 1, stock_value: value, last_sale_day: last, total_sold: 0, category_name: null });
    const rows = finishDeadStock([c("b", 600, "2026-11-01"), c("a", 600, null), c("z", 900, "2026-12-01"), c("c", 600, "2026-10-01")], "2026-12-13");
    expect(rows.map((r) => [r.item_id, r.bucket, r.days_since_last_sale])).toEqual([
      ["z", "stopped_selling", 12],
      ["a", "never_sold", null],
      ["c", "stopped_selling", 73],
      ["b", "stopped_selling", 42],
    ]);
  });
});

// The same history in the till's database and in the double, read both ways for the last 7 days.
describe("product performance on the till and from the server", () => {
  let d: NativeDouble;
  let dev: DevServer;
  let q: PerfQuery;
  let owner: string;
  const today = LagosDays.today(Date.now());

  beforeAll(async () => {
    d = await bootedDouble();
    await loadDemoShop(d, ["users", "roles", "role_permissions", "user_shop_roles", "shop_locations", "customers", "inventory", "item_categories", "item_category_lists", "item_pricing", "stock_ledger"]);
    dev = await startBackend();
    const s = await control(dev, "POST", "/dev-sign-in", {});
    ApiClient.configure({ baseUrl: dev.url, getAccessToken: async () => s.access_token });
    owner = s.user.id;
    const ids = {
      shop: await seedId("shop:main"), main: await seedId("location:main"), owner, walkIn: await seedId("customer:walk-in"),
      ngozi: await seedId("customer:ngozi"), tunde: await seedId("customer:tunde"),
    };
    const rows = fixtureRows(ids);
    for (const { table, row } of rows) {
      const keys = Object.keys(row);
      d.db.prepare(`INSERT INTO ${table} (${keys.join(", ")}) VALUES (${keys.map(() => "?").join(", ")})`).run(...keys.map((k) => row[k] ?? null));
    }
    await control(dev, "POST", "/changes", { shop_id: ids.shop, changes: rows });
    q = { shopId: ids.shop, start: LagosDays.addDays(today, -6), end: today, userId: owner };
  });
  afterAll(async () => {
    await dev?.close();
  });

  it("lists what sold, the archived product too, with a week's velocity for a product created mid-week", async () => {
    const page = await ProductPerformanceLocal.list(q, { limit: 25, offset: 0, sortKey: "revenue", sortDir: "desc" });
    expect(page.has_more).toBe(false);
    expect(page.data.map((r) => [r.item_id, r.units_sold, r.revenue, r.margin_pct, r.velocity, r.days_since_last_sale, r.stock_qty])).toEqual([
      ["pp-rice", 1, 1000, 10, 0.1429, 0, null],
      ["pp-juice", 7, 730, 38.36, 1, 0, 10],
      ["pp-eggs", 7, 700, 30, 1, 0, null],
      ["pp-bread", 4, 400, 0, 0.5714, 2, null],
    ]);
    expect(page.data[1]).toMatchObject({ category_name: "Breakfast", brand_name: "Acme", costed_revenue: 730, no_cost_revenue: 0 });
    expect(page.data[3]).toMatchObject({ no_cost_revenue: 400, costed_revenue: 0 });
    // Undefined stock sorts last whichever way, then name; a page of two says more follow.
    const byStock = await ProductPerformanceLocal.list(q, { limit: 2, offset: 0, sortKey: "stock_qty", sortDir: "asc" });
    expect([byStock.data.map((r) => r.item_id), byStock.has_more]).toEqual([["pp-juice", "pp-bread"], true]);
    const next = await ProductPerformanceLocal.list(q, { limit: 2, offset: 2, sortKey: "stock_qty", sortDir: "asc" });
    expect([next.data.map((r) => r.item_id), next.has_more]).toEqual([["pp-eggs", "pp-rice"], false]);
    const filtered = await ProductPerformanceLocal.list({ ...q, categoryIds: ["pp-drinks"], search: "JUI" }, { limit: 25, offset: 0, sortKey: "name", sortDir: "asc" });
    expect(filtered.data.map((r) => r.item_id)).toEqual(["pp-juice"]);
  });

  it("offers a browser the server's categories to filter by, having no shop database", async () => {
    const names = (await ProductPerformanceRepo.categoryChoices(q.shopId, { web: true })).map((c) => c.name);
    expect(names).toEqual(expect.arrayContaining(["Breakfast"]));
  });

  it("counts a product in each of its categories, with the categories' best brands", async () => {
    const cats = await ProductPerformanceLocal.categories(q);
    expect(cats.map((c) => [c.name, c.revenue, c.units_sold, c.top_brands.map((b) => [b.name, b.revenue])])).toEqual([
      ["Breakfast", 1830, 18, [["Acme", 1430], ["Baker", 400]]],
      ["Drinks", 730, 7, [["Acme", 730]]],
    ]);
    const kpis = await ProductPerformanceLocal.kpis(q);
    expect(kpis).toMatchObject({ units_sold: 19, revenue: 2830, profit: 990, margin_pct: 24.28, no_cost_revenue: 400, need_cost_count: 1, products_sold: 4 });
    const weekly = await ProductPerformanceLocal.trend(q, "weekly", null);
    expect(weekly[0]?.bucket).toBe(q.start);
    expect(weekly.reduce((n, t) => n + t.revenue, 0)).toBe(2830);
    const daily = await ProductPerformanceLocal.trend(q, "daily", null);
    expect(daily.map((t) => t.revenue)).toEqual([0, 0, 0, 200, 400, 300, 1930]);
  });

  it("details one product: customers by name, stock against its reorder point, days of stock and its price changes", async () => {
    const detail = await ProductPerformanceLocal.detail(q, "pp-juice");
    expect(detail.top_customers.map((c) => [c.name, c.quantity, c.last_purchase_day])).toEqual([
      ["Ngozi Balogun", 3, LagosDays.addDays(today, -1)],
      ["Tunde Bakare", 2, today],
    ]);
    expect([detail.stock_on_hand, detail.reorder_point, detail.velocity, detail.days_of_stock]).toEqual([10, 12, 1, 10]);
    expect(detail.price_history.map((p) => [p.selling_price, p.cost_price])).toEqual([[115, 70], [100, 60]]);
    expect(detail.by_location.map((l) => [l.name, l.revenue])).toEqual([["Main shop", 500], ["Back store", 230]]);
  });

  it("finds dead stock: never sold before stopped selling at equal value, nothing that sold this month", async () => {
    const rows = await ProductPerformanceRepo.deadStock(q.shopId, 30, owner, { web: false });
    const mine = rows.filter((r) => r.item_id.startsWith("pp-"));
    expect(mine.map((r) => [r.item_id, r.bucket, r.stock_qty, r.stock_value, r.days_since_last_sale, r.total_sold])).toEqual([
      ["pp-cheese", "never_sold", 5, 600_000, null, 0],
      ["pp-dates", "stopped_selling", 6, 600_000, 40, 1],
    ]);
  });

  it("agrees with the server on every figure", async () => {
    const both = async <T>(local: () => Promise<T>, remote: () => Promise<T>) => expect(await remote()).toEqual(await local());
    for (const [sortKey] of PP_SORT_OPTIONS) {
      for (const sortDir of ["asc", "desc"] as const) {
        const a = { limit: 3, offset: 1, sortKey, sortDir };
        await both(() => ProductPerformanceLocal.list(q, a), () => ProductPerformanceRemote.list(q, a));
      }
    }
    const at = { ...q, locationId: BACK_STORE, brandId: "pp-acme" };
    await both(() => ProductPerformanceLocal.kpis(q), () => ProductPerformanceRemote.kpis(q));
    await both(() => ProductPerformanceLocal.kpis(at), () => ProductPerformanceRemote.kpis(at));
    await both(() => ProductPerformanceLocal.trend(q, "weekly", null), () => ProductPerformanceRemote.trend(q, "weekly", null));
    await both(() => ProductPerformanceLocal.trend(q, "daily", null), () => ProductPerformanceRemote.trend(q, "daily", null));
    await both(() => ProductPerformanceLocal.brands(q), () => ProductPerformanceRemote.brands(q));
    await both(() => ProductPerformanceLocal.categories(q), () => ProductPerformanceRemote.categories(q));
    await both(() => ProductPerformanceLocal.locations(at, null), () => ProductPerformanceRemote.locations(at, null));
    await both(() => ProductPerformanceLocal.detail(q, "pp-juice"), () => ProductPerformanceRemote.detail(q, "pp-juice"));
    const { DeadStockLocal } = await import("../../src/productPerformance/deadStockLocal");
    await both(() => DeadStockLocal.list(q.shopId, 30, owner, Date.now()), () => ProductPerformanceRemote.deadStock(q.shopId, 30));
  });

  // Back store, this month, worked by hand: eggs 700 exclusive of 10 % (tax 70, gross 770); juice 230
  // inclusive of 15 % (tax 230 × 15 ÷ 115 = 30, net 200); rice 1000 untaxed; the deleted flour sale
  // counts nowhere. Two sales; 2000 gross, 100 tax, 1900 net, 1000 taxable and 1000 exempt.
  it("reports the month's tax per product from inclusive, exclusive and untaxed lines", async () => {
    TaxReportRepo.forget();
    const f = { ...initialTaxFilters(today), locationId: BACK_STORE };
    const o = { today };
    expect(await TaxReportRepo.kpis(q.shopId, f, o)).toMatchObject({
      gross_sales: 2000, total_tax_collected: 100, net_sales: 1900, taxable_sales: 1000, exempt_sales: 1000, total_qty_sold: 10, transaction_count: 2,
    });
    const page = await TaxReportRepo.items(q.shopId, { ...f, sortCol: "tax_collected" }, 1, o, 2);
    expect([page.total_count, page.items.map((i) => [i.product_name, i.qty_sold, i.gross_sales, i.tax_collected, i.net_sales, i.taxable_sales, i.exempt_sales])]).toEqual([
      3,
      [
        ["Eggs", 7, 770, 70, 700, 770, 0],
        ["Apple Juice", 2, 230, 30, 200, 230, 0],
      ],
    ]);
    const narrowed = await TaxReportRepo.items(q.shopId, { ...f, brandId: "pp-acme", sortCol: "product_name", sortDir: "asc" }, 1, o);
    expect(narrowed.items.map((i) => i.product_name)).toEqual(["Apple Juice", "Eggs"]);
    expect((await TaxReportRepo.items(q.shopId, { ...f, search: "RIC" }, 1, o)).items.map((i) => i.exempt_sales)).toEqual([1000]);
    const sheet = taxReportExportRows(await TaxReportRepo.exportRows(q.shopId, f));
    expect(sheet.headers.slice(0, 8)).toEqual(["Product", "Category", "Brand", "Tax rate (%)", "Qty sold", "Gross sales", "Tax collected", "Net sales"]);
    expect(sheet.rows).toEqual([
      ["Rice", "", "", 0, 1, 1000, 0, 1000, 0, 1000, 1],
      ["Eggs", "Breakfast", "Acme", 10, 7, 770, 70, 700, 770, 0, 1],
      ["Apple Juice", "Breakfast", "Acme", 15, 2, 230, 30, 200, 230, 0, 1],
    ]);
  });

  it("keeps the current month fresh for five minutes and a past month for the half hour it is held", () => {
    expect(taxFreshness({ year: 2026, month: 12 }, "2026-12-13")).toEqual({ freshMs: 300_000, keepMs: 300_000 });
    expect(taxFreshness({ year: 2026, month: 11 }, "2026-12-13")).toEqual({ freshMs: 1_800_000, keepMs: 1_800_000 });
  });

  it("asks the server for a period older than the till holds, and says so when it cannot be reached", async () => {
    const old = { ...q, start: LagosDays.addDays(today, -100) };
    const kpis = await ProductPerformanceRepo.kpis(old, { web: false });
    expect(kpis.revenue).toBe(2980); // the dates sold 40 days ago count in the longer period
    ApiClient.configure({ baseUrl: "http://127.0.0.1:9", getAccessToken: async () => "t" });
    try {
      await expect(ProductPerformanceRepo.kpis(old, { web: false })).rejects.toThrow(OFFLINE_RANGE);
      // The till's own period never asks the server; dead stock falls back on the till's rows.
      expect((await ProductPerformanceRepo.kpis(q, { web: false })).revenue).toBe(2830);
      const dead = await ProductPerformanceRepo.deadStock(q.shopId, 30, owner, { web: false });
      expect(dead.some((r) => r.item_id === "pp-cheese")).toBe(true);
      await expect(ProductPerformanceRepo.deadStock(q.shopId, 30, owner, { web: true })).rejects.toThrow("Couldn't load dead stock.");
    } finally {
      const s = await control(dev, "POST", "/dev-sign-in", {});
      ApiClient.configure({ baseUrl: dev.url, getAccessToken: async () => s.access_token });
    }
  });
});
