import assert from "node:assert/strict";
import { beforeEach, describe, test } from "node:test";
import type { DevServer } from "../src/server.js";
import { CASHIER, SHOP, call, control, signIn, serverForFile } from "./helpers.js";

const base = `/v1/shops/${SHOP}/storefront`;
let dev: DevServer;
let owner: string;

serverForFile((d) => (dev = d));
beforeEach(async () => {
  await control(dev, "POST", "/reset");
  owner = await signIn(dev);
});

const add = (json: Record<string, unknown>, token = owner) => call(dev, `${base}/banners`, { method: "POST", token, json });

describe("storefront settings", () => {
  test("banners come back in order with their state, and are forgotten on reset", async () => {
    const first = (await add({ banner_key: "b/1", banner_mime: "image/webp", label: "Fresh bread" })).body;
    const second = await add({ banner_key: "b/2", banner_mime: "video/mp4", banner_type: "video" });
    assert.equal(second.status, 201);
    const hidden = await call(dev, `${base}/banners/${first.id}/active`, { method: "PATCH", token: owner, json: { is_active: false } });
    assert.equal(hidden.body.is_active, false);
    const settings = (await call(dev, `${base}/settings`, { token: owner })).body;
    assert.deepEqual(
      settings.banners.map((b: Record<string, unknown>) => [b.banner_key, b.sort_order, b.is_active, b.banner_type, b.label]),
      [["b/1", 0, false, "image", "Fresh bread"], ["b/2", 1, true, "video", null]],
    );
    assert.equal(typeof settings.shop.name, "string");
    assert.equal((await call(dev, `${base}/banners/${first.id}`, { method: "DELETE", token: owner })).status, 200);
    assert.deepEqual((await call(dev, `${base}/settings`, { token: owner })).body.banners.map((b: Record<string, unknown>) => [b.banner_key, b.sort_order]), [["b/2", 0]]);
    await control(dev, "POST", "/reset");
    owner = await signIn(dev);
    assert.deepEqual((await call(dev, `${base}/settings`, { token: owner })).body.banners, []);
  });

  test("refuses another shop, a missing key and an unknown banner", async () => {
    const other = await call(dev, "/v1/shops/other-shop/storefront/settings", { token: owner });
    assert.equal(other.status, 403);
    assert.equal((await add({ banner_mime: "image/png" })).status, 400);
    const missing = await call(dev, `${base}/banners/nope/active`, { method: "PATCH", token: owner, json: { is_active: true } });
    assert.equal(missing.status, 404);
    assert.equal((await call(dev, `${base}/settings`)).status, 401);
    // A member of the shop reads it too.
    assert.equal((await call(dev, `${base}/settings`, { token: await signIn(dev, { user_id: CASHIER }) })).status, 200);
  });
});
