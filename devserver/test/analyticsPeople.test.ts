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

test("products and people count only the sales the reader's role lets them read", async () => {
  await control(dev, "POST", "/reset");
  const { seedId } = await import("../src/seed.js");
  const ago = (hours: number) => new Date(Date.now() - hours * 3_600_000).toISOString();
  const shopDay = (at: string) => new Date(Date.parse(at) + 3_600_000).toISOString().slice(0, 10);
  const sale = (id: string, by: string, hoursAgo: number, item: string, total: number, customer: string) => [
    { table: "sales", row: { id, shop_id: SHOP, receipt_no: id, total_price: total, grand_total: total, profit: total / 10, quantity: 1, sold_by: by, customer_id: customer, created_at: ago(hoursAgo) } },
    { table: "sold_items", row: { id: `l-${id}`, shop_id: SHOP, sales_id: id, item_id: item, quantity: 1, total_price: total, total_profit: total / 10, created_at: ago(hoursAgo) } },
  ];
  await control(dev, "POST", "/changes", {
    shop_id: SHOP,
    changes: [
      { table: "customers", row: { id: "c-gone", shop_id: SHOP, name: "Gone", is_default: 0 } },
      ...sale("mine", CASHIER, 1, "i-mine", 100, "c-a"),
      ...sale("mine-old", CASHIER, 30, "i-mine-old", 200, "c-a"),
      ...sale("theirs", OWNER, 1, "i-theirs", 1000, "c-b"),
      // The cashier refunds the owner's sale: a refund of a sale they may not read is not theirs to count.
      { table: "sales_refunds", row: { id: "r-theirs", shop_id: SHOP, sales_id: "theirs", processed_by: CASHIER, refund_amount: 50, created_at: ago(1) } },
      // Three visits weeks ago, none since: lapsed, for who may read the owner's sales of then.
      ...[30, 40, 50].flatMap((d) => sale(`gone-${d}`, OWNER, d * 24, "i-gone", 10, "c-gone")),
    ],
  });
  const owner = await signIn(dev);
  const cashier = await signIn(dev, { email: "cashier@shop.test" });
  const query = `?start_date=${shopDay(ago(30))}&end_date=${shopDay(ago(0))}`;
  // The seed's cashier, given the reports, reads their own sales of the last 24 hours; the table varies that.
  const readers: Array<[string, string, { own: number; hours: number | null }, string[], Array<[string, number, number, number]>, string[]]> = [
    ["the owner", owner, { own: 1, hours: 24 }, ["i-theirs", "i-mine-old", "i-mine"], [[OWNER, 1, 1000, 0], [CASHIER, 2, 300, 1]], ["c-gone"]],
    ["their own of a day", cashier, { own: 1, hours: 24 }, ["i-mine"], [[CASHIER, 1, 100, 0]], []],
    ["their own", cashier, { own: 1, hours: null }, ["i-mine-old", "i-mine"], [[CASHIER, 2, 300, 0]], []],
    // A read window keeps a role to its own sales as well, as the home figures count them.
    ["a day's", cashier, { own: 0, hours: 24 }, ["i-mine"], [[CASHIER, 1, 100, 0]], []],
  ];
  for (const [who, token, sales, products, sellers, lapsed] of readers) {
    dev.store.write(SHOP, (w) => {
      w.upsert("role_permissions", { id: seedId("perm:cashier:reports"), actions_mask: 1 });
      w.upsert("role_permissions", { id: seedId("perm:cashier:sales"), view_own_records: sales.own, read_window_hours: sales.hours });
    });
    const p = await call(dev, `/v1/shops/${SHOP}/analytics/products${query}`, { token });
    assert.equal(p.status, 200, p.text);
    assert.deepEqual(p.body.products.map((r: any) => r.item_id), products, who);
    const people = await call(dev, `/v1/shops/${SHOP}/analytics/people${query}`, { token });
    assert.equal(people.status, 200, people.text);
    assert.deepEqual(people.body.sellers.map((s: any) => [s.seller_id, s.sales, s.revenue, s.refunds]), sellers, who);
    assert.deepEqual(people.body.lapsed.map((c: any) => c.customer_id), lapsed, who);
  }
});
