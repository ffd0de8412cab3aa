// One week of a shop (sales in store and online, a refund, a purchase, expenses, write-offs, money added
// and taken out, the week before for comparison) seeded in the backend double and downloaded into a
// till's database: the till's own report, its money rows and insights, and the double's answer for the
// same days, which must agree to the cent. The shop's clock (UTC + 1 hour) is the till's and the
// double's alike, whatever zone the computer is in.

import { createServer } from "node:net";
import { useAuthStore } from "../../src/state/auth";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { control, requestsTo, seedId, startBackend, type DevServer } from "../support/backend";
import { bootedDouble } from "../support/boot";
import { downloadTables, shopApi } from "../support/doubleShop";
import type { NativeDouble } from "../support/nativeDouble";
import { ApiClient } from "../../src/api/client";
import { setBridgeForTests } from "../../src/native/bridge";
import { AnalyticsRepo, OFFLINE_RANGE, REPORT_LOAD_FAILED } from "../../src/reports/analyticsRepo";
import { AnalyticsInsights } from "../../src/reports/insights";
import { AnalyticsMoneyRows } from "../../src/reports/moneyRows";
import { makePeriod, type ReportChannel } from "../../src/reports/periods";
import { unsoldStock } from "../../src/reports/productsReportUnsold";


/** A loopback port nothing listens on any more. */
async function closedPort(): Promise<number> {
  const server = createServer();
  await new Promise<void>((ok) => server.listen(0, "127.0.0.1", ok));
  const { port } = server.address() as { port: number };
  await new Promise((ok) => server.close(ok));
  return port;
}
const LATER = Date.parse("2026-12-01T12:00:00Z");
const naira = (n: number) => `₦${n.toLocaleString("en-NG")}`;

let dev: DevServer;
let d: NativeDouble;
let shop: string;
let token: string;
const week = (channel: ReportChannel = "all") => makePeriod("2026-03-09", "2026-03-15", channel, LATER);

beforeAll(async () => {
  dev = await startBackend();
  const s = await control(dev, "POST", "/dev-sign-in", {});
  token = s.access_token;
  ApiClient.configure({ baseUrl: dev.url, getAccessToken: async () => token });
  shop = await seedId("shop:main");
  const owner = s.user.id as string;
  // The report counts what the person at the till may read: here the owner, who reads everything.
  useAuthStore.setState({ session: { access_token: token, refresh_token: "", expires_at: 0, token_type: "Bearer", user: { id: owner, email: "", user_metadata: {} } } as never });
  const cashType = await seedId("pmtype:cash");
  const row = (table: string, r: Record<string, unknown>) => ({ table, row: { shop_id: shop, ...r } });
  // Grand total and amount due as a push leaves them on the double (the till's own trigger works them out too).
  const sale = (id: string, at: string, f: { total_price: number; profit: number; tax_amount?: number; discount?: number; deposit?: number; [k: string]: unknown }) => {
    const grand = f.total_price + (f.tax_amount ?? 0) - (f.discount ?? 0);
    return row("sales", {
      id, created_at: at, quantity: 1, sold_by: owner, customer_id: "walk-in", receipt_no: id, deposit: grand, grand_total: grand, amount_due: grand - (f.deposit ?? grand), ...f,
    });
  };
  const line = (id: string, saleId: string, at: string, item: string, price: number, profit: number) =>
    row("sold_items", { id, sales_id: saleId, item_id: item, quantity: 1, total_price: price, total_profit: profit, created_by: owner, created_at: at });
  const tx = (id: string, type: string, account: string, amount: number, at: string, saleId: string | null = null) =>
    row("transactions", { id, type, payment_method_id: account, payment_method_type_id: cashType, amount, created_by: owner, created_at: at, sales_id: saleId });
  const T = {
    s0: "2026-03-08T23:30:00.000Z", // 00:30 on Monday the 9th in Lagos
    s1: "2026-03-09T09:10:00.000Z",
    s2: "2026-03-10T09:40:00.000Z",
    s3: "2026-03-14T17:00:00.000Z",
    after: "2026-03-15T23:30:00.000Z", // 00:30 on the 16th: outside
    before: "2026-03-03T10:00:00.000Z",
  };
  await control(dev, "POST", "/changes", {
    shop_id: shop,
    changes: [
      row("shop_payment_methods", { id: "rp-cash", type_id: cashType, name: "Cash drawer" }),
      row("shop_payment_methods", { id: "rp-bank", type_id: cashType, name: "Bank" }),
      ...["A", "B", "C", "D"].map((n) => row("inventory", { id: `rp-${n}`, name: `Product ${n}`, is_active: 1, created_by: owner })),
      row("item_pricing", { id: "rp-price-D", item_id: "rp-D", cost_price: 80, selling_price: 120, is_base: 1, multiplier: 1 }),
      sale("rp-s0", T.s0, { total_price: 400, profit: 100 }),
      sale("rp-s1", T.s1, { total_price: 950, profit: 300, tax_amount: 50, deposit: 1000 }),
      sale("rp-s2", T.s2, { total_price: 2300, profit: 500, discount: 300, deposit: 1500, order_id: "ord-1" }),
      sale("rp-s3", T.s3, { total_price: 600, profit: 600 }),
      sale("rp-free", "2026-03-10T09:00:00.000Z", { total_price: 300, profit: 0, discount: 300 }), // given away: earns nothing
      sale("rp-after", T.after, { total_price: 9999, profit: 1 }),
      sale("rp-gone", "2026-03-11T10:00:00.000Z", { total_price: 7777, profit: 1, deleted_at: "2026-03-11T11:00:00.000Z" }),
      sale("rp-p1", T.before, { total_price: 5000, profit: 1000 }),
      line("rp-l0", "rp-s0", T.s0, "rp-A", 400, 100),
      line("rp-l1", "rp-s1", T.s1, "rp-A", 1000, 300),
      line("rp-l2", "rp-s2", T.s2, "rp-B", 2000, 500),
      line("rp-l3", "rp-s3", T.s3, "rp-C", 600, 600),
      line("rp-lp", "rp-p1", T.before, "rp-A", 5000, 1000),
      tx("rp-t0", "sale", "rp-cash", 400, T.s0, "rp-s0"),
      tx("rp-t1", "sale", "rp-cash", 1000, T.s1, "rp-s1"),
      tx("rp-t2", "sale", "rp-bank", 1500, T.s2, "rp-s2"),
      tx("rp-t3", "sale", "rp-cash", 600, T.s3, "rp-s3"),
      tx("rp-t4", "sale_refund", "rp-cash", 100, "2026-03-12T10:00:00.000Z", "rp-s1"),
      tx("rp-t5", "expense", "rp-cash", 300, "2026-03-11T12:00:00.000Z"),
      tx("rp-t6", "purchase", "rp-bank", 2000, "2026-03-12T08:00:00.000Z"),
      tx("rp-t7", "funding", "rp-cash", 1000, "2026-03-09T07:00:00.000Z"),
      tx("rp-t8", "withdrawal", "rp-cash", 400, "2026-03-13T15:00:00.000Z"),
      tx("rp-tp", "sale", "rp-cash", 5000, T.before, "rp-p1"),
      row("expense_categories", { id: "rp-rent", name: "Rent" }),
      row("expenses", { id: "rp-e1", expense_category_id: "rp-rent", reason: "March rent", cost: 300, created_by: owner, created_at: "2026-03-11T12:00:00.000Z" }),
      row("expenses", { id: "rp-e2", reason: "Diesel", cost: 150, created_by: owner, created_at: "2026-03-12T12:00:00.000Z" }),
      row("removed_item_categories", { id: "rp-exp", name: "Expired", affects_pnl: 1 }),
      row("removed_item_categories", { id: "rp-cnt", name: "Count", affects_pnl: 0 }),
      row("removed_items", { id: "rp-r1", item_id: "rp-A", quantity: 2, unit_cost: 100, category_id: "rp-exp", removed_by: owner, created_at: "2026-03-13T10:00:00.000Z" }),
      row("removed_items", { id: "rp-r2", item_id: "rp-A", quantity: 5, unit_cost: 10, category_id: "rp-cnt", removed_by: owner, created_at: "2026-03-13T10:00:00.000Z" }),
      row("purchases", { id: "rp-pu", total_cost: 2500, amount_paid: 2000, amount_due: 500, created_at: "2026-03-12T08:00:00.000Z" }),
    ],
  });
  d = await bootedDouble();
  const api = shopApi(() => dev, () => shop, () => token);
  await downloadTables(api, [
    // The shop, whose owner reads the report.
    "shops",
    "sales", "sold_items", "transactions", "shop_payment_methods", "expenses", "expense_categories", "removed_items", "removed_item_categories",
    "purchases", "inventory", "item_pricing",
  ]);
  for (const [item, qty] of [["rp-A", 10], ["rp-D", 5]] as const) {
    d.db.prepare("INSERT INTO stock_balance_lc (shop_id, item_id, location_id, quantity) VALUES (?, ?, 'l1', ?)").run(shop, item, qty);
  }
});
afterAll(async () => {
  d?.close();
  await dev?.close();
});

describe("the shop report of a week", () => {
  // The week's sales are all the owner's. A reader's role, given here on the till's own rows, decides
  // what of them the report counts, as it decides the home figures.
  it.each([
    ["sales and finances in full", { sales: [1, 0], finances: [1, 0] }, [4000, 5, 1500, 3500, 1]],
    ["sales in full, no finances", { sales: [1, 0], finances: [0, 0] }, [4000, 5, 0, 3500, 0]],
    ["their own sales only, and the finances", { sales: [1, 1], finances: [1, 0] }, [0, 0, 0, 0, 0]],
  ] as const)("a reader with %s", async (_, rights, want) => {
    const reader = `reader-${Object.values(rights).flat().join("")}`;
    const role = `role-${reader}`;
    d.db.prepare("INSERT INTO roles (id, shop_id, name, slug) VALUES (?, ?, ?, ?)").run(role, shop, reader, reader);
    d.db.prepare("INSERT INTO user_shop_roles (id, user_id, shop_id, role_id) VALUES (?, ?, ?, ?)").run(`usr-${reader}`, reader, shop, role);
    for (const [resource, [mask, own]] of Object.entries({ reports: [1, 0], ...rights }))
      d.db.prepare("INSERT INTO role_permissions (id, role_id, resource, actions_mask, view_own_records, shop_id) VALUES (?, ?, ?, ?, ?, ?)").run(`${role}-${resource}`, role, resource, mask, own, shop);
    const owner = useAuthStore.getState().session;
    useAuthStore.setState({ session: { ...owner!, user: { ...owner!.user, id: reader } } });
    try {
      const r = await AnalyticsRepo.local(shop, week());
      const t = r.current.totals;
      expect([t.revenue, t.sales, t.gross_profit, r.payments.reduce((n, p) => n + p.received, 0), r.no_cost.products]).toEqual(want);
    } finally {
      useAuthStore.setState({ session: owner });
    }
  });

  it("adds up the week and the week before from the till's own copy", async () => {
    const r = await AnalyticsRepo.local(shop, week());
    expect(r.period).toEqual({ start: "2026-03-09", end: "2026-03-15", compare_start: "2026-03-02", compare_end: "2026-03-08", channel: "all", compare_until: null });
    expect(r.current.totals).toEqual({
      revenue: 4000, tax: 50, discount: 600, gross_profit: 1500, sales: 5, owed: 500, expenses: 450, losses: 200, stock_bought: 2500, supplier_owed: 500,
      average_sale: 800, net_profit: 850,
    });
    expect(r.current.money).toEqual({
      received: 3500, refunds_paid: 100, paid_to_suppliers: 2000, supplier_refunds: 0, expenses_paid: 300, funding: 1000, withdrawals: 400, reversals: 0,
      money_in: 4500, money_out: 2800, net: 1700,
    });
    expect([r.previous.totals.revenue, r.previous.totals.sales, r.previous.money.received]).toEqual([5000, 1, 5000]);
    expect(r.payments).toEqual([
      { account_id: "rp-cash", label: "Cash drawer", count: 3, received: 2000, refunded: 100, net: 1900, share: 0.5588 },
      { account_id: "rp-bank", label: "Bank", count: 1, received: 1500, refunded: 0, net: 1500, share: 0.4412 },
    ]);
    expect(r.expenses_by_category).toEqual([
      { id: "rp-rent", name: "Rent", entries: 1, total: 300, share: 0.6667 },
      { id: null, name: "Uncategorised", entries: 1, total: 150, share: 0.3333 },
    ]);
    expect(r.losses_by_category).toEqual([{ id: "rp-exp", name: "Expired", entries: 1, total: 200, share: 1 }]);
    expect(r.no_cost).toEqual({ products: 1, revenue: 600 });
    expect(r.weekly).toEqual([{ start: "2026-03-09", end: "2026-03-15", revenue: 4000, gross_profit: 1500, expenses: 450, losses: 200, stock_bought: 2500, net_profit: 850 }]);
    // The sale at half past midnight counts on Monday at 0; 10am is the peak, and Monday wins its tie with Tuesday.
    expect(r.busiest.hours.filter((h) => h.count > 0).map((h) => [h.hour, h.count])).toEqual([[0, 1], [10, 3], [18, 1]]);
    expect([r.busiest.peak_hour, r.busiest.peak_weekday, r.busiest.weekdays[1]]).toEqual([10, 1, { weekday: 1, count: 2, average: 2 }]);
    expect(r.trend.map((t) => [t.bucket, t.revenue, t.sales, t.previous_revenue])).toEqual([
      ["2026-03-09", 1400, 2, 0], ["2026-03-10", 2000, 2, 5000], ["2026-03-11", 0, 0, 0], ["2026-03-12", 0, 0, 0],
      ["2026-03-13", 0, 0, 0], ["2026-03-14", 600, 1, 0], ["2026-03-15", 0, 0, 0],
    ]);
  });

  it("keeps only the channel's sales and payments, and the shop's costs whole", async () => {
    const online = await AnalyticsRepo.local(shop, week("online"));
    expect([online.current.totals.revenue, online.current.totals.sales, online.current.totals.expenses, online.previous.totals.revenue]).toEqual([2000, 1, 450, 0]);
    expect(online.payments.map((p) => [p.label, p.net])).toEqual([["Bank", 1500]]);
    expect(online.no_cost.products).toBe(0);
    const inStore = await AnalyticsRepo.local(shop, week("in_store"));
    expect([inStore.current.totals.revenue, inStore.current.money.received]).toEqual([2000, 3500]);
  });

  it("shows the money rows and what to do, worst first and at most four", async () => {
    const r = await AnalyticsRepo.local(shop, week());
    const rows = AnalyticsMoneyRows.build(r.current.totals, r.current.money, true);
    const pairs = (xs: Array<{ label: string; value: number }>) => xs.map((x) => [x.label, x.value]);
    expect(pairs(rows.moneyIn)).toEqual([["Paid by customers", 3500], ["Money added", 1000]]);
    expect(pairs(rows.moneyOut)).toEqual([["Refunds to customers", 100], ["Paid to suppliers", 2000], ["Expenses paid", 300], ["Withdrawals", 400]]);
    expect(pairs(rows.profit)).toEqual([["Revenue", 4000], ["Cost of goods sold", 2450], ["Tax collected", 50], ["Expenses", 450], ["Stock written off", 200]]);
    expect(pairs(rows.owed)).toEqual([["Customers owe you", 500], ["You owe suppliers", 500], ["Stock bought", 2500]]);
    expect(pairs(rows.channelHeadline)).toEqual([["Discounts", 600], ["Tax collected", 50], ["Customers owe", 500]]);

    const unsold = await unsoldStock(shop, Date.parse("2026-03-15T12:00:00Z"));
    expect(unsold).toEqual({ count: 1, units: 5, value: 400 });
    const insights = AnalyticsInsights.build({ report: r, unsold, comparisonLabel: "2–8 Mar", money: naira, costs: true });
    expect(insights.map((i) => [i.id, i.title, i.body])).toEqual([
      ["down", "Revenue down 20% vs 2–8 Mar", "Customers spent less per sale (₦800 against ₦5,000). See which products sold less."],
      ["cost", "1 sold with no cost price", "Profit on ₦600 of sales is unknown, so margins read higher than they are. Add their cost prices."],
      ["unsold", "₦400 of stock not selling", "1 product hasn't sold in 30 days. Discount them and buy less."],
      ["losses", "5% of sales written off", "₦200 of stock was lost or damaged. Check how it's stored and counted."],
    ]);
    // Without the stock figure and the unknown costs, the rest come through, and the good one last.
    const rest = AnalyticsInsights.build({ report: { ...r, no_cost: { products: 0, revenue: 0 } }, unsold: null, comparisonLabel: "x", money: naira, costs: true });
    expect(rest.map((i) => i.id)).toEqual(["down", "losses", "discounts", "owed"]);
  });

  it("agrees with the double's report to the cent, for every channel, a day shown by hour and weeks", async () => {
    for (const p of [week(), week("online"), week("in_store"), makePeriod("2026-03-09", "2026-03-09", "all", LATER), makePeriod("2026-03-01", "2026-03-31", "all", LATER), makePeriod("2026-02-04", "2026-04-10", "all", LATER)]) {
      const local = await AnalyticsRepo.local(shop, p);
      if (p.start === "2026-03-09" && p.end === "2026-03-15" && p.channel === "all") expect(local.current.totals.sales).toBe(5); // read on the shop's clock
      expect(await AnalyticsRepo.remote(shop, p), `${p.start}..${p.end} ${p.channel}`).toEqual(local);
    }
  });
});

describe("where the report comes from", () => {
  it("reads a recent period locally, asks the server beyond 88 days and keeps the answer until dropped; offline it says why", async () => {
    const path = `/v1/shops/${shop}/analytics/report`;
    const asked = () => requestsTo(dev, path);
    const first = asked();
    const recent = await AnalyticsRepo.report(shop, week(), Date.parse("2026-03-20T12:00:00Z"));
    expect([recent.current.totals.revenue, asked()]).toEqual([4000, first]);
    // 100 days before 1 December, on the desktop: the server.
    const old = makePeriod("2026-08-23", "2026-08-23", "all", LATER);
    await AnalyticsRepo.report(shop, old, LATER);
    await AnalyticsRepo.report(shop, old, LATER);
    expect(asked()).toBe(first + 1);
    AnalyticsRepo.drop(shop);
    await AnalyticsRepo.report(shop, old, LATER);
    expect(asked()).toBe(first + 2);

    AnalyticsRepo.drop(shop);
    ApiClient.configure({ baseUrl: `http://127.0.0.1:${await closedPort()}`, getAccessToken: async () => token });
    try {
      await expect(AnalyticsRepo.report(shop, old, LATER)).rejects.toThrow(OFFLINE_RANGE);
      setBridgeForTests(null); // a browser: always the server, and no talk of three months
      await expect(AnalyticsRepo.report(shop, week(), LATER)).rejects.toThrow(REPORT_LOAD_FAILED);
    } finally {
      setBridgeForTests(d.bridge);
      ApiClient.configure({ baseUrl: dev.url, getAccessToken: async () => token });
    }
  });
});

describe("insights on their own", () => {
  it.each([
    ["a loss leads, and a rise is good news", { gross_profit: 100, expenses: 300, losses: 0, net_profit: -200, revenue: 1200 }, 1000, "all", ["loss", "up"]],
    ["online shows neither the loss nor the write-offs", { gross_profit: 100, expenses: 300, losses: 100, net_profit: -300, revenue: 1000 }, 1000, "online", []],
    ["nothing sold and nothing spent: no loss", { gross_profit: 0, expenses: 0, losses: 0, net_profit: 0, revenue: 0, sales: 0 }, 0, "all", []],
    ["fewer sales explain a fall", { revenue: 800, sales: 2, average_sale: 400, losses: 0 }, 1000, "all", ["down:2 sales against 4. See which products sold less."]],
  ] as const)("%s", async (_, totals, before, channel, ids) => {
    const r = await AnalyticsRepo.local(shop, week());
    const zero = { ...r.current.totals, revenue: 0, discount: 0, owed: 0, sales: 1, average_sale: 0 };
    const report = {
      ...r, no_cost: { products: 0, revenue: 0 }, busiest: { ...r.busiest, peak_hour: null },
      period: { ...r.period, channel: channel as ReportChannel },
      current: { ...r.current, totals: { ...zero, ...totals } },
      previous: { ...r.previous, totals: { ...r.previous.totals, revenue: before, sales: 4, average_sale: before / 4 } },
    };
    const got = AnalyticsInsights.build({ report, unsold: null, comparisonLabel: "x", money: naira, costs: true });
    expect(got.map((i) => (i.id === "down" ? `down:${i.body}` : i.id))).toEqual(ids);
  });
});
