import assert from "node:assert/strict";
import { beforeEach, test } from "node:test";
import { seedId } from "../src/seed.js";
import type { DevServer } from "../src/server.js";
import { CASHIER, OWNER, SHOP, call, control, push, serverForFile, signIn, sync, upsert } from "./helpers.js";

const NGOZI = seedId("customer:ngozi");
const WALK_IN = seedId("customer:walk-in");
const CASH = seedId("pm:cash");
const CASH_TYPE = seedId("pmtype:cash");
const LOCATION = seedId("location:main");

let dev: DevServer;
serverForFile((d) => (dev = d));
let owner: string;
let cashier: string;

beforeEach(async () => {
  await control(dev, "POST", "/reset");
  owner = await signIn(dev);
  cashier = await signIn(dev, { email: "cashier@shop.test" });
});

const base = `/v1/shops/${SHOP}`;
const send = (token: string, method: string, path: string, json?: unknown) => call(dev, base + path, { method, token, json });

/** Sales on credit to Ngozi on the last days, oldest first, each owing what is given; pushed as a till pushes them. */
async function owingSales(dues: number[]): Promise<string[]> {
  const ids = dues.map((_, n) => `5a1e0000-0000-4000-8000-00000000000${n + 1}`);
  for (const [n, due] of dues.entries()) {
    const a = await push(dev, owner, [
      upsert("sales", {
        id: ids[n], shop_id: SHOP, customer_id: NGOZI, quantity: 1, total_price: due + 100, profit: 0, deposit: 100,
        sold_by: CASHIER, sales_location_id: LOCATION, receipt_no: `BV-SAL26TEST000${n}`, created_at: new Date(Date.now() - (dues.length - n) * 86_400_000).toISOString(),
      }),
    ]);
    assert.ok(a.body.results[0].ok, JSON.stringify(a.body));
  }
  return ids;
}

test("a deposit pays the oldest sales first and its rows reach the change feed", async () => {
  const [a, b, c] = await owingSales([200, 250, 80]);
  const head = (await call(dev, sync("info"), { token: owner })).body.current_lsn;

  const paid = await send(owner, "POST", `/customers/${NGOZI}/deposit`, { deposit_amount: 300, payment_method_id: CASH, payment_method_type_id: CASH_TYPE });
  assert.equal(paid.status, 200, paid.text);
  assert.deepEqual(paid.body, { amount: 300, owed: 230, parts: [{ saleId: a, part: 200 }, { saleId: b, part: 100 }] });

  const feed = (await call(dev, sync("delta", `?from_lsn=${head}`), { token: owner })).body.events;
  const sales = feed.filter((e: any) => e.table === "sales").map((e: any) => [e.row.id, e.row.deposit, e.row.amount_due]);
  assert.deepEqual(sales, [[a, 300, 0], [b, 200, 150]]);
  const txs = feed.filter((e: any) => e.table === "transactions").map((e: any) => [e.row.sales_id, e.row.amount, e.row.note, e.row.type]);
  assert.deepEqual(txs, [[a, 200, "deposit payment", "sale"], [b, 100, "deposit payment", "sale"]]);
  assert.equal((await send(owner, "GET", `/customers/${NGOZI}/owing`)).body.owing, 230);
  assert.ok(!feed.some((e: any) => e.row?.id === c));
});

test("a deposit is checked against what is owed, to the cent, and needs the right to update sales", async () => {
  await owingSales([100.5]);
  const deposit = (token: string, amount: unknown) =>
    send(token, "POST", `/customers/${NGOZI}/deposit`, { deposit_amount: amount, payment_method_id: CASH, payment_method_type_id: CASH_TYPE });
  for (const [amount, status, message] of [
    [0, 400, "Deposit amount must be greater than 0"],
    [0.004, 400, "Deposit amount must be greater than 0"],
    [100.52, 400, "Deposit (₦100.52) is more than what's owed (₦100.50)"],
  ] as const) {
    const a = await deposit(owner, amount);
    assert.deepEqual([a.status, a.body.error.message], [status, message], String(amount));
  }
  assert.equal((await deposit(cashier, 10)).status, 403);
  // The amounts are the shop's money, in whatever currency the shop keeps.
  const pound = await call(dev, `/v1/shops/${SHOP}/settings/currency`, { method: "PATCH", token: owner, json: { currency: "GBP" } });
  assert.equal(pound.status, 200, pound.text);
  assert.equal((await deposit(owner, 100.52)).body.error.message, "Deposit (£100.52) is more than what's owed (£100.50)");
  // One cent over is a rounding difference, not an overpayment: the sale is paid, nothing more.
  const edge = await deposit(owner, 100.51);
  assert.equal(edge.status, 200, edge.text);
  assert.deepEqual(edge.body.parts.map((p: any) => p.part), [100.5]);
  assert.equal(edge.body.owed, 0);
});

test("customers are added and edited with the form's rules and the role's rights", async () => {
  const made = await send(cashier, "POST", "/customers", { name: "  Amaka Obi ", phone: "0803", email: "" });
  assert.equal(made.status, 201, made.text);
  assert.deepEqual([made.body.name, made.body.phone, made.body.email, made.body.is_active], ["Amaka Obi", "0803", null, 1]);
  assert.equal((await send(owner, "POST", "/customers", { name: "   " })).status, 400);
  assert.equal((await send(cashier, "PATCH", `/customers/${made.body.id}`, { owing_cap: 500 })).status, 403);
  assert.equal((await send(owner, "PATCH", `/customers/${made.body.id}`, { owing_cap: 0 })).status, 400);
  const edited = await send(owner, "PATCH", `/customers/${made.body.id}`, { owing_cap: 500, is_active: false });
  assert.deepEqual([edited.body.owing_cap, edited.body.is_active, edited.body.name], [500, 0, "Amaka Obi"]);
  const picker = await send(cashier, "GET", "/customers?search=amaka");
  assert.deepEqual(picker.body.data.map((r: any) => r.name), ["Amaka Obi"]);
  assert.equal((await send(cashier, "GET", "/customers?limit=1")).body.data[0].id, WALK_IN);
  assert.equal((await call(dev, `/v1/shops/not-mine/customers`, { method: "POST", token: owner, json: { name: "X" } })).status, 403);
});

test("reminders remind the day before they fall due and count once overdue", async () => {
  const [sale] = await owingSales([50]);
  const made = await send(owner, "POST", "/reminders", { type: "sale", sale_id: sale, due_on: "2026-03-01" });
  assert.equal(made.status, 201, made.text);
  assert.equal(made.body.remind_on, "2026-02-28");
  const moved = await send(owner, "PATCH", `/reminders/${made.body.id}`, { due_on: "2024-03-01" });
  assert.equal(moved.body.remind_on, "2024-02-29");
  assert.deepEqual((await send(owner, "GET", "/dashboard/owing-count")).body, { purchases_owing: 0, sales_owing: 1 });
  assert.equal((await send(owner, "DELETE", `/reminders/${made.body.id}`)).status, 204);
  assert.deepEqual((await send(owner, "GET", "/dashboard/owing-count")).body, { purchases_owing: 0, sales_owing: 0 });
  assert.equal((await send(owner, "POST", "/reminders", { type: "sale", sale_id: sale, due_on: "1 March" })).status, 400);
});

test("a cashier kept to their own sales counts only those of them they may read as overdue", async () => {
  const [older] = await owingSales([50]); // the cashier's, from a day ago: before their 24-hour window
  const hourAgo = new Date(Date.now() - 3_600_000).toISOString();
  const today = [["own", CASHIER], ["owners", OWNER]].map(([key, by], n) => upsert("sales", {
    id: `5a1e0000-0000-4000-8000-0000000000a${n}`, shop_id: SHOP, customer_id: NGOZI, quantity: 1, total_price: 200, profit: 0, deposit: 0,
    sold_by: by, sales_location_id: LOCATION, receipt_no: `BV-SAL26TODAY${key}`, created_at: hourAgo,
  }));
  assert.ok((await push(dev, owner, today)).body.results.every((r: any) => r.ok));
  for (const sale of [older, ...today.map((u: any) => u.row.id)]) {
    assert.equal((await send(owner, "POST", "/reminders", { type: "sale", sale_id: sale, due_on: "2024-03-01" })).status, 201);
  }
  assert.deepEqual((await send(owner, "GET", "/dashboard/owing-count")).body, { purchases_owing: 0, sales_owing: 3 });
  assert.deepEqual((await send(cashier, "GET", "/dashboard/owing-count")).body, { purchases_owing: 0, sales_owing: 1 });
});

test("a buyer kept to their own purchases, or to a read window, counts only the overdue purchases their log shows them", async () => {
  const at = (hours: number) => new Date(Date.now() - hours * 3_600_000).toISOString();
  const purchases: Array<[string, string, string]> = [["own-old", CASHIER, at(48)], ["own-new", CASHIER, at(1)], ["owners-new", OWNER, at(1)]];
  dev.store.write(SHOP, (w) => {
    for (const [id, by, created] of purchases) w.upsert("purchases", { id, shop_id: SHOP, purchased_by: by, total_cost: 500, amount_paid: 0, amount_due: 500, created_at: created });
  });
  for (const [id] of purchases) assert.equal((await send(owner, "POST", "/reminders", { type: "purchase", purchase_id: id, due_on: "2024-03-01" })).status, 201);
  // The cashier's right to read purchases: only their own, and a read window of hours.
  const cases: Array<[boolean, number | null, number]> = [[false, null, 3], [true, null, 2], [false, 24, 2], [true, 24, 1]];
  for (const [own, hours, count] of cases) {
    dev.store.write(SHOP, (w) => w.upsert("role_permissions", { id: seedId("perm:cashier:purchases"), actions_mask: 1, view_own_records: own ? 1 : 0, read_window_hours: hours }));
    assert.equal((await send(cashier, "GET", "/dashboard/owing-count")).body.purchases_owing, count, `own ${own}, window ${hours}`);
    assert.equal((await send(owner, "GET", "/dashboard/owing-count")).body.purchases_owing, 3);
  }
});

test("the list filters and sorts through fixed keys over the 30-day figures", async () => {
  // Ngozi: two sales this month owing 200 and 250 (spent 650); Tunde: one paid sale of 100 today.
  await owingSales([200, 250]);
  const now = new Date().toISOString();
  await push(dev, owner, [
    upsert("sales", {
      id: "paid-1", shop_id: SHOP, customer_id: seedId("customer:tunde"), quantity: 1, total_price: 100, profit: 0, deposit: 100,
      sold_by: CASHIER, sales_location_id: LOCATION, receipt_no: "BV-SAL26PAID0001", created_at: now,
    }),
  ]);
  const names = async (query: string) => (await send(owner, "GET", `/customers/list?limit=50&${query}`)).body.data.map((r: any) => r.name);
  for (const [query, want] of [
    ["sort_key=spent30d&sort_dir=desc", ["Ngozi Balogun", "Tunde Bakare", "Walk-in customer"]],
    ["sort_key=name&sort_dir=asc", ["Ngozi Balogun", "Tunde Bakare", "Walk-in customer"]],
    ["sort_key=orders30d&sort_dir=asc", ["Walk-in customer", "Tunde Bakare", "Ngozi Balogun"]],
    ["is_owing=true", ["Ngozi Balogun"]],
    ["performance=no-sales", ["Walk-in customer"]],
    ["spend_min=50&spend_max=500", ["Tunde Bakare"]],
    ["sort_key=created_at;drop&sort_dir=asc&performance=has-sales&is_owing=false", ["Tunde Bakare"]],
  ] as const) {
    assert.deepEqual(await names(query), want, query);
  }
  assert.equal((await send(owner, "GET", `/customers/list?search=ngozi`)).body.data[0].owed, 450);
});
