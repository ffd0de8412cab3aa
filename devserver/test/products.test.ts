import assert from "node:assert/strict";
import { beforeEach, describe, test } from "node:test";
import { seedId } from "../src/seed.js";
import type { DevServer } from "../src/server.js";
import { CASHIER, SHOP, call, control, push, signIn, serverForFile, upsert } from "./helpers.js";

let dev: DevServer;
let owner: string;

serverForFile((d) => (dev = d));
beforeEach(async () => {
  await control(dev, "POST", "/reset");
  owner = await signIn(dev);
});

const ask = (token: string, what: string, json: unknown) => call(dev, `/v1/shops/${SHOP}/inventory/${what}`, { method: "POST", token, json });

describe("product look-ups", () => {
  test("names compare trimmed and ignoring case; a deleted product no longer holds its name", async () => {
    const rice = seedId("item:1");
    const found = await ask(owner, "products/check-names", { names: ["  rICE (SMALL) ", "Nothing like it", ""] });
    assert.equal(found.status, 200);
    assert.deepEqual(found.body, [{ id: rice, name: "Rice (small)" }]);
    const gone = await push(dev, owner, [upsert("inventory", { id: rice, deleted_at: "2026-12-13T10:00:00.000Z" })]);
    assert.equal(gone.body.results[0].ok, true, JSON.stringify(gone.body));
    assert.deepEqual((await ask(owner, "products/check-names", { names: ["rice (small)"] })).body, []);
  });

  test("barcodes pushed by a till: product-level and variant codes answer on their own paths", async () => {
    const item = seedId("item:2");
    const r = await push(dev, owner, [
      upsert("item_barcodes", { id: "bc-1", shop_id: SHOP, item_id: item, option_id: null, barcode: "2099000000015", is_primary: 1 }),
      upsert("item_barcodes", { id: "bc-2", shop_id: SHOP, item_id: item, option_id: "opt-1", barcode: "2012345678903", is_primary: 1 }),
    ]);
    assert.deepEqual(r.body.results.map((x: { ok: boolean }) => x.ok), [true, true], JSON.stringify(r.body));
    const cashier = await signIn(dev, { user_id: CASHIER });
    const codes = { barcodes: ["2099000000015", " 2012345678903", "999"] };
    const name = String(dev.store.getRow("inventory", item)!.name);
    assert.deepEqual((await ask(cashier, "products/check-barcodes", codes)).body, [{ id: "bc-1", item_id: item, option_id: null, barcode: "2099000000015", name }]);
    // A variant the shop does not hold names nothing.
    assert.deepEqual((await ask(cashier, "variants/check-barcodes", codes)).body, [{ id: "bc-2", item_id: item, option_id: "opt-1", barcode: "2012345678903", name: null }]);
  });

  test("refuses a body without its list, and a shop the caller does not belong to", async () => {
    for (const body of [{}, { names: "Rice" }, { names: [1] }]) {
      const r = await ask(owner, "products/check-names", body);
      assert.equal(r.status, 400);
      assert.equal(r.body.error.code, "bad_request");
    }
    const other = await call(dev, `/v1/shops/${seedId("shop:other")}/inventory/products/check-barcodes`, { method: "POST", token: owner, json: { barcodes: ["1"] } });
    assert.equal(other.status, 403);
  });
});

describe("conversion to variants", () => {
  const act = (token: string, item: string, json: unknown) => call(dev, `/v1/shops/${SHOP}/inventory/products/${item}/action`, { method: "POST", token, json });
  const rowsOf = async (table: string, item: string) => dev.store.allRows(table).filter((r) => r.item_id === item && r.option_id == null);

  test("the product takes variants and its own stock goes to zero at every location, its batches drawn, the history kept", async () => {
    const rice = seedId("item:1");
    const before = await rowsOf("stock_ledger", rice);
    assert.ok(before.reduce((n, r) => n + Number(r.delta), 0) > 0, "the demo product holds stock");
    const r = await act(owner, rice, { action: "convert_to_variants" });
    assert.equal(r.status, 200, JSON.stringify(r.body));
    assert.equal(dev.store.getRow("inventory", rice)?.has_options, 1);
    const after = await rowsOf("stock_ledger", rice);
    assert.equal(after.length > before.length, true);
    const byLocation = new Map<string, number>();
    for (const l of after) byLocation.set(String(l.location_id), (byLocation.get(String(l.location_id)) ?? 0) + Number(l.delta));
    assert.deepEqual([...byLocation.values()].filter((q) => q !== 0), []);
    assert.deepEqual((await rowsOf("stock_batches", rice)).filter((b) => Number(b.qty_remaining) !== 0), []);

    assert.equal((await act(owner, rice, { action: "convert_to_variants" })).status, 409);
  });

  test("refuses a role without the edit right and an unknown product", async () => {
    const cashier = await signIn(dev, { user_id: CASHIER });
    assert.equal((await act(cashier, seedId("item:2"), { action: "convert_to_variants" })).status, 403);
    assert.equal((await act(owner, "no-such-item", { action: "convert_to_variants" })).status, 404);
  });
});
