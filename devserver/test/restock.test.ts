import assert from "node:assert/strict";
import { after, before, beforeEach, test } from "node:test";
import { seedId } from "../src/seed.js";
import type { DevServer } from "../src/server.js";
import { CASHIER, SHOP, call, control, signIn, start, sync } from "./helpers.js";

// Thirty days of sales: item:1 sells 2 a day (7 on hand), item:6 sells 1 a day (2 on hand), item:2
// sold 15 units five days ago and has none left. item:1 was last bought from the wholesaler at 2000.
const [I1, I2, I6] = [seedId("item:1"), seedId("item:2"), seedId("item:6")];
const WHOLESALE = seedId("supplier:wholesale");
const DAY = 86_400_000;

let dev: DevServer;
let owner: string;

before(async () => {
  dev = await start();
});
after(() => dev.close());
beforeEach(async () => {
  await control(dev, "POST", "/reset");
  owner = await signIn(dev);
  const now = Date.now();
  const at = (daysAgo: number) => new Date(now - daysAgo * DAY).toISOString();
  dev.store.write(SHOP, (w) => {
    const sell = (id: string, item: string, quantity: number, daysAgo: number) => {
      w.upsert("sales", { id, shop_id: SHOP, created_at: at(daysAgo), quantity });
      w.upsert("sold_items", { id: `${id}-l`, sales_id: id, shop_id: SHOP, item_id: item, option_id: null, quantity, created_at: at(daysAgo) });
    };
    for (let d = 0; d < 30; d++) {
      sell(`s1-${d}`, I1, 2, d);
      sell(`s6-${d}`, I6, 1, d);
    }
    sell("s2", I2, 15, 5);
    w.upsert("stock_batches", { id: seedId("batch:2"), qty_remaining: 0 });
    w.upsert("purchases", { id: "p-1", shop_id: SHOP, supplier_id: WHOLESALE, total_cost: 20000, amount_paid: 20000, created_at: at(40) });
    w.upsert("purchased_items", { id: "pi-1", purchase_id: "p-1", shop_id: SHOP, inventory_id: I1, option_id: null, quantity: 10, cost_price: 2000 });
  });
});

const planPath = (q: string) => `/v1/shops/${SHOP}/inventory/restock/plan?${q}`;
const lists = `/v1/shops/${SHOP}/purchases/wishlists`;

test("the plan rates, orders and sizes each line from the shop's sales, lead time and service level", async () => {
  const a = await call(dev, planPath("plan=week&history_days=30&cover_days=14&service_level=95"), { token: owner });
  assert.equal(a.status, 200, a.text);
  const rows = a.body.lines.map((l: any) => [l.item_id, l.urgency, l.qty, l.on_hand, l.sold_per_day, l.could_sell_per_day, l.unit_cost, l.supplier]);
  // need = rate × (lead 3 + cover 14) + 1.65 × √(rate × 17), less what is on hand, rounded up
  assert.deepEqual(rows, [
    [I2, "out", 54, 0, 0.5, 2.5, 4160, null],
    [I6, "now", 22, 2, 1, 1, 1480, null],
    [I1, "today", 37, 7, 2, 2, 2000, "Adebayo Wholesale"],
  ]);
  assert.deepEqual([a.body.products, a.body.out_of_stock, a.body.order_now, a.body.lead_days, a.body.forecast_miss], [3, 1, 2, 3, null]);
  assert.equal(a.body.units, 54 + 22 + 37);
  assert.equal(a.body.cost, 54 * 4160 + 22 * 1480 + 37 * 2000);
  assert.equal(a.body.lines[2].runs_out, new Date(Date.now() + 3 * DAY).toISOString().slice(0, 10));
  assert.equal(a.body.lines[0].runs_out, null);
});

test("a budget marks the lines it cannot pay for, most urgent first, and leaves them out of the cost", async () => {
  const a = await call(dev, planPath("plan=week&history_days=30&budget=110000"), { token: owner });
  assert.deepEqual(a.body.lines.map((l: any) => l.budget), ["Over budget", "Within budget", "Within budget"]);
  assert.deepEqual([a.body.cost, a.body.units, a.body.products], [22 * 1480 + 37 * 2000, 22 + 37, 3]);
});

test("the plan refuses settings it cannot work with, and a role that may not see purchases", async () => {
  for (const q of ["plan=fortnight", "history_days=0", "lead_days=-1", "budget=-5", "service_level=abc"]) {
    const a = await call(dev, planPath(q), { token: owner });
    assert.equal(a.status, 400, q);
    assert.equal(a.body.error.code, "bad_request", q);
  }
  // What the shop pays its suppliers is for those who may see its purchases.
  const cashier = await signIn(dev, { user_id: CASHIER });
  assert.equal((await call(dev, planPath("plan=due"), { token: cashier })).status, 403);
  assert.equal((await call(dev, `/v1/shops/${SHOP}/inventory/restock/scopes`, { token: cashier })).status, 403);
});

test("saving a list updates a product already on it, revives one removed, adds a new one, all through the change feed", async () => {
  const save = (json: unknown, token = owner) => call(dev, lists, { method: "POST", token, json });
  const first = await save({ wishlist_id: null, title: "Restock · 5 Mar", expected_purchase_date: "2027-03-05", items: [
    { item_id: I1, option_id: null, quantity: 4, expiry_date: null },
    { item_id: I2, option_id: null, quantity: 2, expiry_date: null },
  ] });
  assert.equal(first.status, 200, first.text);
  const id = first.body.wishlist_id;
  const i2 = dev.store.allRows("purchase_wishlist_items").find((r) => r.wishlist_id === id && r.item_id === I2)!;
  dev.store.write(SHOP, (w) => w.upsert("purchase_wishlist_items", { id: i2.id, deleted_at: new Date().toISOString() }));

  const from = (await call(dev, sync("info"), { token: owner })).body.current_lsn;
  const again = await save({ wishlist_id: id, title: "Weekly", expected_purchase_date: "2027-03-06", items: [
    { item_id: I1, option_id: null, quantity: 9, expiry_date: "2027-06-01" },
    { item_id: I2, option_id: null, quantity: 3, expiry_date: null },
    { item_id: I6, option_id: null, quantity: 1, expiry_date: null },
  ] });
  assert.equal(again.body.wishlist_id, id);
  const rows = dev.store.allRows("purchase_wishlist_items").filter((r) => r.wishlist_id === id);
  assert.deepEqual(
    rows.map((r) => [r.item_id, r.quantity, r.expiry_date, r.deleted_at]).sort((a, b) => String(a[0]).localeCompare(String(b[0]))),
    [[I1, 9, "2027-06-01", null], [I2, 3, null, null], [I6, 1, null, null]].sort((a, b) => String(a[0]).localeCompare(String(b[0]))),
  );
  const head = dev.store.getRow("purchase_wishlist", id)!;
  assert.deepEqual([head.title, head.expected_purchase_date, head.is_shared], ["Weekly", "2027-03-06", 1]);
  const events = (await call(dev, sync("delta", `?from_lsn=${from}`), { token: owner })).body.events;
  assert.equal(events.filter((e: any) => e.table === "purchase_wishlist_items").length, 3);

  const cashier = await signIn(dev, { user_id: CASHIER });
  assert.equal((await save({ wishlist_id: id, title: "x", items: [] }, cashier)).status, 403);
  assert.equal((await save({ wishlist_id: "nope", title: "x", items: [] })).status, 404);
  assert.equal((await save({ wishlist_id: null, title: "x", items: [{ item_id: I1, quantity: 0 }] })).status, 400);

  assert.equal((await call(dev, `${lists}/${id}`, { method: "DELETE", token: owner })).status, 204);
  assert.ok(dev.store.allRows("purchase_wishlist_items").filter((r) => r.wishlist_id === id).every((r) => r.deleted_at != null));
  assert.equal((await call(dev, `${lists}/${id}`, { token: owner })).status, 404);
});

test("an approved purchase request's items come priced for the cart with its supplier; an open one is refused", async () => {
  const { asksOf } = await import("../src/rest/asks.js");
  const ask = (id: string, status: string, payload: Record<string, unknown>) =>
    asksOf(dev).push({ id, shopId: SHOP, kind: "purchase_request", status, payload } as any);
  ask("ask-1", "done", { supplierId: WHOLESALE, items: [{ itemId: I1, optionId: null, qty: 6, expiry: "2027-02-01" }] });
  ask("ask-2", "done", { supplierName: "Market stall", items: [{ itemId: I6, qty: 2 }] });
  ask("ask-3", "open", { items: [{ itemId: I6, qty: 2 }] });
  const main = seedId("location:main");
  const items = (a: string) => call(dev, `/v1/shops/${SHOP}/purchases/from-ask/${a}/items?location_id=${main}`, { token: owner });

  const one = await items("ask-1");
  assert.equal(one.status, 200, one.text);
  assert.deepEqual(one.body.items.map((i: any) => [i.id, i.selectedQty, i.availableQty, i.cost, i.expiryDate, i.taxMode]), [[I1, 6, 7, 2480, "2027-02-01", "inclusive"]]);
  assert.deepEqual(one.body.supplier, { id: WHOLESALE, name: "Adebayo Wholesale", phone: "+2348030000001", email: "" });
  assert.deepEqual((await items("ask-2")).body.supplier, { id: null, name: "Market stall", phone: "", email: "" });
  assert.equal((await items("ask-3")).status, 409);
  assert.equal((await items("nope")).status, 404);
});
