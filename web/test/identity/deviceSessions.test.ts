// The offline session log's rules and device activity against the double with an injected clock.
import { afterAll, beforeAll, beforeEach, describe, expect, it } from "vitest";
import { ApiClient } from "../../src/api/client";
import { ActivityApi } from "../../src/api/endpoints";
import { DeviceActivity } from "../../src/identity/deviceActivity";
import { SESSION_KEEP_MS, SessionLog, type DeviceSession } from "../../src/identity/sessionLog";
import { control, seedId, startBackend, type DevServer } from "../support/backend";

const MIN = 60_000;
const T0 = Date.parse("2026-03-02T09:00:00.000Z");
const at = (m: number) => new Date(T0 + m * MIN).toISOString();
const meta = { platform: "desktop", appVersion: "1.2.3" };

/** Touches the pair at each minute given, numbering new sessions s1, s2, ... */
function touches(log: DeviceSession[], shop: string, minutes: number[]): DeviceSession[] {
  let n = log.length;
  for (const m of minutes) log = SessionLog.touch(log, shop, "u", T0 + m * MIN, `s${++n}`, meta);
  return log;
}
const brief = (log: DeviceSession[]) =>
  log.map((e) => [e.client_session_id, e.shop_id, e.started_at, e.last_active_at, e.ended_at, e.end_reason]);

describe("the session log", () => {
  it("45 minutes offline in use, touched every 2 minutes, is one open session from the first touch", () => {
    const log = touches([], "A", Array.from({ length: 23 }, (_, i) => i * 2));
    expect(brief(log)).toEqual([["s1", "A", at(0), at(44), null, null]]);
  });

  it("a gap of 30 minutes ends the session as idle at its last activity and starts another", () => {
    const log = touches([], "A", [0, 10, 40]);
    expect(brief(log)).toEqual([
      ["s1", "A", at(0), at(10), at(10), "idle"],
      ["s3", "A", at(40), at(40), null, null],
    ]);
  });

  it.each([
    ["4 minutes reopens the same session", 4, [["s1", "A", at(0), at(5), null, null]]],
    ["6 minutes starts a new one", 6, [["s1", "A", at(0), at(0), at(1), "switched_shop"], ["s3", "A", at(7), at(7), null, null]]],
  ])("a shop switch and back within %s", (_l, away, expected) => {
    let log = touches([], "A", [0]);
    log = SessionLog.close(log, "A", "u", "switched_shop", T0 + MIN);
    log = touches(log, "B", [1]);
    log = touches(log, "A", [1 + away]);
    expect(brief(log.filter((e) => e.shop_id === "A"))).toEqual(expected);
  });

  it("pending, sent, prune and parse", () => {
    let log = touches([], "A", [0, 40, 80]);
    log = [...log, ...touches([], "B", [5])];
    const pending = SessionLog.pending(log, "A", "u", 2);
    expect(pending.map((s) => s.client_session_id)).toEqual(["s1", "s2"]);
    expect(pending[0]).not.toHaveProperty("shop_id");
    expect(pending[0]).not.toHaveProperty("user_id");
    // An open session that was sent stays: its end is still to come.
    expect(SessionLog.sent(log, ["s1", "s3"]).map((e) => e.client_session_id)).toEqual(["s2", "s3", "s1"]);
    expect(SessionLog.prune(log, T0 + 40 * MIN + SESSION_KEEP_MS).map((e) => e.client_session_id)).toEqual(["s3"]);
    expect(SessionLog.parse(JSON.stringify([log[0], 7, null, [], { client_session_id: 4 }]))).toEqual([log[0]]);
    for (const bad of [null, "", "{", '{"a":1}', "7"]) expect(SessionLog.parse(bad)).toEqual([]);
  });
});

describe("device activity against the double", () => {
  let dev: DevServer;
  let stored: string | null;
  let now: number;
  let ids: number;
  let shop: string;
  let owner: string;

  const entries = () => SessionLog.parse(stored);
  const serverSessions = async () => (await control(dev, "GET", `/device-sessions?shop_id=${shop}`)).sessions;
  const offline = async (on: boolean) =>
    on ? control(dev, "POST", "/faults", { route: "rest", kind: "drop" }) : control(dev, "DELETE", "/faults");

  beforeAll(async () => {
    dev = await startBackend();
    shop = await seedId("shop:main");
  });
  afterAll(async () => {
    await DeviceActivity.stop("signed_out");
    await dev?.close();
  });
  beforeEach(async () => {
    await DeviceActivity.stop("signed_out");
    await control(dev, "POST", "/reset");
    const s = await control(dev, "POST", "/dev-sign-in", {});
    owner = s.user.id;
    ApiClient.configure({ baseUrl: dev.url, getAccessToken: async () => s.access_token, deviceMeta: meta });
    stored = null;
    now = T0;
    ids = 0;
    DeviceActivity.configure({
      storage: { load: () => stored, save: (t) => void (stored = t) },
      newId: () => `c${++ids}`,
      now: () => now,
      api: ActivityApi,
    });
  });

  it("heartbeats that cannot reach the double are logged, and the first good one uploads and clears the log", async () => {
    await offline(true);
    DeviceActivity.start(shop, owner);
    await DeviceActivity.tick();
    for (let m = 2; m <= 44; m += 2) {
      now = T0 + m * MIN;
      await DeviceActivity.tick();
    }
    expect(brief(entries())).toEqual([["c1", shop, at(0), at(44), null, null]]);

    await offline(false);
    now = T0 + 46 * MIN;
    await DeviceActivity.tick();
    expect(entries()).toEqual([]);
    const uploaded = (await serverSessions()).filter((s: { source: string }) => s.source === "offline_upload");
    expect(uploaded).toMatchObject([
      { client_session_id: "c1", started_at: at(0), last_active_at: at(44), ended_at: at(44), end_reason: "idle", platform: "desktop", app_version: "1.2.3" },
    ]);
  });

  it("a refused heartbeat is dropped, and a stop that cannot reach the double ends the local session with its reason", async () => {
    const other = "00000000-0000-4000-8000-00000000abcd";
    DeviceActivity.start(other, owner);
    await DeviceActivity.tick();
    expect(stored).toBeNull();

    await DeviceActivity.stop("signed_out");
    DeviceActivity.start(shop, owner);
    await DeviceActivity.tick();
    expect((await serverSessions()).filter((s: { ended_at: null }) => s.ended_at === null)).toHaveLength(1);
    await offline(true);
    now = T0 + 2 * MIN;
    await DeviceActivity.tick();
    now = T0 + 3 * MIN;
    await DeviceActivity.stop("switched_shop");
    expect(brief(entries())).toEqual([["c1", shop, at(2), at(2), at(3), "switched_shop"]]);
  });

  it("an upload larger than one batch goes in batches of 200", async () => {
    const many: DeviceSession[] = Array.from({ length: 450 }, (_, i) => ({
      client_session_id: `old-${i}`, shop_id: shop, user_id: owner, started_at: at(-1000 + i), last_active_at: at(-1000 + i),
      ended_at: at(-1000 + i), end_reason: "idle", platform: "desktop", app_version: "1.2.3",
    }));
    stored = JSON.stringify(many);
    const since = dev.log.list().at(-1)?.seq ?? 0;
    DeviceActivity.start(shop, owner);
    await DeviceActivity.tick();
    expect(dev.log.list(since).filter((e) => e.path.endsWith("/device-sessions/batch"))).toHaveLength(3);
    expect(entries()).toEqual([]);
    expect((await serverSessions()).filter((s: { source: string }) => s.source === "offline_upload")).toHaveLength(450);
  });
});
