import assert from "node:assert/strict";
import { after, before, beforeEach, test } from "node:test";
import { seedId } from "../src/seed.js";
import type { DevServer } from "../src/server.js";
import { CASHIER, SHOP, call, control, signIn, start, sync } from "./helpers.js";

// item:1 opens with 7 undated units at the main location (cost 2480); the fixture adds 3 units that
// expire first (cost 150) and a back store with nothing in it.
const ITEM = seedId("item:1");
const MAIN = seedId("location:main");
const BACK = "10c00000-0000-4000-8000-0000000000b2";

let dev: DevServer;
let owner: string;

before(async () => {
  dev = await start();
});
after(() => dev.close());
beforeEach(async () => {
  await control(dev, "POST", "/reset");
  owner = await signIn(dev);
  dev.store.write(SHOP, (w) => {
    w.upsert("shop_locations", { id: BACK, name: "Back store", shop_id: SHOP, is_default: 0, is_archived: 0, is_public: 0 });
    w.upsert("stock_ledger", { id: "led-exp", shop_id: SHOP, item_id: ITEM, location_id: MAIN, delta: 3, reason: "purchase", balance_after: 10, entry_no: 2 });
    w.upsert("stock_batches", {
      id: "batch-exp", shop_id: SHOP, item_id: ITEM, location_id: MAIN, batch_source: "purchase", qty_initial: 3, qty_remaining: 3,
      cost: 150, expiry_date: "2027-01-31", source_ledger_id: "led-exp",
    });
  });
});

const base = `/v1/shops/${SHOP}/transfers`;
const body = (id: string, quantity = 5, more: Record<string, unknown> = {}) => ({
  id, old_location_id: MAIN, new_location_id: BACK, items: [{ product_id: ITEM, option_id: null, quantity, cost_price: 2480 }], ...more,
});
const post = (json: unknown, token = owner) => call(dev, base, { method: "POST", token, json });
const head = async () => (await call(dev, sync("info"), { token: owner })).body.current_lsn;
const stockAt = (location: string) =>
  dev.store.allRows("stock_ledger").filter((r) => r.item_id === ITEM && r.location_id === location && r.deleted_at == null).reduce((n, r) => n + Number(r.delta), 0);
const batchesAt = (location: string) =>
  dev.store
    .allRows("stock_batches")
    .filter((b) => b.item_id === ITEM && b.location_id === location && Number(b.qty_remaining) > 0)
    .map((b) => [b.qty_remaining, b.cost, b.expiry_date ?? null])
    .sort((a, b) => String(a[2]).localeCompare(String(b[2])));

test("a transfer draws the soonest-expiring batch first and lands it at its cost and expiry, all in one change", async () => {
  const from = await head();
  const a = await post(body("t-1", 5));
  assert.equal(a.status, 200, a.text);
  assert.equal(a.body.replayed, false);
  assert.deepEqual([stockAt(MAIN), stockAt(BACK)], [5, 5]);
  assert.deepEqual(batchesAt(BACK), [[3, 150, "2027-01-31"], [2, 2480, null]]);
  assert.deepEqual(batchesAt(MAIN), [[5, 2480, null]]);

  const events = (await call(dev, sync("delta", `?from_lsn=${from}`), { token: owner })).body.events;
  const of = (t: string) => events.filter((e: any) => e.table === t).map((e: any) => e.row);
  assert.deepEqual(of("inventory_transfers").map((r: any) => [r.id, r.transfer_from, r.transfer_to]), [["t-1", MAIN, BACK]]);
  assert.deepEqual(of("transfer_items").map((r: any) => [r.inventory_id, r.quantity_moved]), [[ITEM, 5]]);
  assert.deepEqual(of("stock_ledger").map((r: any) => [r.location_id, r.delta, r.reason, r.balance_after, r.ref_id]), [
    [MAIN, -5, "transfer_out", 5, "t-1"],
    [BACK, 5, "transfer_in", 5, "t-1"],
  ]);
  assert.equal(new Set(events.map((e: any) => e.lsn)).size, 1);
});

test("a retry after a lost answer moves the stock once; the same content under a new id moves it again", async () => {
  await control(dev, "POST", "/faults", { route: "rest", method: "POST", kind: "commit_then_drop", times: 1 });
  await assert.rejects(post(body("t-1", 2)));
  const retry = await post(body("t-1", 2));
  assert.equal(retry.status, 200, retry.text);
  assert.equal(retry.body.replayed, true);
  assert.deepEqual(retry.body.items.map((i: any) => i.quantity_moved), [2]);
  assert.deepEqual([stockAt(MAIN), stockAt(BACK)], [8, 2]);

  assert.equal((await post(body("t-2", 2))).status, 200);
  assert.deepEqual([stockAt(MAIN), stockAt(BACK)], [6, 4]);
});

test("an edit moves the difference either way; a deletion brings every unit back and leaves the log", async () => {
  const created = await post({ ...body("t-1"), items: [{ product_id: ITEM, quantity: 4 }, { product_id: seedId("item:2"), quantity: 2 }] });
  assert.equal(created.status, 200, created.text);
  const [first, second] = created.body.items;
  const patch = (items: unknown) => call(dev, `${base}/t-1`, { method: "PATCH", token: owner, json: { items } });

  assert.equal((await patch([{ transfer_item_id: first.id, new_qty: 6, should_delete: false }])).status, 200);
  assert.deepEqual([stockAt(MAIN), stockAt(BACK)], [4, 6]);
  const fewer = await patch([{ transfer_item_id: first.id, new_qty: 1, should_delete: false }, { transfer_item_id: second.id, should_delete: true }]);
  assert.equal(fewer.status, 200, fewer.text);
  assert.deepEqual(fewer.body.items.map((i: any) => i.quantity_moved), [1]);
  assert.deepEqual([stockAt(MAIN), stockAt(BACK)], [9, 1]);
  // Units sent back keep their batch's expiry.
  assert.deepEqual(batchesAt(MAIN).filter((b) => b[2] !== null), [[3, 150, "2027-01-31"]]);

  const balances = await call(dev, `${base}/t-1/stock-balances`, { token: owner });
  assert.deepEqual(balances.body.balances, { [first.id]: { source: 9, destination: 1 } });
  const log = await call(dev, `${base}?limit=25&page=1`, { token: owner });
  assert.deepEqual(log.body.data.map((r: any) => [r.id, r.itemCount, r.fromName, r.toName]), [["t-1", 1, "Main shop", "Back store"]]);
  assert.deepEqual(log.body.totals, { totalTransfers: 1, itemsMoved: 1 });

  assert.equal((await call(dev, `${base}/t-1`, { method: "DELETE", token: owner })).status, 200);
  assert.deepEqual([stockAt(MAIN), stockAt(BACK)], [10, 0]);
  assert.deepEqual((await call(dev, `${base}?limit=25`, { token: owner })).body.data, []);
  assert.equal((await call(dev, `${base}/t-1`, { token: owner })).status, 404);
});

test("the log's item-count filters and locations narrow both the rows and the key figures", async () => {
  await post(body("t-1", 1));
  await post({ ...body("t-2"), items: [{ product_id: ITEM, quantity: 1 }, { product_id: seedId("item:2"), quantity: 3 }] });
  await post({ ...body("t-3", 1), old_location_id: BACK, new_location_id: MAIN });
  const log = async (q: string) => (await call(dev, `${base}?${q}`, { token: owner })).body;
  const cases: Array<[string, string[], number]> = [
    ["", ["t-3", "t-2", "t-1"], 6],
    ["min_items=2", ["t-2"], 4],
    ["max_items=1", ["t-3", "t-1"], 2],
    [`from_location=${BACK}`, ["t-3"], 1],
    [`start_date=${encodeURIComponent(new Date(Date.now() + 60_000).toISOString())}`, [], 0],
  ];
  for (const [q, ids, moved] of cases) {
    const a = await log(q);
    assert.deepEqual([a.data.map((r: any) => r.id), a.totals.itemsMoved], [ids, moved], q);
  }
});

test("refusals move nothing", async () => {
  const cashier = await signIn(dev, { user_id: CASHIER });
  const cases: Array<[string, () => ReturnType<typeof post>, number]> = [
    ["the same location twice", () => post(body("r-1", 1, { new_location_id: MAIN })), 400],
    ["another shop's location", () => post(body("r-2", 1, { new_location_id: "nowhere" })), 400],
    ["no lines", () => post(body("r-3", 1, { items: [] })), 400],
    ["a quantity of 0", () => post(body("r-4", 0)), 400],
    ["more than the source holds", () => post(body("r-5", 11)), 409],
    ["a role without the right", () => post(body("r-6", 1), cashier), 403],
  ];
  for (const [what, send, status] of cases) assert.equal((await send()).status, status, what);
  assert.deepEqual([stockAt(MAIN), stockAt(BACK)], [10, 0]);
  assert.equal(dev.store.allRows("inventory_transfers").length, 0);
});
