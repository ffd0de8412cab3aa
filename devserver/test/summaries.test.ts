import assert from "node:assert/strict";
import { beforeEach, test } from "node:test";
import { seedId } from "../src/seed.js";
import type { DevServer } from "../src/server.js";
import { seedSummaries } from "../src/summaries.js";
import { CASHIER, SHOP, call, control, push, serverForFile, signIn, sync, upsert } from "./helpers.js";

const ITEM = seedId("item:1");
const LOCATION = seedId("location:main");
const NGOZI = seedId("customer:ngozi");
const SUPPLIER = seedId("supplier:general");
const SALE = "5a1e0000-0000-4000-8000-0000000000f1";
const DAY = "2026-12-13";
const AT = `${DAY}T10:00:00.000Z`;

let dev: DevServer;
let owner: string;
serverForFile((d) => (dev = d));

beforeEach(async () => {
  await control(dev, "POST", "/reset");
  owner = await signIn(dev);
});

const saleRow = upsert("sales", {
  id: SALE, shop_id: SHOP, customer_id: NGOZI, quantity: 1, total_price: 1000, profit: 300, tax_amount: 0, discount: 0,
  deposit: 1000, sold_by: CASHIER, sales_location_id: LOCATION, receipt_no: "BV-SUMMARY0001", created_at: AT,
});
const lineRow = upsert("sold_items", { id: "si-1", sales_id: SALE, item_id: ITEM, quantity: 5, total_price: 1000, total_profit: 300, shop_id: SHOP, created_by: CASHIER });

async function pushOk(rows: unknown[]): Promise<void> {
  const a = await push(dev, owner, rows);
  assert.ok(a.body.results.every((r: any) => r.ok), a.text);
}

/** The live summary rows of the shop, trimmed to their figures. */
function figures() {
  const of = (t: string, cols: string[]) =>
    dev.store.allRows(t).filter((r) => r.shop_id === SHOP && r.deleted_at == null).map((r) => cols.map((c) => r[c]));
  return {
    allTime: of("items_summary", ["location_id", "item_id", "option_id", "total_qty_sold", "total_sales_amount", "profit", "total_qty_purchased", "total_purchase_cost"]),
    daily: of("item_daily_summary", ["date", "qty_sold", "sales_amount", "profit", "qty_purchased", "purchase_amount"]),
    location: of("sales_daily_summary", ["location_id", "date", "total_sales", "total_profit", "total_orders"]),
    staff: of("daily_staff_sales", ["staff_id", "date", "total_sales", "total_orders"]),
    customer: of("daily_customer_sales", ["customer_id", "date", "total_sales", "total_orders"]),
  };
}

const expectSold = (qty: number, amount: number, profit: number, orders: number) => ({
  allTime: [[LOCATION, ITEM, null, qty, amount, profit, 0, 0]],
  daily: [[DAY, qty, amount, profit, 0, 0]],
  location: [[LOCATION, DAY, amount, profit, orders]],
  staff: [[CASHIER, DAY, amount, orders]],
  customer: [[NGOZI, DAY, amount, orders]],
});

const cases: Array<{ name: string; act: () => Promise<void>; want: ReturnType<typeof expectSold> }> = [
  { name: "a sale pushed by a till", act: async () => {}, want: expectSold(5, 1000, 300, 1) },
  {
    name: "an edit that takes two units back",
    act: async () => {
      const a = await call(dev, `/v1/shops/${SHOP}/sales/${SALE}/edit`, {
        method: "POST", token: owner,
        json: { new_deposit: 600, items: [{ sold_item_id: "si-1", new_qty: 3, new_free_qty: null, should_delete: false }], reason: "Returned two", payment_method_id: null, payment_method_type_id: null },
      });
      assert.equal(a.status, 200, a.text);
    },
    want: expectSold(3, 600, 180, 1),
  },
  {
    name: "a line refund made at the till",
    act: () => pushOk([
      upsert("sold_items", { id: "si-1", quantity: 4, total_price: 800, total_profit: 240 }),
      upsert("sales", { id: SALE, total_price: 800, profit: 240, deposit: 800 }),
    ]),
    want: expectSold(4, 800, 240, 1),
  },
  {
    name: "a deleted sale",
    act: async () => {
      const a = await call(dev, `/v1/shops/${SHOP}/sales/${SALE}`, { method: "DELETE", token: owner, json: { reason: "Test sale" } });
      assert.equal(a.status, 200, a.text);
    },
    want: expectSold(0, 0, 0, 0),
  },
];

for (const c of cases) {
  test(`summaries follow ${c.name}`, async () => {
    await pushOk([saleRow, lineRow]);
    await c.act();
    assert.deepEqual(figures(), c.want);
  });
}

test("lines that arrive before their sale count once the sale does, and only once", async () => {
  await pushOk([lineRow]);
  assert.deepEqual(figures().allTime, []);
  await pushOk([saleRow]);
  assert.deepEqual(figures(), expectSold(5, 1000, 300, 1));
  // The same push again (its answer lost) changes nothing.
  await pushOk([saleRow, lineRow]);
  assert.deepEqual(figures(), expectSold(5, 1000, 300, 1));
});

test("summary rows reach tills through the change feed in the sale's own change", async () => {
  const from = (await call(dev, sync("info"), { token: owner })).body.current_lsn;
  await pushOk([saleRow, lineRow]);
  const events = (await call(dev, sync("delta", `?from_lsn=${from}`), { token: owner })).body.events as any[];
  const lineLsn = events.find((e) => e.table === "sold_items").lsn;
  assert.deepEqual(events.filter((e) => e.table === "items_summary" || e.table === "item_daily_summary").map((e) => [e.table, e.row.qty_sold ?? e.row.total_qty_sold, e.lsn]), [
    ["items_summary", 5, lineLsn],
    ["item_daily_summary", 5, lineLsn],
  ]);
  // Tills only read them.
  const a = await push(dev, owner, [upsert("items_summary", { id: events.find((e) => e.table === "items_summary").row.id, total_qty_sold: 99 })]);
  assert.equal(a.body.results[0].ok, false);
});

test("a purchase adds its units and cost, less what goes back to the supplier", async () => {
  await pushOk([
    upsert("purchases", { id: "pu-1", shop_id: SHOP, location_id: LOCATION, supplier_id: SUPPLIER, total_cost: 500, amount_paid: 500, created_at: AT }),
    upsert("purchased_items", { id: "pi-1", purchase_id: "pu-1", inventory_id: ITEM, quantity: 10, free_qty: 2, cost_price: 50, shop_id: SHOP }),
    upsert("purchase_returns", { id: "pr-1", shop_id: SHOP, location_id: LOCATION, purchase_id: "pu-1", items_total: 150, created_at: AT }),
    upsert("purchase_return_items", { id: "pri-1", purchase_return_id: "pr-1", purchase_item_id: "pi-1", item_id: ITEM, qty: 3, unit_cost: 50, shop_id: SHOP }),
  ]);
  const f = figures();
  assert.deepEqual(f.allTime, [[LOCATION, ITEM, null, 0, 0, 0, 9, 350]]);
  assert.deepEqual(f.daily, [[DAY, 0, 0, 0, 9, 350]]);
  assert.deepEqual(f.location, []);
});

test("a seed's sales come with their summaries; a seed that brings its own keeps them", () => {
  const tables = {
    sales: [{ id: "s1", shop_id: SHOP, sales_location_id: LOCATION, grand_total: 90, profit: 20, sold_by: CASHIER, customer_id: null, created_at: AT }],
    sold_items: [
      { id: "l1", sales_id: "s1", item_id: ITEM, option_id: null, quantity: 2, total_price: 60, total_profit: 15 },
      { id: "l2", sales_id: "s1", item_id: ITEM, option_id: null, quantity: 1, total_price: 30, total_profit: 5 },
      { id: "l3", sales_id: "gone", item_id: ITEM, quantity: 9, total_price: 9, total_profit: 9 },
    ],
  };
  const out = seedSummaries({ tables }).tables;
  assert.deepEqual(out.items_summary.map((r) => [r.total_qty_sold, r.total_sales_amount, r.profit]), [[3, 90, 20]]);
  assert.deepEqual(out.item_daily_summary.map((r) => [r.date, r.qty_sold]), [[DAY, 3]]);
  assert.deepEqual(out.sales_daily_summary.map((r) => [r.total_sales, r.total_orders]), [[90, 1]]);
  assert.deepEqual(out.daily_customer_sales, []);
  const own = { ...tables, items_summary: [{ id: "x", total_qty_sold: 1 }] };
  assert.equal(seedSummaries({ tables: own }).tables.items_summary.length, 1);
});
