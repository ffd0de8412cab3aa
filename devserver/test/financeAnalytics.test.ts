import assert from "node:assert/strict";
import { after, before, test } from "node:test";
import type { DevServer } from "../src/server.js";
import { SHOP, call, signIn, start } from "./helpers.js";

// The figures themselves are checked against a till's own in the web tests; here, who may ask and
// what a request must name.
let dev: DevServer;
let owner: string;
let cashier: string;

before(async () => {
  dev = await start();
  owner = await signIn(dev);
  cashier = await signIn(dev, { email: "cashier@shop.test" });
});
after(() => dev.close());

const base = `/v1/shops/${SHOP}/finance/analytics`;
const get = (path: string, token = owner) => call(dev, base + path, { token });

test("every finance analytics read needs the finances read right", async () => {
  const period = "?start_date=2026-12-01&end_date=2026-12-07";
  for (const path of [`/product-performance${period}`, `/product-performance/kpis${period}`, "/product-performance/dead-stock", "/tax-report/kpis?year=2026&month=12"]) {
    assert.equal((await get(path, cashier)).status, 403, path);
    assert.equal((await get(path)).status, 200, path);
  }
});

test("refuses a period that is not two days in order within a year and a month without a year", async () => {
  for (const q of ["?start_date=2026-12-07&end_date=2026-12-01", "?start_date=2026-02-30&end_date=2026-03-01", "?end_date=2026-12-01",
    "?start_date=2025-01-01&end_date=2026-12-01"]) {
    assert.equal((await get(`/product-performance/kpis${q}`)).status, 400, q);
  }
  assert.equal((await get("/tax-report/items?month=13&year=2026")).status, 400);
  assert.equal((await get("/tax-report/items?month=4")).status, 400);
});

test("an empty month answers zeros and no products; an unknown product's detail is not found", async () => {
  const k = await get("/tax-report/kpis?year=2020&month=2");
  assert.deepEqual(k.body, {
    period: { year: 2020, month: 2, start_date: "2020-02-01", end_date: "2020-02-29" }, gross_sales: 0, total_tax_collected: 0, net_sales: 0,
    taxable_sales: 0, exempt_sales: 0, total_qty_sold: 0, transaction_count: 0,
  });
  assert.deepEqual((await get("/tax-report/items?year=2020&month=2")).body, { page: 1, limit: 50, total_count: 0, items: [] });
  assert.equal((await get("/product-performance/nope?start_date=2026-12-01&end_date=2026-12-07")).status, 404);
});
