import assert from "node:assert/strict";
import { after, before, beforeEach, test } from "node:test";
import { seedId } from "../src/seed.js";
import type { DevServer } from "../src/server.js";
import { CASHIER, SHOP, call, control, push, signIn, start, sync, upsert } from "./helpers.js";

// A till pushed a purchase bought on credit: 10 of item:1 at 100, none free, 300 paid in cash, 700 owed.
const ITEM = seedId("item:1");
const LOCATION = seedId("location:main");
const SUPPLIER = seedId("supplier:wholesale");
const CASH = seedId("pm:cash");
const CASH_TYPE = seedId("pmtype:cash");
const PURCHASE = "5a1e0000-0000-4000-8000-0000000000b1";

let dev: DevServer;
let owner: string;

before(async () => {
  dev = await start();
});
after(() => dev.close());
beforeEach(async () => {
  await control(dev, "POST", "/reset");
  owner = await signIn(dev);
  const pushed = await push(dev, owner, [
    upsert("purchases", { id: PURCHASE, shop_id: SHOP, location_id: LOCATION, supplier_id: SUPPLIER, purchased_by: CASHIER, invoice_no: "INV-9", total_cost: 1000, amount_paid: 300 }),
    upsert("purchased_items", { id: "pi-1", purchase_id: PURCHASE, inventory_id: ITEM, quantity: 10, free_qty: 0, cost_price: 100, shop_id: SHOP, created_by: CASHIER }),
    upsert("stock_ledger", { id: "mv-p", shop_id: SHOP, item_id: ITEM, location_id: LOCATION, delta: 10, reason: "purchase", ref_type: "purchases", ref_id: PURCHASE, created_by: CASHIER }),
    upsert("transactions", { id: "tx-p", shop_id: SHOP, type: "purchase", purchase_id: PURCHASE, amount: 300, payment_method_id: CASH, payment_method_type_id: CASH_TYPE, created_by: CASHIER }),
  ]);
  assert.ok(pushed.body.results.every((r: any) => r.ok), pushed.text);
});

const path = (rest = "") => `/v1/shops/${SHOP}/purchases/${PURCHASE}${rest}`;
const account = { payment_method_id: CASH, payment_method_type_id: CASH_TYPE };

async function changesSince(lsn: string): Promise<Array<{ table: string; row: any }>> {
  const a = await call(dev, sync("delta", `?from_lsn=${lsn}`), { token: owner });
  return a.body.events.map((e: any) => ({ table: e.table, row: e.row }));
}
const head = async () => (await call(dev, sync("info"), { token: owner })).body.current_lsn;

test("a reduction on credit gives back only what was paid, in one change the tills receive", async () => {
  const from = await head();
  const a = await call(dev, path("/edit"), {
    method: "POST", token: owner,
    json: { items: [{ purchased_item_id: "pi-1", new_qty: 6, new_free_qty: 0, should_delete: false }], reason: "Damaged bags", ...account },
  });
  assert.equal(a.status, 200, a.text);
  // The detail shows the purchase as bought; the edit already took the return off, so net is the stored total.
  const shown = a.body.purchase;
  assert.deepEqual([shown.total_cost, shown.net_cost, shown.amount_paid, shown.amount_due, shown.returned], [1000, 600, 0, 600, 400]);
  const events = await changesSince(from);
  const of = (t: string) => events.filter((e) => e.table === t).map((e) => e.row);
  assert.deepEqual(of("transactions").map((r) => [r.type, r.amount]), [["purchase_return", 300]]);
  assert.deepEqual(of("purchase_return_items").map((r) => [r.qty, r.unit_cost]), [[4, 100]]);
  assert.deepEqual(of("stock_ledger").map((r) => [r.delta, r.reason, r.ref_type]), [[-4, "reversal", "purchase_returns"]]);
  assert.deepEqual(of("purchases").map((r) => [r.total_cost, r.amount_paid, r.amount_due]), [[600, 0, 600]]);

  const log = await call(dev, `/v1/shops/${SHOP}/purchases?has_returns=true&amount_min=900`, { token: owner });
  assert.deepEqual(log.body.data.map((r: any) => [r.invoiceNo, r.totalCost, r.returned, r.netCost, r.supplierName]), [["INV-9", 1000, 400, 600, "Adebayo Wholesale"]]);
  const k = log.body.kpis.current;
  assert.deepEqual([k.spent, k.returned, k.netCost, k.amountDue, k.avgOrderValue], [1000, 400, 600, 600, 1000]);
  const returns = await call(dev, `/v1/shops/${SHOP}/purchases/returns`, { token: owner });
  assert.deepEqual(returns.body.kpis.current, { returned: 400, returns: 1, avgReturnValue: 400, purchasesAffected: 1 });
});

test("a deletion gives back what was paid, and is refused once units have been sold", async () => {
  const a = await call(dev, path(), { method: "DELETE", token: owner, json: { reason: "Wrong supplier", ...account } });
  assert.equal(a.status, 200, a.text);
  const detail = await call(dev, path(), { token: owner });
  assert.equal(detail.status, 404);
  const tx = (await call(dev, sync("table", "?name=transactions&limit=1000"), { token: owner })).body.rows.filter((r: any) => r.purchase_id === PURCHASE);
  assert.deepEqual(tx.map((r: any) => [r.type, r.amount]).sort(), [["purchase", 300], ["purchase_return", 300]]);

  await control(dev, "POST", "/reset");
  owner = await signIn(dev);
  await push(dev, owner, [
    upsert("purchases", { id: PURCHASE, shop_id: SHOP, location_id: LOCATION, total_cost: 100, amount_paid: 100 }),
    upsert("purchased_items", { id: "pi-1", purchase_id: PURCHASE, inventory_id: ITEM, quantity: 1000, free_qty: 0, cost_price: 100, shop_id: SHOP }),
  ]);
  const refused = await call(dev, path(), { method: "DELETE", token: owner, json: {} });
  assert.equal(refused.status, 400);
  assert.match(refused.body.error?.message ?? refused.body.message, /^Insufficient stock to return item .* \(need 1000, have \d+\)$/);
});

test("a payment takes a stray fraction as the amount owed, refuses a cent more, and needs the right", async () => {
  await call(dev, path("/payments"), { method: "POST", token: owner, json: { amount: 600, ...account } });
  const pay = (amount: number, token = owner) => call(dev, path("/payments"), { method: "POST", token, json: { amount, ...account } });
  const refused = [
    [await pay(100.02), 400, "Amount is more than the ₦100 owed"],
    [await pay(10, await signIn(dev, { user_id: CASHIER })), 403, "Your role may not change purchases"],
  ] as const;
  for (const [a, status, message] of refused) assert.deepEqual([a.status, a.body.error?.message ?? a.body.message], [status, message], a.text);
  const a = await pay(100.004);
  assert.equal(a.status, 200, a.text);
  assert.deepEqual([a.body.amount, a.body.purchase.amount_paid, a.body.purchase.amount_due], [100, 1000, 0]);
  assert.equal((await pay(1)).body.error?.message ?? "", "This purchase is already fully paid");
});

test("a part payment leaves the same amount owed whether paid here or pushed by a till", async () => {
  // 100.10 less 33.37 is not a whole number of cents in floating point: both paths must agree on it.
  const OTHER = "5a1e0000-0000-4000-8000-0000000000b2";
  const bought = (id: string) => upsert("purchases", { id, shop_id: SHOP, location_id: LOCATION, supplier_id: SUPPLIER, total_cost: 100.1, amount_paid: 0 });
  await push(dev, owner, [bought(PURCHASE), bought(OTHER)]);
  const paid = await call(dev, path("/payments"), { method: "POST", token: owner, json: { amount: 33.37, ...account } });
  assert.equal(paid.status, 200, paid.text);
  await push(dev, owner, [upsert("purchases", { id: OTHER, shop_id: SHOP, amount_paid: 33.37 })]);
  const rows = (await call(dev, sync("table", "?name=purchases&limit=1000"), { token: owner })).body.rows;
  const due = (id: string) => rows.find((r: any) => r.id === id).amount_due;
  assert.equal(due(PURCHASE), due(OTHER));
  const log = (await call(dev, `/v1/shops/${SHOP}/purchases`, { token: owner })).body.data;
  assert.equal(log.find((r: any) => r.id === PURCHASE).amountDue, log.find((r: any) => r.id === OTHER).amountDue);
});
