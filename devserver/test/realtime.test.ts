import assert from "node:assert/strict";
import { after, before, beforeEach, describe, test } from "node:test";
import { seedId } from "../src/seed.js";
import type { DevServer } from "../src/server.js";
import { OWNER, SHOP, WsClient, call, control, push, signIn, start, sync, upsert } from "./helpers.js";

let dev: DevServer;
let token: string;
const open: WsClient[] = [];

async function connect(t: string | null = token): Promise<WsClient> {
  const c = await WsClient.open(dev, t);
  open.push(c);
  return c;
}

async function ready(lastLsn = ""): Promise<WsClient> {
  const c = await connect();
  c.subscribe(SHOP, lastLsn);
  await c.until(() => c.frames.some((f) => f.type === "ready"), "ready");
  return c;
}

before(async () => {
  dev = await start();
});
after(async () => {
  for (const c of open) c.close();
  await dev.close();
});
beforeEach(async () => {
  for (const c of open.splice(0)) c.close();
  await control(dev, "POST", "/reset");
  token = await signIn(dev);
});

const head = async () => (await call(dev, sync("info"), { token })).body.current_lsn as string;

describe("subscribe exchange", () => {
  test("the upgrade is refused with HTTP 401 without a valid token", async () => {
    const expired = (await control(dev, "POST", "/dev-sign-in", { ttl_seconds: -5 })).access_token;
    for (const t of [null, "bogus", expired]) {
      await assert.rejects(WsClient.open(dev, t), (e: any) => e.status === 401);
    }
  });

  test("a subscription with no position gets ready at the head, then one event frame per change", async () => {
    const c = await ready();
    assert.deepEqual(c.frames, [{ type: "ready", lsn: await head() }]);
    await push(dev, token, [upsert("customers", { id: "rt-1", name: "Live", created_by: OWNER })]);
    await c.until(() => c.frames.length === 2, "event frame");
    const f: any = c.frames[1];
    assert.equal(f.type, "event");
    assert.equal(f.lsn, await head());
    assert.equal(f.event.event, "INSERT");
    assert.equal(f.event.table, "customers");
    assert.equal(f.event.row.id, "rt-1");
    assert.equal(f.event.lsn, f.lsn);
    assert.equal(f.event.shop_id, SHOP);
  });

  test("a position the server cannot vouch for gets resync_required before ready", async () => {
    const now = await head();
    const cases: Array<[string, string[]]> = [
      [now, ["ready"]],
      ["0/FFF", ["resync_required", "ready"]],
      ["7/0", ["resync_required", "ready"]],
      ["not an lsn", ["resync_required", "ready"]],
    ];
    for (const [lsn, types] of cases) {
      const c = await ready(lsn);
      assert.deepEqual(c.frames.map((f) => f.type), types, lsn);
      c.close();
    }
  });

  test("a shop the user does not belong to is refused and the socket closed", async () => {
    const c = await connect();
    c.subscribe(seedId("shop:other"));
    await c.until(() => c.closed !== null, "close");
    assert.equal(c.frames[0].type, "error");
    assert.equal(c.frames[0].error.code, "forbidden");
    assert.equal(c.closed!.code, 1008);
  });

  test("changes of several rows in one commit arrive as frames sharing one LSN", async () => {
    const c = await ready();
    const out = await control(dev, "POST", "/changes", {
      changes: [
        { table: "inventory", row: { id: seedId("item:1"), name: "Renamed" } },
        { table: "customers", operation: "delete", id: seedId("customer:tunde") },
      ],
    });
    await c.until(() => c.frames.length === 3, "two event frames");
    assert.deepEqual(c.frames.slice(1).map((f) => [f.event.event, f.lsn]), [["UPDATE", out.lsn], ["DELETE", out.lsn]]);
  });

  test("a reset to the seed tells subscribers to resync", async () => {
    const c = await ready();
    await control(dev, "POST", "/reset");
    await c.until(() => c.frames.length === 2, "resync");
    assert.equal(c.frames[1].type, "resync_required");
  });
});

describe("pings and dropped sockets", () => {
  test("the server pings on its interval and on request", async () => {
    const pinging = await start({ pingIntervalMs: 40 });
    try {
      const t = (await call(pinging, "/__control/dev-sign-in", { method: "POST" })).body.access_token;
      const c = await WsClient.open(pinging, t);
      await c.until(() => c.pings >= 2, "interval pings");
      c.close();
    } finally {
      await pinging.close();
    }
    const c = await connect();
    assert.equal((await control(dev, "POST", "/realtime/ping")).pinged, 1);
    await c.until(() => c.pings === 1, "requested ping");
  });

  test("drop closes with a Close frame, or cuts the socket", async () => {
    const a = await ready();
    assert.equal((await control(dev, "POST", "/realtime/drop")).dropped, 1);
    await a.until(() => a.closed !== null, "close");
    assert.equal(a.closed!.code, 1001);
    const b = await ready();
    await control(dev, "POST", "/realtime/drop", { mode: "terminate" });
    await b.until(() => b.closed !== null, "cut");
    assert.equal(b.closed!.code, 1006);
  });

  test("frames can be sent as given, readable or not", async () => {
    const c = await ready();
    await control(dev, "POST", "/realtime/send", { frames: [{ type: "resync_required" }, "not json"] });
    await c.until(() => c.frames.length === 3, "sent frames");
    assert.deepEqual(c.frames.slice(1), [{ type: "resync_required" }, "not json"]);
  });
});

describe("realtime faults", () => {
  test("fail refuses the upgrade with the given status", async () => {
    await control(dev, "POST", "/faults", { route: "realtime", kind: "fail", status: 503, times: 1 });
    await assert.rejects(connect(), (e: any) => e.status === 503);
    await connect(); // used up
  });

  test("drop cuts the connection before the upgrade is answered", async () => {
    await control(dev, "POST", "/faults", { route: "realtime", kind: "drop", times: 1 });
    await assert.rejects(connect(), (e: any) => e.status === undefined);
  });

  test("silent accepts the socket but never answers, nor pings", async () => {
    await control(dev, "POST", "/faults", { route: "realtime", kind: "silent" });
    const c = await connect();
    c.subscribe();
    await control(dev, "POST", "/realtime/ping");
    await new Promise((r) => setTimeout(r, 150));
    assert.deepEqual(c.frames, []);
    assert.equal(c.pings, 0);
  });

  test("delay holds ready back; hang leaves the upgrade unanswered until the faults are cleared", async () => {
    await control(dev, "POST", "/faults", { route: "realtime", kind: "delay", delay_ms: 150, times: 1 });
    const t0 = Date.now();
    await ready();
    assert.ok(Date.now() - t0 >= 140);

    await control(dev, "POST", "/faults", { route: "realtime", kind: "hang" });
    let settled = false;
    const pending = connect().then(
      () => (settled = true),
      () => (settled = true),
    );
    await new Promise((r) => setTimeout(r, 150));
    assert.equal(settled, false);
    await control(dev, "DELETE", "/faults");
    await pending;
  });

  test("the log records the upgrade without the token, and the subscribe message", async () => {
    await ready();
    const log = (await control(dev, "GET", "/requests")).requests.filter((r: any) => r.route === "realtime");
    assert.equal(log[0].method, "GET");
    assert.deepEqual(log[0].query, { token: "<redacted>" });
    assert.equal(log[0].auth, "ok");
    assert.equal(log[0].status, 101);
    assert.equal(log[1].method, "WS");
    assert.deepEqual(log[1].body, { last_lsn: "", shop_id: SHOP, tables: [], type: "subscribe" });
    assert.equal(JSON.stringify(log).includes(token), false);
  });
});
