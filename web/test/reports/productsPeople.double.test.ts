// Products, staff and customers of a period, on a fixture of sales worked out by hand: the till's own
// report from its database and the double's from its rows must agree, and both must be right. Days
// are the shop clock's for both; every sale is at noon UTC, well inside its shop day.
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { bootedDouble } from "../support/boot";
import { downloadTables, shopApi } from "../support/doubleShop";
import type { NativeDouble } from "../support/nativeDouble";
import { control, requestsTo, resetSignedIn, seedId, startBackend, type DevServer } from "../support/backend";
import { ApiClient } from "../../src/api/client";
import { setBridgeForTests } from "../../src/native/bridge";
import { LagosDays } from "../../src/periods/lagosDays";
import { ProductsReportRepo } from "../../src/reports/productsReportRepo";
import { PeopleReportRepo } from "../../src/reports/peopleReportRepo";
import { CustomerHistoryRepo, HISTORY_FAILED } from "../../src/reports/peopleReportHistory";
import { OFFLINE_RANGE, REPORT_FAILED, analyticsPath } from "../../src/reports/productsReportSource";
import type { ReportPeriod } from "../../src/reports/periods";
import { useAuthStore } from "../../src/state/auth";

const today = LagosDays.today(Date.now());
const at = (daysAgo: number) => `${LagosDays.addDays(today, -daysAgo)}T12:00:00.000Z`;
const week = (channel: ReportPeriod["channel"] = "all"): ReportPeriod => ({
  start: LagosDays.addDays(today, -6), end: today, compareStart: LagosDays.addDays(today, -13), compareEnd: LagosDays.addDays(today, -7), channel,
});

let dev: DevServer;
let d: NativeDouble;
let token: string;
let shop: string;
const id = {} as Record<"owner" | "cashier" | "location" | "walkIn" | "baseline", string>;
const api = shopApi(() => dev, () => shop, () => token);
const server = (kind: "products" | "people", p: ReportPeriod) => api(analyticsPath(shop, kind, p).replace(`/v1/shops/${shop}/`, ""));

async function fixture(): Promise<void> {
  for (const k of ["owner", "cashier"] as const) id[k] = await seedId(`user:${k}`);
  id.location = await seedId("location:main");
  id.walkIn = await seedId("customer:walk-in");
  const row = (table: string, r: Record<string, unknown>) => ({ table, row: { shop_id: shop, ...r } });
  const product = (pid: string, name: string, cost: number, stock: number, active = 1) => [
    row("inventory", { id: pid, name, is_active: active, has_options: 0, created_by: id.owner }),
    row("item_pricing", { id: `price-${pid}`, item_id: pid, cost_price: cost, selling_price: cost * 2, is_base: 1, multiplier: 1 }),
    ...(stock ? [row("stock_ledger", { id: `ledger-${pid}`, item_id: pid, location_id: id.location, delta: stock, reason: "opening_stock", created_by: id.owner })] : []),
  ];
  const customer = (cid: string, name: string, phone: string | null) => row("customers", { id: cid, name, phone, is_default: 0, is_active: 1, created_by: id.owner });
  type Line = [item: string, qty: number, total: number, profit: number];
  const sale = (sid: string, daysAgo: number, seller: string, cust: string, lines: Line[], extra: Record<string, unknown> = {}) => {
    const total = lines.reduce((n, l) => n + l[2], 0);
    const discount = Number(extra.discount ?? 0);
    return [
      row("sales", {
        id: sid, receipt_no: `R-${sid}`, sold_by: seller, customer_id: cust, sales_location_id: id.location, quantity: lines.reduce((n, l) => n + l[1], 0),
        total_price: total, grand_total: total - discount, discount, tax_amount: 0, deposit: total - discount, amount_due: 0,
        profit: lines.reduce((n, l) => n + l[3], 0), created_at: at(daysAgo), ...extra,
      }),
      ...lines.map(([item, quantity, totalPrice, profit], i) =>
        row("sold_items", { id: `${sid}-${i}`, sales_id: sid, item_id: item, quantity, total_price: totalPrice, total_profit: profit, tax_rate: 0, created_by: seller })),
    ];
  };
  const changes = [
    ...product("p-rice", "Alpha rice", 100, 50),
    ...product("p-oil", "Beta oil", 150, 0),
    ...product("p-soap", "Gamma soap", 200, 5), // in stock; last sold 30 days ago, just outside the window
    ...product("p-tea", "Delta tea", 50, 0),
    ...product("p-old", "Old stock", 10, 9, 0), // in stock but switched off
    customer("c-amaka", "Amaka Obi", "+2348011111111"), // bought before the period: returning
    customer("c-chidi", "Chidi Nwosu", null), // first sale in the period: new
    customer("c-efe", "Efe Okon", "+2348033333333"), // bought 100 days ago: returning by the server's summary
    customer("c-bola", "Bola Ade", "+2348044444444"), // four visits 30-60 days ago, then nothing: lapsed
    ...sale("s1", 1, id.owner, "c-amaka", [["p-rice", 3, 1600, 300]], { discount: 100 }),
    ...sale("s2", 2, id.cashier, id.walkIn, [["p-oil", 1, 500, 500]]), // profit = price: sold with no cost
    ...sale("s3", 3, id.owner, "c-chidi", [["p-rice", 2, 1000, 200], ["p-oil", 2, 1000, 200]], { order_id: "ord-1" }),
    ...sale("s4", 2, id.cashier, "c-chidi", [["p-rice", 1, 700, 100]], { deleted_at: at(1) }),
    ...sale("s5", 4, "ghost-seller", "c-efe", [["p-tea", 4, 800, 0]]), // profit 0: no cost
    ...sale("s6", 20, id.owner, "c-amaka", [["p-rice", 1, 900, 150]]),
    ...sale("s7", 100, id.owner, "c-efe", [["p-rice", 1, 600, 100]]),
    ...[30, 40, 50, 60].flatMap((n) => sale(`b${n}`, n, id.owner, "c-bola", [[n === 30 ? "p-soap" : "p-rice", 1, 1000, 200]])),
    row("sales_refunds", { id: "r1", location_id: id.location, sales_id: "s1", customer_id: "c-amaka", refund_amount: 100, processed_by: id.owner, created_at: at(1) }),
  ];
  await control(dev, "POST", "/changes", { shop_id: shop, changes });
}

beforeAll(async () => {
  dev = await startBackend();
  shop = await seedId("shop:main");
  token = await resetSignedIn(dev, "owner@shop.test");
  ApiClient.configure({ baseUrl: dev.url, getAccessToken: async () => token });
  id.baseline = JSON.stringify((await server("products", week())).unsold);
  await fixture();
  d = await bootedDouble();
  await downloadTables(api, [
    "users", "customers", "inventory", "item_pricing", "stock_ledger", "sales", "sold_items", "sales_refunds", "daily_customer_sales",
  ]);
  // The till keeps three months: the 100-day-old sale is known to it only through the customer summary.
  d.db.prepare("DELETE FROM sales WHERE id = 's7'").run();
});
afterAll(async () => {
  d?.close();
  await dev?.close();
});

describe("products of a period", () => {
  it("sums each product, ranks the three lists and counts stock not selling, locally as on the server", async () => {
    const local = await ProductsReportRepo.products(shop, week());
    expect(local).toEqual(await server("products", week()));
    const row = (pid: string) => local.products.find((p) => p.item_id === pid);
    expect(row("p-rice")).toEqual({ item_id: "p-rice", name: "Alpha rice", units: 5, revenue: 2600, profit: 500, margin: 500 / 2600, revenue_no_cost: 0 });
    // Beta oil: one line at 500 with profit 500 counts as no cost; its margin is the costed line's alone.
    expect(row("p-oil")).toMatchObject({ units: 3, revenue: 1500, profit: 700, margin: 0.2, revenue_no_cost: 500 });
    expect(row("p-tea")).toMatchObject({ revenue: 800, margin: null, revenue_no_cost: 800 });
    expect(local.totals).toEqual({ products: 3, units: 12, revenue: 4900, revenue_no_cost: 1300 });
    const names = (l: { name: string }[]) => l.map((p) => p.name);
    expect([names(local.top_revenue), names(local.top_profit), names(local.top_no_cost)]).toEqual([
      ["Alpha rice", "Beta oil", "Delta tea"], ["Beta oil", "Alpha rice"], ["Delta tea", "Beta oil"],
    ]);
    // Gamma soap (5 at 200) joins the seeded stock that never sold; Alpha rice sold, Old stock is off.
    const before = JSON.parse(id.baseline);
    expect(local.unsold).toEqual({ count: before.count + 1, units: before.units + 5, value: before.value + 1000 });
  });

  it("online keeps only sales with an order", async () => {
    const local = await ProductsReportRepo.products(shop, week("online"));
    expect(local).toEqual(await server("products", week("online")));
    expect(local.products.map((p) => [p.name, p.revenue])).toEqual([["Alpha rice", 1000], ["Beta oil", 1000]]);
  });
});

describe("staff and customers of a period", () => {
  it("sellers, named and walk-in, new and returning, top and lapsed customers, locally as on the server", async () => {
    const local = await PeopleReportRepo.people(shop, week());
    expect(local).toEqual(await server("people", week()));
    expect(local.sellers.map((s) => [s.name, s.sales, s.revenue, s.gross_profit, s.discounts, s.average_sale, s.deleted, s.deleted_amount, s.refunds, s.refunds_amount])).toEqual([
      ["Amara Okafor", 2, 3500, 700, 100, 1750, 0, 0, 1, 100],
      ["Unknown", 1, 800, 0, 0, 800, 0, 0, 0, 0],
      ["Chidi Eze", 1, 500, 500, 0, 500, 1, 700, 0, 0],
    ]);
    expect(local.customers).toEqual({
      named_sales: 3, named_revenue: 4300, walk_in_sales: 1, walk_in_revenue: 500,
      new_customers: 1, new_revenue: 2000, returning_customers: 2, returning_revenue: 2300,
    });
    expect(local.top_customers.map((c) => [c.name, c.visits, c.revenue, c.last_day, c.phone])).toEqual([
      ["Chidi Nwosu", 1, 2000, LagosDays.addDays(today, -3), null],
      ["Amaka Obi", 1, 1500, LagosDays.addDays(today, -1), "+2348011111111"],
      ["Efe Okon", 1, 800, LagosDays.addDays(today, -4), "+2348033333333"],
    ]);
    // In store leaves out the online sale (Chidi's), so Chidi drops from the customers and the owner's figures.
    const inStore = await PeopleReportRepo.people(shop, week("in_store"));
    expect(inStore).toEqual(await server("people", week("in_store")));
    expect([inStore.sellers[0]!.revenue, inStore.customers.new_customers, inStore.top_customers.map((c) => c.name)]).toEqual([1500, 0, ["Amaka Obi", "Efe Okon"]]);
    expect(local.lapsed).toEqual([
      { customer_id: "c-bola", name: "Bola Ade", phone: "+2348044444444", visits: 4, revenue: 4000, last_day: LagosDays.addDays(today, -30), days_away: 30 },
    ]);
  });
});

describe("what a reader's role lets the tabs count", () => {
  // Read at noon today, so yesterday's noon sale is a day old and the one before two days.
  const clock = { now: Date.parse(`${today}T12:00:00.000Z`) };
  type Want = { products: string[]; sellers: [string, number, number, number, number][]; lapsed: string[] };
  const cases: [string, "owner" | "cashier", { own: number; hours: number | null } | null, Want][] = [
    ["the owner reads every sale", "owner", null, {
      products: ["Alpha rice", "Beta oil", "Delta tea"],
      sellers: [["Amara Okafor", 2, 3500, 0, 100], ["Unknown", 1, 800, 0, 0], ["Chidi Eze", 1, 500, 1, 0]],
      lapsed: ["c-bola"],
    }],
    // Their own sales: Beta oil, and their deleted sale still counts as deleted.
    ["the cashier reads their own", "cashier", { own: 1, hours: null }, {
      products: ["Beta oil"], sellers: [["Chidi Eze", 1, 500, 1, 0]], lapsed: [],
    }],
    // A read window keeps a role to its own sales as well: yesterday's sale is the owner's, and the
    // cashier's are two days old.
    ["the cashier reads 36 hours back", "cashier", { own: 0, hours: 36 }, { products: [], sellers: [], lapsed: [] }],
    ["the cashier reads 60 hours back", "cashier", { own: 0, hours: 60 }, {
      products: ["Beta oil"], sellers: [["Chidi Eze", 1, 500, 1, 0]], lapsed: [],
    }],
  ];
  it.each(cases)("%s", async (_, who, sales, want) => {
    const session = useAuthStore.getState().session;
    d.db.prepare("DELETE FROM role_permissions WHERE role_id = 'reader-role'").run();
    d.db.prepare("INSERT OR IGNORE INTO roles (id, shop_id, name, slug) VALUES ('reader-role', ?, 'Reader', 'reader')").run(shop);
    d.db.prepare("INSERT OR IGNORE INTO user_shop_roles (id, user_id, shop_id, role_id) VALUES ('reader-usr', ?, ?, 'reader-role')").run(id.cashier, shop);
    for (const [resource, own, hours] of [["reports", 0, null], ["sales", sales?.own ?? 0, sales?.hours ?? null]] as const)
      d.db.prepare("INSERT INTO role_permissions (id, role_id, resource, actions_mask, view_own_records, read_window_hours, shop_id) VALUES (?, 'reader-role', ?, 1, ?, ?, ?)")
        .run(`reader-${resource}`, resource, own, hours, shop);
    useAuthStore.setState({ session: { access_token: token, user: { id: id[who] } } as never });
    try {
      const products = await ProductsReportRepo.products(shop, week(), clock);
      expect(products.products.map((p) => p.name)).toEqual(want.products);
      const people = await PeopleReportRepo.people(shop, week(), clock);
      expect(people.sellers.map((s) => [s.name, s.sales, s.revenue, s.deleted, s.refunds_amount])).toEqual(want.sellers);
      expect(people.lapsed.map((c) => c.customer_id)).toEqual(want.lapsed);
    } finally {
      useAuthStore.setState({ session });
    }
  });
});

describe("where a report comes from", () => {
  const old: ReportPeriod = { ...week(), start: LagosDays.addDays(today, -100), end: LagosDays.addDays(today, -95) };

  it("a period starting 100 days back is asked of the server; offline it says to connect", async () => {
    const mark = dev.log.list().at(-1)?.seq ?? 0;
    const path = `/v1/shops/${shop}/analytics/products`;
    expect((await ProductsReportRepo.products(shop, old)).totals.revenue).toBe(600);
    expect(requestsTo(dev, path, mark)).toBe(1);
    await ProductsReportRepo.products(shop, week());
    expect(requestsTo(dev, path, mark)).toBe(1);

    ApiClient.configure({ baseUrl: "http://127.0.0.1:9", getAccessToken: async () => token });
    try {
      await expect(ProductsReportRepo.products(shop, old)).rejects.toMatchObject({ message: OFFLINE_RANGE });
      await expect(PeopleReportRepo.people(shop, old)).rejects.toMatchObject({ message: OFFLINE_RANGE });
    } finally {
      ApiClient.configure({ baseUrl: dev.url, getAccessToken: async () => token });
    }
    // An answer that refuses is not "offline".
    await expect(PeopleReportRepo.people("other-shop", old)).rejects.toMatchObject({ message: REPORT_FAILED.people });
  });

  it("in a browser even this week's report comes from the server, and a lost connection reads as a failure", async () => {
    setBridgeForTests(null);
    try {
      const mark = dev.log.list().at(-1)?.seq ?? 0;
      await PeopleReportRepo.people(shop, week());
      expect(requestsTo(dev, `/v1/shops/${shop}/analytics/people`, mark)).toBe(1);
      ApiClient.configure({ baseUrl: "http://127.0.0.1:9", getAccessToken: async () => token });
      await expect(ProductsReportRepo.products(shop, week())).rejects.toMatchObject({ message: REPORT_FAILED.products });
    } finally {
      setBridgeForTests(d.bridge);
      ApiClient.configure({ baseUrl: dev.url, getAccessToken: async () => token });
    }
  });
});

describe("a customer's purchase history", () => {
  it("pages the server's sales newest first, and without an answer reads what the till holds", async () => {
    const first = await CustomerHistoryRepo.history(shop, "c-bola", 3, 0);
    expect(first.data.map((s) => s.sale_id)).toEqual(["b30", "b40", "b50"]);
    expect(first.has_more).toBe(true);
    expect(first.data[0]!.items).toEqual([{ item_id: "p-soap", name: "Gamma soap", quantity: 1, total_price: 1000 }]);
    const server = await CustomerHistoryRepo.history(shop, "c-efe");
    expect(server.data.map((s) => s.sale_id)).toEqual(["s5", "s7"]);

    ApiClient.configure({ baseUrl: "http://127.0.0.1:9", getAccessToken: async () => token });
    try {
      const local = await CustomerHistoryRepo.history(shop, "c-efe");
      expect(local).toEqual({ data: [server.data[0]], has_more: false });
      expect(await CustomerHistoryRepo.history(shop, "c-bola", 3, 3)).toEqual({ data: [(await historyOf("b60"))], has_more: false });
    } finally {
      ApiClient.configure({ baseUrl: dev.url, getAccessToken: async () => token });
    }
    await expect(CustomerHistoryRepo.history("other-shop", "c-efe")).rejects.toMatchObject({ message: HISTORY_FAILED });
  });
});

async function historyOf(saleId: string) {
  return { sale_id: saleId, receipt_no: `R-${saleId}`, created_at: at(60), revenue: 1000, amount_due: 0, items: [{ item_id: "p-rice", name: "Alpha rice", quantity: 1, total_price: 1000 }] };
}
