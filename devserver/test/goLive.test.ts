import assert from "node:assert/strict";
import { beforeEach, describe, test } from "node:test";
import { seedId } from "../src/seed.js";
import type { DevServer } from "../src/server.js";
import { SHOP, call, control, signIn, serverForFile } from "./helpers.js";

let dev: DevServer;
let owner: string;
const LOCATION = seedId("location:main");
const ITEM1 = seedId("item:1");
const base = `/v1/shops/${SHOP}/inventory/imports`;

serverForFile((d) => (dev = d));
beforeEach(async () => {
  await control(dev, "POST", "/reset");
  owner = await signIn(dev);
  const row = (table: string, r: Record<string, unknown>) => ({ table, row: { shop_id: SHOP, ...r } });
  await control(dev, "POST", "/changes", {
    changes: [
      row("inventory", { id: "twin-a", name: "Twin", is_active: 1 }),
      row("inventory", { id: "twin-b", name: "twin ", is_active: 1 }),
      row("inventory", { id: "shirt", name: "Shirt", is_active: 1, has_options: 1 }),
      row("item_options", { id: "shirt-red", item_id: "shirt", name: "Red" }),
      row("item_options", { id: "shirt-blue", item_id: "shirt", name: "Blue" }),
      row("item_barcodes", { id: "bc-red", item_id: "shirt", option_id: "shirt-red", barcode: "SH-RED", is_primary: 1 }),
      // Codes kept before they were compared by their form: one form on several products.
      row("inventory", { id: "air", name: "Air freshener", is_active: 1 }),
      row("inventory", { id: "apple", name: "Apple juice", is_active: 1 }),
      row("inventory", { id: "cap", name: "Cap", is_active: 1 }),
      row("inventory", { id: "old", name: "Old soap", is_active: 1, barcode: "OLD-77" }),
      row("inventory", { id: "gone", name: "Gone", is_active: 1, deleted_at: "2026-01-01T00:00:00Z" }),
      row("item_barcodes", { id: "bc-air", item_id: "air", option_id: null, barcode: "HXC-123", is_primary: 1 }),
      row("item_barcodes", { id: "bc-apple", item_id: "apple", option_id: null, barcode: "hxc-123", is_primary: 1 }),
      row("item_barcodes", { id: "bc-cap", item_id: "cap", option_id: null, barcode: "sh-red", is_primary: 1 }),
      row("item_barcodes", { id: "bc-cap2", item_id: "cap", option_id: null, barcode: "old-77", is_primary: 0 }),
      row("item_barcodes", { id: "bc-air2", item_id: "air", option_id: null, barcode: "AIR-9", is_primary: 0 }),
      row("item_barcodes", { id: "bc-air3", item_id: "air", option_id: null, barcode: "air-9", is_primary: 0 }),
      row("item_barcodes", { id: "bc-gone", item_id: "gone", option_id: null, barcode: "Air-9", is_primary: 1 }),
    ],
  });
});

const match = (rows: unknown[]) => call(dev, `${base}/match`, { method: "POST", token: owner, json: { location_id: LOCATION, rows } });
const r = (key: string, over: Record<string, unknown> = {}) => ({ key, parent_key: null, ref: null, barcode: null, name: null, ...over });

describe("going live: matching a file", () => {
  test("by file id once linked, else barcode, else a name only one product has; a product named twice is a duplicate", async () => {
    const item1 = (await control(dev, "GET", `/rows?table=inventory&id=${ITEM1}`)).row;
    const first = await match([
      r("p0", { barcode: "2000-0000-0001-5", name: "Anything" }),
      r("p1", { name: "TWIN" }),
      r("p2", { name: "shirt" }),
      r("v0", { parent_key: "p2", barcode: "SH-RED", name: "Crimson" }),
      r("v1", { parent_key: "p2", name: "blue" }),
      r("v2", { parent_key: "p2", name: "Green" }),
      r("p3", { name: item1.name }),
      r("p4", { name: "Not here" }),
    ]);
    assert.equal(first.status, 200);
    const by = Object.fromEntries(first.body.rows.map((x: any) => [x.key, [x.by, x.item_id, x.option_id]]));
    assert.deepEqual(by, {
      p0: ["barcode", ITEM1, null], p1: ["ambiguous", null, null], p2: ["name", "shirt", null], v0: ["barcode", "shirt", "shirt-red"],
      v1: ["name", "shirt", "shirt-blue"], v2: [null, null, null], p3: ["duplicate", null, null], p4: [null, null, null],
    });
    const shirt = first.body.rows.find((x: any) => x.key === "p2");
    assert.deepEqual([shirt.has_variants, shirt.qty], [true, null]);
    assert.ok(!first.body.missing.some((m: any) => m.item_id === ITEM1 || m.option_id === "shirt-red"));
    assert.ok(first.body.missing.some((m: any) => m.item_id === "twin-a"));

    // Linked to its file id and priced from the file, the product is found by that id next time.
    const linked = await call(dev, `${base}/links`, { method: "POST", token: owner, json: { links: [{ item_id: ITEM1, option_id: null, ref: "A-1", selling_price: 777 }] } });
    assert.equal(linked.status, 200);
    const again = (await match([r("p0", { ref: "A-1", name: "Renamed in the file" })])).body.rows[0];
    assert.deepEqual([again.by, again.item_id, again.selling_price], ["ref", ITEM1, 777]);
  });

  test("a code several products hold names the one holding it as the file spells it, else none, naming them all", async () => {
    const shared = (...holders: string[]) => ["shared", null, null, holders];
    const cases: Array<[string, Record<string, unknown>[], unknown[]]> = [
      ["the exact spelling of one holder", [r("p", { barcode: "HXC-123" })], ["barcode", "air", null, undefined]],
      ["the other holder's spelling", [r("p", { barcode: "hxc-123", name: "Air freshener" })], ["barcode", "apple", null, undefined]],
      ["a third spelling, though the name is one of them", [r("p", { barcode: "Hxc-123", name: "Air freshener" })], shared("Air freshener", "Apple juice")],
      ["the form between a scanner's stars", [r("p", { barcode: "*HXC-123*" })], shared("Air freshener", "Apple juice")],
      ["a product's own old code, spelt as kept", [r("p", { barcode: "OLD-77" })], ["barcode", "old", null, undefined]],
      ["an old code and a barcode row, spelt as neither", [r("p", { barcode: "Old-77" })], shared("Cap", "Old soap")],
      ["one product holding a form twice, and a removed product", [r("p", { barcode: "Air-9" })], ["barcode", "air", null, undefined]],
      ["a variant's code spelt as the variant holds it", [r("p", { name: "Shirt" }), r("v", { parent_key: "p", barcode: "SH-RED" })], ["barcode", "shirt", "shirt-red", undefined]],
      ["a variant's code another product holds as spelt: matched by name", [r("p", { name: "Shirt" }), r("v", { parent_key: "p", barcode: "sh-red", name: "blue" })], ["name", "shirt", "shirt-blue", undefined]],
      ["a variant's code spelt as neither", [r("p", { name: "Shirt" }), r("v", { parent_key: "p", barcode: "Sh-Red", name: "Red" })], shared("Cap", "Shirt · Red")],
    ];
    for (const [what, rows, want] of cases) {
      const a = await match(rows);
      assert.equal(a.status, 200, what);
      const last = a.body.rows.at(-1);
      assert.deepEqual([last.by, last.item_id, last.option_id, last.holders], want, what);
    }
  });

  test("refuses links to another shop's product and more than 1000 at a time", async () => {
    const send = (links: unknown[]) => call(dev, `${base}/links`, { method: "POST", token: owner, json: { links } });
    assert.equal((await send([{ item_id: "nope", option_id: null, ref: "X" }])).status, 404);
    assert.equal((await send(Array.from({ length: 1001 }, () => ({ item_id: ITEM1, option_id: null })))).status, 400);
  });
});
