import assert from "node:assert/strict";
import { test } from "node:test";
import type { DevServer } from "../src/server.js";
import { SHOP, call, signIn, serverForFile } from "./helpers.js";

let dev: DevServer;
serverForFile((d) => (dev = d));

const report = (query: string, token: string) => call(dev, `/v1/shops/${SHOP}/analytics/report${query}`, { token });

// The figures themselves are checked against the till's own report in the web tests (one fixture, both sides).
test("the shop report answers its period and comparison, and refuses bad days, channels, names and roles", async () => {
  const owner = await signIn(dev);
  const cashier = await signIn(dev, { email: "cashier@shop.test" });
  const a = await report("?start_date=2026-03-01&end_date=2026-03-31&channel=online", owner);
  assert.equal(a.status, 200, a.text);
  assert.deepEqual(a.body.period, { start: "2026-03-01", end: "2026-03-31", compare_start: "2026-02-01", compare_end: "2026-02-28", channel: "online", compare_until: null });
  assert.deepEqual([a.body.granularity, a.body.trend.length, a.body.weekly.length], ["day", 31, 6]);
  const long = await report("?start_date=2025-01-01&end_date=2026-12-31", owner);
  assert.deepEqual([long.body.period.end, long.body.granularity], ["2026-01-01", "week"]);

  for (const [query, status] of [
    ["?start_date=2026-02-30&end_date=2026-03-01", 400],
    ["?end_date=2026-03-01", 400],
    ["?start_date=2026-03-01&end_date=2026-03-02&channel=phone", 400],
  ] as const) assert.equal((await report(query, owner)).status, status, query);
  assert.equal((await call(dev, `/v1/shops/${SHOP}/analytics/nothing?start_date=2026-03-01&end_date=2026-03-01`, { token: owner })).status, 404);
  assert.equal((await report("?start_date=2026-03-01&end_date=2026-03-01", cashier)).status, 403);
});
