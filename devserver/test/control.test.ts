import assert from "node:assert/strict";
import { request } from "node:http";
import { after, before, beforeEach, describe, test } from "node:test";
import { seedId } from "../src/seed.js";
import type { DevServer } from "../src/server.js";
import { CASHIER, OWNER, SHOP, call, control, push, signIn, start, sync, upsert } from "./helpers.js";

let dev: DevServer;
let token: string;

before(async () => {
  dev = await start();
});
after(() => dev.close());
beforeEach(async () => {
  await control(dev, "POST", "/reset");
  token = await signIn(dev);
});

const info = () => call(dev, sync("info"), { token });

/** Waits until `check` holds, looking every 10 ms. */
async function waitUntil(check: () => Promise<boolean>): Promise<void> {
  while (!(await check())) await new Promise((r) => setTimeout(r, 10));
}

/** Resolves with the error a request ended in, or null when it was answered. */
function outcome(p: Promise<unknown>): Promise<Error | null> {
  return p.then(
    () => null,
    (e) => e as Error,
  );
}

describe("development sign-in", () => {
  test("issues a token for a seeded user by e-mail or id, and names the user's shops", async () => {
    const byMail = await control(dev, "POST", "/dev-sign-in", { email: "Cashier@shop.test" });
    assert.equal(byMail.user.id, CASHIER);
    assert.deepEqual(byMail.shops, [SHOP]);
    assert.equal(byMail.token_type, "Bearer");
    assert.ok(byMail.expires_at > Date.now());
    const byId = await control(dev, "POST", "/dev-sign-in", { user_id: OWNER, ttl_seconds: null });
    assert.equal(byId.expires_at, 0);
    assert.equal((await call(dev, sync("info"), { token: byMail.access_token })).status, 200);
    const none = await call(dev, "/__control/dev-sign-in", { method: "POST", json: { email: "nobody@shop.test" } });
    assert.equal(none.status, 404);
  });
});

describe("HTTP faults", () => {
  test("fail answers with the status and the envelope, or with a raw body, as often as asked", async () => {
    await control(dev, "POST", "/faults", { route: "info", kind: "fail", status: 409, code: "c", message: "m", times: 1 });
    await control(dev, "POST", "/faults", { route: "info", kind: "fail", status: 502, body: "<html>Bad Gateway</html>", times: 1 });
    await control(dev, "POST", "/faults", { route: "info", status: 404, times: 1 });
    const a = await info();
    assert.equal(a.status, 409);
    assert.deepEqual(a.body, { error: { code: "c", message: "m" } });
    const b = await info();
    assert.equal(b.status, 502);
    assert.equal(b.text, "<html>Bad Gateway</html>");
    const c = await info();
    assert.deepEqual([c.status, c.body], [404, { error: { code: "not_found", message: "Not Found" } }]);
    assert.equal((await info()).status, 200);
  });

  test("faults match by route, method and path; * matches every route; one can be removed by id", async () => {
    const f = await control(dev, "POST", "/faults", { route: "*", status: 500 });
    await control(dev, "POST", "/faults", { route: "push", method: "get", status: 418 });
    await control(dev, "POST", "/faults", { route: "rest", path: "/v1/me/shops", status: 409 });
    assert.equal((await info()).status, 500);
    await control(dev, "DELETE", `/faults/${f.id}`);
    assert.equal((await info()).status, 200);
    assert.equal((await push(dev, token, [])).status, 200);
    assert.equal((await call(dev, "/v1/me/shops?fresh=true", { token })).status, 409, "the path is matched without its query");
    assert.equal((await call(dev, "/v1/me", { token })).status, 200);
    assert.equal((await control(dev, "GET", "/faults")).faults.length, 2);
  });

  test("the first live fault applies; one added first interrupts a standing one until it is used up", async () => {
    await control(dev, "POST", "/faults", { route: "*", status: 503 });
    await control(dev, "POST", "/faults", { route: "info", status: 418, times: 1 });
    assert.equal((await info()).status, 503, "added behind the standing fault, it never applies");
    await control(dev, "POST", "/faults", { route: "info", status: 429, times: 1, first: true });
    assert.deepEqual([(await info()).status, (await info()).status], [429, 503]);
  });

  test("delay holds the answer; slow_body trickles it", async () => {
    await control(dev, "POST", "/faults", { route: "info", kind: "delay", delay_ms: 120, times: 1 });
    let t0 = Date.now();
    assert.equal((await info()).status, 200);
    assert.ok(Date.now() - t0 >= 110);
    await control(dev, "POST", "/faults", { route: "info", kind: "slow_body", delay_ms: 40, times: 1 });
    t0 = Date.now();
    const slow = await info();
    assert.ok(Date.now() - t0 >= 150, "four pauses of 40 ms");
    assert.equal(typeof slow.body.current_lsn, "string");
  });

  test("drop ends the connection without an answer; hang waits until the fault is cleared", async () => {
    await control(dev, "POST", "/faults", { route: "delta", kind: "drop", times: 1 });
    assert.ok(await outcome(call(dev, sync("delta", "?from_lsn=0/1000"), { token })));

    const f = await control(dev, "POST", "/faults", { route: "table", kind: "hang" });
    let settled = false;
    const pending = outcome(call(dev, sync("table", "?name=users"), { token })).finally(() => (settled = true));
    await new Promise((r) => setTimeout(r, 150));
    assert.equal(settled, false, "still waiting");
    await control(dev, "DELETE", `/faults/${f.id}`);
    assert.ok((await pending) instanceof Error);
    assert.equal((await control(dev, "GET", "/requests")).requests.find((r: any) => r.route === "table").status, "hung");
  });

  test("hold keeps requests unanswered until the fault is removed, then answers them as usual; times lets later ones by", async () => {
    const held = async (f: { id: string }) => (await control(dev, "GET", "/faults")).faults.find((x: any) => x.id === f.id)?.hits;
    const f = await control(dev, "POST", "/faults", { route: "table", kind: "hold", times: 1 });
    let answered = false;
    const first = call(dev, sync("table", "?name=users"), { token }).finally(() => (answered = true));
    await waitUntil(async () => (await held(f)) === 1);
    // Past its times the hold lets the next request by while the first still waits.
    assert.equal((await call(dev, sync("table", "?name=users"), { token })).status, 200);
    assert.equal(answered, false, "still held");
    const log = (await control(dev, "GET", "/requests")).requests.filter((r: any) => r.route === "table");
    assert.deepEqual(log.map((r: any) => r.status), ["held", 200]);
    await control(dev, "DELETE", `/faults/${f.id}`);
    const a = await first;
    assert.equal(a.status, 200);
    assert.ok(Array.isArray(a.body.rows), a.text);
    assert.equal((await control(dev, "GET", "/requests")).requests.find((r: any) => r.route === "table").status, 200);

    // Held before the token is checked: a token revoked meanwhile is refused on release. Clearing
    // every fault lets it go as well.
    const { access_token, token_id } = await control(dev, "POST", "/dev-sign-in", {});
    const g = await control(dev, "POST", "/faults", { route: "info", kind: "hold" });
    const late = call(dev, sync("info"), { token: access_token });
    await waitUntil(async () => (await held(g)) === 1);
    await control(dev, "POST", "/revoke-token", { token_id });
    await control(dev, "DELETE", "/faults");
    assert.equal((await late).status, 401);
  });

  test("a held request its caller gave up is not answered on release", async () => {
    const f = await control(dev, "POST", "/faults", { route: "info", kind: "hold" });
    const gaveUp = new AbortController();
    const pending = outcome(call(dev, sync("info"), { token, signal: gaveUp.signal }));
    await waitUntil(async () => (await control(dev, "GET", "/faults")).faults[0].hits === 1);
    gaveUp.abort();
    assert.ok((await pending) instanceof Error);
    await waitUntil(async () => (await control(dev, "GET", "/requests")).requests.find((r: any) => r.route === "info")?.status === "dropped");
    await control(dev, "DELETE", `/faults/${f.id}`);
    assert.equal((await info()).status, 200);
  });

  test("commit_then_drop stores the push but loses the answer; the retried batch is answered as applied", async () => {
    await control(dev, "POST", "/faults", { route: "push", kind: "commit_then_drop", times: 1 });
    const before = (await info()).body.current_lsn;
    const sale = {
      id: "sale-1", quantity: 1, total_price: 500, profit: 100, sold_by: OWNER, customer_id: seedId("customer:walk-in"),
      receipt_no: "R-1",
    };
    // The batch edits its own new row twice, so the row no longer matches the first mutation.
    const batch = [
      upsert("sales", sale, { base: {} }),
      upsert("sales", { id: "sale-1", total_price: 600 }, { base: { total_price: 500 } }),
      upsert("sales", { id: "sale-1", total_price: 700 }, { base: { total_price: 600 } }),
    ];
    assert.ok(await outcome(push(dev, token, batch)), "no answer");
    const committed = (await info()).body.current_lsn;
    assert.notEqual(committed, before);
    assert.equal((await control(dev, "GET", "/rows?table=sales&id=sale-1")).row.total_price, 700);
    const retry = await push(dev, token, batch);
    assert.deepEqual(retry.body.results, [0, 1, 2].map((index) => ({ index, ok: true })));
    assert.equal((await info()).body.current_lsn, committed);
    assert.equal((await control(dev, "GET", "/rows?table=sales&id=sale-1")).row.total_price, 700);
  });

  test("malformed faults are refused", async () => {
    const bad = [
      { route: "nowhere", status: 500 },
      { route: "info", kind: "explode" },
      { route: "info", kind: "fail" },
      { route: "info", kind: "delay" },
      { route: "info", kind: "silent" },
      { route: "realtime", kind: "hold" },
    ];
    for (const input of bad) {
      const a = await call(dev, "/__control/faults", { method: "POST", json: input });
      assert.equal(a.status, 400, JSON.stringify(input));
    }
  });
});

describe("push rules", () => {
  test("impose per-row results: a server error, ok false without error, a code of choice", async () => {
    await control(dev, "POST", "/push-rules", { table: "customers", row_id: "a", code: "server_error", times: 1 });
    await control(dev, "POST", "/push-rules", { row_id: "b" });
    await control(dev, "POST", "/push-rules", { row_id: "c", code: "conflict", conflict_fields: ["name"], server_row: { id: "c" } });
    const rows = ["a", "a", "b", "c"].map((id) => upsert("customers", { id, name: id.toUpperCase(), created_by: OWNER }));
    const r = await push(dev, token, rows);
    assert.deepEqual(r.body.results, [
      { index: 0, ok: false, error: { code: "server_error" } },
      { index: 1, ok: true },
      { index: 2, ok: false },
      { index: 3, ok: false, error: { code: "conflict", conflict_fields: ["name"], server_row: { id: "c" } } },
    ]);
    assert.equal((await call(dev, "/__control/rows?table=customers&id=b")).status, 404);
  });
});

describe("server-side changes, reset and the request log", () => {
  test("a server change reaches delta with one LSN for the whole commit", async () => {
    const from = (await info()).body.current_lsn;
    const out = await control(dev, "POST", "/changes", {
      changes: [
        { table: "roles", row: { id: "role-x", name: "Stock keeper", slug: "stock", shop_id: SHOP } },
        { table: "inventory", row: { id: seedId("item:2"), name: "Beans (medium)" } },
      ],
    });
    const ev = (await call(dev, sync("delta", `?from_lsn=${from}`), { token })).body.events;
    assert.deepEqual(ev.map((e: any) => [e.event, e.table, e.lsn]), [["INSERT", "roles", out.lsn], ["UPDATE", "inventory", out.lsn]]);
    assert.notEqual(ev[0].row.sync_seq, ev[1].row.sync_seq);
    const bad = await call(dev, "/__control/changes", { method: "POST", json: { table: "inventory", row: { id: "x", nope: 1 } } });
    assert.equal(bad.status, 400);
  });

  test("reset restores the seed, clears faults and starts the log afresh at a new floor", async () => {
    const oldHead = (await info()).body.current_lsn;
    await push(dev, token, [upsert("customers", { id: "gone", name: "Gone", created_by: OWNER })]);
    await control(dev, "POST", "/faults", { route: "info", status: 500 });
    await control(dev, "POST", "/reset");
    assert.equal((await call(dev, "/__control/rows?table=customers&id=gone")).status, 404);
    const a = await info();
    assert.equal(a.status, 200);
    // A till that followed the old log must download again.
    const d = (await call(dev, sync("delta", `?from_lsn=${oldHead}`), { token })).body;
    assert.equal(d.events[0].event, "REFRESH");
    const rows = (await call(dev, sync("table", "?name=inventory&limit=1"), { token })).body.rows;
    assert.ok(rows[0].sync_seq > 1, "seed rows outrank what a till already holds");
  });

  test("the log keeps method, path, query, auth and body, but no credentials", async () => {
    await control(dev, "DELETE", "/requests");
    await push(dev, token, [upsert("customers", { id: "l", name: "L", created_by: OWNER })]);
    await call(dev, sync("table", "?name=users&limit=5"), { token: "wrong" });
    await new Promise<void>((resolve) => {
      const r = request(dev.url + sync("info"), { headers: { Authorization: `Bearer ${token}`, "X-Device-Token": "dev-secret" } }, (res) => {
        res.resume();
        res.on("end", () => resolve());
      });
      r.end();
    });
    const log = (await control(dev, "GET", "/requests")).requests;
    assert.deepEqual(log.map((e: any) => [e.method, e.route, e.status, e.auth]), [
      ["POST", "push", 200, "ok"],
      ["GET", "table", 401, "invalid"],
      ["GET", "info", 200, "ok"],
    ]);
    assert.equal(log[0].path, sync("push"));
    assert.equal(log[0].shop_id, SHOP);
    assert.equal(log[0].headers["content-type"], "application/json");
    assert.equal(log[0].body.mutations[0].row.id, "l");
    assert.equal(log[0].user_id, OWNER);
    assert.deepEqual(log[1].query, { name: "users", limit: "5" });
    const text = JSON.stringify(log);
    assert.equal(text.includes(token), false);
    assert.equal(text.includes("dev-secret"), false);
    const since = (await control(dev, "GET", `/requests?since=${log[1].seq}`)).requests;
    assert.equal(since.length, 1);

    // Credentials in a body are logged as sent, without their values.
    await control(dev, "DELETE", "/requests");
    await call(dev, "/v1/auth/refresh", { method: "POST", json: { refresh_token: "r-secret-value", client_id: "app" } });
    const [refresh] = (await control(dev, "GET", "/requests")).requests;
    assert.deepEqual(refresh.body, { refresh_token: "<redacted>", client_id: "app" });
  });
});
