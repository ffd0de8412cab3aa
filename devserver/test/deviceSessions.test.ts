import assert from "node:assert/strict";
import { beforeEach, describe, test } from "node:test";
import type { DevServer } from "../src/server.js";
import { CASHIER, SHOP, call, control, signIn, serverForFile } from "./helpers.js";

let dev: DevServer;
let token: string;

serverForFile((d) => (dev = d));
beforeEach(async () => {
  await control(dev, "POST", "/reset");
  token = await signIn(dev);
});

const path = (op: string) => `/v1/shops/${SHOP}/device-sessions/${op}`;
const sessions = async () => (await control(dev, "GET", `/device-sessions?shop_id=${SHOP}`)).sessions;

describe("server time", () => {
  test("/healthz answers its time without sign-in, moved by the skew a control call sets until the reset", async () => {
    const plain = Date.parse((await call(dev, "/healthz", { token: null })).body.time);
    assert.ok(Math.abs(plain - Date.now()) < 60_000);
    await control(dev, "POST", "/clock-skew", { skew_ms: -420_000 });
    const skewed = Date.parse((await call(dev, "/healthz", { token: null })).body.time);
    assert.ok(Math.abs(skewed - (Date.now() - 420_000)) < 60_000);
    await control(dev, "POST", "/reset");
    assert.ok(Math.abs(Date.parse((await call(dev, "/healthz", { token: null })).body.time) - Date.now()) < 60_000);
    await assert.rejects(control(dev, "POST", "/clock-skew", { skew_ms: "lots" }));
  });
});

describe("device sessions", () => {
  test("heartbeats keep one live session that the end call closes with its reason", async () => {
    assert.equal((await call(dev, path("heartbeat"), { method: "POST", token, json: {} })).status, 200);
    assert.equal((await call(dev, path("heartbeat"), { method: "POST", token, json: {} })).status, 200);
    const end = await call(dev, path("end"), { method: "POST", token, json: { reason: "switched_shop" } });
    assert.deepEqual(end.body, { ok: true, ended: 1 });
    const [only, ...rest] = await sessions();
    assert.equal(rest.length, 0);
    assert.equal(only.end_reason, "switched_shop");
    assert.ok(only.ended_at);
    assert.equal((await call(dev, path("end"), { method: "POST", token, json: { reason: "nap" } })).status, 400);
  });

  test("an upload is stored once however often it is sent, and a malformed batch stores nothing", async () => {
    const s = {
      client_session_id: "c-1", started_at: "2026-01-01T10:00:00.000Z", last_active_at: "2026-01-01T10:40:00.000Z",
      ended_at: "2026-01-01T10:40:00.000Z", end_reason: "idle", platform: "desktop", app_version: "1.0.0",
    };
    for (let i = 0; i < 2; i++) assert.equal((await call(dev, path("batch"), { method: "POST", token, json: { sessions: [s] } })).status, 200);
    assert.equal((await sessions()).length, 1);
    const bad = await call(dev, path("batch"), { method: "POST", token, json: { sessions: [{ ...s, client_session_id: "c-2" }, { started_at: "x" }] } });
    assert.equal(bad.status, 400);
    const tooMany = Array.from({ length: 201 }, (_, i) => ({ ...s, client_session_id: `m-${i}` }));
    assert.equal((await call(dev, path("batch"), { method: "POST", token, json: { sessions: tooMany } })).status, 400);
    assert.deepEqual((await sessions()).map((x: { client_session_id: string }) => x.client_session_id), ["c-1"]);
  });

  test("another shop's sessions are refused", async () => {
    const cashier = await signIn(dev, { user_id: CASHIER });
    const other = "00000000-0000-4000-8000-000000000000";
    const a = await call(dev, `/v1/shops/${other}/device-sessions/heartbeat`, { method: "POST", token: cashier, json: {} });
    assert.equal(a.status, 403);
  });
});

describe("device sessions in staff activity", () => {
  const activity = (what: string) => call(dev, `/v1/shops/${SHOP}/activity/${what}`, { token });
  const ownDevice = async (deviceToken: string) => {
    const asked = await call(dev, `/v1/shops/${SHOP}/settings/devices/request-access`, {
      method: "POST", token, json: { device_token: deviceToken, device_name: "Back office PC", platform: "Desktop", approve: true },
    });
    assert.equal(asked.status, 200, asked.text);
    return asked.body.device.id as string;
  };

  test("a heartbeat shows as online on the device its token header names, never the device in the body", async () => {
    const id = await ownDevice("device-hb-0001");
    const other = await ownDevice("device-hb-0002");
    const hb = await call(dev, path("heartbeat"), { method: "POST", token, headers: { "X-Device-Token": "device-hb-0001" }, json: { device_id: other } });
    assert.equal(hb.status, 200);

    const online = (await activity("online")).body.online;
    assert.deepEqual(online.map((o: { device_id: string; device_name: string }) => [o.device_id, o.device_name]), [[id, "Back office PC"]]);
    const devices = (await activity("devices")).body.devices;
    assert.ok(devices.find((d: { id: string }) => d.id === id).last_active_at);
    assert.equal(devices.find((d: { id: string }) => d.id === other).last_active_at, null);
    const history = (await activity(`devices/${id}/sessions`)).body.sessions;
    assert.deepEqual(history.map((s: { source: string; end_reason: string | null }) => [s.source, s.end_reason]), [["online", null]]);

    // The end call closes that device's session, which the history then shows.
    await call(dev, path("end"), { method: "POST", token, headers: { "X-Device-Token": "device-hb-0001" }, json: { reason: "signed_out" } });
    assert.equal((await activity(`devices/${id}/sessions`)).body.sessions[0].end_reason, "signed_out");
    assert.deepEqual((await activity("online")).body.online, []);
  });

  test("an offline upload lands once in the device's history and the month's hours, however often it is sent", async () => {
    const id = await ownDevice("device-up-0001");
    const started = new Date(Date.now() - 3 * 3_600_000);
    const s = {
      client_session_id: "offline-1", started_at: started.toISOString(), last_active_at: new Date(started.getTime() + 40 * 60_000).toISOString(),
      ended_at: new Date(started.getTime() + 40 * 60_000).toISOString(), end_reason: "idle", platform: "desktop", app_version: "1.0.0",
    };
    for (let i = 0; i < 2; i++) {
      const up = await call(dev, path("batch"), { method: "POST", token, headers: { "X-Device-Token": "device-up-0001" }, json: { sessions: [s] } });
      assert.equal(up.status, 200);
    }
    const history = (await activity(`devices/${id}/sessions`)).body.sessions;
    assert.deepEqual(history.map((x: { source: string; active_seconds: number }) => [x.source, x.active_seconds]), [["offline_upload", 2400]]);
    const hours = (await activity(`hours?month=${started.toISOString().slice(0, 7)}`)).body.people;
    assert.deepEqual(hours.map((p: { active_seconds: number; sessions: number; devices: number }) => [p.active_seconds, p.sessions, p.devices]), [[2400, 1, 1]]);
  });
});
