import assert from "node:assert/strict";
import { beforeEach, test } from "node:test";
import type { DevServer } from "../src/server.js";
import { SHOP, call, control, serverForFile, signIn } from "./helpers.js";

let dev: DevServer;
serverForFile((d) => (dev = d));

const path = (rest = "") => `/v1/shops/${SHOP}/cash-counts${rest}`;
let owner: string;
let cashier: string;

beforeEach(async () => {
  await control(dev, "POST", "/reset");
  owner = await signIn(dev);
  cashier = await signIn(dev, { email: "cashier@shop.test" });
  assert.equal((await call(dev, path("/settings"), { method: "PUT", token: owner, json: { shortAlert: 500 } })).status, 200);
});

test("a count against what the drawer should hold: short beyond the shop's alert is flagged, and only its counter gives the reason", async () => {
  const cases: Array<[number, number, number, boolean]> = [
    // counted, expected, difference, alert
    [10000, 10000, 0, false],
    [9500, 10000, -500, false],
    [9499.99, 10000, -500.01, true],
    [10200.5, 10000, 200.5, false],
  ];
  for (const [counted, expected, difference, alert] of cases) {
    const a = await call(dev, path(), { method: "POST", token: cashier, json: { counted, expected } });
    assert.equal(a.status, 201, a.text);
    assert.deepEqual([a.body.count.difference, a.body.count.alert, a.body.count.reason], [difference, alert, null], `${counted} of ${expected}`);
  }
  const mine = (await call(dev, path(`/mine?from=${encodeURIComponent(new Date(Date.now() - 60_000).toISOString())}`), { token: cashier })).body.counts;
  assert.equal(mine.length, 4);
  assert.deepEqual((await call(dev, path("/mine?from="), { token: owner })).body.counts, [], "the owner counted nothing");
  assert.deepEqual((await call(dev, path(`/mine?from=${encodeURIComponent(new Date(Date.now() + 60_000).toISOString())}`), { token: cashier })).body.counts, []);

  const short = mine[2].id;
  assert.equal((await call(dev, path(`/${short}/reason`), { method: "POST", token: owner, json: { reason: "Not mine" } })).status, 403);
  const given = await call(dev, path(`/${short}/reason`), { method: "POST", token: cashier, json: { reason: "  Change given twice  " } });
  assert.equal(given.body.count.reason, "Change given twice");
});

test("counts and reasons are checked", async () => {
  const made = (await call(dev, path(), { method: "POST", token: cashier, json: { counted: 1, expected: 1 } })).body.count;
  const cases: Array<[string, unknown, number]> = [
    [path(), { counted: -1, expected: 0 }, 400],
    [path(), { counted: "100", expected: 0 }, 400],
    [path(), { expected: 0 }, 400],
    [path(`/${made.id}/reason`), { reason: "   " }, 400],
    [path(`/${made.id}/reason`), { reason: "x".repeat(281) }, 400],
    [path("/nope/reason"), { reason: "Why" }, 404],
  ];
  for (const [p, json, status] of cases) assert.equal((await call(dev, p, { method: "POST", token: cashier, json })).status, status, JSON.stringify(json));
  assert.equal((await call(dev, path("/mine?from=yesterday"), { token: cashier })).status, 400);
});
