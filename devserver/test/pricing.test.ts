import assert from "node:assert/strict";
import { beforeEach, describe, test } from "node:test";
import { seedId } from "../src/seed.js";
import type { DevServer } from "../src/server.js";
import { CASHIER, SHOP, call, control, signIn, serverForFile } from "./helpers.js";

const ITEM = seedId("item:1");
const PACK = seedId("measure:pack");
const KG = seedId("measure:kg");
const base = `/v1/shops/${SHOP}/inventory`;
const tiers = `${base}/products/${ITEM}/pricing`;
let dev: DevServer;
let owner: string;
let cashier: string;

serverForFile((d) => (dev = d));
beforeEach(async () => {
  await control(dev, "POST", "/reset");
  owner = await signIn(dev);
  cashier = await signIn(dev, { user_id: CASHIER });
});

const post = (json: unknown, token = owner) => call(dev, tiers, { method: "POST", token, json });
const carton = { option_id: null, measurement_id: PACK, multiplier: 12, cost_price: 9000, selling_price: 11000 };

/** item_pricing rows the change feed carries from the seeded state on. */
async function fedTiers(): Promise<any[]> {
  const feed = await call(dev, `/v1/shops/${SHOP}/sync/delta?from_lsn=${dev.store.floorTick.lsn}&limit=500`, { token: owner });
  return feed.body.events.filter((e: any) => e.table === "item_pricing").map((e: any) => e.row);
}

describe("price tiers", () => {
  test("a pack price is added, changed and removed, and each change goes out through the change feed", async () => {
    const units = await call(dev, `${base}/measurements`, { token: cashier });
    assert.deepEqual(units.body.map((m: any) => m.name), ["Kg", "Pack", "Piece"]);

    const added = await post(carton);
    assert.equal(added.status, 201);
    assert.equal(added.body.measurement_name, "Pack");
    const id = added.body.id;
    const listed = await call(dev, tiers, { token: cashier });
    assert.deepEqual(listed.body.map((t: any) => [t.is_base, t.multiplier]), [[true, 1], [false, 12]]);

    const patched = await call(dev, `${tiers}/${id}`, { method: "PATCH", token: owner, json: { selling_price: 10500, multiplier: 10 } });
    assert.equal(patched.status, 200);
    assert.deepEqual([patched.body.selling_price, patched.body.cost_price, patched.body.multiplier], [10500, 9000, 10]);

    assert.equal((await call(dev, `${tiers}/${id}`, { method: "DELETE", token: owner })).status, 204);
    assert.equal((await call(dev, tiers, { token: owner })).body.length, 1);
    // Tills keep removed rows marked, so the removal travels as the row with deleted_at set.
    const fed = (await fedTiers()).filter((r) => r.id === id);
    assert.deepEqual(fed.map((r) => [r.selling_price, r.multiplier, r.deleted_at != null]), [[11000, 12, false], [10500, 10, false], [10500, 10, true]]);
  });

  test("a variant's tiers are its own: the product's list leaves them out", async () => {
    const option = "opt-1-large";
    await control(dev, "POST", "/changes", { shop_id: SHOP, changes: [{ table: "item_options", row: { id: option, shop_id: SHOP, item_id: ITEM, name: "Large" } }] });
    assert.equal((await post({ ...carton, option_id: option })).status, 201);
    assert.equal((await call(dev, tiers, { token: owner })).body.length, 1);
    const own = await call(dev, `${tiers}?option_id=${option}`, { token: owner });
    assert.deepEqual(own.body.map((t: any) => [t.option_id, t.multiplier]), [[option, 12]]);
  });

  test("refusals leave the tiers as they were", async () => {
    await post(carton);
    const baseId = seedId("price:1");
    const before = (await call(dev, tiers, { token: owner })).body;
    for (const [what, answer, status, code] of [
      ["a cashier adding", () => post({ ...carton, measurement_id: KG, multiplier: 6 }, cashier), 403, "forbidden"],
      ["the same unit again", () => post({ ...carton, multiplier: 24 }), 409, "duplicate_tier"],
      ["the same size in another unit", () => post({ ...carton, measurement_id: KG }), 409, "duplicate_tier"],
      ["a pack of one", () => post({ ...carton, measurement_id: KG, multiplier: 1 }), 400, "bad_request"],
      ["an unknown unit", () => post({ ...carton, measurement_id: "no-unit", multiplier: 6 }), 400, "bad_request"],
      ["a negative price", () => post({ ...carton, measurement_id: KG, multiplier: 6, selling_price: -1 }), 400, "bad_request"],
      ["resizing the single item", () => call(dev, `${tiers}/${baseId}`, { method: "PATCH", token: owner, json: { selling_price: 1, multiplier: 3 } }), 400, "bad_request"],
      ["removing the single item", () => call(dev, `${tiers}/${baseId}`, { method: "DELETE", token: owner }), 400, "bad_request"],
      ["an unknown product", () => call(dev, `${base}/products/nope/pricing`, { token: owner }), 404, "not_found"],
      ["another shop", () => call(dev, `/v1/shops/other/inventory/products/${ITEM}/pricing`, { token: owner }), 403, "forbidden"],
    ] as const) {
      const r = await answer();
      assert.equal(r.status, status, what);
      assert.equal(r.body.error.code, code, what);
    }
    assert.deepEqual((await call(dev, tiers, { token: owner })).body, before);
  });
});
