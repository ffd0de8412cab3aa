// The demo shop is made of the rows the program's own writes make: a seeded product has what a product
// saved from the product form has, so every list, search and scan sees the same shop. And a barcode is
// compared in one form wherever the double stores or looks one up.
import assert from "node:assert/strict";
import { beforeEach, describe, test } from "node:test";
import { seedId } from "../src/seed.js";
import type { DevServer } from "../src/server.js";
import { SHOP, call, control, push, serverForFile, signIn, upsert } from "./helpers.js";

let dev: DevServer;
let owner: string;
serverForFile((d) => (dev = d));
beforeEach(async () => {
  await control(dev, "POST", "/reset");
  owner = await signIn(dev);
});

const LOCATION = seedId("location:main");
const inventory = `/v1/shops/${SHOP}/inventory`;
const get = (path: string) => call(dev, `/v1/shops/${SHOP}${path}`, { token: owner });
const PRODUCT_TABLES = ["inventory", "item_barcodes", "item_pricing", "item_category_lists", "stock_ledger", "stock_batches"];
const rowsOf = (table: string, itemId: string) => dev.store.allRows(table).filter((r) => (table === "inventory" ? r.id : r.item_id) === itemId);

describe("the demo shop", () => {
  test("a seeded product has the same rows, with the same columns, as one saved from the product form", async () => {
    const saved = await call(dev, `${inventory}/products`, {
      method: "POST", token: owner,
      json: {
        id: "form-1", name: "Form rice", has_options: false, tax_rate: 0, tax_mode: "global", location_id: LOCATION,
        category_id: seedId("category:Groceries"), barcodes: [{ barcode: "2099000000015", is_primary: true }],
        cost_price: 4000, selling_price: 5200, initial_qty: 7, track_expiry: false, qtys_with_expiry: [],
      },
    });
    assert.equal(saved.status, 201, JSON.stringify(saved.body));
    const seeded = seedId("item:2");
    const shape = (itemId: string) => Object.fromEntries(PRODUCT_TABLES.map((t) => [t, rowsOf(t, itemId).map((r) => Object.keys(r).sort())]));
    assert.deepEqual(shape(seeded), shape("form-1"));
    assert.deepEqual(rowsOf("item_barcodes", seeded).map((b) => [b.barcode, b.option_id, b.is_primary, b.deleted_at]), [["2000000000022", null, 1, null]]);
  });

  test("every seeded code is found by the till's scan, the products search, the selector and the price check", async () => {
    const products = dev.store.allRows("inventory").filter((i) => i.shop_id === SHOP);
    const codes = dev.store.allRows("item_barcodes").filter((b) => b.shop_id === SHOP && b.deleted_at == null && b.option_id == null);
    assert.equal(products.length, 300);
    assert.deepEqual(new Set(codes.map((b) => b.item_id)), new Set(products.map((i) => i.id)), "each product has its barcode row");
    // The first, one in the middle and the last, as stored and as a person might type them.
    const spelled = (code: string, sep: string) => code.match(/.{1,4}/g)!.join(sep);
    const codeOf = (n: number) => String(codes.find((b) => b.item_id === seedId(`item:${n}`))!.barcode);
    assert.equal(codeOf(2), "2000000000022");
    for (const [n, asked] of [[1, codeOf(1)], [2, spelled(codeOf(2), "-")], [150, codeOf(150)], [300, spelled(codeOf(300), " ")]] as const) {
      const id = seedId(`item:${n}`);
      const name = String(dev.store.getRow("inventory", id)!.name);
      const scan = await get(`/inventory/products/barcode/${encodeURIComponent(asked)}?type=PURCHASES`);
      assert.equal(scan.status, 200, `${asked}: ${JSON.stringify(scan.body)}`);
      assert.equal(scan.body.id, id);
      const list = await get(`/inventory/products?search=${encodeURIComponent(asked)}&barcode=${encodeURIComponent(asked)}`);
      assert.equal(list.body.data[0]?.id, id, `${asked} in the products search`);
      const selector = await get(`/inventory/products/selector?type=PURCHASES&barcode=${encodeURIComponent(asked)}&limit=20&page=1`);
      assert.equal(selector.body.data[0]?.id, id, `${asked} in the till's list`);
      const priced = await get(`/price-check?code=${encodeURIComponent(asked)}`);
      assert.equal(priced.body.name, name, `${asked} at the price checker`);
    }
  });
});

describe("one form for a code in the double", () => {
  test("a code saved with hyphens is kept as typed and found as a scan reads it; one a till stored with hyphens is found and refused to others", async () => {
    const made = await call(dev, `${inventory}/products`, {
      method: "POST", token: owner,
      json: { id: "dash-1", name: "Dash tea", has_options: false, location_id: LOCATION, barcodes: [{ barcode: "990-123-456", is_primary: true }], selling_price: 100 },
    });
    assert.equal(made.status, 201, JSON.stringify(made.body));
    assert.deepEqual(rowsOf("item_barcodes", "dash-1").map((b) => b.barcode), ["990-123-456"]);
    assert.equal((await get("/inventory/products/barcode/990123456?type=PURCHASES")).body.id, "dash-1");

    // An older till kept its code as typed.
    const pushed = await push(dev, owner, [
      upsert("inventory", { id: "old-1", shop_id: SHOP, name: "Old soap", is_active: 1 }),
      upsert("item_barcodes", { id: "old-bc", shop_id: SHOP, item_id: "old-1", option_id: null, barcode: "880 123-456", is_primary: 1 }),
    ]);
    assert.ok(pushed.body.results.every((r: { ok: boolean }) => r.ok), JSON.stringify(pushed.body));
    assert.equal((await get("/inventory/products/barcode/880123456?type=PURCHASES")).body.id, "old-1");
    const held = await call(dev, `${inventory}/products/check-barcodes`, { method: "POST", token: owner, json: { barcodes: ["880-123-456", "990 123 456"] } });
    assert.deepEqual(held.body.map((b: { item_id: string }) => b.item_id).sort(), ["dash-1", "old-1"]);
    const again = await call(dev, `${inventory}/products`, {
      method: "POST", token: owner, json: { id: "dash-2", name: "Other", has_options: false, location_id: LOCATION, barcodes: [{ barcode: "880123456", is_primary: true }], selling_price: 1 },
    });
    assert.equal(again.status, 409);
  });

  test("codes another till stored with a hash and a carriage return, or in lower case, are found as a scan reads them", async () => {
    const pushed = await push(dev, owner, [
      upsert("inventory", { id: "hash-1", shop_id: SHOP, name: "Hash soap", is_active: 1 }),
      upsert("item_barcodes", { id: "hash-bc", shop_id: SHOP, item_id: "hash-1", option_id: null, barcode: "#770123456\r", is_primary: 1 }),
      upsert("inventory", { id: "lower-1", shop_id: SHOP, name: "Lower mug", is_active: 1 }),
      upsert("item_barcodes", { id: "lower-bc", shop_id: SHOP, item_id: "lower-1", option_id: null, barcode: "mug-s-01", is_primary: 1 }),
    ]);
    assert.ok(pushed.body.results.every((r: { ok: boolean }) => r.ok), JSON.stringify(pushed.body));
    assert.equal((await get("/inventory/products/barcode/770123456?type=PURCHASES")).body.id, "hash-1");
    assert.equal((await get("/inventory/products/barcode/MUG-S-01?type=PURCHASES")).body.id, "lower-1");
    const held = await call(dev, `${inventory}/products/check-barcodes`, { method: "POST", token: owner, json: { barcodes: ["７７０１２３４５６", "MUG-S-01"] } });
    assert.deepEqual(held.body.map((b: { item_id: string }) => b.item_id).sort(), ["hash-1", "lower-1"]);
  });
});

describe("one code on two products", () => {
  const code1 = "2000000000015";
  const name = (n: number) => String(dev.store.getRow("inventory", seedId(`item:${n}`))!.name);

  test("a pushed code another product holds, in any spelling, is refused naming it; the same product may hold it twice", async () => {
    const pushed = await push(dev, owner, [
      upsert("item_barcodes", { id: "dup-1", shop_id: SHOP, item_id: seedId("item:2"), option_id: null, barcode: "20-0000-0000-015", is_primary: 0 }),
      upsert("item_barcodes", { id: "same-1", shop_id: SHOP, item_id: seedId("item:1"), option_id: null, barcode: "2000 0000 00015", is_primary: 0 }),
      upsert("inventory", { id: "mug-1", shop_id: SHOP, name: "Mug", is_active: 1 }),
      upsert("item_barcodes", { id: "mug-bc", shop_id: SHOP, item_id: "mug-1", option_id: null, barcode: "MUG-S-01", is_primary: 1 }),
      upsert("inventory", { id: "cup-1", shop_id: SHOP, name: "Cup", is_active: 1 }),
      upsert("item_barcodes", { id: "cup-bc", shop_id: SHOP, item_id: "cup-1", option_id: null, barcode: "mug-s-01", is_primary: 1 }),
    ]);
    assert.deepEqual(
      pushed.body.results.map((r: { ok: boolean; error?: unknown }) => (r.ok ? "ok" : r.error)),
      [
        { code: "duplicate_barcode", message: `20-0000-0000-015 already belongs to ${name(1)}` },
        "ok", "ok", "ok", "ok",
        { code: "duplicate_barcode", message: "mug-s-01 already belongs to Mug" },
      ],
    );
    assert.equal(dev.store.getRow("item_barcodes", "dup-1"), null);
    // A deleted code brought back, or a code changed into a held one, is refused too.
    await push(dev, owner, [upsert("item_barcodes", { id: "cup-bc", shop_id: SHOP, item_id: "cup-1", option_id: null, barcode: "CUP-01", is_primary: 1 })]);
    const changed = await push(dev, owner, [upsert("item_barcodes", { id: "cup-bc", shop_id: SHOP, item_id: "cup-1", option_id: null, barcode: "Mug-S-01", is_primary: 1 })]);
    assert.equal(changed.body.results[0].error?.code, "duplicate_barcode");
  });

  test("codes already shared: the look-ups take the product holding the code as asked, else none is picked for the person", async () => {
    // Rows as an older version left them: the server's own write takes them as they are.
    await control(dev, "POST", "/changes", {
      changes: [
        { table: "item_barcodes", operation: "upsert", shop_id: SHOP, row: { id: "old-dup", shop_id: SHOP, item_id: seedId("item:2"), option_id: null, barcode: "2000-0000-00015", is_primary: 0 } },
      ],
    });
    const scan = (asked: string) => get(`/inventory/products/barcode/${encodeURIComponent(asked)}?type=PURCHASES`);
    assert.equal((await scan(code1)).body.id, seedId("item:1"));
    assert.equal((await scan("2000-0000-00015")).body.id, seedId("item:2"));
    const shared = await scan("2000 0000 00015");
    assert.deepEqual([shared.status, shared.body.error.code], [409, "barcode_shared"]);
    const priced = await get(`/price-check?code=${encodeURIComponent("20000000 00015")}`);
    assert.deepEqual([priced.status, priced.body.error.code], [409, "barcode_shared"]);
    assert.equal((await get(`/price-check?code=${code1}`)).body.name, name(1));
    // The lists by the code show both, for the person to choose.
    const selector = await get(`/inventory/products/selector?type=PURCHASES&barcode=${encodeURIComponent("2000 0000 00015")}&limit=20&page=1`);
    assert.deepEqual(selector.body.data.slice(0, 2).map((r: { id: string }) => r.id).sort(), [seedId("item:1"), seedId("item:2")].sort());
    const list = await get(`/inventory/products?search=${code1}&barcode=${code1}`);
    assert.deepEqual(list.body.data.slice(0, 2).map((r: { id: string }) => r.id).sort(), [seedId("item:1"), seedId("item:2")].sort());
    // A third product's push of the code is refused naming the product holding its spelling, else both.
    const third = (id: string, barcode: string) => upsert("item_barcodes", { id, shop_id: SHOP, item_id: seedId("item:3"), option_id: null, barcode, is_primary: 0 });
    const pushed = await push(dev, owner, [third("third-1", "2000-0000-00015"), third("third-2", "20-00-00-00-00-01-5")]);
    const both = [name(1), name(2)].sort();
    assert.deepEqual(pushed.body.results.map((r: { error?: { message: string } }) => r.error?.message), [
      `2000-0000-00015 already belongs to ${name(2)}`, `20-00-00-00-00-01-5 already belongs to ${both[0]} and ${both[1]}`,
    ]);
  });

  test("an older product's own code and an archived product are holders as the till reads them; the holders are named", async () => {
    const row = (table: string, r: Record<string, unknown>) => ({ table, operation: "upsert", shop_id: SHOP, row: { shop_id: SHOP, ...r } });
    await control(dev, "POST", "/changes", {
      changes: [
        // Stored first, so that a look-up taking the first row stored would answer it.
        row("inventory", { id: "leg-1", name: "Legacy tin", is_active: 1, barcode: "LEG-5" }),
        row("inventory", { id: "leg-2", name: "Lid", is_active: 1 }),
        row("item_barcodes", { id: "leg-2-bc", item_id: "leg-2", option_id: null, barcode: "leg-5", is_primary: 1 }),
        row("inventory", { id: "arc-1", name: "Archived jar", is_active: 0 }),
        row("item_barcodes", { id: "arc-1-bc", item_id: "arc-1", option_id: null, barcode: "ARC-1", is_primary: 1 }),
        row("inventory", { id: "arc-2", name: "Jar", is_active: 1 }),
        row("item_barcodes", { id: "arc-2-bc", item_id: "arc-2", option_id: null, barcode: "arc-1", is_primary: 1 }),
      ],
    });
    const priced = async (asked: string) => {
      const a = await get(`/price-check?code=${encodeURIComponent(asked)}`);
      return a.status === 200 ? a.body.name : a.body.error.code;
    };
    assert.deepEqual([await priced("leg-5"), await priced("LEG-5"), await priced("Leg-5")], ["Lid", "Legacy tin", "barcode_shared"]);
    // At the till an archived product is no holder: its spelling scans the active one.
    const scanned = await get(`/inventory/products/barcode/ARC-1?type=PURCHASES`);
    assert.equal(scanned.body.id, "arc-2");
    const held = await call(dev, `${inventory}/products/check-barcodes`, { method: "POST", token: owner, json: { barcodes: ["Arc-1"] } });
    assert.deepEqual(held.body.map((b: { barcode: string; name: string }) => [b.barcode, b.name]).sort(), [["ARC-1", "Archived jar"], ["arc-1", "Jar"]]);
  });

  test("a code already shared keeps its edits that leave the code alone; a change of the code itself is judged again", async () => {
    await control(dev, "POST", "/changes", {
      changes: [
        { table: "item_barcodes", operation: "upsert", shop_id: SHOP, row: { id: "old-dup", shop_id: SHOP, item_id: seedId("item:2"), option_id: null, barcode: "2000-0000-00015", is_primary: 0 } },
      ],
    });
    const seeded = dev.store.allRows("item_barcodes").find((b) => b.item_id === seedId("item:1") && b.barcode === code1)!;
    const pushed = await push(dev, owner, [
      // As the product form sends them: only what changed.
      upsert("item_barcodes", { id: "old-dup", is_primary: 1 }),
      upsert("item_barcodes", { id: String(seeded.id), is_primary: 0 }),
      upsert("item_barcodes", { id: "old-dup", barcode: "2000 0000 00015" }),
      upsert("item_barcodes", { id: "old-dup", deleted_at: "2026-01-02T00:00:00.000Z" }),
      upsert("item_barcodes", { id: "old-dup", deleted_at: null }),
    ]);
    assert.deepEqual(
      pushed.body.results.map((r: { ok: boolean; error?: { code: string } }) => (r.ok ? "ok" : r.error?.code)),
      ["ok", "ok", "duplicate_barcode", "ok", "duplicate_barcode"],
    );
    assert.deepEqual([dev.store.getRow("item_barcodes", "old-dup")?.is_primary, dev.store.getRow("item_barcodes", String(seeded.id))?.is_primary], [1, 0]);
  });
});
