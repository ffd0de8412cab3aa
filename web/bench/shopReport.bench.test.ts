// The longest shop report the till works out itself: 44 days ending yesterday, compared with the 44
// days before (reaching 88 days back), over REPORT_SALES sales (a line and a payment each) spread over
// those 88 days, with expenses, write-offs and purchases. Read through the repository over a real
// SQLite file. Baselines in the same run: a bare SELECT of the count and sum of the same sales rows
// (both windows), and the report of one day. Prints medians, p95 and the ratios.
import { it } from "vitest";
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { bootedDouble } from "../test/support/boot";
import { LagosDays } from "../src/periods/lagosDays";
import { AnalyticsRepo } from "../src/reports/analyticsRepo";
import { makePeriod, periodWindows } from "../src/reports/periods";
import { quantile, fmt } from "./stats";

const SALES = Number(process.env.REPORT_SALES ?? 50_000);
const RUNS = Number(process.env.REPORT_RUNS ?? 30);
const SHOP = "shop1";

it("longest local shop report", async () => {
  const dir = mkdtempSync(join(tmpdir(), "brenvik-report-"));
  const d = await bootedDouble(join(dir, "shop.db"));
  try {
    const db = d.db;
    for (const p of ["synchronous = NORMAL", "cache_size = -65536", "mmap_size = 536870912", "temp_store = MEMORY"]) db.pragma(p);
    const now = Date.now();
    const today = LagosDays.today(now);
    const from = Date.parse(LagosDays.bound(LagosDays.addDays(today, -88)));
    const to = Date.parse(LagosDays.bound(today));
    let seed = 7;
    const rand = () => ((seed = (seed * 1_103_515_245 + 12_345) % 2 ** 31) / 2 ** 31);
    const at = () => new Date(from + Math.floor(rand() * (to - from))).toISOString();
    const t0 = performance.now();
    // The account balance trigger sums an account's rows on every insert; the report does not read
    // balances, so the seed goes in without it rather than in time growing with the square of the rows.
    const balanceTrigger = (db.prepare("SELECT sql FROM sqlite_master WHERE name = 'trg_transactions_balance_insert'").get() as { sql: string }).sql;
    db.exec("DROP TRIGGER trg_transactions_balance_insert");
    db.transaction(() => {
      const sale = db.prepare(`INSERT INTO sales (id, shop_id, quantity, total_price, profit, tax_amount, discount, deposit, sold_by, customer_id, receipt_no, order_id, created_at)
        VALUES (?, ?, 1, ?, ?, ?, ?, ?, 'u1', 'c1', ?, ?, ?)`);
      const line = db.prepare("INSERT INTO sold_items (id, sales_id, item_id, quantity, total_price, total_profit, shop_id, created_by, created_at) VALUES (?, ?, ?, 1, ?, ?, ?, 'u1', ?)");
      const pay = db.prepare("INSERT INTO transactions (id, shop_id, type, payment_method_id, payment_method_type_id, sales_id, amount, created_by, created_at) VALUES (?, ?, 'sale', ?, 't1', ?, ?, 'u1', ?)");
      for (const [id, name] of [["pm1", "Cash"], ["pm2", "Bank"], ["pm3", "POS"]]) {
        db.prepare("INSERT INTO shop_payment_methods (id, shop_id, type_id, name) VALUES (?, ?, 't1', ?)").run(id, SHOP, name);
      }
      for (let n = 1; n <= SALES; n++) {
        const when = at();
        const price = 200 + (n % 50) * 100;
        const profit = n % 17 === 0 ? price : Math.round(price * 0.25);
        sale.run(`s${n}`, SHOP, price, profit, n % 5 === 0 ? price * 0.075 : 0, n % 11 === 0 ? 50 : 0, price, `R${n}`, n % 9 === 0 ? `o${n}` : null, when);
        line.run(`l${n}`, `s${n}`, `item${n % 500}`, price, profit, SHOP, when);
        pay.run(`t${n}`, SHOP, `pm${1 + (n % 3)}`, `s${n}`, price, when);
      }
      db.prepare("INSERT INTO expense_categories (id, shop_id, name) VALUES ('ec1', ?, 'Rent')").run(SHOP);
      db.prepare("INSERT INTO removed_item_categories (id, shop_id, name, affects_pnl) VALUES ('rc1', ?, 'Expired', 1)").run(SHOP);
      for (let n = 1; n <= 600; n++) {
        const when = at();
        db.prepare("INSERT INTO expenses (id, shop_id, expense_category_id, created_by, reason, cost, created_at) VALUES (?, ?, ?, 'u1', 'x', ?, ?)").run(`e${n}`, SHOP, n % 2 ? "ec1" : null, 100 + n, when);
        db.prepare("INSERT INTO removed_items (id, shop_id, item_id, quantity, unit_cost, category_id, created_at) VALUES (?, ?, 'item1', 1, 50, 'rc1', ?)").run(`r${n}`, SHOP, when);
        db.prepare("INSERT INTO purchases (id, shop_id, total_cost, amount_paid, created_at) VALUES (?, ?, 5000, 4000, ?)").run(`p${n}`, SHOP, when);
        db.prepare("INSERT INTO transactions (id, shop_id, type, payment_method_id, payment_method_type_id, expense_id, amount, created_by, created_at) VALUES (?, ?, 'expense', 'pm1', 't1', ?, ?, 'u1', ?)").run(`te${n}`, SHOP, `e${n}`, 100 + n, when);
      }
    })();
    db.exec(balanceTrigger);
    db.pragma("optimize");
    console.log(`seeded ${SALES} sales over 88 days in ${((performance.now() - t0) / 1000).toFixed(1)} s`);

    const longest = makePeriod(LagosDays.addDays(today, -44), LagosDays.addDays(today, -1), "all", now);
    if (longest.compareStart !== LagosDays.addDays(today, -88)) throw new Error(`comparison starts ${longest.compareStart}`);
    const oneDay = makePeriod(LagosDays.addDays(today, -1), LagosDays.addDays(today, -1), "all", now);
    const w = periodWindows(longest);
    const bare = db.prepare("SELECT COUNT(*) AS n, SUM(grand_total) AS total FROM sales WHERE shop_id = ? AND created_at >= ? AND created_at < ? AND deleted_at IS NULL");

    const report: number[] = [];
    const base: number[] = [];
    const day: number[] = [];
    let counted = 0;
    for (let i = 0; i < RUNS + 3; i++) {
      let t = performance.now();
      const r = await AnalyticsRepo.local(SHOP, longest);
      const took = performance.now() - t;
      t = performance.now();
      const b = bare.get(SHOP, w.prevFrom, w.to) as { n: number };
      const tookBase = performance.now() - t;
      t = performance.now();
      await AnalyticsRepo.local(SHOP, oneDay);
      const tookDay = performance.now() - t;
      counted = r.current.totals.sales + r.previous.totals.sales;
      if (counted !== b.n) throw new Error(`report counted ${counted} sales, the bare count ${b.n}`);
      if (i >= 3) (report.push(took), base.push(tookBase), day.push(tookDay));
    }
    const ratio = (a: number[], b: number[]) => (quantile(a, 0.5) / quantile(b, 0.5)).toFixed(1);
    console.log(`longest local report (44 days vs 44 before, ${counted} sales in them, ${RUNS} runs): ${fmt(report)}`);
    console.log(`bare COUNT and SUM of the same sales: ${fmt(base)}; ratio ${ratio(report, base)}x`);
    console.log(`one day's report: ${fmt(day)}; ratio of the longest to it ${ratio(report, day)}x`);
  } finally {
    d.close();
    rmSync(dir, { recursive: true, force: true });
  }
}, 600_000);
