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

test("the shop report counts the sales a role may read, and their profit only for who may read the finances", async () => {
  const { seedId } = await import("../src/seed.js");
  const { CASHIER, OWNER } = await import("./helpers.js");
  const hourAgo = new Date(Date.now() - 3_600_000).toISOString();
  const longAgo = new Date(Date.now() - 30 * 3_600_000).toISOString();
  dev.store.write(SHOP, (w) => {
    // The seed's cashier reads their own sales of the last 24 hours; given the reports besides.
    w.upsert("role_permissions", { id: seedId("perm:cashier:reports"), actions_mask: 1 });
    const sale = (id: string, by: string, at: string, total: number, profit: number) => {
      w.upsert("sales", { id, shop_id: SHOP, receipt_no: id, grand_total: total, total_price: total, profit, sold_by: by, created_at: at });
      w.upsert("transactions", { id: `t-${id}`, shop_id: SHOP, type: "sale", sales_id: id, amount: total, payment_method_id: seedId("pm:cash"), created_by: by, created_at: at });
      w.upsert("sold_items", { id: `l-${id}`, shop_id: SHOP, sales_id: id, item_id: "i", quantity: 1, total_price: total, total_profit: 0, created_at: at });
    };
    sale("mine", CASHIER, hourAgo, 100, 40);
    sale("mine-old", CASHIER, longAgo, 200, 80);
    sale("theirs", OWNER, hourAgo, 1000, 400);
  });
  const day = (at: string) => new Date(Date.parse(at) + 3_600_000).toISOString().slice(0, 10);
  const query = `?start_date=${day(longAgo)}&end_date=${day(hourAgo)}`;
  // Who reads: revenue, sales, gross profit, what the payments came to, and the products sold without a cost.
  const readers: Array<[string, string, [number, number, number, number, number]]> = [
    ["the owner", await signIn(dev), [1300, 3, 520, 1300, 1]],
    ["the manager", await signIn(dev, { email: "manager@shop.test" }), [1300, 3, 520, 1300, 1]],
    ["the cashier", await signIn(dev, { email: "cashier@shop.test" }), [100, 1, 0, 100, 0]],
  ];
  // Kept to a read window alone, a role still counts only its own sales, as the home figures do.
  readers.push(["the cashier kept to a day's sales", readers[2]![1], [100, 1, 0, 100, 0]]);
  for (const [who, token, want] of readers) {
    if (who.includes("a day's")) dev.store.write(SHOP, (w) => w.upsert("role_permissions", { id: seedId("perm:cashier:sales"), view_own_records: 0 }));
    const r = await report(query, token);
    assert.equal(r.status, 200, r.text);
    const t = r.body.current.totals;
    const paid = r.body.payments.reduce((n: number, p: { received: number }) => n + p.received, 0);
    assert.deepEqual([t.revenue, t.sales, t.gross_profit, paid, r.body.no_cost.products], want, who);
  }
});
