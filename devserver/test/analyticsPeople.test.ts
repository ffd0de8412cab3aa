import assert from "node:assert/strict";
import { test } from "node:test";
import type { DevServer } from "../src/server.js";
import { CASHIER, OWNER, SHOP, call, control, serverForFile, signIn } from "./helpers.js";

let dev: DevServer;
let owner: string;
let cashier: string;
serverForFile((d) => (dev = d));

const day = (daysAgo: number) => new Date(Date.now() - daysAgo * 86_400_000).toISOString().slice(0, 10);

let seeded: Promise<void> | null = null;
const seed = () => (seeded ??= seedSales());

async function seedSales(): Promise<void> {
  await control(dev, "POST", "/reset");
  owner = await signIn(dev);
  cashier = await signIn(dev, { user_id: CASHIER });
  await control(dev, "POST", "/changes", {
    shop_id: SHOP,
    changes: [
      // A minute before the shop's midnight (23:00 UTC) ending the period's last day: inside; the one
      // at that midnight is the day after.
      { table: "sales", row: { id: "in", shop_id: SHOP, receipt_no: "R-in", total_price: 300, grand_total: 300, profit: 30, quantity: 1, sold_by: OWNER, customer_id: "c", created_at: `${day(3)}T22:59:00.000Z` } },
      { table: "sales", row: { id: "out", shop_id: SHOP, receipt_no: "R-out", total_price: 900, grand_total: 900, profit: 90, quantity: 1, sold_by: OWNER, customer_id: "c", created_at: `${day(3)}T23:00:00.000Z` } },
    ],
  });
}

test("a period's sales run from the first day's midnight up to the midnight after its last", async () => {
  await seed();
  const a = await call(dev, `/v1/shops/${SHOP}/analytics/people?start_date=${day(5)}&end_date=${day(3)}`, { token: owner });
  assert.equal(a.status, 200, a.text);
  assert.deepEqual(a.body.sellers.map((s: any) => [s.name, s.sales, s.revenue]), [["Amara Okafor", 1, 300]]);
  assert.equal((await call(dev, `/v1/shops/${SHOP}/analytics/people?start_date=${day(5)}&end_date=${day(3)}&channel=online`, { token: owner })).body.sellers.length, 0);
});

test("the analytics routes refuse what they cannot answer", async () => {
  await seed();
  const cases: Array<[path: string, token: string, status: number]> = [
    [`analytics/products?start_date=${day(3)}&end_date=${day(1)}`, cashier, 403], // no reports right
    [`analytics/products?start_date=2026-02-30&end_date=${day(1)}`, owner, 400],
    [`analytics/products?start_date=${day(1)}&end_date=${day(3)}`, owner, 400],
    [`analytics/people?start_date=${day(3)}&end_date=${day(1)}&channel=phone`, owner, 400],
    [`analytics/constructor?start_date=${day(3)}&end_date=${day(1)}`, owner, 404],
    [`analytics/customer-purchase-history?limit=5`, owner, 400],
  ];
  for (const [path, token, status] of cases) {
    const a = await call(dev, `/v1/shops/${SHOP}/${path}`, { token });
    assert.equal(a.status, status, `${path}: ${a.text}`);
  }
  assert.equal((await call(dev, `/v1/shops/other/analytics/people?start_date=${day(3)}&end_date=${day(1)}`, { token: owner })).status, 403);
  const history = await call(dev, `/v1/shops/${SHOP}/analytics/customer-purchase-history?customer_id=c&limit=1`, { token: cashier });
  assert.deepEqual([history.body.data.map((s: any) => s.sale_id), history.body.has_more], [["out"], true]);
});
