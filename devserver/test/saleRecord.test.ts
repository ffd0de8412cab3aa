import assert from "node:assert/strict";
import { beforeEach, test } from "node:test";
import { seedId } from "../src/seed.js";
import type { DevServer } from "../src/server.js";
import { SHOP, call, control, serverForFile, signIn } from "./helpers.js";

let dev: DevServer;
let owner: string;
serverForFile((d) => (dev = d));

const MAIN = seedId("location:main");
const RICE_SMALL = seedId("item:1"); // 7 in stock at 2,480 each, sold at 3,100
const RICE_MEDIUM = seedId("item:2"); // 14 in stock at 4,160 each, sold at 5,200
const NGOZI = seedId("customer:ngozi");
const TUNDE = seedId("customer:tunde"); // may owe at most 20,000

beforeEach(async () => {
  await control(dev, "POST", "/reset");
  owner = await signIn(dev);
});

/** Three small bags (one free) and two medium ones, 600 off: 16,000, of which 15,000 paid. */
function request(extra: Record<string, unknown> = {}) {
  return {
    p_sale_id: "sale-web-1", p_location_id: MAIN, p_customer_id: NGOZI, p_subtotal: 16600, p_discount: 600, p_tax_amount: 0,
    p_deposit_amount: 15000,
    p_payments: [{ methodId: seedId("pm:cash"), methodTypeId: seedId("pmtype:cash"), amount: 10000 }, { methodId: seedId("pm:card"), methodTypeId: seedId("pmtype:card"), amount: 5000 }],
    p_sold_items: [
      { p_item_id: RICE_SMALL, p_quantity: 3, p_free_qty: 1, p_total_price: 6200 },
      { p_item_id: RICE_MEDIUM, p_quantity: 2, p_total_price: 10400 },
    ],
    ...extra,
  };
}
const record = (json: unknown, token = owner) => call(dev, `/v1/shops/${SHOP}/sales`, { method: "POST", token, json });
const rows = (table: string, key: string, id: string) => dev.store.allRows(table).filter((r) => r[key] === id && r.deleted_at == null);

test("a sale from a browser writes the till's rows: what is owed, stock drawn from batches, profit from their cost, once", async () => {
  const a = await record(request());
  assert.equal(a.status, 201, a.text);
  assert.match(a.body.receipt_no, /^BV-SAL\d{2}[0-9A-Z]+[0-9a-z]{0,3}$/);
  assert.deepEqual([a.body.sale_id, a.body.grand_total, a.body.amount_due], ["sale-web-1", 16000, 1000]);
  const sale = dev.store.getRow("sales", "sale-web-1")!;
  // (6,200 − 2 × 2,480) + (10,400 − 2 × 4,160) − 600: free units cost nothing.
  assert.deepEqual([sale.deposit, sale.profit, sale.quantity, sale.customer_id], [15000, 2720, 2, NGOZI]);
  const lines = rows("sold_items", "sales_id", "sale-web-1");
  assert.deepEqual(lines.map((l) => [l.item_id, l.quantity, l.free_qty, l.total_price, l.total_profit]).sort(), [
    [RICE_SMALL, 3, 1, 6200, 1240],
    [RICE_MEDIUM, 2, 0, 10400, 2080],
  ].sort());
  const moves = rows("stock_ledger", "ref_id", "sale-web-1");
  assert.deepEqual(moves.map((m) => [m.item_id, m.delta, m.balance_after]).sort(), [[RICE_SMALL, -3, 4], [RICE_MEDIUM, -2, 12]].sort());
  assert.equal(dev.store.getRow("stock_batches", seedId("batch:1"))!.qty_remaining, 4);
  assert.deepEqual(rows("transactions", "sales_id", "sale-web-1").map((t) => t.amount).sort(), [10000, 5000].sort());
  assert.equal(rows("reminders", "sale_id", "sale-web-1").length, 1);

  // Sent again after a lost answer: the same sale, nothing written twice.
  const again = await record(request());
  assert.deepEqual([again.status, again.body.receipt_no], [200, a.body.receipt_no]);
  assert.equal(rows("sold_items", "sales_id", "sale-web-1").length, 2);
  assert.equal(dev.store.getRow("stock_batches", seedId("batch:1"))!.qty_remaining, 4);
});

test("a sale is refused as a till refuses it", async () => {
  dev.store.write(SHOP, (w) => w.upsert("sales", { id: "old-debt", shop_id: SHOP, customer_id: TUNDE, grand_total: 5000, amount_due: 5000 }));
  const cashierRole = seedId("perm:cashier:sales");
  dev.store.write(SHOP, (w) => w.upsert("role_permissions", { id: cashierRole, actions_mask: 1 }));
  const readOnly = await signIn(dev, { email: "cashier@shop.test" });
  const big = { p_sold_items: [{ p_item_id: RICE_SMALL, p_quantity: 8, p_total_price: 24800 }], p_subtotal: 24800, p_discount: 0 };
  const cases: Array<[string, Record<string, unknown>, string, number, string]> = [
    ["more than the stock", big, owner, 409, "insufficient_stock"],
    ["paid more than the total", { p_deposit_amount: 17000, p_payments: [{ methodId: seedId("pm:cash"), amount: 17000 }] }, owner, 400, "payment_over_total"],
    ["credit to the walk-in customer", { p_customer_id: null }, owner, 400, "bad_request"],
    ["past the owing cap", { p_customer_id: TUNDE, p_deposit_amount: 0, p_payments: [] }, owner, 409, "owing_cap_exceeded"],
    ["a subtotal that is not its lines", { p_subtotal: 16000 }, owner, 400, "bad_request"],
    ["a product of no shop", { p_sold_items: [{ p_item_id: "nope", p_quantity: 1, p_total_price: 10 }], p_subtotal: 10, p_discount: 0 }, owner, 400, "bad_request"],
    ["without the right to sell", {}, readOnly, 403, "forbidden"],
  ];
  for (const [what, extra, token, status, code] of cases) {
    const a = await record(request({ p_sale_id: null, ...extra }), token);
    assert.deepEqual([a.status, a.body.error?.code], [status, code], `${what}: ${a.text}`);
  }
  assert.equal(dev.store.allRows("sales").length, 1, "nothing was recorded");
  assert.match((await record(request({ p_sale_id: null, ...big }))).body.error.message, /Rice \(small\) has just 7 left/);
});
