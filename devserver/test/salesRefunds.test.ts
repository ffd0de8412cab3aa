import assert from "node:assert/strict";
import { before, describe, test } from "node:test";
import type { DevServer } from "../src/server.js";
import { seedId } from "../src/seed.js";
import { CASHIER, OWNER, SHOP, call, control, serverForFile, signIn } from "./helpers.js";

let dev: DevServer;
let owner: string;
let cashier: string;
serverForFile((d) => (dev = d));

const ago = (days: number) => new Date(Date.now() - days * 86_400_000).toISOString();
const NGOZI = seedId("customer:ngozi");
const LOCATION = seedId("location:main");
const ITEM = seedId("item:1");

async function seedRefunds(): Promise<void> {
  await control(dev, "POST", "/reset");
  owner = await signIn(dev);
  cashier = await signIn(dev, { user_id: CASHIER });
  const sale = (id: string, days: number) => ({
    table: "sales",
    row: { id, shop_id: SHOP, receipt_no: `R-${id}`, total_price: 1000, grand_total: 1000, deposit: 1000, quantity: 1, sold_by: OWNER, customer_id: NGOZI, created_at: ago(days) },
  });
  const refund = (id: string, saleId: string, days: number, amount: number, by = OWNER) => ({
    table: "sales_refunds",
    row: { id, shop_id: SHOP, sales_id: saleId, customer_id: NGOZI, location_id: LOCATION, reason: `reason ${id}`, refund_amount: amount, processed_by: by, created_at: ago(days) },
  });
  await control(dev, "POST", "/changes", {
    shop_id: SHOP,
    changes: [
      sale("s-old", 130),
      sale("s-new", 2),
      refund("r-old", "s-old", 120, 300),
      refund("r-older", "s-old", 125, 100),
      refund("r-ancient", "s-old", 400, 50),
      refund("r-new", "s-new", 1, 200),
      refund("r-cashier", "s-new", 0.1, 40, CASHIER),
      { table: "sales_refund_items", row: { id: "ri-1", shop_id: SHOP, sales_refund_id: "r-old", sale_item_id: "si", item_id: ITEM, qty: 2, unit_price: 150 } },
      { table: "sales_refund_items", row: { id: "ri-2", shop_id: SHOP, sales_refund_id: "r-old", sale_item_id: "si", item_id: ITEM, qty: 1, unit_price: 0, deleted_at: ago(1) } },
    ],
  });
}

const get = (path: string, token = owner) => call(dev, `/v1/shops/${SHOP}${path}`, { token });
const q = (days: number) => encodeURIComponent(ago(days));

describe("the refunds log past the till's own 90 days", () => {
  before(seedRefunds);

  test("a range reaching 200 days back lists the old refunds with names, line counts and totals against the window before", async () => {
    const a = await get(`/sales/refunds?limit=2&date_from=${q(200)}&prev_from=${q(500)}&prev_to=${q(200)}`);
    assert.equal(a.status, 200, a.text);
    assert.deepEqual(a.body.data.map((r: any) => r.id), ["r-cashier", "r-new"]);
    assert.equal(a.body.has_more, true);
    assert.deepEqual(a.body.totals.current, { totalRefunded: 640, totalRefunds: 4, avgRefundValue: 160, affectedSales: 2 });
    assert.deepEqual(a.body.totals.previous, { totalRefunded: 50, totalRefunds: 1, avgRefundValue: 50, affectedSales: 1 });
    const next = await get(`/sales/refunds?limit=2&page=2&date_from=${q(200)}`);
    assert.deepEqual(
      next.body.data.map((r: any) => [r.id, r.receiptNo, r.customerName, r.locationName, r.processedByName, r.itemCount]),
      [["r-old", "R-s-old", "Ngozi Balogun", "Main shop", "Amara Okafor", 1], ["r-older", "R-s-old", "Ngozi Balogun", "Main shop", "Amara Okafor", 0]],
    );
  });

  test("sorts by amount through the fixed table, filters bind their values, bad numbers are refused", async () => {
    const ids = async (query: string) => (await get(`/sales/refunds?date_from=${q(200)}&${query}`)).body.data.map((r: any) => r.id);
    assert.deepEqual(await ids("sort_col=refund_amount&sort_dir=asc"), ["r-cashier", "r-older", "r-new", "r-old"]);
    assert.deepEqual(await ids("sort_col=nonsense&sort_dir=asc"), ["r-older", "r-old", "r-new", "r-cashier"]);
    assert.deepEqual(await ids("amount_min=100&amount_max=250"), ["r-new", "r-older"]);
    assert.deepEqual(await ids(`processed_by=${CASHIER}`), ["r-cashier"]);
    assert.equal((await get(`/sales/refunds?amount_min=lots`)).status, 400);
  });

  test("a refund's detail carries its live lines; a cashier limited to own records and a day sees only theirs", async () => {
    const d = await get("/sales/refunds/r-old");
    assert.equal(d.status, 200);
    assert.equal(d.body.reason, "reason r-old");
    assert.deepEqual(d.body.items.map((i: any) => [i.id, i.itemId, i.qty, i.unitPrice]), [["ri-1", ITEM, 2, 150]]);
    assert.ok(d.body.items[0].itemName);
    assert.equal((await get("/sales/refunds/nope")).status, 404);

    const mine = await get(`/sales/refunds?date_from=${q(500)}&processed_by=${OWNER}`, cashier);
    assert.deepEqual(mine.body.data.map((r: any) => r.id), ["r-cashier"]);
    assert.equal((await get("/sales/refunds/r-new", cashier)).status, 404);
    assert.equal((await call(dev, `/v1/shops/other-shop/sales/refunds`, { token: owner })).status, 403);
    assert.equal((await call(dev, `/v1/shops/${SHOP}/sales/refunds`)).status, 401);
  });
});
