import assert from "node:assert/strict";
import { beforeEach, describe, test } from "node:test";
import { loadCatalogue } from "../src/catalogue.js";
import type { DevServer } from "../src/server.js";
import { CASHIER, OWNER, SHOP, WsClient, call, control, signIn, sync, serverForFile } from "./helpers.js";

let dev: DevServer;
let token: string;
let refresh: string;

serverForFile((d) => (dev = d));
beforeEach(async () => {
  await control(dev, "POST", "/reset");
  await control(dev, "DELETE", "/faults").catch(() => {});
  const s = await control(dev, "POST", "/dev-sign-in", {});
  token = s.access_token;
  refresh = s.refresh_token;
});

/** A concrete path for a catalogue path: the shop's id for {shop}, "x1" for other parameters, no query. */
function concrete(path: string): string {
  return path.replace(/\[.*$/, "").replace(/\?.*$/, "").replace(/\{shop\}/g, SHOP).replace(/\{[^}]+\}/g, "x1");
}

describe("catalogue", () => {
  test("every operation is served or answers 501 not_implemented in the envelope", async () => {
    const { served, total, operations } = dev.rest.served();
    console.log(`REST: the double serves ${served} of ${total} catalogue operations:\n  ${operations.join("\n  ")}`);
    assert.equal(total, 377);
    const wrong: string[] = [];
    for (const e of loadCatalogue()) {
      const a = await call(dev, concrete(e.path), { method: e.method, token, json: e.method === "GET" ? undefined : {} });
      const isServed = operations.includes(`${e.method} ${e.path}`);
      if (isServed ? a.status === 501 : a.status !== 501 || a.body?.error?.code !== "not_implemented") {
        wrong.push(`${e.method} ${e.path}: ${a.status} ${a.text}`);
      }
    }
    assert.deepEqual(wrong, []);
  });

  test("paths outside the catalogue are 404, other methods 405, both in the envelope", async () => {
    const a = await call(dev, "/v1/nowhere", { token });
    assert.equal(a.status, 404);
    assert.equal(a.body.error.code, "not_found");
    const b = await call(dev, "/v1/me", { method: "PUT", token, json: {} });
    assert.equal(b.status, 405);
    assert.equal(b.body.error.code, "method_not_allowed");
  });

  test("an operation not served still needs a valid token first", async () => {
    const a = await call(dev, `/v1/shops/${SHOP}/wallet`, { token: "bogus" });
    assert.equal(a.status, 401);
  });
});

describe("session", () => {
  test("a refresh token gives a working access token; after sign-out it is refused", async () => {
    const r = await call(dev, "/v1/auth/refresh", { method: "POST", json: { refresh_token: refresh, client_id: "c" } });
    assert.equal(r.status, 200);
    assert.equal(typeof r.body.access_token, "string");
    assert.ok(r.body.expires_in > 0);
    assert.equal((await call(dev, "/v1/me", { token: r.body.access_token })).body.id, OWNER);

    const out = await call(dev, "/v1/auth/signout", { method: "POST", json: { refresh_token: refresh, client_id: "c" } });
    assert.equal(out.status, 204);
    const again = await call(dev, "/v1/auth/refresh", { method: "POST", json: { refresh_token: refresh, client_id: "c" } });
    assert.equal(again.status, 401);
    assert.equal(again.body.error.code, "invalid_refresh_token");
  });

  test("a session the backend ends refuses every access token it gave out, refreshed ones too; another sign-in goes on", async () => {
    const refreshed = (await call(dev, "/v1/auth/refresh", { method: "POST", json: { refresh_token: refresh, client_id: "c" } })).body.access_token;
    const other = await control(dev, "POST", "/dev-sign-in", {});
    for (const t of [token, refresh]) await control(dev, "POST", "/revoke-token", { token: t });

    for (const t of [token, refreshed]) assert.equal((await call(dev, "/v1/me", { token: t })).status, 401);
    assert.equal((await call(dev, "/v1/auth/refresh", { method: "POST", json: { refresh_token: refresh, client_id: "c" } })).status, 401);
    assert.equal((await call(dev, "/v1/me", { token: other.access_token })).status, 200);
    assert.equal((await call(dev, "/v1/auth/refresh", { method: "POST", json: { refresh_token: other.refresh_token, client_id: "c" } })).status, 200);
  });

  for (const [label, body, status] of [
    ["no body", undefined, 400],
    ["no refresh token", { client_id: "c" }, 400],
    ["an unknown token", { refresh_token: "nope" }, 401],
  ] as const) {
    test(`refresh with ${label} is ${status}`, async () => {
      const a = await call(dev, "/v1/auth/refresh", { method: "POST", json: body });
      assert.equal(a.status, status);
    });
  }

  test("me and my shops", async () => {
    const me = await call(dev, "/v1/me", { token });
    assert.equal(me.status, 200);
    assert.equal(me.body.id, OWNER);
    const shops = await call(dev, "/v1/me/shops?fresh=1", { token });
    assert.deepEqual(shops.body.shops.map((s: any) => [s.id, s.is_owner, s.role]), [[SHOP, true, "owner"]]);
    assert.equal((await call(dev, "/v1/me")).status, 401);
  });

  test("initial data: the person's shop with its settings and role; a shop named that they cannot use is refused", async () => {
    const cashier = await signIn(dev, { user_id: CASHIER });
    for (const [who, t, query, role] of [
      ["owner", token, "", "Owner"],
      ["owner naming the shop", token, `?shop_id=${SHOP}`, "Owner"],
      ["cashier", cashier, "", "Cashier"],
    ] as const) {
      const a = await call(dev, `/v1/shops/initial-data${query}`, { token: t });
      assert.equal(a.status, 200, who);
      assert.deepEqual([a.body.shop.id, a.body.shop.name, a.body.settings.currency, a.body.role.name, a.body.is_price_checker],
        [SHOP, "Corner Shop", "NGN", role, false], who);
    }
    const other = await call(dev, "/v1/shops/initial-data?shop_id=99999999-9999-4999-8999-999999999999", { token });
    assert.equal(other.status, 403);
    assert.equal(other.body.error.code, "forbidden");
  });
});

describe("writes through REST reach the tills", () => {
  test("a brand created and renamed through REST goes out through the change feed and the websocket", async () => {
    const from = (await call(dev, sync("info"), { token })).body.current_lsn;
    const ws = await WsClient.open(dev, token);
    try {
      ws.subscribe(SHOP, "");
      await ws.until(() => ws.frames.some((f) => f.type === "ready"), "ready");
      const c = await call(dev, `/v1/shops/${SHOP}/inventory/brands`, { method: "POST", token, json: { id: "brand-1", name: " Acme " } });
      assert.equal(c.status, 201);
      assert.equal(c.body.name, "Acme");
      const p = await call(dev, `/v1/shops/${SHOP}/inventory/brands/brand-1`, { method: "PATCH", token, json: { description: "Tools" } });
      assert.equal(p.body.description, "Tools");

      const d = await call(dev, sync("delta", `?limit=500&from_lsn=${from}`), { token });
      assert.deepEqual(d.body.events.map((e: any) => [e.event, e.table, e.row.id, e.row.shop_id]), [
        ["INSERT", "item_brands", "brand-1", SHOP],
        ["UPDATE", "item_brands", "brand-1", SHOP],
      ]);
      await ws.until(() => ws.frames.filter((f) => f.type === "event").length === 2, "two event frames");

      const simple = await call(dev, `/v1/shops/${SHOP}/inventory/brands/simple`, { token });
      assert.deepEqual(simple.body, [{ id: "brand-1", name: "Acme", description: "Tools" }]);
      assert.equal((await call(dev, "/v1/inventory/brands/brand-1", { token })).body.description, "Tools");
    } finally {
      ws.close();
    }
  });

  test("a shop the person is not a member of is refused", async () => {
    const other = "99999999-9999-4999-8999-999999999999";
    const a = await call(dev, `/v1/shops/${other}/inventory/brands/simple`, { token });
    assert.equal(a.status, 403);
  });

  test("REST routes take faults like the sync routes", async () => {
    await control(dev, "POST", "/faults", { route: "rest", status: 503, times: 1 });
    assert.equal((await call(dev, "/v1/me", { token })).status, 503);
    assert.equal((await call(dev, "/v1/me", { token })).status, 200);
  });
});
