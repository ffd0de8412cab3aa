// The dashboard's count of payments overdue and the logs' overdue lists read one rule: the latest live
// reminder of an owing sale or purchase was due before the shop's day. Run in a zone ahead of UTC, half
// an hour after the shop's midnight, when the shop's day is already a day past UTC's.
process.env.TZ = "Africa/Lagos";

import assert from "node:assert/strict";
import { beforeEach, mock, test } from "node:test";
import { seedId } from "../src/seed.js";
import type { DevServer } from "../src/server.js";
import { OWNER, SHOP, call, control, push, serverForFile, signIn, upsert } from "./helpers.js";

let dev: DevServer;
serverForFile((d) => (dev = d));
let owner: string;

// 00:30 on 17 December in the shop, still 16 December in UTC.
const NOW = Date.parse("2026-12-16T23:30:00Z");

beforeEach(async () => {
  mock.timers.reset();
  await control(dev, "POST", "/reset");
  owner = await signIn(dev);
});

// Each case's reminders, oldest first: [due day, removed].
const CASES: Array<[string, Array<[string, boolean?]>, boolean, boolean?]> = [
  ["an older reminder overdue, the latest not yet due", [["2026-12-01"], ["2026-12-30"]], false],
  ["an older reminder not due, the latest overdue", [["2026-12-30"], ["2026-12-10"]], true],
  ["due the shop's yesterday, UTC's today", [["2026-12-16"]], true],
  ["due the shop's today", [["2026-12-17"]], false],
  ["moved twice, the latest due next month", [["2026-12-02"], ["2026-12-09"], ["2027-01-05"]], false],
  ["the latest reminder removed, the one before overdue", [["2026-12-01"], ["2026-12-30", true]], true],
  ["no reminder", [], false],
  ["overdue but paid", [["2026-12-01"]], false, true],
];

test("the count of overdue sales and purchases and the logs' overdue lists agree, reminder by reminder", async () => {
  const location = seedId("location:main");
  const mutations: unknown[] = [];
  for (const [n, [, reminders, , paid]] of CASES.entries()) {
    const at = (k: number) => new Date(Date.parse("2026-12-01T08:00:00Z") + (n * 10 + k) * 60_000).toISOString();
    mutations.push(upsert("purchases", { id: `p${n}`, shop_id: SHOP, location_id: location, purchased_by: OWNER, total_cost: 500, amount_paid: paid ? 500 : 0, created_at: at(0) }));
    mutations.push(upsert("sales", {
      id: `s${n}`, shop_id: SHOP, customer_id: seedId("customer:ngozi"), quantity: 1, total_price: 500, profit: 0, deposit: paid ? 500 : 0,
      sold_by: OWNER, sales_location_id: location, receipt_no: `BV-SAL26OWE${n}`, created_at: at(0),
    }));
    for (const [k, [due, removed]] of reminders.entries()) {
      for (const [type, target] of [["purchase", `p${n}`], ["sale", `s${n}`]] as const) {
        mutations.push(upsert("reminders", {
          id: `r-${target}-${k}`, shop_id: SHOP, type, due_on: due, remind_on: due, sale_id: type === "sale" ? target : null,
          purchase_id: type === "purchase" ? target : null, created_at: at(k + 1), deleted_at: removed ? at(k + 2) : null,
        }));
      }
    }
  }
  const pushed = await push(dev, owner, mutations);
  assert.ok(pushed.body.results.every((r: { ok: boolean }) => r.ok), pushed.text);

  mock.timers.enable({ apis: ["Date"], now: NOW });
  const count = (await call(dev, `/v1/shops/${SHOP}/dashboard/owing-count`, { token: owner })).body;
  const listed = async (log: string) =>
    new Set((await call(dev, `/v1/shops/${SHOP}/${log}?is_overdue=true&has_outstanding=true&limit=100`, { token: owner })).body.data.map((r: { id: string }) => r.id));
  const purchases = await listed("purchases");
  const sales = await listed("sales");
  mock.timers.reset();

  for (const [n, [what, , overdue]] of CASES.entries()) {
    assert.equal(purchases.has(`p${n}`), overdue, `the purchase log: ${what}`);
    assert.equal(sales.has(`s${n}`), overdue, `the sales log: ${what}`);
  }
  const expected = CASES.filter(([, , overdue]) => overdue).length;
  assert.deepEqual(count, { purchases_owing: expected, sales_owing: expected });
});
