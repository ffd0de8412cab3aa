import assert from "node:assert/strict";
import { beforeEach, test } from "node:test";
import { seedId } from "../src/seed.js";
import type { DevServer } from "../src/server.js";
import { SHOP, call, control, serverForFile, signIn, sync } from "./helpers.js";

let dev: DevServer;
serverForFile((d) => (dev = d));

const RICE = seedId("item:1");
const BEANS = seedId("item:6");

beforeEach(async () => {
  await control(dev, "POST", "/reset");
});

test("the shop's live holds and public locations, for every member; a till downloads the same rows", async () => {
  const frees = "2026-03-11T10:30:00.000Z";
  await control(dev, "POST", "/changes", {
    changes: [
      { table: "held_stock", row: { id: "h1", shop_id: SHOP, item_id: RICE, option_id: null, qty: 2, frees_at: frees } },
      { table: "held_stock", row: { id: "h2", shop_id: SHOP, item_id: BEANS, option_id: "opt-big", qty: 1, frees_at: null } },
      { table: "held_stock", row: { id: "h-none", shop_id: SHOP, item_id: RICE, qty: 0 } },
      { table: "held_stock", row: { id: "h-gone", shop_id: SHOP, item_id: RICE, qty: 5, deleted_at: "2026-03-11T09:00:00.000Z" } },
      { table: "shop_locations", row: { id: "loc-online", shop_id: SHOP, name: "Online", is_public: 1 } },
    ],
  });
  // A hold not renewed within the hour has lapsed.
  dev.store.db.prepare("UPDATE rows SET data = json_set(data, '$.updated_at', ?) WHERE tbl = 'held_stock' AND id = 'h2'").run("2020-01-01T00:00:00.000Z");
  const cashier = await signIn(dev, { email: "cashier@shop.test" });
  const a = await call(dev, `/v1/shops/${SHOP}/inventory/held`, { token: cashier });
  assert.equal(a.status, 200, a.text);
  assert.deepEqual(a.body, { data: [{ item_id: RICE, option_id: null, qty: 2, frees_at: frees }], public_locations: ["loc-online"] });
  assert.deepEqual((await call(dev, `/v1/shops/${SHOP}/inventory/held?item_id=${BEANS}`, { token: cashier })).body.data, []);

  const table = await call(dev, sync("table", "?name=held_stock"), { token: cashier });
  assert.deepEqual(table.body.rows.map((r: any) => r.id).sort(), ["h-gone", "h-none", "h1", "h2"]);
});
