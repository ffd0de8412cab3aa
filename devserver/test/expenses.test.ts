import assert from "node:assert/strict";
import { after, before, beforeEach, test } from "node:test";
import { seedId } from "../src/seed.js";
import type { DevServer } from "../src/server.js";
import { SHOP, call, control, signIn, start, sync } from "./helpers.js";

// The cash drawer opens each test funded with 1,000.
const CASH = seedId("pm:cash");
const CASH_TYPE = seedId("pmtype:cash");

let dev: DevServer;
let owner: string;
let manager: string;
let cashier: string;

before(async () => {
  dev = await start();
});
after(() => dev.close());
beforeEach(async () => {
  await control(dev, "POST", "/reset");
  owner = await signIn(dev);
  manager = await signIn(dev, { email: "manager@shop.test" });
  cashier = await signIn(dev, { email: "cashier@shop.test" });
  dev.store.write(SHOP, (w) => {
    w.upsert("transactions", { id: "fund-1", shop_id: SHOP, type: "funding", payment_method_id: CASH, payment_method_type_id: CASH_TYPE, amount: 1000, created_by: "x" });
  });
});

const base = `/v1/shops/${SHOP}/expenses`;
const send = (method: string, path: string, json?: unknown, token = owner) => call(dev, base + path, { method, token, json });
const head = async () => (await call(dev, sync("info"), { token: owner })).body.current_lsn;
const deltaSince = async (lsn: string) => (await call(dev, sync("delta", `?from_lsn=${lsn}`), { token: owner })).body.events as any[];

test("an expense and its money-out row go out as one change; deleting it sends the expense and its reversal together", async () => {
  const from = await head();
  const a = await send("POST", "", { reason: "  Generator fuel ", cost: 250, paymentMethodId: CASH, categoryId: null });
  assert.equal(a.status, 200, a.text);
  const made = await deltaSince(from);
  assert.deepEqual(made.map((e) => e.table), ["expenses", "transactions"]);
  assert.equal(new Set(made.map((e) => e.lsn)).size, 1);
  assert.deepEqual(made[1].row, {
    ...made[1].row, type: "expense", payment_method_id: CASH, payment_method_type_id: CASH_TYPE, expense_id: a.body.id, amount: 250, note: "Expense: Generator fuel",
  });

  const mid = await head();
  assert.equal((await send("DELETE", `/${a.body.id}`)).status, 200);
  const gone = await deltaSince(mid);
  assert.equal(new Set(gone.map((e) => e.lsn)).size, 1);
  const reversal = gone.find((e) => e.table === "transactions").row;
  assert.deepEqual([reversal.type, reversal.amount, reversal.reversed_tx_id, reversal.note], ["reversal", 250, a.body.transaction_id, "Reverse Expense: Expense: Generator fuel"]);
  assert.ok(gone.find((e) => e.table === "expenses").row.deleted_at);
  assert.equal((await send("DELETE", `/${a.body.id}`)).status, 404);
});

test("refuses a cost the account cannot cover, an unknown account, and a role without the right", async () => {
  const short = await send("POST", "", { reason: "Rent", cost: 1000.01, paymentMethodId: CASH });
  assert.deepEqual([short.status, short.body.error], [409, { code: "insufficient_balance", message: "Not enough money in Cash drawer. It has ₦1,000; this needs ₦1,000.01." }]);
  assert.equal((await send("POST", "", { reason: "Rent", cost: 10, paymentMethodId: "nope" })).status, 404);
  assert.equal((await send("POST", "", { reason: "Rent", cost: 10, paymentMethodId: CASH }, cashier)).status, 403);
  const made = await send("POST", "", { reason: "Rent", cost: 10, paymentMethodId: CASH }, manager);
  assert.equal(made.status, 200);
  // The manager's role adds and edits expenses but may not delete them.
  assert.equal((await send("DELETE", `/${made.body.id}`, undefined, manager)).status, 403);
});

test("a category's name is unique ignoring case; deleting it leaves its expenses uncategorised, last in the breakdown", async () => {
  const fuel = (await send("POST", "/categories", { name: "Fuel", color: "#EF4444" })).body;
  const rent = (await send("POST", "/categories", { name: "Rent", color: "#nothing" })).body;
  assert.equal(rent.color, "#6B7280");
  const dup = await send("POST", "/categories", { name: " fUEL " });
  assert.deepEqual([dup.status, dup.body.error.code, dup.body.error.message], [409, "duplicate_name", "A category with this name already exists."]);
  assert.equal((await send("PATCH", `/categories/${rent.id}`, { name: "FUEL", color: "#EF4444" })).status, 409);

  for (const [reason, cost, categoryId] of [["Diesel", 300, fuel.id], ["Shop rent", 500, rent.id], ["Tea", 200, null]] as const) {
    assert.equal((await send("POST", "", { reason, cost, paymentMethodId: CASH, categoryId })).status, 200);
  }
  const before = (await send("GET", "/categories/breakdown")).body;
  assert.deepEqual(before.map((g: any) => [g.name, g.total, g.count, g.percent]), [["Rent", 500, 1, 50], ["Fuel", 300, 1, 30], [null, 200, 1, 20]]);

  assert.equal((await send("DELETE", `/categories/${fuel.id}`)).status, 200);
  const after = (await send("GET", "/categories/breakdown")).body;
  assert.deepEqual(after.map((g: any) => [g.name, g.total, g.count]), [["Rent", 500, 1], [null, 500, 2]]);
  assert.deepEqual((await send("GET", "/categories")).body.map((c: any) => c.name), ["Rent"]);
});

test("the list pages by 20 with the window's figures, sorts by a fixed key and finds a percent sign literally", async () => {
  for (let i = 0; i < 21; i++) await send("POST", "", { reason: i === 3 ? "Discount 10% off" : `Item ${i}`, cost: i + 1, paymentMethodId: CASH });
  const first = (await send("GET", "?limit=20&page=1&sort_key=cost&sort_dir=asc")).body;
  assert.equal(first.data.length, 20);
  assert.equal(first.has_more, true);
  assert.deepEqual(first.data.slice(0, 2).map((r: any) => [r.cost, r.paymentMethodName, r.createdByName]), [[1, "Cash drawer", "Amara Okafor"], [2, "Cash drawer", "Amara Okafor"]]);
  assert.deepEqual(first.kpis.current, { count: 21, totalCost: 231, avgCost: 11 });
  assert.deepEqual((await send("GET", "?search=%25")).body.data.map((r: any) => r.reason), ["Discount 10% off"]);
  assert.equal((await send("GET", "?sort_key=drop%20table")).status, 200);
});
