import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { bootedDouble } from "../support/boot";
import { control, seedId, startBackend, type DevServer } from "../support/backend";
import { memoryStorage } from "../support/storage";
import type { NativeDouble } from "../support/nativeDouble";
import { setBridgeForTests } from "../../src/native/bridge";
import { ApiClient } from "../../src/api/client";
import { CustomersListPullRepo, CustomersLocalPullRepo, since30d } from "../../src/customers/CustomersListPullRepo";

const SHOP = "s1";
const NOW = Date.parse("2026-12-13T12:00:00.000Z");
const day = (ago: number) => new Date(NOW - ago * 86_400_000).toISOString().slice(0, 10);

describe("customers on the desktop", () => {
  let d: NativeDouble;
  beforeAll(async () => {
    d = await bootedDouble();
    const ins = (table: string, row: Record<string, unknown>) =>
      d.db.prepare(`INSERT INTO ${table} (${Object.keys(row).join(", ")}) VALUES (${Object.keys(row).map(() => "?").join(", ")})`).run(...Object.values(row));
    ins("users", { id: "u1", full_name: "Ada Owner", email: "a@x.test" });
    const cust = (id: string, name: string, extra: Record<string, unknown> = {}) =>
      ins("customers", { id, name, shop_id: SHOP, created_by: "u1", created_at: `2026-0${id.length}-01T00:00:00.000Z`, ...extra });
    cust("walkin", "Walk-in", { is_default: 1, created_at: "2026-01-01T00:00:00.000Z" });
    cust("c1", "Bola 50% Stores", { phone: "0801", owing_cap: 1000, created_at: "2026-02-01T00:00:00.000Z" });
    cust("c2", "Chidi", { is_active: 0, created_at: "2026-03-01T00:00:00.000Z" });
    cust("c3", "Gone", { deleted_at: "2026-04-01T00:00:00.000Z" });
    const sale = (id: string, customer: string, due: number, extra: Record<string, unknown> = {}) =>
      ins("sales", { id, shop_id: SHOP, customer_id: customer, quantity: 1, total_price: 500, profit: 0, sold_by: "u1", receipt_no: id, deposit: 500 - due, ...extra });
    sale("s-a", "c1", 200);
    sale("s-b", "c1", 50);
    sale("s-c", "c1", 400, { deleted_at: "2026-12-01T00:00:00.000Z" });
    sale("s-d", "c2", 0);
    const daily = (id: string, customer: string, ago: number, total: number, orders: number) =>
      ins("daily_customer_sales", { id, shop_id: SHOP, customer_id: customer, date: day(ago), total_sales: total, total_orders: orders, updated_at: `${day(ago)}T10:00:00.000Z` });
    daily("d1", "c1", 0, 300, 2);
    daily("d2", "c1", 10, 600, 1);
    daily("d3", "c1", 31, 9999, 9);
    daily("d4", "c2", 29, 100, 1);
  });
  afterAll(() => d.close());

  const names = async (q: object) =>
    (await CustomersLocalPullRepo.getCustomers({ shopId: SHOP, limit: null, ...q }, NOW)).data.map((r) => r.name);

  it("figures for 30 days and what each owes on live sales", async () => {
    const rows = (await CustomersLocalPullRepo.getCustomers({ shopId: SHOP, limit: null, sortKey: "name", sortDir: "asc" }, NOW)).data;
    expect(rows.map((r) => [r.id, r.spent30d, r.orders30d, r.avgOrder, r.owed, r.isOwing, r.isActive, r.isDefault])).toEqual([
      ["c1", 900, 3, 300, 250, true, true, false],
      ["c2", 100, 1, 100, 0, false, false, false],
      ["walkin", 0, 0, 0, 0, false, true, true],
    ]);
    expect(rows[0]!.lastPurchaseAt).toBe(`${day(0)}T10:00:00.000Z`);
    expect(since30d(NOW)).toBe(day(30));
  });

  it.each<[object, string[]]>([
    [{}, ["Chidi", "Bola 50% Stores", "Walk-in"]],
    [{ sortKey: "spent30d", sortDir: "desc" }, ["Bola 50% Stores", "Chidi", "Walk-in"]],
    [{ search: "50%" }, ["Bola 50% Stores"]],
    [{ search: "%" }, ["Bola 50% Stores"]],
    [{ search: "_" }, []],
    [{ search: "0801" }, ["Bola 50% Stores"]],
    [{ status: "inactive" }, ["Chidi"]],
    [{ performance: "no-sales" }, ["Walk-in"]],
    [{ spendMin: 100, spendMax: 500 }, ["Chidi"]],
    [{ isOwing: true }, ["Bola 50% Stores"]],
    [{ sortKey: "name; DROP TABLE customers" as never }, ["Chidi", "Bola 50% Stores", "Walk-in"]],
  ])("filters %j", async (q, want) => {
    expect(await names(q)).toEqual(want);
  });

  it("pages by one extra row", async () => {
    const p1 = await CustomersLocalPullRepo.getCustomers({ shopId: SHOP, limit: 2, page: 1 }, NOW);
    const p2 = await CustomersLocalPullRepo.getCustomers({ shopId: SHOP, limit: 2, page: 2 }, NOW);
    expect([p1.data.length, p1.has_more, p2.data.length, p2.has_more]).toEqual([2, true, 1, false]);
  });

  it("a customer's detail has every one of the last 30 days, and the total owed", async () => {
    const detail = (await CustomersLocalPullRepo.getCustomerDetailsWithSales(SHOP, "c1", NOW))!;
    expect(detail.created_by_name).toBe("Ada Owner");
    expect(detail.sales).toHaveLength(30);
    expect(detail.sales[29]).toEqual({ date: day(0), total: 300 });
    expect(detail.sales[19]).toEqual({ date: day(10), total: 600 });
    expect(detail.sales.reduce((n, s) => n + s.total, 0)).toBe(900);
    expect(await CustomersLocalPullRepo.getCustomerDetailsWithSales(SHOP, "c3", NOW)).toBeNull();
    expect(await CustomersListPullRepo.getCustomerTotalOwing(SHOP, "c1")).toBe(250);
  });
});

describe("customers in the web runtime", () => {
  let dev: DevServer;
  beforeAll(async () => {
    dev = await startBackend();
  });
  afterAll(async () => {
    await dev?.close();
  });

  it("reads the list, a customer and what they owe from the double", async () => {
    memoryStorage();
    setBridgeForTests(null);
    const s = await control(dev, "POST", "/dev-sign-in", {});
    ApiClient.configure({ baseUrl: dev.url, getAccessToken: async () => s.access_token });
    const shop = await seedId("shop:main");
    const page = await CustomersListPullRepo.getCustomers({ shopId: shop, limit: 1, sortKey: "name", sortDir: "asc" });
    expect(page.data).toHaveLength(1);
    expect(page.has_more).toBe(true);
    const first = page.data[0]!;
    expect(typeof (await CustomersListPullRepo.getCustomerTotalOwing(shop, first.id))).toBe("number");
    expect((await CustomersListPullRepo.getCustomerDetailsWithSales(shop, first.id))?.sales).toHaveLength(30);
    expect(await CustomersListPullRepo.getCustomerDetailsWithSales(shop, "nobody")).toBeNull();
    await expect(CustomersListPullRepo.getCustomers({ shopId: "not-mine" })).rejects.toMatchObject({
      code: "DB_ERROR",
      message: "Error getting customers: No access to this shop",
    });
  });
});
