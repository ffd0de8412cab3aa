// Sales either side of the shop's midnight (23:00 UTC), in the till's database and in the double: the
// till's own figures and the server's count them on the shop's day, and agree to the cent, whatever
// zone the computer (and the double beside it) is set to.
//
// Worked by hand, shop clock = UTC + 1 hour:
//   s0  9 Mar 22:59:59.999Z   99.99   shop 9 Mar 23:59
//   s1  9 Mar 23:10Z         223.00   shop 10 Mar 00:10 (Ada)
//   s2 10 Mar 09:15Z       1,250.50   shop 10 Mar 10:15
//   s3 10 Mar 14:40Z       1,026.85   shop 10 Mar 15:40
//   s4 28 Feb 23:30Z         500.00   shop 1 Mar 00:30
//   s5 31 Mar 23:30Z         700.00   shop 1 Apr 00:30
// 10 March: s1 + s2 + s3 = 2,500.35 in 3 sales (average 833.45) at hours 0, 10 and 15; counted on UTC
// days it would be s2 + s3 = 2,277.35. March: s4 + s0..s3 = 3,100.34 in 5 sales (UTC days: 3,300.34).
import { useAuthStore } from "../../src/state/auth";
import { afterAll, afterEach, beforeAll, describe, expect, it } from "vitest";
import { control, seedId, startBackend, type DevServer } from "../support/backend";
import { bootedDouble } from "../support/boot";
import { downloadTables, shopApi } from "../support/doubleShop";
import type { NativeDouble } from "../support/nativeDouble";
import { ApiClient } from "../../src/api/client";
import { ProductPerformanceLocal } from "../../src/productPerformance/perfLocalRepo";
import { ProductPerformanceRemote } from "../../src/productPerformance/perfRemoteRepo";
import { initialTaxFilters, TaxReportRepo } from "../../src/productPerformance/taxReport";
import { AnalyticsRepo } from "../../src/reports/analyticsRepo";
import { localPeopleReport } from "../../src/reports/peopleReportLocal";
import { makePeriod } from "../../src/reports/periods";
import { localProductsReport } from "../../src/reports/productsReportLocal";
import { analyticsPath } from "../../src/reports/productsReportSource";

const LATER = Date.parse("2026-12-01T12:00:00Z");
let dev: DevServer;
let d: NativeDouble;
let shop: string;
let token: string;
const api = shopApi(() => dev, () => shop, () => token);
const savedZone = process.env.TZ;

beforeAll(async () => {
  dev = await startBackend();
  const s = await control(dev, "POST", "/dev-sign-in", {});
  token = s.access_token;
  ApiClient.configure({ baseUrl: dev.url, getAccessToken: async () => token });
  shop = await seedId("shop:main");
  const owner = s.user.id as string;
  // The report counts what the person at the till may read: here the owner, who reads everything.
  useAuthStore.setState({ session: { access_token: token, refresh_token: "", expires_at: 0, token_type: "Bearer", user: { id: owner, email: "", user_metadata: {} } } as never });
  const walkIn = await seedId("customer:walk-in");
  const row = (table: string, r: Record<string, unknown>) => ({ table, row: { shop_id: shop, ...r } });
  const sale = (id: string, at: string, total: number, customer = walkIn) => [
    row("sales", {
      id, created_at: at, quantity: 1, sold_by: owner, customer_id: customer, receipt_no: id, total_price: total, grand_total: total, deposit: total,
      amount_due: 0, tax_amount: 0, discount: 0, profit: 0,
    }),
    row("sold_items", { id: `${id}-l`, sales_id: id, item_id: "sc-x", quantity: 1, total_price: total, total_profit: 0, tax_rate: 0, tax_mode_used: "none", created_by: owner, created_at: at }),
  ];
  await control(dev, "POST", "/changes", {
    shop_id: shop,
    changes: [
      row("inventory", { id: "sc-x", name: "Palm oil", is_active: 1, created_by: owner }),
      row("customers", { id: "sc-ada", name: "Ada Eze", is_default: 0, is_active: 1, created_by: owner }),
      ...sale("sc-s0", "2026-03-09T22:59:59.999Z", 99.99),
      ...sale("sc-s1", "2026-03-09T23:10:00.000Z", 223, "sc-ada"),
      ...sale("sc-s2", "2026-03-10T09:15:00.000Z", 1250.5),
      ...sale("sc-s3", "2026-03-10T14:40:00.000Z", 1026.85),
      ...sale("sc-s4", "2026-02-28T23:30:00.000Z", 500),
      ...sale("sc-s5", "2026-03-31T23:30:00.000Z", 700),
    ],
  });
  d = await bootedDouble();
  await downloadTables(api, [
    // The shop, whose owner reads the report.
    "shops","sales", "sold_items", "inventory", "customers", "users"]);
});
afterEach(() => {
  if (savedZone === undefined) delete process.env.TZ;
  else process.env.TZ = savedZone;
});
afterAll(async () => {
  d?.close();
  await dev?.close();
});

describe.each(["UTC", "America/New_York", "Asia/Tokyo"])("on a computer set to %s", (zone) => {
  it("the shop report of 10 March counts the sale at 23:10 UTC the day before, on the till and the double alike", async () => {
    process.env.TZ = zone;
    const p = makePeriod("2026-03-10", "2026-03-10", "all", LATER);
    const local = await AnalyticsRepo.local(shop, p);
    expect([local.current.totals.revenue, local.current.totals.sales, local.current.totals.average_sale]).toEqual([2500.35, 3, 833.45]);
    expect(local.trend.filter((t) => t.revenue > 0).map((t) => [t.bucket, t.revenue])).toEqual([["0", 223], ["10", 1250.5], ["15", 1026.85]]);
    expect(local.busiest.peak_hour).toBe(0);
    expect(await AnalyticsRepo.remote(shop, p)).toEqual(local);
  });

  it("products, customers and product performance read the same days; the tax report's March is the shop's", async () => {
    process.env.TZ = zone;
    const p = makePeriod("2026-03-10", "2026-03-10", "all", LATER);
    const products = await localProductsReport(shop, p, { now: LATER });
    expect(products.totals.revenue).toBe(2500.35);
    // Stock not selling is today's, not the period's (and the till here holds no stock).
    expect({ ...(await api(analyticsPath(shop, "products", p).replace(`/v1/shops/${shop}/`, ""))), unsold: null }).toEqual({ ...products, unsold: null });
    const people = await localPeopleReport(shop, p, { now: LATER });
    expect(people.top_customers.map((c) => [c.name, c.revenue, c.last_day])).toEqual([["Ada Eze", 223, "2026-03-10"]]);
    expect(await api(analyticsPath(shop, "people", p).replace(`/v1/shops/${shop}/`, ""))).toEqual(people);

    const q = { shopId: shop, start: "2026-03-09", end: "2026-03-11" };
    const trend = await ProductPerformanceLocal.trend(q, "daily");
    expect(trend.map((t) => [t.bucket, t.revenue])).toEqual([["2026-03-09", 99.99], ["2026-03-10", 2500.35], ["2026-03-11", 0]]);
    expect(await ProductPerformanceRemote.trend(q, "daily")).toEqual(trend);
    const day = { ...q, start: "2026-03-10", end: "2026-03-10" };
    expect((await ProductPerformanceLocal.kpis(day)).revenue).toBe(2500.35);
    expect(await ProductPerformanceRemote.kpis(day)).toEqual(await ProductPerformanceLocal.kpis(day));

    TaxReportRepo.forget();
    const march = { ...initialTaxFilters("2026-03-10") };
    expect(await TaxReportRepo.kpis(shop, march, { today: "2026-12-01" })).toMatchObject({ gross_sales: 3100.34, transaction_count: 5 });
  });
});
