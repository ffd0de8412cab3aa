import assert from "node:assert/strict";
import { beforeEach, describe, test } from "node:test";
import type { DevServer } from "../src/server.js";
import { call, control, signIn, sync, serverForFile } from "./helpers.js";

let dev: DevServer;
let token: string;

serverForFile((d) => (dev = d));
beforeEach(async () => {
  await control(dev, "POST", "/reset");
  token = await signIn(dev);
});

const APP = "brenvik://localhost";
const preflight = (origin: string, method = "GET") =>
  call(dev, "/v1/me", {
    method: "OPTIONS",
    headers: { Origin: origin, "Access-Control-Request-Method": method, "Access-Control-Request-Headers": "authorization, content-type" },
  });

describe("pages of the program calling the REST API", () => {
  test("a preflight from the program's origins is allowed; from any other it is refused", async () => {
    for (const origin of [APP, "http://localhost:3000"]) {
      const a = await preflight(origin, "PATCH");
      assert.equal(a.status, 204, origin);
      assert.equal(a.headers.get("access-control-allow-origin"), origin);
      assert.match(a.headers.get("access-control-allow-methods") ?? "", /\bPATCH\b/);
      assert.match(a.headers.get("access-control-allow-headers") ?? "", /Authorization.*Content-Type/);
    }
    for (const origin of ["http://evil.test", "null", "brenvik://localhost.evil.test"]) {
      const a = await preflight(origin);
      assert.equal(a.status, 403, origin);
      assert.equal(a.headers.get("access-control-allow-origin"), null, origin);
    }
  });

  test("every answer names the program's origin, a refusal or a fault's failure too, so the page reads its status", async () => {
    const ok = await call(dev, "/v1/me", { token, headers: { Origin: APP } });
    assert.equal(ok.status, 200);
    assert.equal(ok.headers.get("access-control-allow-origin"), APP);
    const refused = await call(dev, "/v1/me", { headers: { Origin: APP } });
    assert.equal(refused.status, 401);
    assert.equal(refused.headers.get("access-control-allow-origin"), APP);
    await control(dev, "POST", "/faults", { route: "rest", kind: "fail", status: 503 });
    const failed = await call(dev, "/v1/me", { token, headers: { Origin: APP } });
    assert.equal(failed.status, 503);
    assert.equal(failed.headers.get("access-control-allow-origin"), APP);
    const stranger = await call(dev, "/v1/me", { token, headers: { Origin: "http://evil.test" } });
    assert.equal(stranger.headers.get("access-control-allow-origin"), null);
  });

  test("a preflight is neither hit by a fault nor logged", async () => {
    await control(dev, "POST", "/faults", { route: "*", kind: "drop", times: 1 });
    await control(dev, "DELETE", "/requests");
    assert.equal((await preflight(APP)).status, 204);
    const { requests } = await control(dev, "GET", "/requests");
    assert.deepEqual(requests, []);
    // The fault is still there for the call itself.
    await assert.rejects(call(dev, "/v1/me", { token, headers: { Origin: APP } }));
  });

  test("the sync API, which only the native engine calls, names no page origin", async () => {
    const a = await call(dev, sync("info"), { token, headers: { Origin: APP } });
    assert.equal(a.status, 200);
    assert.equal(a.headers.get("access-control-allow-origin"), null);
  });
});
