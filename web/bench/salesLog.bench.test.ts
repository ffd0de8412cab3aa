// The sales log's first page with 50,000 sales in the shop database: the rows with their payment
// labels and reminders, and the key figures of the window and the window before, read through the
// command double over a real SQLite file. Baseline, in the same run: the bare indexed SELECT of the
// same 26 newest ids straight on the database. Also the 41st page, as "Show more" reads it 1,000 rows
// down. Prints medians, p95 and the ratios.
import { it } from "vitest";
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { bootedDouble } from "../test/support/boot";
import { SalesListLocalRepo } from "../src/salesLog/salesLogRepo";
import { defaultFilters, SalesLogHelpers } from "../src/salesLog/salesLogRules";
import { quantile } from "./stats";

const SALES = Number(process.env.SALES_LOG_SALES ?? 50_000);
const RUNS = Number(process.env.SALES_LOG_RUNS ?? 100);
const SHOP = "shop1";
const DAY_MS = 86_400_000;

it("sales log first page", async () => {
  const dir = mkdtempSync(join(tmpdir(), "brenvik-saleslog-"));
  const d = await bootedDouble(join(dir, "shop.db"));
  try {
    const db = d.db;
    const now = Date.now();
    const t0 = performance.now();
    // The payment balance trigger sums a method's whole history on each insert, which makes seeding
    // 50,000 transactions one by one quadratic; the log never reads those balances.
    db.prepare("DROP TRIGGER IF EXISTS trg_transactions_balance_insert").run();
    db.transaction(() => {
      db.prepare("INSERT INTO users (id, full_name, email) VALUES ('u1', 'Ada', 'a@x.test')").run();
      db.prepare("INSERT INTO payment_method_types (id, code, label) VALUES ('pt', 'cash', 'Cash')").run();
      db.prepare("INSERT INTO shop_payment_methods (id, shop_id, type_id, name) VALUES ('pm1', ?, 'pt', 'Cash'), ('pm2', ?, 'pt', 'Card')").run(SHOP, SHOP);
      const cust = db.prepare("INSERT INTO customers (id, name, shop_id, created_by) VALUES (?, ?, ?, 'u1')");
      for (let c = 0; c < 500; c++) cust.run(`c${c}`, `Customer ${c}`, SHOP);
      const sale = db.prepare(`INSERT INTO sales (id, shop_id, receipt_no, customer_id, quantity, total_price, deposit, profit, sold_by, created_at)
        VALUES (?, ?, ?, ?, 2, ?, ?, ?, 'u1', ?)`);
      const tx = db.prepare(`INSERT INTO transactions (id, shop_id, type, payment_method_id, payment_method_type_id, sales_id, amount, created_by, created_at)
        VALUES (?, ?, 'sale', ?, 'pt', ?, ?, 'u1', ?)`);
      const rem = db.prepare("INSERT INTO reminders (id, shop_id, sale_id, type, due_on, remind_on) VALUES (?, ?, ?, 'sale', '2026-01-02', '2026-01-01')");
      for (let n = 0; n < SALES; n++) {
        const at = new Date(now - (n / SALES) * 90 * DAY_MS).toISOString();
        const total = 500 + (n % 50) * 100;
        const paid = n % 10 === 0 ? total / 2 : total;
        sale.run(`s${n}`, SHOP, `R-${n}`, `c${n % 500}`, total, paid, total / 5, at);
        tx.run(`t${n}`, SHOP, n % 7 === 0 ? "pm2" : "pm1", `s${n}`, paid, at);
        if (n % 10 === 0) rem.run(`r${n}`, SHOP, `s${n}`);
      }
    })();
    console.log(`seeded ${SALES} sales in ${((performance.now() - t0) / 1000).toFixed(1)} s`);

    const params = SalesLogHelpers.buildRpcParams(defaultFilters(now), 1, null);
    const bare = db.prepare("SELECT id FROM sales WHERE shop_id = ? AND deleted_at IS NULL AND created_at >= ? ORDER BY created_at DESC, id DESC LIMIT 26");
    // "Show more" far down the list: the 41st page (rows 1001 to 1025), rows only, as the log asks for it.
    const deepParams = SalesLogHelpers.buildRpcParams(defaultFilters(now), 41, null);
    const withKpis: number[] = [];
    const rowsOnly: number[] = [];
    const deep: number[] = [];
    const baseline: number[] = [];
    for (let i = 0; i < RUNS + 5; i++) {
      let t = performance.now();
      const page = await SalesListLocalRepo.getSalesLog(SHOP, params, true, now);
      const a = performance.now() - t;
      if (page.data.length !== 25 || !page.has_more || !page.kpis) throw new Error("the first page is not full");
      t = performance.now();
      await SalesListLocalRepo.getSalesLog(SHOP, params, false, now);
      const b = performance.now() - t;
      t = performance.now();
      const far = await SalesListLocalRepo.getSalesLog(SHOP, deepParams, false, now);
      const e = performance.now() - t;
      if (far.data.length !== 25) throw new Error("the 41st page is not full");
      t = performance.now();
      bare.all(SHOP, params.p_date_from);
      const c = performance.now() - t;
      if (i >= 5) (withKpis.push(a), rowsOnly.push(b), deep.push(e), baseline.push(c));
    }
    const base = quantile(baseline, 0.5);
    const line = (name: string, xs: number[]) =>
      `${name}: median ${quantile(xs, 0.5).toFixed(2)} ms, p95 ${quantile(xs, 0.95).toFixed(2)} ms, ${(quantile(xs, 0.5) / base).toFixed(0)}x the bare SELECT`;
    console.log(
      `sales log first page, ${SALES} sales, ${RUNS} runs: ${line("with key figures", withKpis)}; ${line("rows only", rowsOnly)}; ` +
        `${line("41st page (Show more at 1,000 rows), rows only", deep)}; ` +
        `bare SELECT of 26 ids median ${(base * 1000).toFixed(1)} µs, p95 ${(quantile(baseline, 0.95) * 1000).toFixed(1)} µs`,
    );
  } finally {
    d.close();
    rmSync(dir, { recursive: true, force: true });
  }
}, 600_000);
