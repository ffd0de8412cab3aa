import assert from "node:assert/strict";
import { beforeEach, describe, test } from "node:test";
import { seedId } from "../src/seed.js";
import type { DevServer } from "../src/server.js";
import { CASHIER, SHOP, call, control, signIn, serverForFile } from "./helpers.js";
import { nameLengthCases } from "./nameLengths.js";

const path = `/v1/shops/${SHOP}/inventory/products/import`;
const LOCATION = seedId("location:main");
let dev: DevServer;
let owner: string;

serverForFile((d) => (dev = d));
beforeEach(async () => {
  await control(dev, "POST", "/reset");
  owner = await signIn(dev);
});

const post = (json: unknown, token = owner) => call(dev, path, { method: "POST", token, json });

const body = {
  location_id: LOCATION,
  products: [
    { id: "imp-p1", name: "Tea Bags", barcode: "TEA-001", has_variants: false, tax_rate: 0, cost_price: 500, selling_price: 800, qty: 12, expiry_date: "2027-01-31", low_stock_alert: null, description: null, ref: "A1" },
    { id: "imp-p2", name: "T-Shirt", barcode: null, has_variants: true, tax_rate: 0, cost_price: 0, selling_price: 0, qty: 0, expiry_date: null, low_stock_alert: 5, description: "Cotton", ref: null },
  ],
  variants: [
    { id: "imp-v1", product_id: "imp-p2", name: "Red / XL", barcode: "TS-RXL", cost_price: 1000, selling_price: 2500, qty: 4, expiry_date: null },
    { id: "imp-v2", product_id: "imp-p2", name: "Blue / M", barcode: null, cost_price: 1000, selling_price: 2500, qty: 0, expiry_date: null },
  ],
};

/** Rows of `table` the change feed carries from the seeded state on. */
async function fed(table: string): Promise<any[]> {
  const feed = await call(dev, `/v1/shops/${SHOP}/sync/delta?from_lsn=${dev.store.floorTick.lsn}&limit=500`, { token: owner });
  return feed.body.events.filter((e: any) => e.table === table).map((e: any) => e.row);
}

describe("product import", () => {
  test("products, variants, prices, barcodes and opening stock go out through the change feed", async () => {
    const r = await post(body);
    assert.equal(r.status, 200);
    assert.deepEqual(r.body, { products_inserted: 2, variants_inserted: 2 });
    assert.deepEqual((await fed("inventory")).map((p) => [p.id, p.name, p.has_options]), [["imp-p1", "Tea Bags", 0], ["imp-p2", "T-Shirt", 1]]);
    assert.deepEqual((await fed("item_options")).map((v) => [v.id, v.item_id]), [["imp-v1", "imp-p2"], ["imp-v2", "imp-p2"]]);
    const prices = await fed("item_pricing");
    // A product with variants is priced per variant only.
    assert.deepEqual(prices.map((p) => [p.item_id, p.option_id, p.selling_price, p.is_base]), [["imp-p1", null, 800, 1], ["imp-p2", "imp-v1", 2500, 1], ["imp-p2", "imp-v2", 2500, 1]]);
    assert.deepEqual((await fed("item_barcodes")).map((b) => [b.barcode, b.option_id]), [["TEA-001", null], ["TS-RXL", "imp-v1"]]);
    const batches = await fed("stock_batches");
    assert.deepEqual(batches.map((b) => [b.item_id, b.option_id, b.qty_remaining, b.expiry_date, b.location_id]), [["imp-p1", null, 12, "2027-01-31", LOCATION], ["imp-p2", "imp-v1", 4, null, LOCATION]]);
  });

  test("an import whose answer was lost, sent again with the same ids, leaves one copy and answers the same counts", async () => {
    await control(dev, "POST", "/faults", { route: "rest", method: "POST", kind: "commit_then_drop", times: 1 });
    await assert.rejects(post(body));
    const again = await post(body);
    assert.equal(again.status, 200);
    assert.deepEqual(again.body, { products_inserted: 2, variants_inserted: 2 });
    const items = dev.store.allRows("inventory").filter((i) => String(i.id).startsWith("imp-"));
    assert.equal(items.length, 2);
    assert.equal(dev.store.allRows("item_options").filter((o) => String(o.id).startsWith("imp-")).length, 2);
    assert.equal(dev.store.allRows("stock_batches").filter((b) => String(b.item_id).startsWith("imp-")).length, 2);
    // New ids for the same names are a second import: the names are now the shop's.
    const fresh = { ...body, products: body.products.map((p) => ({ ...p, id: p.id + "-b" })), variants: [] };
    assert.equal((await post({ ...fresh, products: [{ ...fresh.products[0] }] })).body.error.code, "duplicate_values");
  });

  test("refusals write nothing", async () => {
    const seeded = dev.store.allRows("inventory").find((i) => i.shop_id === SHOP)!;
    const one = body.products[0]!;
    const cashier = await signIn(dev, { user_id: CASHIER });
    const before = dev.store.allRows("inventory").length;
    for (const [what, answer, status, code] of [
      ["a cashier", () => post(body, cashier), 403, "forbidden"],
      ["another shop", () => call(dev, `/v1/shops/other/inventory/products/import`, { method: "POST", token: owner, json: body }), 403, "forbidden"],
      ["an unknown location", () => post({ ...body, location_id: "nowhere" }), 400, "bad_request"],
      ["no products", () => post({ ...body, products: [], variants: [] }), 400, "bad_request"],
      ["a negative price", () => post({ ...body, products: [{ ...one, selling_price: -1 }], variants: [] }), 400, "bad_request"],
      ["a variant without its product", () => post({ ...body, products: [one] }), 400, "bad_request"],
      ["a name the shop holds", () => post({ ...body, products: [{ ...one, name: ` ${String(seeded.name).toUpperCase()} ` }], variants: [] }), 409, "duplicate_values"],
      ["a barcode twice in the file", () => post({ ...body, variants: body.variants.map((v) => ({ ...v, barcode: "TEA-001" })) }), 409, "duplicate_values"],
      ["an id the shop holds as another product", () => post({ ...body, products: [{ ...one, id: seeded.id }], variants: [] }), 409, "id_conflict"],
    ] as const) {
      const r = await answer();
      assert.deepEqual([what, r.status, r.body?.error?.code], [what, status, code]);
    }
    assert.equal(dev.store.allRows("inventory").length, before);
  });

  test("names are held to the product form's 120 characters as seen, with its text, as a till's push is", async () => {
    const [p1, p2] = body.products;
    const [v1, v2] = body.variants;
    const afresh = async (json: unknown) => {
      await control(dev, "POST", "/reset");
      owner = await signIn(dev);
      return post(json);
    };
    for (const [what, name, taken] of nameLengthCases(120)) {
      const product = await afresh({ ...body, products: [p1, { ...p2, name }] });
      const variant = await afresh({ ...body, variants: [v1, { ...v2, name: ` ${name} ` }] });
      if (taken) {
        assert.equal(product.status, 200, `${what}: ${product.text}`);
        assert.equal(variant.status, 200, `${what}: ${variant.text}`);
      } else {
        assert.deepEqual([what, product.status, product.body?.error], [what, 400, { code: "bad_request", message: "products[1].name: A name can be at most 120 characters" }]);
        assert.deepEqual([what, variant.status, variant.body?.error], [what, 400, { code: "bad_request", message: "variants[1].name: A name can be at most 120 characters" }]);
        assert.equal(dev.store.allRows("inventory").filter((i) => String(i.id).startsWith("imp-")).length, 0, what);
      }
    }
  });
});
