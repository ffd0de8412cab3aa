import assert from "node:assert/strict";
import { generateKeyPairSync, sign, type KeyObject } from "node:crypto";
import { beforeEach, describe, test } from "node:test";
import { seedId } from "../src/seed.js";
import type { DevServer } from "../src/server.js";
import { tillsOf } from "../src/tills.js";
import { SHOP, call, signIn, sync, serverForFile } from "./helpers.js";

const LOCATION = seedId("location:main");

let dev: DevServer;
let owner: string;

serverForFile((d) => (dev = d));
beforeEach(async () => {
  tillsOf(dev).clear();
  owner = await signIn(dev);
});

interface Till {
  privateKey: KeyObject;
  publicKey: string;
}

function newTill(curve = "prime256v1"): Till {
  const { privateKey, publicKey } = generateKeyPairSync("ec", { namedCurve: curve });
  return { privateKey, publicKey: publicKey.export({ format: "der", type: "spki" }).toString("base64") };
}

const signed = (t: Till, text: string) => sign("sha256", Buffer.from(text), { key: t.privateKey, dsaEncoding: "ieee-p1363" }).toString("base64");

const post = (path: string, json: unknown, token?: string) => call(dev, path, { method: "POST", json, token });

async function startPairing(t: Till) {
  const a = await post("/v1/device-pairing/start", { publicKey: t.publicKey, platform: "desktop" });
  assert.equal(a.status, 200, a.text);
  return a.body as { pairingId: string; code: string; expiresAt: string };
}

function claim(t: Till, pairingId: string, ts = Date.now(), text = `brenvik:claim:${pairingId}:${ts}`) {
  return post("/v1/device-pairing/claim", { pairingId, ts, signature: signed(t, text) });
}

const pair = (code: string, token = owner, body: Record<string, unknown> = {}) =>
  post(`/v1/shops/${SHOP}/devices/pair`, { code, name: "Front till", locationId: LOCATION, ...body }, token);

async function pairedTill() {
  const t = newTill();
  const p = await startPairing(t);
  assert.equal((await pair(p.code)).status, 201);
  const a = await claim(t, p.pairingId);
  assert.equal(a.status, 200, a.text);
  return { t, p, login: a.body.login, session: a.body.session };
}

function refresh(t: Till, login: { loginId: string; refreshToken: string }, ts = Date.now()) {
  return post("/v1/device-auth/refresh", {
    loginId: login.loginId, refreshToken: login.refreshToken, ts, signature: signed(t, `brenvik:refresh:${login.loginId}:${ts}`),
  });
}

describe("till pairing", () => {
  test("a code waits until the owner adds the till, then the claim gives a login that syncs the shop and refreshes", async () => {
    const t = newTill();
    const p = await startPairing(t);
    assert.match(p.code, /^[ABCDEFGHJKMNPQRSTUVWXYZ23456789]{8}$/);
    assert.ok(Date.parse(p.expiresAt) > Date.now());
    assert.deepEqual((await claim(t, p.pairingId)).body, { status: "pending" });

    const added = await pair(p.code.toLowerCase(), owner, { name: "  Front till  " });
    assert.equal(added.status, 201, added.text);
    assert.equal(added.body.name, "Front till");

    const a = await claim(t, p.pairingId);
    assert.equal(a.body.status, "paired");
    const { login, session } = a.body;
    assert.deepEqual(Object.keys(login).sort(), ["accessExpiresAt", "accessToken", "loginId", "refreshToken"]);
    assert.deepEqual({ ...session, deviceToken: typeof session.deviceToken }, {
      deviceId: added.body.id, shopId: SHOP, locationId: LOCATION, deviceToken: "string", deviceName: "Front till",
    });
    // The till's token reaches its shop's sync and its own start-up data, and a claimed code is spent.
    assert.equal((await call(dev, sync("info"), { token: login.accessToken })).status, 200);
    const init = await call(dev, "/v1/device/initial-data", { token: login.accessToken });
    assert.equal(init.body.shop.id, SHOP);
    assert.equal((await claim(t, p.pairingId)).body.error.code, "pairing_invalid");
    assert.equal((await call(dev, "/v1/device/initial-data", { token: owner })).status, 403);

    const r = await refresh(t, login);
    assert.equal(r.status, 200, r.text);
    assert.equal(r.body.loginId, login.loginId);
    assert.notEqual(r.body.accessToken, login.accessToken);
    assert.equal((await call(dev, sync("info"), { token: r.body.accessToken })).status, 200);
  });

  test("claims and refreshes are refused for a wrong signature, a time far off, and an unknown or spent pairing", async () => {
    const { t, login } = await pairedTill();
    const other = newTill();
    const p = await startPairing(other);
    const ts = Date.now();
    const flipped = Buffer.from(signed(other, `brenvik:claim:${p.pairingId}:${ts}`), "base64");
    flipped[10] ^= 0x01;
    const cases: Array<[string, Promise<{ status: number; body: any }>, number, string, RegExp?]> = [
      ["claim signed by another key", claim(t, p.pairingId), 401, "bad_signature"],
      ["claim with a flipped signature byte", post("/v1/device-pairing/claim", { pairingId: p.pairingId, ts, signature: flipped.toString("base64") }), 401, "bad_signature"],
      ["claim over another text", claim(other, p.pairingId, ts, `brenvik:claim:${p.pairingId}:${ts + 1}`), 401, "bad_signature"],
      ["claim signed ten minutes ago", claim(other, p.pairingId, ts - 600_000), 401, "bad_signature", /clock/i],
      ["claim of an unknown pairing", claim(other, "nope"), 404, "pairing_invalid"],
      ["refresh signed by another key", refresh(other, login), 401, "bad_signature"],
      ["refresh signed ten minutes ahead", refresh(t, login, ts + 600_000), 401, "bad_signature", /clock/i],
      ["refresh with a wrong refresh token", refresh(t, { ...login, refreshToken: "x" }), 401, "pairing_invalid"],
    ];
    for (const [label, answer, status, code, message] of cases) {
      const a = await answer;
      assert.equal(a.status, status, label);
      assert.equal(a.body.error.code, code, label);
      if (message) assert.match(a.body.error.message, message, label);
    }
  });

  test("an expired code is refused on both sides", async () => {
    const t = newTill();
    const p = await startPairing(t);
    tillsOf(dev).pairings.get(p.pairingId)!.expiresAt = Date.now() - 1;
    assert.equal((await claim(t, p.pairingId)).body.error.code, "pairing_expired");
    assert.equal((await pair(p.code)).body.error.code, "pairing_expired");
  });

  test("only the owner or a staff manager adds a till, with a name and a location of the shop", async () => {
    const p = await startPairing(newTill());
    const cashier = await signIn(dev, { email: "cashier@shop.test" });
    const manager = await signIn(dev, { email: "manager@shop.test" });
    const cases: Array<[string, Promise<{ status: number; body: any }>, number, string]> = [
      ["cashier", pair(p.code, cashier), 403, "forbidden"],
      ["manager without staff rights", pair(p.code, manager), 403, "forbidden"],
      ["61-character name", pair(p.code, owner, { name: "x".repeat(61) }), 400, "bad_request"],
      ["blank name", pair(p.code, owner, { name: "   " }), 400, "bad_request"],
      ["unknown location", pair(p.code, owner, { locationId: "elsewhere" }), 400, "bad_request"],
      ["code no till shows", pair("ABCDEFGH"), 404, "pairing_invalid"],
    ];
    for (const [label, answer, status, code] of cases) {
      const a = await answer;
      assert.equal(a.status, status, label);
      assert.equal(a.body.error.code, code, label);
    }
    assert.equal((await pair(p.code, owner, { name: "y".repeat(60) })).status, 201);
  });

  test("a public key that is not P-256 gets no code", async () => {
    for (const publicKey of [newTill("secp384r1").publicKey, "not base64!", Buffer.from("junk").toString("base64")]) {
      const a = await post("/v1/device-pairing/start", { publicKey, platform: "desktop" });
      assert.equal(a.status, 400, publicKey);
    }
  });

  test("a till the owner removes from the shop's devices stops working and its refresh says device_removed", async () => {
    const { t, login, session } = await pairedTill();
    const hb = await post(`/v1/shops/${SHOP}/device-sessions/heartbeat`, {}, login.accessToken);
    assert.equal(hb.status, 200);
    const devices = await call(dev, `/v1/shops/${SHOP}/activity/devices`, { token: owner });
    const listed = devices.body.devices.find((d: { id: string }) => d.id === session.deviceId);
    assert.equal(listed?.device_name, "Front till");
    assert.ok(listed.last_active_at, "the till's own heartbeat counts for it");
    const removed = await call(dev, `/v1/shops/${SHOP}/activity/devices/${session.deviceId}`, { method: "DELETE", token: owner });
    assert.equal(removed.status, 200);
    const refused = await call(dev, sync("info"), { token: login.accessToken });
    assert.equal(refused.status, 401);
    assert.equal(refused.body.error.code, "device_removed");
    const r = await refresh(t, login);
    assert.equal(r.status, 401);
    assert.equal(r.body.error.code, "device_removed");
  });
});
