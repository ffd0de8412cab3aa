import assert from "node:assert/strict";
import { beforeEach, describe, test } from "node:test";
import { seedId } from "../src/seed.js";
import type { DevServer } from "../src/server.js";
import { CASHIER, SHOP, call, control, signIn, serverForFile } from "./helpers.js";

const ITEM = seedId("item:1"); // seeded with one opening batch of 7
const LOCATION = seedId("location:main");
const base = `/v1/shops/${SHOP}/inventory`;
const batches = `${base}/products/${ITEM}/stock-batches`;
let dev: DevServer;
let owner: string;
let cashier: string;

serverForFile((d) => (dev = d));
beforeEach(async () => {
  await control(dev, "POST", "/reset");
  owner = await signIn(dev);
  cashier = await signIn(dev, { user_id: CASHIER });
});

const add = (json: Record<string, unknown>, token = owner) =>
  call(dev, batches, { method: "POST", token, json: { location_id: LOCATION, qty: 5, option_id: null, reason: "Added 5 units", cost: 250, expiry_date: null, ...json } });
const decrease = (batch: string, json: Record<string, unknown>, token = owner) => call(dev, `${base}/stock-batches/${batch}/decrease`, { method: "POST", token, json });

/** The change feed from the seeded state on: [lsn, table, row] of the stock tables. */
async function fed(): Promise<Array<[string, string, any]>> {
  const feed = await call(dev, `/v1/shops/${SHOP}/sync/delta?from_lsn=${dev.store.floorTick.lsn}&limit=500`, { token: owner });
  return feed.body.events.filter((e: any) => ["stock_batches", "stock_ledger", "removed_items"].includes(e.table)).map((e: any) => [e.lsn, e.table, e.row]);
}

describe("stock batches", () => {
  test("an added batch and its ledger entry reach tills in one commit, with the running balance", async () => {
    const added = await add({ qty: 12, expiry_date: "2027-03-01T00:00:00.000Z" });
    assert.equal(added.status, 201);
    assert.equal(typeof added.body.batch_id, "string");
    assert.deepEqual([added.body.qty_initial, added.body.qty_remaining, added.body.expiry_date, added.body.cost], [12, 12, "2027-03-01", 250]);

    const events = await fed();
    assert.deepEqual(events.map(([, t]) => t), ["stock_ledger", "stock_batches"]);
    assert.equal(events[0]![0], events[1]![0], "one commit");
    const [, , entry] = events[0]!;
    assert.deepEqual([entry.delta, entry.balance_after, entry.entry_no, entry.reason], [12, 19, 2, "adjustment"]);
    assert.equal(events[1]![2].source_ledger_id, entry.id);

    const ledger = await call(dev, `${base}/products/${ITEM}/stock-ledger?limit=1`, { token: cashier });
    assert.deepEqual(ledger.body.data.map((r: any) => [r.delta, r.balance_after]), [[12, 19]]);
    assert.equal(ledger.body.has_more, true);
  });

  test("a correction lowers the batch with a ledger entry and a removal; an expiry change alone moves no stock", async () => {
    const batch = seedId("batch:1");
    const lowered = await decrease(batch, { new_qty: 4, reason: "Counted 4, 3 missing", category_id: seedId("removal:damaged"), cost: 300, expiry_date: "2027-01-02" });
    assert.equal(lowered.status, 200);
    assert.deepEqual([lowered.body.qty_remaining, lowered.body.qty_initial, lowered.body.cost, lowered.body.expiry_date], [4, 7, 300, "2027-01-02"]);
    const moved = await decrease(batch, { new_qty: 4, reason: "Expiry date removed", expiry_date: null });
    assert.equal(moved.body.expiry_date, null);

    const events = await fed();
    assert.deepEqual(events.map(([, t, r]) => [t, r.delta ?? r.quantity ?? r.qty_remaining]), [["stock_ledger", -3], ["removed_items", 3], ["stock_batches", 4], ["stock_batches", 4]]);
    assert.equal(events[0]![2].balance_after, 4);
    assert.equal(events[1]![2].category_id, seedId("removal:damaged"));
  });

  test("refusals change nothing", async () => {
    const batch = seedId("batch:1");
    for (const [what, answer, status, message] of [
      ["a count above the batch", () => decrease(batch, { new_qty: 8 }), 400, /cannot increase/],
      ["a cashier adding", () => add({}, cashier), 403, /may not/],
      ["a cashier correcting", () => decrease(batch, { new_qty: 1 }, cashier), 403, /may not/],
      ["a part unit", () => add({ qty: 1.5 }), 400, /whole number/],
      ["too many at once", () => add({ qty: 100001 }), 400, /whole number/],
      ["an unknown location", () => add({ location_id: "nowhere" }), 400, /location/],
      ["a made-up day", () => add({ expiry_date: "soon" }), 400, /expiry_date/],
      ["an unknown batch", () => decrease("nope", { new_qty: 0 }), 404, /not found/],
      ["an unknown category", () => decrease(batch, { new_qty: 1, category_id: "nope" }), 400, /category/],
    ] as const) {
      const r = await answer();
      assert.equal(r.status, status, what);
      assert.match(r.body.error.message, message, what);
    }
    assert.deepEqual(await fed(), []);
  });

  test("the list pages, filters sources and keeps emptied batches only when asked", async () => {
    await add({ qty: 2, expiry_date: "2027-05-01" });
    await add({ qty: 3 });
    await decrease(seedId("batch:1"), { new_qty: 0 });
    const list = async (q: string) => (await call(dev, `${batches}?${q}`, { token: cashier })).body;
    assert.deepEqual((await list("")).data.map((b: any) => b.qty_initial), [2, 3]);
    const all = await list("only_remaining=false&limit=2");
    assert.deepEqual([all.data.map((b: any) => b.qty_initial), all.has_more], [[2, 3], true]);
    assert.deepEqual((await list("only_remaining=false&limit=2&page=2")).data.map((b: any) => b.qty_initial), [7]);
    assert.deepEqual((await list("only_remaining=false&sources=opening_stock")).data.map((b: any) => [b.batch_source, b.location_name]), [["opening_stock", "Main shop"]]);
  });
});

describe("removal categories", () => {
  test("the shop's own sit beside the built-in ones; names and colours are checked", async () => {
    const path = `${base}/removed-item-categories`;
    const made = await call(dev, path, { method: "POST", token: owner, json: { name: "  Eaten by mice ", affects_pnl: false } });
    assert.equal(made.status, 201);
    assert.deepEqual([made.body.name, made.body.color, made.body.affects_pnl, made.body.is_system], ["Eaten by mice", "#ef4444", false, false]);
    const patched = await call(dev, `${path}/${made.body.id}`, { method: "PATCH", token: owner, json: { color: "#14b8a6" } });
    assert.equal(patched.body.color, "#14b8a6");
    const listed = (await call(dev, path, { token: cashier })).body;
    assert.deepEqual(listed.map((r: any) => r.name), ["Damaged", "Expired", "Lost or stolen", "Miscount", "Eaten by mice"]);

    for (const json of [{ name: "" }, { name: "x".repeat(51) }, { name: "Mould", color: "#000000" }]) {
      assert.equal((await call(dev, path, { method: "POST", token: owner, json })).status, 400);
    }
    assert.equal((await call(dev, `${path}/${seedId("removal:damaged")}`, { method: "PATCH", token: owner, json: { name: "Mine" } })).status, 404);
  });
});
