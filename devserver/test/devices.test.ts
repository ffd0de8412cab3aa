import assert from "node:assert/strict";
import { beforeEach, describe, test } from "node:test";
import { addSession, sessionsOf } from "../src/deviceActivity.js";
import { seedId } from "../src/seed.js";
import type { DevServer } from "../src/server.js";
import { CASHIER, SHOP, call, control, signIn, serverForFile } from "./helpers.js";

const MANAGER = seedId("user:manager");
const base = `/v1/shops/${SHOP}`;
let dev: DevServer;
let owner: string;
let cashier: string;
let manager: string;

serverForFile((d) => (dev = d));
beforeEach(async () => {
  await control(dev, "POST", "/reset");
  sessionsOf(dev).length = 0;
  owner = await signIn(dev);
  cashier = await signIn(dev, { user_id: CASHIER });
  manager = await signIn(dev, { user_id: MANAGER });
});

const ask = (token: string, deviceToken: string, approve = false, extra: Record<string, unknown> = {}) =>
  call(dev, `${base}/settings/devices/request-access`, {
    method: "POST",
    token,
    json: { device_token: deviceToken, device_name: "Till PC", platform: "Desktop", os: "Linux", browser: null, last_ip: null, approve, ...extra },
  });
const byToken = (token: string, deviceToken: string) => call(dev, `${base}/settings/devices/by-token/${encodeURIComponent(deviceToken)}`, { token });

describe("device approval", () => {
  test("a request stays pending until the owner trusts it; a revoke bars the device until it asks again", async () => {
    assert.equal((await byToken(cashier, "device-aaaa-1")).status, 404);
    const asked = await ask(cashier, "device-aaaa-1");
    assert.equal(asked.status, 200);
    assert.equal(asked.body.success, true);
    const id = asked.body.device.id;
    const pending = await byToken(cashier, "device-aaaa-1");
    assert.equal(pending.body.trusted_at, null);
    assert.equal(pending.body.user_name, "Chidi Eze");

    const trusted = await call(dev, `${base}/settings/devices/${id}/trust`, { method: "PATCH", token: owner, json: {} });
    assert.equal(trusted.status, 200);
    assert.ok(trusted.body.trusted_at);
    // The change goes out to tills like any other row.
    const feed = await call(dev, `${base}/sync/delta?from_lsn=${dev.store.floorTick.lsn}&limit=500`, { token: owner });
    assert.equal(feed.status, 200);
    assert.ok(JSON.stringify(feed.body).includes("device-aaaa-1"));

    await call(dev, `${base}/settings/devices/${id}/revoke`, { method: "PATCH", token: owner, json: {} });
    const revoked = await byToken(cashier, "device-aaaa-1");
    assert.ok(revoked.body.revoked_at);
    assert.equal(revoked.body.trusted_at, null);
    const barred = await call(dev, `${base}/activity/devices`, { token: manager, headers: { "X-Device-Token": "device-aaaa-1" } });
    assert.equal(barred.status, 403);
    assert.equal(barred.body.error.code, "device_revoked");

    const again = await ask(cashier, "device-aaaa-1");
    assert.equal(again.body.device.id, id);
    assert.equal(again.body.device.revoked_at, null);
    assert.equal(again.body.device.trusted_at, null);
  });

  test("only the owner or a staff manager approves; a cashier cannot approve, trust or list", async () => {
    const refused = await ask(cashier, "device-bbbb-1", true);
    assert.equal(refused.status, 403);
    assert.equal((await byToken(cashier, "device-bbbb-1")).status, 404);
    const id = (await ask(cashier, "device-bbbb-1")).body.device.id;
    for (const [method, path] of [
      ["PATCH", `/settings/devices/${id}/trust`],
      ["PATCH", `/settings/devices/${id}/revoke`],
      ["DELETE", `/settings/devices/${id}`],
      ["GET", "/settings/devices"],
      ["DELETE", `/activity/devices/${id}`],
      ["POST", "/activity/devices/remove-unused"],
    ]) {
      const a = await call(dev, base + path, { method, token: cashier, json: method === "GET" ? undefined : {} });
      assert.equal(a.status, 403, `${method} ${path}`);
    }
    const own = await ask(owner, "device-owner-1", true);
    assert.ok(own.body.device.trusted_at);
    const list = await call(dev, `${base}/settings/devices`, { token: owner });
    assert.deepEqual(list.body.map((d: { device_token: string }) => d.device_token).sort(), ["device-bbbb-1", "device-owner-1"]);
  });

  test("the list is read with the staff read right; a device is changed only with a right to change staff", async () => {
    const id = (await ask(cashier, "device-eeee-1")).body.device.id;
    await call(dev, `${base}/settings/devices/${id}/trust`, { method: "PATCH", token: owner, json: {} });
    // The demo manager reads staff and changes none; the cashier has no staff right at all.
    for (const [who, token, list, change] of [
      ["owner", () => owner, 200, 200],
      ["manager", () => manager, 200, 403],
      ["cashier", () => cashier, 403, 403],
    ] as const) {
      const listed = await call(dev, `${base}/settings/devices`, { token: token() });
      assert.equal(listed.status, list, `${who} lists`);
      if (list === 200) assert.deepEqual(listed.body.map((d: { device_token: string }) => d.device_token), ["device-eeee-1"], who);
      const trusted = await call(dev, `${base}/settings/devices/${id}/trust`, { method: "PATCH", token: token(), json: {} });
      assert.equal(trusted.status, change, `${who} trusts`);
    }
  });

  test("a removed device is refused, reads as unknown, and its request starts a new row", async () => {
    const id = (await ask(cashier, "device-cccc-1")).body.device.id;
    await call(dev, `${base}/settings/devices/${id}/trust`, { method: "PATCH", token: owner, json: {} });
    const del = await call(dev, `${base}/settings/devices/${id}`, { method: "DELETE", token: owner });
    assert.equal(del.status, 200);
    const gone = await byToken(cashier, "device-cccc-1");
    assert.ok(gone.body.deleted_at, "the gate sees a deleted row");
    const barred = await call(dev, `${base}/activity/online`, { token: manager, headers: { "X-Device-Token": "device-cccc-1" } });
    assert.equal(barred.body.error.code, "device_removed");
    assert.equal((await call(dev, `${base}/settings/devices/${id}/trust`, { method: "PATCH", token: owner, json: {} })).status, 404);
    const again = await ask(cashier, "device-cccc-1");
    assert.notEqual(again.body.device.id, id);
    assert.equal(again.body.device.trusted_at, null);
  });

  test("bad requests are refused", async () => {
    for (const extra of [{ device_token: "" }, { device_token: "../x" }, { device_name: "" }, { platform: 7 }]) {
      const a = await ask(cashier, "device-dddd-1", false, extra);
      assert.equal(a.status, 400, JSON.stringify(extra));
    }
    const other = await call(dev, `/v1/shops/${seedId("shop:nowhere")}/settings/devices/by-token/device-dddd-1`, { token: owner });
    assert.equal(other.status, 403);
  });
});

describe("staff activity", () => {
  const hour = 3_600_000;
  const iso = (ms: number) => new Date(ms).toISOString();

  test("online, devices with the unused count, history pages, monthly hours and removal", async () => {
    const now = Date.now();
    const till = (await ask(owner, "device-till-1", true)).body.device.id;
    const old = (await ask(owner, "device-old-1", true)).body.device.id;
    // An old device, last seen 40 days ago.
    dev.store.write(SHOP, (w) => w.upsert("shop_devices", { id: old, last_seen_at: iso(now - 40 * 24 * hour) }));
    addSession(dev, { shop_id: SHOP, device_id: till, user_id: CASHIER, started_at: iso(now - hour), last_active_at: iso(now - 60_000), active_seconds: 3000 });
    for (let i = 1; i <= 25; i++) {
      addSession(dev, {
        shop_id: SHOP, device_id: till, user_id: MANAGER, started_at: iso(now - (i + 1) * hour), ended_at: iso(now - (i + 1) * hour + 600_000),
        end_reason: "idle", active_seconds: 600,
      });
    }

    const online = await call(dev, `${base}/activity/online`, { token: manager });
    assert.deepEqual(online.body.online.map((p: { user_name: string }) => p.user_name), ["Chidi Eze"]);

    const devices = await call(dev, `${base}/activity/devices`, { token: owner });
    assert.equal(devices.body.unused_count, 1);
    assert.equal(devices.body.devices[0].id, till);

    const first = await call(dev, `${base}/activity/devices/${till}/sessions`, { token: owner });
    assert.equal(first.body.sessions.length, 20);
    assert.ok(first.body.next_before);
    const second = await call(dev, `${base}/activity/devices/${till}/sessions?before=${encodeURIComponent(first.body.next_before)}`, { token: owner });
    assert.equal(second.body.sessions.length, 6);
    assert.equal(second.body.next_before, null);
    const ids = new Set([...first.body.sessions, ...second.body.sessions].map((s: { id: string }) => s.id));
    assert.equal(ids.size, 26);

    const month = new Date(now - hour).toISOString().slice(0, 7);
    const hours = await call(dev, `${base}/activity/hours?month=${month}&user_id=${CASHIER}`, { token: owner });
    assert.deepEqual(hours.body.people.map((p: { user_name: string; active_seconds: number; sessions: number }) => [p.user_name, p.active_seconds, p.sessions]), [["Chidi Eze", 3000, 1]]);
    assert.equal((await call(dev, `${base}/activity/hours?month=2026-13`, { token: owner })).status, 400);
    assert.equal((await call(dev, `${base}/activity/hours`, { token: cashier })).status, 403);

    const removed = await call(dev, `${base}/activity/devices/remove-unused`, { method: "POST", token: owner, json: {} });
    assert.equal(removed.body.removed, 1);
    assert.equal((await call(dev, `${base}/activity/devices/${till}`, { method: "DELETE", token: manager })).status, 403, "reading staff is not managing it");
    const one = await call(dev, `${base}/activity/devices/${till}`, { method: "DELETE", token: owner });
    assert.equal(one.body.removed, 1);
    assert.equal((await call(dev, `${base}/activity/devices`, { token: owner })).body.devices.length, 0);
    assert.equal(sessionsOf(dev).find((s) => s.user_id === CASHIER)?.end_reason, "device_removed");
  });
});
