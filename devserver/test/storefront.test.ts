import assert from "node:assert/strict";
import { beforeEach, describe, test } from "node:test";
import { seedId } from "../src/seed.js";
import type { DevServer } from "../src/server.js";
import { CASHIER, SHOP, call, control, signIn, serverForFile } from "./helpers.js";

const base = `/v1/shops/${SHOP}/storefront`;
let dev: DevServer;
let owner: string;

serverForFile((d) => (dev = d));
beforeEach(async () => {
  await control(dev, "POST", "/reset");
  await control(dev, "POST", "/partner", { is_partner: true });
  owner = await signIn(dev);
});

type Json = Record<string, any>;
const add = (json: Json, token = owner) => call(dev, `${base}/banners`, { method: "POST", token, json });
const settings = async () => (await call(dev, `${base}/settings`, { token: owner })).body as Json;
const patch = (path: string, json: Json) => call(dev, path, { method: "PATCH", token: owner, json });
const post = (path: string, json?: Json) => call(dev, path, { method: "POST", token: owner, json: json ?? {} });
const unmet = async () => (await settings()).readiness.filter((r: Json) => !r.met).map((r: Json) => r.key);

describe("storefront settings", () => {
  test("banners come back in order with their state, and are forgotten on reset", async () => {
    const first = (await add({ bannerKey: "b/1", bannerMime: "image/webp", label: "Fresh bread" })).body;
    const second = await add({ banner_key: "b/2", banner_mime: "video/mp4", banner_type: "video" });
    assert.equal(second.status, 201);
    const hidden = await patch(`${base}/banners/${first.id}/active`, { is_active: false });
    assert.equal(hidden.body.is_active, false);
    assert.deepEqual(
      (await settings()).banners.map((b: Json) => [b.banner_key, b.sort_order, b.is_active, b.banner_type, b.label]),
      [["b/1", 0, false, "image", "Fresh bread"], ["b/2", 1, true, "video", null]],
    );
    await patch(`${base}/banners/reorder`, { ids: [second.body.id] });
    assert.deepEqual((await settings()).banners.map((b: Json) => [b.banner_key, b.sort_order]), [["b/2", 0], ["b/1", 1]]);
    assert.equal((await call(dev, `${base}/banners/${second.body.id}`, { method: "DELETE", token: owner })).status, 200);
    assert.deepEqual((await settings()).banners.map((b: Json) => [b.banner_key, b.sort_order]), [["b/1", 0]]);
    await control(dev, "POST", "/reset");
    owner = await signIn(dev);
    assert.deepEqual((await settings()).banners, []);
  });

  test("refuses another shop, a missing key, an unknown banner, a shop that is no partner and a member without the right", async () => {
    const other = await call(dev, "/v1/shops/other-shop/storefront/settings", { token: owner });
    assert.equal(other.status, 403);
    assert.equal((await add({ bannerMime: "image/png" })).status, 400);
    assert.equal((await patch(`${base}/banners/nope/active`, { is_active: true })).status, 404);
    assert.equal((await call(dev, `${base}/settings`)).status, 401);
    // A member of the shop reads it (the customer display does), but may not change it.
    const cashier = await signIn(dev, { user_id: CASHIER });
    assert.equal((await call(dev, `${base}/settings`, { token: cashier })).status, 200);
    assert.equal((await add({ bannerKey: "b/1", bannerMime: "image/webp" }, cashier)).status, 403);
    await control(dev, "POST", "/partner", { is_partner: false });
    const refused = await post(`${base}/publish`);
    assert.deepEqual([refused.status, refused.body.error.code], [403, "not_partner"]);
    assert.equal((await settings()).partner.accepted_at, null);
  });

  test("readiness follows each fix, and publishing is refused with the open steps until all are met", async () => {
    assert.deepEqual(await unmet(), ["logo", "banner", "tagline", "whatsapp", "categories", "category_products", "location_public"]);
    const refused = await post(`${base}/publish`);
    assert.equal(refused.body.success, false);
    assert.match(refused.body.error, /a logo, an active banner, a tagline/);
    assert.equal((await settings()).profile.is_public, false);

    await control(dev, "POST", "/changes", { changes: [{ table: "shops", row: { id: SHOP, logo_key: "shops/x/logo/abc" } }] });
    await add({ bannerKey: "b/1", bannerMime: "image/webp" });
    await patch(`${base}/profile`, { tagline: "  Fresh every day ", whatsapp_number: "+2348000000009", instagram_handle: "@@corner" });
    for (const c of ["Groceries", "Dairy", "Drinks"]) assert.equal((await post(`${base}/categories`, { category_id: seedId("category:" + c), position: 9 })).status, 201);
    const s = await settings();
    assert.deepEqual([s.profile.tagline, s.profile.instagram_handle], ["Fresh every day", "corner"]);
    assert.deepEqual(s.categories.map((c: Json) => [c.category_name, c.position, c.product_count]), [["Groceries", 0, 75], ["Dairy", 1, 25], ["Drinks", 2, 50]]);
    assert.deepEqual(await unmet(), ["location_public"]);

    const loc = s.locations[0].id;
    assert.equal((await patch(`/v1/shops/${SHOP}/locations/${loc}/visibility`, { is_public: true })).status, 200);
    assert.equal((await control(dev, "GET", `/rows?table=shop_locations&id=${loc}`)).row.is_public, 1);
    assert.deepEqual(await unmet(), []);
    assert.deepEqual((await post(`${base}/publish`)).body, { success: true, error: null });
    assert.equal((await settings()).profile.is_public, true);
    await post(`${base}/unpublish`);
    assert.equal((await settings()).profile.is_public, false);
  });

  test("identity writes the shop row; the link is checked, refused when taken or malformed", async () => {
    assert.equal((await patch(`${base}/identity`, { name: "  ", description: "x" })).status, 400);
    assert.equal((await patch(`${base}/identity`, { description: "d".repeat(161) })).status, 400);
    assert.equal((await patch(`${base}/identity`, { name: "Corner Store", phone: "0800", shopCategoryId: "groceries" })).status, 200);
    assert.equal((await control(dev, "GET", `/rows?table=shops&id=${SHOP}`)).row.name, "Corner Store");
    assert.equal((await settings()).profile.shop_category_id, "groceries");

    const check = async (slug: string) => (await call(dev, `${base}/slug/check?slug=${slug}`, { token: owner })).body.available;
    assert.deepEqual([await check("corner-store"), await check("brenvik"), await check("ab")], [true, false, false]);
    assert.equal((await patch(`${base}/profile`, { slug: "corner-store" })).status, 200);
    assert.equal((await patch(`${base}/profile`, { slug: "Bad Slug" })).status, 400);
    assert.equal((await patch(`${base}/profile`, { slug: "brenvik" })).status, 409);
  });

  test("store categories: at most ten, none twice, positions from 0 after a removal and a reorder", async () => {
    const ids = ["Groceries", "Dairy", "Drinks", "Snacks"].map((c) => seedId("category:" + c));
    for (const id of ids) await post(`${base}/categories`, { category_id: id, position: 0 });
    assert.equal((await post(`${base}/categories`, { category_id: ids[0] })).status, 409);
    assert.deepEqual((await settings()).categories.map((c: Json) => c.category_name), ["Snacks", "Drinks", "Dairy", "Groceries"]);
    await call(dev, `${base}/categories/${ids[2]}`, { method: "DELETE", token: owner });
    await patch(`${base}/categories/reorder`, { ids: [ids[0], "unknown"] });
    assert.deepEqual((await settings()).categories.map((c: Json) => [c.category_name, c.position]), [["Groceries", 0], ["Snacks", 1], ["Dairy", 2]]);
    const candidates = (await call(dev, `/v1/shops/${SHOP}/inventory/categories`, { token: owner })).body as Json[];
    assert.equal(candidates.find((c) => c.name === "Stationery")?.item_count, 25);
  });

  test("online expiry: the shop's cut-off beside the reserve, a product's own over it", async () => {
    const ms = `/v1/shops/${SHOP}/marketplace-settings`;
    assert.deepEqual((await call(dev, ms, { token: owner })).body, { stock_reserve: 0, expiry_days: null, expiry_default: 2, expiry_enabled: true });
    await call(dev, ms, { method: "PUT", token: owner, json: { expiry_days: 7 } });
    await call(dev, ms, { method: "PUT", token: owner, json: { stock_reserve: 2 } });
    assert.deepEqual((await call(dev, ms, { token: owner })).body, { stock_reserve: 2, expiry_days: 7, expiry_default: 2, expiry_enabled: true });
    assert.equal((await call(dev, ms, { method: "PUT", token: owner, json: { expiry_days: 31 } })).status, 400);
    const item = `/v1/shops/${SHOP}/items/${seedId("item:1")}/online-expiry`;
    assert.deepEqual((await call(dev, item, { method: "PUT", token: owner, json: { days: 14 } })).body, { days: 14, shop_days: 7, enabled: true });
    assert.deepEqual((await call(dev, item, { method: "PUT", token: owner, json: { days: null } })).body, { days: null, shop_days: 7, enabled: true });
  });
});
