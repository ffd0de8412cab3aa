import assert from "node:assert/strict";
import { beforeEach, describe, test } from "node:test";
import { seedId } from "../src/seed.js";
import type { DevServer } from "../src/server.js";
import { CASHIER, SHOP, call, control, signIn, serverForFile } from "./helpers.js";

const takes = `/v1/shops/${SHOP}/inventory/stock-takes`;
const LOCATION = seedId("location:main");
const OWNER_ID = seedId("user:owner");
const ITEM1 = seedId("item:1"); // seeded with 7 on the shelf in one undated batch
const ITEM2 = seedId("item:2"); // 14
let dev: DevServer;
let owner: string;

serverForFile((d) => (dev = d));
beforeEach(async () => {
  await control(dev, "POST", "/reset");
  owner = await signIn(dev);
  // Item 1 gets two dated batches besides its seeded one: 7 + 3 + 5 = 15 on the shelf.
  await control(dev, "POST", "/changes", {
    changes: [
      ...[["b-late", "2027-03-01", 5], ["b-soon", "2027-01-10", 3]].map(([id, expiry, qty]) => ({
        table: "stock_batches",
        row: { id, shop_id: SHOP, item_id: ITEM1, location_id: LOCATION, batch_source: "purchase", qty_initial: qty, qty_remaining: qty, cost: 400, expiry_date: expiry, source_ledger_id: `l-${id}`, created_by: OWNER_ID },
      })),
      ...[["l-b-late", 5], ["l-b-soon", 3]].map(([id, delta]) => ({
        table: "stock_ledger",
        row: { id, shop_id: SHOP, item_id: ITEM1, location_id: LOCATION, delta, reason: "purchase", created_by: OWNER_ID },
      })),
      { table: "removed_item_categories", row: { id: "cat-miss", shop_id: SHOP, name: "Count correction" } },
      { table: "inventory", row: { id: "shirt", shop_id: SHOP, name: "aa Shirt", has_options: 1, is_active: 1, created_by: OWNER_ID } },
      { table: "item_options", row: { id: "shirt-red", shop_id: SHOP, item_id: "shirt", name: "Red" } },
      { table: "item_options", row: { id: "shirt-old", shop_id: SHOP, item_id: "shirt", name: "Old", is_active: 0 } },
      { table: "item_barcodes", row: { id: "bc-red", shop_id: SHOP, item_id: "shirt", option_id: "shirt-red", barcode: "RED-1", is_primary: 1 } },
      { table: "inventory", row: { id: "gone", shop_id: SHOP, name: "aa Gone", is_active: 1, created_by: OWNER_ID, deleted_at: "2026-01-01T00:00:00.000Z" } },
    ],
  });
});

const post = (json: unknown, token = owner) => call(dev, takes, { method: "POST", token, json });
const line = (item_id: string, seen_qty: number, counted_qty: number, extra: Record<string, unknown> = {}) => ({ item_id, option_id: null, seen_qty, counted_qty, ...extra });

describe("stock-take sheet", () => {
  test("lists active products without variants and active variants, by name, in pages, with the location's stock", async () => {
    const page = (n: number) => call(dev, `${takes}/sheet?location_id=${LOCATION}&page=${n}&limit=2`, { token: owner });
    const first = await page(1);
    assert.equal(first.status, 200);
    // "aa Shirt" sorts first; its inactive variant and the deleted product are not on the sheet.
    assert.deepEqual(first.body.data.map((l: any) => [l.key, l.variant_name, l.barcode, l.system_qty]), [["shirt/shirt-red", "Red", "RED-1", 0], [first.body.data[1].key, null, first.body.data[1].barcode, first.body.data[1].system_qty]]);
    assert.equal(first.body.has_more, true);
    const all = await call(dev, `${takes}/sheet?location_id=${LOCATION}&limit=1000`, { token: owner });
    assert.equal(all.body.data.length, 301);
    assert.equal(all.body.has_more, false);
    assert.equal(all.body.data.find((l: any) => l.key === ITEM1).system_qty, 15);
    assert.equal(all.body.data.some((l: any) => l.key === "shirt" || l.key === "gone"), false);
  });
});

describe("stock takes", () => {
  test("short lines draw the soonest batches and are logged as removed; over lines add a batch at the soonest expiry; in one commit", async () => {
    const before = dev.store.currentLsn;
    // Two sold from item 1 while it was counted: seen 15, the server holds 13 by the time the take arrives.
    await control(dev, "POST", "/changes", { changes: [{ table: "stock_ledger", row: { id: "sold", shop_id: SHOP, item_id: ITEM1, location_id: LOCATION, delta: -2, reason: "sale", created_by: OWNER_ID } }] });
    const afterSale = dev.store.currentLsn;
    const r = await post({ id: "take-1", location_id: LOCATION, category_id: "cat-miss", reason: "Count stock", lines: [line(ITEM1, 15, 11), line(ITEM2, 14, 16), { ...line("shirt", 0, 4), option_id: "shirt-red", expiry_date: "2028-05-05" }] });
    assert.equal(r.status, 200);
    assert.deepEqual(r.body, { replayed: false, lines: [{ item_id: ITEM1, option_id: null, after: 9 }, { item_id: ITEM2, option_id: null, after: 16 }, { item_id: "shirt", option_id: "shirt-red", after: 4 }] });
    assert.notEqual(before, afterSale);

    const feed = await call(dev, `/v1/shops/${SHOP}/sync/delta?from_lsn=${afterSale}&limit=500`, { token: owner });
    assert.equal(new Set(feed.body.events.map((e: any) => e.lsn)).size, 1, "one commit");
    const rows = (t: string) => feed.body.events.filter((e: any) => e.table === t).map((e: any) => e.row);
    assert.deepEqual(rows("stock_ledger").map((l: any) => [l.item_id, l.delta, l.balance_after, l.ref_id]), [[ITEM1, -4, 9, "take-1"], [ITEM2, 2, 16, "take-1"], ["shirt", 4, 4, "take-1"]]);
    // Four short: the dated batch expiring first goes (3), then the next dated one (1); the undated last.
    assert.deepEqual(rows("stock_batches").filter((b: any) => b.item_id === ITEM1).map((b: any) => [b.id, b.qty_remaining]), [["b-soon", 0], ["b-late", 4]]);
    assert.deepEqual(rows("removed_items").map((x: any) => [x.item_id, x.quantity, x.category_id, x.unit_cost]), [[ITEM1, 4, "cat-miss", 400]]);
    const added = rows("stock_batches").filter((b: any) => b.batch_source === "stock_take").map((b: any) => [b.item_id, b.qty_remaining, b.expiry_date]);
    assert.deepEqual(added, [[ITEM2, 2, null], ["shirt", 4, "2028-05-05"]]);

    // The same take again moves nothing and answers the first lines.
    const lsn = dev.store.currentLsn;
    const again = await post({ id: "take-1", location_id: LOCATION, category_id: "cat-miss", lines: [line(ITEM1, 15, 11)] });
    assert.deepEqual(again.body, { replayed: true, lines: r.body.lines });
    assert.equal(dev.store.currentLsn, lsn, "nothing written");
  });

  test("an over count without a date takes the soonest expiry on the shelf", async () => {
    const r = await post({ id: "take-over", location_id: LOCATION, lines: [line(ITEM1, 15, 17)] });
    assert.equal(r.status, 200);
    const batch = dev.store.allRows("stock_batches").find((b) => b.batch_source === "stock_take");
    assert.deepEqual([batch?.qty_remaining, batch?.expiry_date, batch?.cost], [2, "2027-01-10", 400]);
  });

  test("refusals: bad lines name each line and its problem, and nothing is written", async () => {
    const lsn = dev.store.currentLsn;
    const cases: Array<[string, unknown, string, number, unknown?]> = [
      ["deleted product and product counted as a whole", { id: "t-bad", location_id: LOCATION, category_id: "cat-miss", lines: [line(ITEM1, 15, 14), line("gone", 1, 0), line("shirt", 0, 3)] }, "stock_take_bad_lines", 400,
        [{ item_id: "gone", option_id: null, problem: "not_found" }, { item_id: "shirt", option_id: null, problem: "needs_variant" }]],
      ["short without a removal category", { id: "t-nocat", location_id: LOCATION, lines: [line(ITEM1, 15, 14)] }, "bad_request", 400],
      ["a category of no shop's", { id: "t-cat", location_id: LOCATION, category_id: "nope", lines: [line(ITEM1, 15, 14)] }, "bad_request", 400],
      ["a counted quantity that is not whole", { id: "t-frac", location_id: LOCATION, lines: [line(ITEM1, 15, 15.5)] }, "bad_request", 400],
      ["the same key twice", { id: "t-dup", location_id: LOCATION, lines: [line(ITEM2, 14, 15), line(ITEM2, 14, 16)] }, "bad_request", 400],
    ];
    for (const [name, body, code, status, lines] of cases) {
      const r = await post(body);
      assert.equal(r.status, status, name);
      assert.equal(r.body.error.code, code, name);
      if (lines) assert.deepEqual(r.body.error.details.lines, lines, name);
    }
    const cashier = await signIn(dev, { user_id: CASHIER });
    assert.equal((await post({ id: "t-role", location_id: LOCATION, lines: [line(ITEM2, 14, 15)] }, cashier)).status, 403);
    assert.equal(dev.store.currentLsn, lsn);
    // A refused take is not remembered: fixed, it goes through under the same id.
    assert.equal((await post({ id: "t-bad", location_id: LOCATION, category_id: "cat-miss", lines: [line(ITEM1, 15, 14)] })).body.replayed, false);
  });
});
