import assert from "node:assert/strict";
import { beforeEach, test } from "node:test";
import { seedId } from "../src/seed.js";
import type { DevServer } from "../src/server.js";
import { SHOP, call, control, push, serverForFile, signIn, sync, upsert } from "./helpers.js";

const WHOLESALE = seedId("supplier:wholesale");
const GENERAL = seedId("supplier:general");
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

/** Purchases on credit pushed as a till pushes them, oldest first; the server works out what each owes. */
async function purchases(rows: Array<{ supplier: string | null; total: number; paid?: number }>): Promise<string[]> {
  const ids = rows.map((_, n) => `9c000000-0000-4000-8000-00000000000${n + 1}`);
  for (const [n, r] of rows.entries()) {
    const a = await push(dev, owner, [
      upsert("purchases", {
        id: ids[n], shop_id: SHOP, location_id: LOCATION, supplier_id: r.supplier, total_cost: r.total, amount_paid: r.paid ?? 0,
        invoice_no: `INV-${n + 1}`, created_at: new Date(Date.now() - (rows.length - n) * 86_400_000).toISOString(),
      }),
    ]);
    assert.ok(a.body.results[0].ok, JSON.stringify(a.body));
  }
  return ids;
}

const pay = (token: string, amount: number) =>
  send(token, "POST", `/suppliers/${WHOLESALE}/payments`, { amount, payment_method_id: CASH, payment_method_type_id: CASH_TYPE });

test("accounts sum only purchases that name the supplier, and filter by balance", async () => {
  await purchases([{ supplier: WHOLESALE, total: 1000 }, { supplier: WHOLESALE, total: 1200, paid: 400 }, { supplier: null, total: 500 }]);
  const list = await send(owner, "GET", "/suppliers/accounts?sort=owed&ascending=false");
  assert.equal(list.status, 200, list.text);
  assert.deepEqual(list.body.data.map((r: any) => [r.name, r.owed, r.spent30d, r.purchases30d]), [
    ["Adebayo Wholesale", 1800, 2200, 2],
    ["General supplier", 0, 0, 0],
  ]);
  const settled = await send(owner, "GET", "/suppliers/accounts?balance=settled");
  assert.deepEqual(settled.body.data.map((r: any) => r.name), ["General supplier"]);
  assert.deepEqual((await send(owner, "GET", "/suppliers/accounts/summary")).body, { total: 2, owingCount: 1, owedTotal: 1800, spent30d: 2200 });
  const owing = await send(owner, "GET", `/suppliers/${WHOLESALE}/purchases?owing=true`);
  assert.deepEqual(owing.body.data.map((p: any) => [p.invoice_no, p.amount_due]), [["INV-1", 1000], ["INV-2", 800]]);
  assert.equal((await send(cashier, "GET", "/suppliers/accounts")).status, 403);
});

test("a payment pays the oldest purchases first, in one commit on the change feed", async () => {
  const [first, second] = await purchases([{ supplier: WHOLESALE, total: 1000 }, { supplier: WHOLESALE, total: 800 }]);
  const head = (await call(dev, sync("info"), { token: owner })).body.current_lsn;

  const paid = await pay(owner, 1500);
  assert.equal(paid.status, 200, paid.text);
  assert.deepEqual(paid.body, { amount: 1500, parts: [{ purchaseId: first, part: 1000 }, { purchaseId: second, part: 500 }] });

  const feed = (await call(dev, sync("delta", `?from_lsn=${head}`), { token: owner })).body.events;
  assert.equal(new Set(feed.map((e: any) => e.lsn)).size, 1, "one commit");
  const rows = feed.filter((e: any) => e.table === "purchases").map((e: any) => [e.row.id, e.row.amount_paid, e.row.amount_due]);
  assert.deepEqual(rows, [[first, 1000, 0], [second, 500, 300]]);
  const txs = feed.filter((e: any) => e.table === "transactions").map((e: any) => [e.row.purchase_id, e.row.amount, e.row.type, e.row.note]);
  assert.deepEqual(txs, [[first, 1000, "purchase", null], [second, 500, "purchase", null]]);
  assert.equal((await send(owner, "GET", `/suppliers/${WHOLESALE}/account`)).body.owed, 300);
});

test("a payment is checked to the cent against what is owed, and needs the right", async () => {
  await purchases([{ supplier: WHOLESALE, total: 300 }]);
  assert.equal((await pay(cashier, 10)).status, 403);
  const over = await pay(owner, 300.02);
  assert.equal(over.status, 400);
  assert.match(over.text, /Payment \(₦300\.02\) is more than what's owed \(₦300\)/);
  assert.equal((await pay(owner, 0)).status, 400);
  const edge = await pay(owner, 300.01);
  assert.equal(edge.status, 200, edge.text);
  assert.deepEqual(edge.body.parts.map((p: any) => p.part), [300]);
  assert.equal((await send(owner, "GET", `/suppliers/${WHOLESALE}/account`)).body.owed, 0);
});

test("suppliers are added, edited and deactivated; the picker lists active ones", async () => {
  const made = await send(owner, "POST", "/suppliers", { name: "  Kano Grains ", phone: "", email: "k@grains.ng" });
  assert.equal(made.status, 201, made.text);
  assert.deepEqual([made.body.name, made.body.phone, made.body.is_active, made.body.is_default], ["Kano Grains", null, 1, 0]);
  assert.equal((await send(owner, "POST", "/suppliers", { name: " " })).status, 400);
  const edited = await send(owner, "PATCH", `/suppliers/${made.body.id}`, { name: "Kano Grains Ltd", phone: "0809", email: "", address: "" });
  assert.deepEqual([edited.body.name, edited.body.phone, edited.body.email], ["Kano Grains Ltd", "0809", null]);
  await send(owner, "PATCH", `/suppliers/${GENERAL}`, { is_active: false });
  const picker = await send(owner, "GET", "/suppliers?search=a&limit=10");
  assert.deepEqual(picker.body.data.map((r: any) => r.name), ["Adebayo Wholesale", "Kano Grains Ltd"]);
  assert.equal((await send(cashier, "POST", "/suppliers", { name: "X" })).status, 403);
});
