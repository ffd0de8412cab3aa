import assert from "node:assert/strict";
import { after, before, beforeEach, test } from "node:test";
import { moneyText } from "../src/money.js";
import { seedId } from "../src/seed.js";
import type { DevServer } from "../src/server.js";
import { CASHIER, SHOP, call, control, push, signIn, start, sync, upsert } from "./helpers.js";

// item:1 opens with 7 units in one undated batch at the demo location.
const ITEM = seedId("item:1");
const LOCATION = seedId("location:main");
const OPENING_BATCH = seedId("batch:1");
const NGOZI = seedId("customer:ngozi");
const SALE = "5a1e0000-0000-4000-8000-000000000001";

let dev: DevServer;
let token: string;

before(async () => {
  dev = await start();
});
after(() => dev.close());
beforeEach(async () => {
  await control(dev, "POST", "/reset");
  token = await signIn(dev);
});

const rowOf = async (table: string, id: string) => {
  const a = await call(dev, sync("table", `?name=${table}`), { token });
  return a.body.rows.find((r: any) => r.id === id);
};

const saleBatch = () => [
  upsert("sales", {
    id: SALE, shop_id: SHOP, customer_id: NGOZI, quantity: 1, total_price: 1000, profit: 200, tax_amount: 50,
    discount: 100, deposit: 500, sold_by: CASHIER, sales_location_id: LOCATION, receipt_no: "BV-SAL26ABCDEFGH123",
  }),
  upsert("sold_items", { id: "si-1", sales_id: SALE, item_id: ITEM, quantity: 5, total_price: 1000, total_profit: 300, shop_id: SHOP, created_by: CASHIER }),
  upsert("stock_ledger", {
    id: "mv-1", shop_id: SHOP, item_id: ITEM, option_id: null, location_id: LOCATION, delta: -5, reason: "sale",
    ref_type: "sales", ref_id: SALE, sold_item_id: "si-1", created_by: CASHIER, occurred_at: "2026-12-13T10:00:00.000Z",
  }),
];

test("a pushed sale is held with what it owes, and its stock leaves the soonest-expiring batch first", async () => {
  // An older-dated batch of 2 next to the undated opening batch of 7.
  const march = upsert("stock_batches", {
    id: "b-march", shop_id: SHOP, item_id: ITEM, location_id: LOCATION, batch_source: "purchase", qty_initial: 2,
    qty_remaining: 2, cost: 10, expiry_date: "2027-03-01", source_ledger_id: "x", created_by: CASHIER,
  });
  assert.ok((await push(dev, token, [march])).body.results[0].ok);
  const head = (await call(dev, sync("info"), { token })).body.current_lsn;

  const first = await push(dev, token, saleBatch());
  assert.deepEqual(first.body.results.map((r: any) => r.ok), [true, true, true]);

  assert.deepEqual(
    (({ grand_total, amount_due }) => ({ grand_total, amount_due }))(await rowOf("sales", SALE)),
    { grand_total: 950, amount_due: 450 },
  );
  const move = await rowOf("stock_ledger", "mv-1");
  assert.equal(move.balance_after, 2);
  assert.equal(move.entry_no, 2);
  assert.ok(move.sync_seq > 0);
  assert.equal((await rowOf("stock_batches", "b-march")).qty_remaining, 0);
  assert.equal((await rowOf("stock_batches", OPENING_BATCH)).qty_remaining, 4);
  const owing = await call(dev, `/v1/shops/${SHOP}/customers/${NGOZI}/owing`, { token });
  assert.equal(owing.body.owing, 450);

  // The change feed carries the server's own changes to the till.
  const feed = await call(dev, sync("delta", `?from_lsn=${head}`), { token });
  const seen = feed.body.events.map((e: any) => `${e.table}:${e.row?.id}`);
  for (const want of [`sales:${SALE}`, "stock_ledger:mv-1", "stock_batches:b-march", `stock_batches:${OPENING_BATCH}`]) {
    assert.ok(seen.includes(want), `${want} in ${seen.join(", ")}`);
  }

  // The same batch again (its answer was lost) moves nothing twice.
  const again = await push(dev, token, saleBatch());
  assert.deepEqual(again.body.results.map((r: any) => r.ok), [true, true, true]);
  assert.equal((await rowOf("stock_batches", OPENING_BATCH)).qty_remaining, 4);
  assert.equal((await rowOf("stock_ledger", "mv-1")).entry_no, 2);

  // A later deposit settles what is owed.
  const paid = await push(dev, token, [upsert("sales", { id: SALE, deposit: 950 }, { base: { deposit: 500 } })]);
  assert.ok(paid.body.results[0].ok);
  assert.equal((await rowOf("sales", SALE)).amount_due, 0);
  assert.equal((await call(dev, `/v1/shops/${SHOP}/customers/${NGOZI}/owing`, { token })).body.owing, 0);
});

test("a correction moves the balance but draws on no batch", async () => {
  const fix = upsert("stock_ledger", {
    id: "adj-1", shop_id: SHOP, item_id: ITEM, location_id: LOCATION, delta: -3, reason: "adjustment", created_by: CASHIER,
  });
  assert.ok((await push(dev, token, [fix])).body.results[0].ok);
  assert.equal((await rowOf("stock_ledger", "adj-1")).balance_after, 4);
  assert.equal((await rowOf("stock_batches", OPENING_BATCH)).qty_remaining, 7);
});

// Units a sale gives back go into the batches its stock-outs took them from, the last taken first
// back, so the batches always hold what the ledger says is in stock. item:1: a March batch of 2 at 10,
// a June batch of 3 at 12 and the undated opening batch of 7 (cost 80); the sale takes 6 of them.
const ownerCall = (path: string, method: string, json: unknown) => call(dev, `/v1/shops/${SHOP}/sales/${SALE}${path}`, { method, token, json });
const editTo = (qty: number) => ownerCall("/edit", "POST", { new_deposit: 0, items: [{ sold_item_id: "si-1", new_qty: qty, new_free_qty: null, should_delete: false }], reason: "Customer returned some" });
const removeSale = () => ownerCall("", "DELETE", { reason: "Customer cancelled" });

async function batchesOfItem(): Promise<Record<string, number>> {
  const rows = (await call(dev, sync("table", "?name=stock_batches"), { token })).body.rows;
  const out: Record<string, number> = {};
  for (const b of rows) if (b.item_id === ITEM && b.deleted_at == null) out[b.id === OPENING_BATCH ? "opening" : b.id] = b.qty_remaining;
  return out;
}

async function stockOfItem(): Promise<number> {
  const rows = (await call(dev, sync("table", "?name=stock_ledger"), { token })).body.rows;
  return rows.filter((r: any) => r.item_id === ITEM && r.deleted_at == null).reduce((n: number, r: any) => n + r.delta, 0);
}

async function sellSixFromThreeBatches(): Promise<void> {
  const bought = (id: string, qty: number, cost: number, expiry: string) => [
    upsert("stock_ledger", { id: `in-${id}`, shop_id: SHOP, item_id: ITEM, location_id: LOCATION, delta: qty, reason: "purchase", created_by: CASHIER }),
    upsert("stock_batches", {
      id, shop_id: SHOP, item_id: ITEM, location_id: LOCATION, batch_source: "purchase", qty_initial: qty, qty_remaining: qty, cost,
      expiry_date: expiry, source_ledger_id: `in-${id}`, created_by: CASHIER,
    }),
  ];
  const sale = saleBatch().map((m) => ({ ...m, row: { ...m.row, deposit: 0, total_price: 1200, ...(m.table === "sold_items" ? { quantity: 6, total_price: 1200, total_profit: 720 } : {}), ...(m.table === "stock_ledger" ? { delta: -6 } : {}) } }));
  const pushed = await push(dev, token, [...bought("b-march", 2, 10, "2027-03-01"), ...bought("b-june", 3, 12, "2027-06-01"), ...sale]);
  assert.ok(pushed.body.results.every((r: any) => r.ok), pushed.text);
}

test("a refund, an edit and a deletion move the sale's units back into the batches they left, the last taken first", async () => {
  await sellSixFromThreeBatches();
  const steps: Array<[string, () => Promise<unknown>, Record<string, number>]> = [
    ["sold 6: March 2, June 3, opening 1", async () => {}, { "b-march": 0, "b-june": 0, opening: 6 }],
    ["2 back: opening 1, then June 1", () => editTo(4), { "b-march": 0, "b-june": 1, opening: 7 }],
    ["1 more sold: June first", () => editTo(5), { "b-march": 0, "b-june": 0, opening: 7 }],
    ["deleted: June 3, then March 2", removeSale, { "b-march": 2, "b-june": 3, opening: 7 }],
  ];
  for (const [what, step, batches] of steps) {
    const a = (await step()) as { status: number; text: string } | undefined;
    if (a) assert.equal(a.status, 200, a.text);
    assert.deepEqual(await batchesOfItem(), batches, what);
    assert.equal(await stockOfItem(), Object.values(batches).reduce((n, q) => n + q, 0), what);
  }
});

test("units whose batch was withdrawn, or that no batch held, come back as a batch of their own", async () => {
  await sellSixFromThreeBatches();
  // The emptied June batch is withdrawn; then 2 more units come into stock that no batch holds.
  await control(dev, "POST", "/changes", { shop_id: SHOP, changes: [{ table: "stock_batches", row: { id: "b-june", deleted_at: "2026-12-13T11:00:00.000Z" } }] });
  const found = upsert("stock_ledger", { id: "adj-2", shop_id: SHOP, item_id: ITEM, location_id: LOCATION, delta: 2, reason: "adjustment", created_by: CASHIER });
  assert.ok((await push(dev, token, [found])).body.results[0].ok);
  // 8 more are sold on a second line: the opening batch's 6, and 2 that no batch covers.
  const more = saleBatch().filter((m) => m.table !== "sales").map((m) => ({
    ...m, row: { ...m.row, id: `${m.row.id}-b`, ...(m.table === "sold_items" ? { quantity: 8, total_price: 1600, total_profit: 960 } : { delta: -8, sold_item_id: "si-1-b" }) },
  }));
  assert.ok((await push(dev, token, more)).body.results.every((r: any) => r.ok));
  assert.deepEqual(await batchesOfItem(), { "b-march": 0, opening: 0 });

  assert.equal((await removeSale()).status, 200);
  const rows = (await call(dev, sync("table", "?name=stock_batches"), { token })).body.rows.filter((b: any) => b.item_id === ITEM && b.deleted_at == null);
  const own = rows.filter((b: any) => !["b-march", OPENING_BATCH].includes(b.id))
    .map((b: any) => [b.qty_initial, b.qty_remaining, b.cost, b.expiry_date]).sort((x: number[], y: number[]) => x[0] - y[0]);
  // June's 3 at June's cost and expiry; the 2 uncovered at the line's own cost of (1600 - 960) / 8 = 80.
  assert.deepEqual(own, [[2, 2, 80, null], [3, 3, 12, "2027-06-01"]]);
  assert.deepEqual(rows.filter((b: any) => b.id === "b-march" || b.id === OPENING_BATCH).map((b: any) => b.qty_remaining).sort(), [2, 7]);
  assert.equal(await stockOfItem(), 14);
});

test("sales paid in full owe exactly 0 and purchases owe to the cent, as the till's schema stores them", async () => {
  // Hand-computed at 7.5 % exclusive; each left ±1e-13 owing when subtracted unrounded.
  const cases = [
    { price: 899, tax: 67.43, grand: 966.43 },
    { price: 221, tax: 16.58, grand: 237.58 },
    { price: 13655, tax: 1024.13, grand: 14679.13 },
  ];
  const sales = cases.map((c, n) => upsert("sales", {
    id: `paid-${n}`, shop_id: SHOP, customer_id: NGOZI, quantity: 1, total_price: c.price, profit: 0, tax_amount: c.tax,
    deposit: c.grand, sold_by: CASHIER, sales_location_id: LOCATION, receipt_no: `BV-SAL26PAID${n}`,
  }));
  const bought = upsert("purchases", {
    id: "pur-1", shop_id: SHOP, location_id: LOCATION, purchased_by: CASHIER, invoice_no: "INV-1", total_cost: 100.1, amount_paid: 100,
  });
  // A purchase whose cost or payment is unknown owes an unknown amount, not 0 (which reads as paid).
  const unknown = [{ total_cost: null, amount_paid: 100 }, { total_cost: 100, amount_paid: null }].map((money, n) => upsert("purchases", {
    id: `pur-unknown-${n}`, shop_id: SHOP, location_id: LOCATION, purchased_by: CASHIER, invoice_no: `INV-U${n}`, ...money,
  }));
  const answer = await push(dev, token, [...sales, bought, ...unknown]);
  assert.ok(answer.body.results.every((r: any) => r.ok), JSON.stringify(answer.body));
  assert.deepEqual([(await rowOf("purchases", "pur-unknown-0")).amount_due, (await rowOf("purchases", "pur-unknown-1")).amount_due], [null, null]);

  for (const [n, c] of cases.entries()) {
    const row = await rowOf("sales", `paid-${n}`);
    assert.deepEqual([c.price, row.grand_total, row.amount_due], [c.price, c.grand, 0]);
  }
  assert.equal((await rowOf("purchases", "pur-1")).amount_due, 0.1);
  assert.equal((await call(dev, `/v1/shops/${SHOP}/customers/${NGOZI}/owing`, { token })).body.owing, 0);
});

test("money in the backend's own messages is written as the tills write it, in the shop's currency", () => {
  const cases: Array<[number, string, string]> = [
    [-200.05, "NGN", "−₦200.05"], [-1500, "NGN", "−₦1,500"], [-0.004, "NGN", "₦0"], [1e-13, "NGN", "₦0"],
    [1234.5, "NGN", "₦1,234.50"], [2160, "GBP", "£2,160"], [10.01, "XYZ", "XYZ10.01"],
  ];
  assert.deepEqual(cases.map(([n, currency]) => [n, currency, moneyText(n, currency)]), cases);
});
