import assert from "node:assert/strict";
import { beforeEach, describe, test } from "node:test";
import { seedId } from "../src/seed.js";
import type { DevServer } from "../src/server.js";
import { CASHIER, SHOP, call, control, signIn, serverForFile } from "./helpers.js";

let dev: DevServer;
let owner: string;

serverForFile((d) => (dev = d));
beforeEach(async () => {
  await control(dev, "POST", "/reset");
  owner = await signIn(dev);
});

const LOCATION = seedId("location:main");
const products = `/v1/shops/${SHOP}/inventory/products`;
const create = (json: unknown, token = owner) => call(dev, products, { method: "POST", token, json });
const edit = (item: string, json: unknown, token = owner) => call(dev, `${products}/${item}`, { method: "PATCH", token, json });
const act = (item: string, json: unknown, token = owner) => call(dev, `${products}/${item}/action`, { method: "POST", token, json });

/** A mug in two sizes, one of them with dated stock, and a product-level barcode. */
const MUG = {
  id: "mug-1", name: "Enamel mug", description: "  ", has_options: true, tax_rate: 0, tax_mode: "global", low_stock_alert: 4,
  location_id: LOCATION, category_id: seedId("category:Groceries"), barcodes: [{ barcode: "MUG-0", is_primary: true }],
  variants: [
    { id: "mug-s", name: "Small", variant_type: "size", barcode: "MUG-S", cost_price: 900, selling_price: 1500, track_expiry: false, initial_qty: 4, qtys_with_expiry: [] },
    {
      id: "mug-l", name: "Large", variant_type: "size", barcode: "MUG-L", cost_price: 1300, selling_price: 2000, track_expiry: true, initial_qty: 0,
      qtys_with_expiry: [{ expiry_date: "2027-01-31", qty: 2 }, { expiry_date: "2027-03-31", qty: 3 }],
    },
  ],
};

const pic = (id: string, type = "image") => ({ id, type, base_path: `shops/${SHOP}/products/p/${type}s/${id}` });

/** Every change the feed carries after `from`, by table. */
async function feedSince(from: string): Promise<{ lsns: Set<string>; rows: (table: string) => any[] }> {
  const feed = await call(dev, `/v1/shops/${SHOP}/sync/delta?from_lsn=${from}&limit=500`, { token: owner });
  const events = feed.body.events as any[];
  return { lsns: new Set(events.map((e) => e.lsn)), rows: (t) => events.filter((e) => e.table === t).map((e) => e.row) };
}
const head = async () => (await call(dev, `/v1/shops/${SHOP}/sync/info`, { token: owner })).body.current_lsn as string;

describe("creating a product", () => {
  test("the product and all its companions go out through the change feed in one commit", async () => {
    const from = await head();
    const r = await create(MUG);
    assert.equal(r.status, 201, JSON.stringify(r.body));
    assert.deepEqual(r.body, { id: "mug-1" });
    const feed = await feedSince(from);
    assert.equal(feed.lsns.size, 1, "one commit");
    assert.deepEqual(feed.rows("inventory").map((i) => [i.name, i.description, i.has_options, i.is_active, i.low_stock_alert]), [["Enamel mug", null, 1, 1, 4]]);
    assert.deepEqual(feed.rows("item_options").map((o) => [o.id, o.name, o.option_type]), [["mug-s", "Small", "size"], ["mug-l", "Large", "size"]]);
    // A product with variants is priced per variant only.
    assert.deepEqual(feed.rows("item_pricing").map((p) => [p.option_id, p.selling_price, p.cost_price, p.is_base, p.measurement_id]), [
      ["mug-s", 1500, 900, 1, seedId("measure:piece")], ["mug-l", 2000, 1300, 1, seedId("measure:piece")],
    ]);
    assert.deepEqual(feed.rows("item_barcodes").map((b) => [b.barcode, b.option_id, b.is_primary]), [["MUG-S", "mug-s", 1], ["MUG-L", "mug-l", 1], ["MUG-0", null, 1]]);
    assert.deepEqual(feed.rows("stock_batches").map((b) => [b.option_id, b.qty_remaining, b.expiry_date, b.cost]), [
      ["mug-s", 4, null, 900], ["mug-l", 2, "2027-01-31", 1300], ["mug-l", 3, "2027-03-31", 1300],
    ]);
    // Each batch has its ledger entry, numbered and balanced per variant as the till reads them.
    const ledger = feed.rows("stock_ledger");
    assert.deepEqual(ledger.map((l) => [l.option_id, l.delta, l.reason, l.entry_no, l.balance_after]), [
      ["mug-s", 4, "opening_stock", 1, 4], ["mug-l", 2, "opening_stock", 1, 2], ["mug-l", 3, "opening_stock", 2, 5],
    ]);
    assert.deepEqual(feed.rows("stock_batches").map((b) => b.source_ledger_id), ledger.map((l) => l.id));
    assert.deepEqual(feed.rows("item_category_lists").map((l) => [l.item_id, l.category_id]), [["mug-1", seedId("category:Groceries")]]);
  });

  test("sent again after a lost answer, the create answers the product it already made", async () => {
    await control(dev, "POST", "/faults", { route: "rest", method: "POST", kind: "commit_then_drop", times: 1 });
    await assert.rejects(create(MUG));
    const again = await create(MUG);
    assert.equal(again.status, 200);
    assert.deepEqual(again.body, { id: "mug-1" });
    assert.equal(dev.store.allRows("inventory").filter((i) => i.name === "Enamel mug").length, 1);
    assert.equal(dev.store.allRows("stock_batches").filter((b) => b.item_id === "mug-1").length, 3);
    // The same id for another product is not a retry.
    const clash = await create({ ...MUG, name: "Tin cup" });
    assert.equal(clash.status, 409);
    assert.equal(clash.body.error.code, "id_conflict");
  });

  test("refusals: rights, a barcode of another product, and bodies it cannot write", async () => {
    const cashier = await signIn(dev, { user_id: CASHIER });
    assert.equal((await create(MUG, cashier)).status, 403);
    assert.equal((await call(dev, `/v1/shops/${seedId("shop:other")}/inventory/products`, { method: "POST", token: owner, json: MUG })).status, 403);

    const seeded = (await create({ ...MUG, id: "m2", name: "Mug two", variants: [], has_options: false, barcodes: [], initial_qty: 0 })).status;
    assert.equal(seeded, 201);
    const taken = await create({ ...MUG, id: "m3", name: "Mug three", variants: [{ ...MUG.variants[0], id: "m3-s", barcode: "MUG-X" }], barcodes: [{ barcode: "MUG-X", is_primary: true }] });
    assert.equal(taken.status, 400, "the same code twice on one product");
    await create(MUG);
    const held = await create({ ...MUG, id: "m4", name: "Mug four", variants: [], has_options: false, barcodes: [{ barcode: "MUG-L", is_primary: true }] });
    assert.equal(held.status, 409);
    assert.deepEqual(held.body.error, { code: "duplicate_barcode", message: "MUG-L already belongs to Enamel mug · Large" });

    const plain = { id: "p1", name: "Plain", has_options: false, location_id: LOCATION, selling_price: 100, cost_price: 65, initial_qty: 1 };
    for (const [body, why] of [
      [{ ...plain, id: undefined }, "no id"],
      [{ ...plain, name: "  " }, "no name"],
      [{ ...plain, selling_price: -1 }, "negative price"],
      [{ ...plain, tax_rate: 101 }, "tax above 100"],
      [{ ...plain, tax_mode: "sometimes" }, "unknown tax mode"],
      [{ ...plain, initial_qty: 1.5 }, "part of a unit"],
      [{ ...plain, location_id: "nowhere" }, "a location of no shop"],
      [{ ...plain, location_id: undefined }, "opening stock without a location"],
      [{ ...plain, category_id: "nowhere" }, "a category of no shop"],
      [{ ...plain, has_options: true, variants: [] }, "variants on, none given"],
      [{ ...MUG, id: "p2", name: "P2", variants: [MUG.variants[0], { ...MUG.variants[1], name: "small" }] }, "two variants of one name"],
      [{ ...plain, track_expiry: true, qtys_with_expiry: [{ expiry_date: "31/01/2027", qty: 1 }] }, "a day not written year first"],
      [{ ...plain, assets: [pic("v1", "video"), pic("v2", "video")] }, "two videos"],
      [{ ...plain, assets: ["a", "b", "c", "d", "e", "f"].map((id) => pic(id)) }, "six photos"],
    ] as const) {
      const r = await create(body);
      assert.equal(r.status, 400, `${why}: ${JSON.stringify(r.body)}`);
    }
    assert.equal(dev.store.allRows("inventory").some((i) => i.id === "p1" || i.id === "p2"), false);
  });

  test("takes a video beside five photos, the video at position 0 and never the main picture", async () => {
    const assets = [pic("a"), pic("v", "video"), pic("b"), pic("c"), pic("d"), pic("e")];
    const r = await create({ id: "p3", name: "Filmed", has_options: false, location_id: LOCATION, selling_price: 100, cost_price: 65, initial_qty: 0, assets });
    assert.equal(r.status, 201, JSON.stringify(r.body));
    const rows = dev.store.allRows("product_assets").filter((x) => x.item_id === "p3").map((x) => [x.id, x.type, x.position, x.is_primary]);
    assert.deepEqual(rows.sort(), [["a", "image", 0, 1], ["b", "image", 1, 0], ["c", "image", 2, 0], ["d", "image", 3, 0], ["e", "image", 4, 0], ["v", "video", 0, 0]]);
  });
});

describe("editing a product", () => {
  test("an edit changes fields, prices, barcodes and variants in one commit; a new variant brings its opening stock once", async () => {
    await create(MUG);
    const s = dev.store.allRows("item_barcodes").find((b) => b.barcode === "MUG-0")!;
    const from = await head();
    const body = {
      item: { name: "Enamel mug", description: "", specs: "Holds 300 ml", notes: "", brandId: null, taxRate: 7.5, taxMode: "exclusive", lowStockAlert: 2 },
      prices: [{ option_id: "mug-s", selling_price: 1600, cost_price: 950 }, { option_id: "mug-xl", selling_price: 2500, cost_price: 1600 }],
      variants: [
        { id: "mug-s", name: "Small", barcode: null, cost_price: 950, selling_price: 1600, variant_type: "size", is_new: false },
        { id: "mug-xl", name: "Extra large", barcode: "MUG-XL", cost_price: 1600, selling_price: 2500, variant_type: "size", is_new: true, track_expiry: false, initial_qty: 6, qtys_with_expiry: [] },
      ],
      assets: null, location_id: LOCATION,
      barcodes: [{ id: s.id, barcode: "MUG-0", is_primary: false, deleted: true }, { id: "bc-new", barcode: "MUG-00", is_primary: true, deleted: false }],
    };
    const r = await edit("mug-1", body);
    assert.equal(r.status, 200, JSON.stringify(r.body));
    const feed = await feedSince(from);
    assert.equal(feed.lsns.size, 1, "one commit");
    assert.deepEqual(feed.rows("inventory").map((i) => [i.specs, i.description, i.tax_rate, i.tax_mode, i.low_stock_alert]), [["Holds 300 ml", null, 7.5, "exclusive", 2]]);

    // Sent again (its answer lost), the edit leaves one new variant with one opening batch.
    assert.equal((await edit("mug-1", body)).status, 200);
    const forEdit = (await call(dev, `${products}/mug-1/for-edit`, { token: owner })).body;
    assert.deepEqual(forEdit.variants.map((v: any) => [v.name, v.barcode, v.selling_price, v.cost_price]), [
      ["Extra large", "MUG-XL", 2500, 1600], ["Large", "MUG-L", 2000, 1300], ["Small", null, 1600, 950],
    ]);
    assert.deepEqual(forEdit.barcodes.map((b: any) => [b.barcode, b.is_primary]), [["MUG-00", 1]]);
    assert.deepEqual(dev.store.allRows("stock_batches").filter((b) => b.option_id === "mug-xl").map((b) => b.qty_remaining), [6]);
    assert.equal(dev.store.allRows("item_pricing").filter((p) => p.option_id === "mug-s" && p.deleted_at == null).length, 1, "the base price row is reused");

    assert.equal((await edit("nope", body)).status, 404);
    assert.equal((await edit("mug-1", { ...body, variants: [{ ...body.variants[0], id: "not-a-variant" }] })).status, 404);
    const cashier = await signIn(dev, { user_id: CASHIER });
    assert.equal((await edit("mug-1", body, cashier)).status, 403);
    assert.equal((await call(dev, `${products}/nope/for-edit`, { token: cashier })).status, 404);
  });
});

describe("editing a product whose code another product holds in another spelling", () => {
  test("an edit that leaves the shared code alone saves; a code another product holds is still refused", async () => {
    await create(MUG);
    // A shop kept before one spelling was the rule: "mug-0" on another product beside the mug's "MUG-0".
    dev.store.write(SHOP, (w) => {
      w.upsert("inventory", { id: "cup-1", shop_id: SHOP, name: "Tin cup", is_active: 1 });
      w.upsert("item_barcodes", { id: "cup-bc", shop_id: SHOP, item_id: "cup-1", option_id: null, barcode: "mug-0", is_primary: 1 });
      w.upsert("item_barcodes", { id: "cup-bc2", shop_id: SHOP, item_id: "cup-1", option_id: null, barcode: "CUP-7", is_primary: 0 });
    });
    const own = dev.store.allRows("item_barcodes").find((b) => b.barcode === "MUG-0")!;
    const body = (barcodes: unknown[]) => ({ item: null, prices: [], variants: [], assets: null, barcodes });
    const cases: [string, unknown[], number][] = [
      ["kept as it is", [{ id: own.id, barcode: "MUG-0", is_primary: true, deleted: false }], 200],
      ["kept, no longer the main code", [{ id: own.id, barcode: "MUG-0", is_primary: false, deleted: false }], 200],
      ["the other product's code added", [{ id: "bc-2", barcode: "cup-7", is_primary: false, deleted: false }], 409],
      ["changed to the other product's code", [{ id: own.id, barcode: "Cup-7", is_primary: true, deleted: false }], 409],
    ];
    for (const [what, barcodes, status] of cases) {
      const r = await edit("mug-1", body(barcodes));
      assert.equal(r.status, status, `${what}: ${JSON.stringify(r.body)}`);
    }

    // The cup's shared code made its first: kept in the cup's own spelling.
    const cup = (barcodes: unknown[]) => edit("cup-1", body(barcodes));
    assert.equal((await cup([{ id: "cup-bc", barcode: "mug-0", is_primary: true, deleted: false }, { id: "cup-bc2", barcode: "CUP-7", is_primary: false, deleted: true }])).status, 200);
    assert.equal(dev.store.getRow("item_barcodes", "cup-bc")!.barcode, "mug-0");
    assert.equal(dev.store.getRow("item_barcodes", String(own.id))!.barcode, "MUG-0");

    // A create or an edit that gives the code again is refused naming the product holding it as sent, else both.
    const plain = { has_options: false, location_id: LOCATION, selling_price: 100, cost_price: 65, initial_qty: 0 };
    for (const [sent, holder] of [["mug-0", "Tin cup"], [" MUG-0", "Enamel mug"], ["Mug-0", "Enamel mug and Tin cup"]] as const) {
      const r = await create({ ...plain, id: "jug-1", name: "Jug", barcodes: [{ barcode: sent, is_primary: true }] });
      assert.deepEqual([r.status, r.body.error], [409, { code: "duplicate_barcode", message: `${sent.trim()} already belongs to ${holder}` }]);
    }
    assert.equal(dev.store.getRow("inventory", "jug-1"), null);
  });

  test("codes are kept as they were sent, compared in their form", async () => {
    const r = await create({ ...MUG, barcodes: [{ barcode: " mug-0 ", is_primary: true }], variants: [{ ...MUG.variants[0], barcode: "mug-s" }] });
    assert.equal(r.status, 201, JSON.stringify(r.body));
    const codes = () => dev.store.allRows("item_barcodes").filter((b) => b.item_id === "mug-1" && b.deleted_at == null).map((b) => b.barcode).sort();
    assert.deepEqual(codes(), ["mug-0", "mug-s"]);
    // A variant's code sent again in another spelling is the same code: its row is left as it is.
    const small = { id: "mug-s", name: "Little", barcode: "MUG-S", cost_price: 900, selling_price: 1500, variant_type: "size", is_new: false };
    assert.equal((await edit("mug-1", { item: null, prices: [], variants: [small], assets: null, barcodes: [] })).status, 200);
    assert.deepEqual(codes(), ["mug-0", "mug-s"]);
  });
});

describe("switches", () => {
  test("off and on take every variant along; one variant alone; online needs the shop settings right", async () => {
    await create(MUG);
    const active = () => dev.store.allRows("item_options").filter((o) => o.item_id === "mug-1").map((o) => [o.id, o.is_active]).sort();
    assert.equal((await act("mug-1", { action: "deactivate" })).status, 200);
    assert.equal(dev.store.getRow("inventory", "mug-1")!.is_active, 0);
    assert.deepEqual(active(), [["mug-l", 0], ["mug-s", 0]]);
    await act("mug-1", { action: "reactivate" });
    await act("mug-1", { action: "deactivate_option", option_id: "mug-l" });
    assert.deepEqual(active(), [["mug-l", 0], ["mug-s", 1]]);
    assert.equal((await act("mug-1", { action: "deactivate_option", option_id: seedId("item:1") })).status, 404);

    const manager = await signIn(dev, { user_id: seedId("user:manager") });
    assert.equal((await act("mug-1", { action: "set_public" }, manager)).status, 403);
    assert.equal((await act("mug-1", { action: "deactivate" }, manager)).status, 200);
    assert.equal((await act("mug-1", { action: "set_public" })).status, 200);
    assert.equal(dev.store.getRow("inventory", "mug-1")!.is_public, 1);
    assert.equal((await act("mug-1", { action: "explode" })).status, 400);
  });
});
