import assert from "node:assert/strict";
import { beforeEach, describe, test } from "node:test";
import { seedId } from "../src/seed.js";
import type { DevServer } from "../src/server.js";
import { CASHIER, SHOP, call, control, signIn, serverForFile } from "./helpers.js";

const path = `/v1/shops/${SHOP}/inventory/favourites`;
const item = (n: number) => seedId("item:" + n);
let dev: DevServer;
let owner: string;
let cashier: string;

serverForFile((d) => (dev = d));
beforeEach(async () => {
  await control(dev, "POST", "/reset");
  owner = await signIn(dev);
  cashier = await signIn(dev, { user_id: CASHIER });
});

const put = (token: string, item_ids: unknown) => call(dev, path, { method: "PUT", token, json: { item_ids } });

describe("favourites", () => {
  test("kept per person, duplicates dropped, forgotten on reset", async () => {
    assert.deepEqual((await call(dev, path, { token: owner })).body, { item_ids: [] });
    const saved = await put(owner, [item(2), item(1), item(2)]);
    assert.equal(saved.status, 200);
    assert.deepEqual(saved.body.item_ids, [item(2), item(1)]);
    assert.deepEqual((await call(dev, path, { token: owner })).body.item_ids, [item(2), item(1)]);
    assert.deepEqual((await call(dev, path, { token: cashier })).body.item_ids, []);
    await control(dev, "POST", "/reset");
    owner = await signIn(dev);
    assert.deepEqual((await call(dev, path, { token: owner })).body.item_ids, []);
  });

  test("refuses more than 24, unknown items and bad bodies, keeping the old list", async () => {
    await put(owner, [item(1)]);
    const many = Array.from({ length: 25 }, (_, i) => item(i + 1));
    for (const [body, message] of [
      [many, "You can keep up to 24 favourites"],
      [["no-such-item"], "Unknown item"],
      ["x", "item_ids must be a list of item ids"],
      [[1], "item_ids must be a list of item ids"],
    ] as const) {
      const r = await put(owner, body);
      assert.equal(r.status, 400);
      assert.equal(r.body.error.message, message);
    }
    assert.deepEqual((await call(dev, path, { token: owner })).body.item_ids, [item(1)]);
    assert.equal((await put(owner, many.slice(0, 24))).status, 200);
  });

  test("another shop's favourites are out of reach", async () => {
    const r = await call(dev, "/v1/shops/other-shop/inventory/favourites", { token: owner });
    assert.equal(r.status, 403);
  });
});
