import assert from "node:assert/strict";
import { after, before, beforeEach, test } from "node:test";
import { seedId } from "../src/seed.js";
import type { DevServer } from "../src/server.js";
import { SHOP, call, control, signIn, start, sync } from "./helpers.js";

// The cash drawer opens each test holding 100.
const CASH = seedId("pm:cash");
const BANK = seedId("pm:bank");
const CARD = seedId("pm:card");
const CASH_TYPE = seedId("pmtype:cash");

let dev: DevServer;
let owner: string;
let manager: string;

before(async () => {
  dev = await start();
});
after(() => dev.close());
beforeEach(async () => {
  await control(dev, "POST", "/reset");
  owner = await signIn(dev);
  manager = await signIn(dev, { email: "manager@shop.test" });
  dev.store.write(SHOP, (w) => {
    w.upsert("transactions", { id: "fund-1", shop_id: SHOP, type: "funding", payment_method_id: CASH, payment_method_type_id: CASH_TYPE, amount: 100, created_by: "x" });
  });
});

const base = `/v1/shops/${SHOP}/finance`;
const send = (method: string, path: string, json?: unknown, token = owner) => call(dev, base + path, { method, token, json });
const head = async () => (await call(dev, sync("info"), { token: owner })).body.current_lsn;
const methods = async (token = owner) => (await send("GET", "/payment-methods", undefined, token)).body.data as any[];
const balance = async (id: string) => (await methods()).find((m) => m.id === id).balance;

test("lists every method with its type, balance, 30-day figures and staff, the caller's default first", async () => {
  const list = await methods();
  assert.deepEqual(list.map((m) => [m.name, m.type.code, m.balance, m.in_30d, m.out_30d, m.staff_count, m.is_default]), [
    ["Cash drawer", "cash", 100, 100, 0, 3, true],
    ["Card terminal", "card_pos", 0, 0, 0, 3, false],
    ["Shop bank account", "bank_transfer", 0, 0, 0, 3, false],
  ]);
  const detail = (await send("GET", `/payment-methods/${CASH}/detail`)).body;
  assert.equal(detail.staff.length, 3);
  assert.deepEqual(detail.recent_transactions.map((t: any) => [t.type, t.amount]), [["funding", 100]]);
});

test("a transfer writes both halves in one change, the funding three seconds after; a shortfall within half a cent passes", async () => {
  const from = await head();
  const t = await send("POST", `/payment-methods/${CASH}/transfer`, { toMethodId: BANK, amount: 40, note: " to bank " });
  assert.equal(t.status, 200, t.text);
  const events = (await call(dev, sync("delta", `?from_lsn=${from}`), { token: owner })).body.events as any[];
  assert.equal(new Set(events.map((e) => e.lsn)).size, 1);
  const [out, into] = events.map((e) => e.row);
  assert.deepEqual([out.type, out.payment_method_id, into.type, into.payment_method_id, into.note], ["withdrawal", CASH, "funding", BANK, "to bank"]);
  assert.equal(Date.parse(into.created_at) - Date.parse(out.created_at), 3000);
  assert.deepEqual([await balance(CASH), await balance(BANK)], [60, 40]);

  assert.equal((await send("POST", `/payment-methods/${CASH}/withdraw`, { amount: 60.004 })).status, 200);
  const short = await send("POST", `/payment-methods/${BANK}/withdraw`, { amount: 40.01 });
  assert.deepEqual([short.status, short.body.error], [409, { code: "insufficient_balance", message: "Not enough money in Shop bank account. It has ₦40; this needs ₦40.01." }]);
});

test("refuses a move into the same method, an unknown method, a zero amount and a role that may only look", async () => {
  assert.equal((await send("POST", `/payment-methods/${CASH}/transfer`, { toMethodId: CASH, amount: 1 })).status, 400);
  assert.equal((await send("POST", `/payment-methods/nope/fund`, { amount: 1 })).status, 404);
  assert.equal((await send("POST", `/payment-methods/${CASH}/fund`, { amount: 0 })).status, 400);
  assert.equal((await send("POST", `/payment-methods/${CASH}/fund`, { amount: 5 }, manager)).status, 403);
  assert.equal(await balance(CASH), 100);
});

test("creates and edits a method; the member's default moves between their own assignments", async () => {
  const made = await send("POST", "/payment-methods", { name: " Till 2 ", typeId: CASH_TYPE, acctNo: "", isActive: true });
  assert.equal(made.status, 200, made.text);
  assert.equal((await send("PATCH", `/payment-methods/${made.body.id}`, { name: "Back till", isActive: false })).status, 200);
  assert.deepEqual((await methods()).find((m) => m.id === made.body.id), {
    ...(await methods()).find((m) => m.id === made.body.id), name: "Back till", acct_no: null, is_active: false, staff_count: 0,
  });
  assert.equal((await send("PATCH", `/member-payment-methods/${made.body.id}`, { isDefault: true })).status, 404);
  assert.equal((await send("PATCH", `/member-payment-methods/${CASH}`, { isDefault: false })).status, 200);
  assert.equal((await send("PATCH", `/member-payment-methods/${CARD}`, { isDefault: true })).status, 200);
  assert.deepEqual((await methods()).filter((m) => m.is_default).map((m) => m.id), [CARD]);
});

test("support tickets: the message is checked trimmed in characters, and past five a day the sixth is refused with 429", async () => {
  const ticket = (message: string) => call(dev, `/v1/shops/${SHOP}/support/tickets`, { method: "POST", token: owner, json: { topic: "problem", message, platform: "desktop", app_version: "1.2.3" } });
  assert.equal((await ticket("  123456789  ")).status, 400);
  for (let i = 0; i < 5; i++) assert.equal((await ticket(`  The printer jams ${i}  `)).status, 200);
  assert.equal((await ticket("The printer jams again")).status, 429);
  const kept = (await control(dev, "GET", "/support-tickets")).tickets;
  assert.deepEqual([kept.length, kept[0].message, kept[0].platform], [5, "The printer jams 0", "desktop"]);
});

test("the activity log lists expenses newest first by shop day, counts by group, and pages by its cursor", async () => {
  const exp = (reason: string) => call(dev, `/v1/shops/${SHOP}/expenses`, { method: "POST", token: owner, json: { reason, cost: 10, paymentMethodId: CASH } });
  for (const r of ["Fuel", "Water", "Rent"]) assert.equal((await exp(r)).status, 200);
  const today = new Date(Date.now() + 3_600_000).toISOString().slice(0, 10);
  const tomorrow = new Date(Date.now() + 3_600_000 + 86_400_000).toISOString().slice(0, 10);
  const page = async (q: string) => (await call(dev, `/v1/shops/${SHOP}/activity/log?from=${today}&to=${tomorrow}${q}`, { token: owner })).body;
  const first = await page("&limit=2&groups=money");
  assert.deepEqual(first.events.map((e: any) => [e.kind, e.details.name, e.amount]), [["expense_added", "Rent", 10], ["expense_added", "Water", 10]]);
  assert.equal(first.counts.money, 3);
  const second = await page(`&limit=2&groups=money&before=${encodeURIComponent(first.next_before)}`);
  assert.deepEqual([second.events.map((e: any) => e.details.name), second.next_before], [["Fuel"], null]);
  assert.deepEqual((await page("&q=wat")).events.map((e: any) => e.details.name), ["Water"]);
  assert.equal((await call(dev, `/v1/shops/${SHOP}/activity/log?from=bad&to=${tomorrow}`, { token: owner })).status, 400);
});
