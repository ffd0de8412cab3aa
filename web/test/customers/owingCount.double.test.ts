// The overview's count of payments overdue and the logs' overdue lists on the till read one rule: the
// latest live reminder of an owing sale or purchase was due before the shop's day. Run in a zone ahead
// of UTC, half an hour after the shop's midnight, when the shop's day is already a day past UTC's.
process.env.TZ = "Africa/Lagos";

import { afterAll, afterEach, beforeAll, beforeEach, expect, it } from "vitest";
import { bootedDouble } from "../support/boot";
import type { NativeDouble } from "../support/nativeDouble";
import { control, seedId, startBackend, type DevServer } from "../support/backend";
import { SQLite } from "../../src/db/registry";
import { RemindersRepo } from "../../src/customers/RemindersRepo";
import { PurchasesLogData, defaultLogParams } from "../../src/purchaseLog/purchaseLogData";
import { SalesListLocalRepo } from "../../src/salesLog/salesLogRepo";
import { SalesLogHelpers, defaultFilters } from "../../src/salesLog/salesLogRules";

const DOWNLOADED = ["roles", "role_permissions", "user_shop_roles", "customers"];
// 00:30 on 17 December in the shop, still 16 December in UTC.
const NOW = Date.parse("2026-12-16T23:30:00Z");

// Each case's reminders, oldest first: [due day, removed]; whether it is overdue; whether it is paid.
const CASES: Array<[string, Array<[string, boolean?]>, boolean, boolean?]> = [
  ["an older reminder overdue, the latest not yet due", [["2026-12-01"], ["2026-12-30"]], false],
  ["moved twice, the latest due next month", [["2026-12-02"], ["2026-12-09"], ["2027-01-05"]], false],
  ["an older reminder not due, the latest overdue", [["2026-12-30"], ["2026-12-10"]], true],
  ["due the shop's yesterday, UTC's today", [["2026-12-16"]], true],
  ["due the shop's today", [["2026-12-17"]], false],
  ["the latest reminder removed, the one before overdue", [["2026-12-01"], ["2026-12-30", true]], true],
  ["no reminder", [], false],
  ["overdue but paid", [["2026-12-01"]], false, true],
];

let dev: DevServer;
let d: NativeDouble;
let ids: Record<string, string>;

beforeAll(async () => {
  dev = await startBackend();
  ids = { shop: await seedId("shop:main"), owner: await seedId("user:owner"), ngozi: await seedId("customer:ngozi") };
});
afterAll(() => dev.close());
beforeEach(async () => {
  await control(dev, "POST", "/reset");
  const token = (await control(dev, "POST", "/dev-sign-in", {})).access_token;
  d = await bootedDouble();
  for (const table of DOWNLOADED) {
    const res = await fetch(`${dev.url}/v1/shops/${ids.shop}/sync/table?name=${table}&limit=1000`, { headers: { Authorization: `Bearer ${token}` } });
    await SQLite.getLocalStore().applyServerRows(table, (await res.json()).rows);
  }
});
afterEach(() => d.close());

it("the count of overdue sales and purchases and the logs' overdue lists agree, reminder by reminder", async () => {
  const purchase = d.db.prepare("INSERT INTO purchases (id, shop_id, purchased_by, total_cost, amount_paid, amount_due, created_at) VALUES (?, ?, ?, 500, ?, ?, ?)");
  const sale = d.db.prepare(`INSERT INTO sales (id, shop_id, customer_id, quantity, total_price, profit, deposit, sold_by, receipt_no, created_at)
    VALUES (?, ?, ?, 1, 500, 0, ?, ?, ?, ?)`);
  const reminder = d.db.prepare("INSERT INTO reminders (id, shop_id, sale_id, purchase_id, type, due_on, remind_on, created_at, deleted_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)");
  for (const [n, [, reminders, , paid]] of CASES.entries()) {
    const at = (k: number) => new Date(Date.parse("2026-12-01T08:00:00Z") + (n * 10 + k) * 60_000).toISOString();
    purchase.run(`p${n}`, ids.shop, ids.owner, paid ? 500 : 0, paid ? 0 : 500, at(0));
    sale.run(`s${n}`, ids.shop, ids.ngozi, paid ? 500 : 0, ids.owner, `BV-SAL26OWE${n}`, at(0));
    for (const [k, [due, removed]] of reminders.entries()) {
      reminder.run(`r-p${n}-${k}`, ids.shop, null, `p${n}`, "purchase", due, due, at(k + 1), removed ? at(k + 2) : null);
      reminder.run(`r-s${n}-${k}`, ids.shop, `s${n}`, null, "sale", due, due, at(k + 1), removed ? at(k + 2) : null);
    }
  }

  const count = await RemindersRepo.owingCount(ids.shop!, new Date(NOW), ids.owner);
  const purchases = new Set((await PurchasesLogData.getLog(ids.shop!, { ...defaultLogParams(ids.owner!), p_is_overdue: true, p_limit: 100 }, NOW)).data.map((r) => r.id));
  const salesParams = SalesLogHelpers.buildRpcParams({ ...defaultFilters(NOW), isOverdue: true, hasOutstanding: true }, 1, ids.owner!, 100);
  const sales = new Set((await SalesListLocalRepo.getSalesLog(ids.shop!, salesParams, false, NOW)).data.map((r) => r.id));
  for (const [n, [what, , overdue]] of CASES.entries()) {
    expect(purchases.has(`p${n}`), `the purchase log: ${what}`).toBe(overdue);
    expect(sales.has(`s${n}`), `the sales log: ${what}`).toBe(overdue);
  }
  const expected = CASES.filter(([, , overdue]) => overdue).length;
  expect(count).toEqual({ purchases_owing: expected, sales_owing: expected });
});
