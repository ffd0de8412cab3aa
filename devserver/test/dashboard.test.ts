import assert from "node:assert/strict";
import { after, before, test } from "node:test";
import { seedId } from "../src/seed.js";
import type { DevServer } from "../src/server.js";
import { CASHIER, OWNER, SHOP, call, signIn, start } from "./helpers.js";

const CASH = seedId("pm:cash");
const CASH_TYPE = seedId("pmtype:cash");
const WALK_IN = seedId("customer:walk-in");
const LOCATION = seedId("location:main");

let dev: DevServer;
let owner: string;
let cashier: string;

const minutesAgo = (m: number) => new Date(Date.now() - m * 60_000).toISOString();
// Just now, yet never before today's midnight, so a run just after midnight still sells today.
const justNow = () => {
  const midnight = new Date();
  midnight.setHours(0, 0, 0, 0);
  return new Date(Math.max(Date.now() - 30_000, midnight.getTime() + 100)).toISOString();
};
const localDay = (t: number) => {
  const d = new Date(t);
  return `${d.getFullYear()}-${String(d.getMonth() + 1).padStart(2, "0")}-${String(d.getDate()).padStart(2, "0")}`;
};

before(async () => {
  dev = await start();
  owner = await signIn(dev);
  cashier = await signIn(dev, { email: "cashier@shop.test" });
  dev.store.write(SHOP, (w) => {
    const sale = (id: string, by: string, total: number, qty: number, item: string) => {
      const at = justNow();
      w.upsert("sales", { id, shop_id: SHOP, quantity: qty, total_price: total, profit: total / 5, grand_total: total, amount_due: 0, sold_by: by, customer_id: WALK_IN, sales_location_id: LOCATION, receipt_no: id, created_at: at });
      w.upsert("sold_items", { id: `${id}-l`, sales_id: id, item_id: item, quantity: qty, total_price: total, total_profit: total / 5, shop_id: SHOP, created_by: by, created_at: at });
      w.upsert("transactions", { id: `${id}-t`, shop_id: SHOP, type: "sale", payment_method_id: CASH, payment_method_type_id: CASH_TYPE, sales_id: id, amount: total, created_by: by, created_at: at });
    };
    w.upsert("inventory", { id: "dash-rice", name: "Dash Rice", shop_id: SHOP, has_options: 0, is_active: 1, low_stock_alert: 5, created_by: OWNER });
    w.upsert("inventory", { id: "dash-salt", name: "Dash Salt", shop_id: SHOP, has_options: 0, is_active: 1, low_stock_alert: 5, created_by: OWNER });
    w.upsert("stock_ledger", { id: "dash-led", shop_id: SHOP, item_id: "dash-rice", location_id: LOCATION, delta: 4, reason: "opening_stock", created_by: OWNER });
    sale("dash-1", OWNER, 500, 2, "dash-rice");
    sale("dash-2", CASHIER, 300, 1, "dash-salt");
    sale("dash-3", CASHIER, 100, 1, "dash-salt");
    w.upsert("expenses", { id: "dash-e", shop_id: SHOP, reason: "Fuel", cost: 120, created_by: OWNER, created_at: justNow() });
    w.upsert("purchase_wishlist", { id: "dash-w", shop_id: SHOP, created_by: OWNER, title: "Late", expected_purchase_date: "2020-01-01" });
  });
});
after(() => dev.close());

const get = (path: string, token: string) => call(dev, `/v1/shops/${SHOP}${path}`, { token });

test("the owner's overview counts everyone's sales today, net of expenses, with the low and out products and overdue lists", async () => {
  const a = await get("/dashboard/overview", owner);
  assert.equal(a.status, 200, a.text);
  const o = a.body;
  assert.deepEqual(o.kpis.today, { revenue: 900, profit: 180, orders: 3, avg_order_value: 300, net_cash: 780 });
  assert.equal(o.transactions.length, 3);
  assert.deepEqual(Object.keys(o.transactions[0]).sort(), ["amount", "created_at", "id", "method_name", "payment_method_code", "payment_method_label", "quantity"]);
  assert.deepEqual(o.top_items.map((t: any) => [t.name, t.quantity, t.revenue]), [["Dash Rice", 2, 500], ["Dash Salt", 2, 400]]);
  const mine = o.stock_alerts.filter((s: any) => String(s.item_id).startsWith("dash-")).map((s: any) => [s.name, s.quantity, s.kind]);
  assert.deepEqual(mine, [["Dash Salt", 0, "out"], ["Dash Rice", 4, "low"]]);
  assert.ok(o.overdue_purchase_count >= 1 && o.pending_purchases.some((p: any) => p.id === "dash-w" && p.status === "overdue"));
  assert.deepEqual(o.expenses.breakdown, [{ reason: "Fuel", amount: 120 }]);
  assert.deepEqual(o.access, { own_records_only: false, read_window_hours: null });
});

test("a cashier limited to their own sales sees those only, without profit or net cash", async () => {
  const o = (await get("/dashboard/overview", cashier)).body;
  assert.deepEqual(o.kpis.today, { revenue: 400, profit: null, orders: 2, avg_order_value: 200, net_cash: null });
  assert.deepEqual(o.access, { own_records_only: true, read_window_hours: 24 });
  assert.deepEqual((await get("/team/top-sellers", cashier)).body.people.map((p: any) => p.name), ["Chidi Eze"]);
});

test("top sellers rank today's people by total; an item's day is split by hour and seller", async () => {
  const people = (await get(`/team/top-sellers?from=${encodeURIComponent(minutesAgo(60))}&to=${encodeURIComponent(minutesAgo(-1))}`, owner)).body.people;
  assert.deepEqual(people, [{ name: "Amara Okafor", salesCount: 1, salesTotal: 500 }, { name: "Chidi Eze", salesCount: 2, salesTotal: 400 }]);
  const h = (await get(`/dashboard/item-hourly?item_id=dash-salt&date=${localDay(Date.now())}`, owner)).body;
  assert.equal(h.quantity, 2);
  assert.equal(h.hours.reduce((s: number, n: number) => s + n, 0), 2);
  assert.deepEqual(h.staff.map((s: any) => [s.staff_id, s.quantity]), [[CASHIER, 2]]);
  assert.equal((await get("/dashboard/item-hourly?item_id=dash-salt&date=soon", owner)).status, 400);
});

test("another shop's overview is refused", async () => {
  assert.equal((await call(dev, `/v1/shops/${seedId("shop:nowhere")}/dashboard/overview`, { token: owner })).status, 403);
});
