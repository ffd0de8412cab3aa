// Product performance over the last 30 days with 50,000 sales (two lines each) of 2,000 products in the
// shop database: the list's first page, the key figures, the daily trend and the category comparison,
// read through the command double over a real SQLite file. Baseline, in the same run: the bare GROUP BY
// of the period's lines per product straight on the database. Prints medians, p95 and the ratios.
import { it } from "vitest";
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { bootedDouble } from "../test/support/boot";
import { LagosDays } from "../src/periods/lagosDays";
import { ProductPerformanceLocal } from "../src/productPerformance/perfLocalRepo";
import type { PerfQuery } from "../src/productPerformance/perfTypes";
import { quantile } from "./stats";

const SALES = Number(process.env.PERF_SALES ?? 50_000);
const PRODUCTS = 2_000;
const RUNS = Number(process.env.PERF_RUNS ?? 30);
const SHOP = "shop1";
const DAY_MS = 86_400_000;

it("product performance over 30 days", async () => {
  const dir = mkdtempSync(join(tmpdir(), "brenvik-perf-"));
  const d = await bootedDouble(join(dir, "shop.db"));
  try {
    const db = d.db;
    const now = Date.now();
    db.transaction(() => {
      db.prepare("INSERT INTO shop_locations (id, shop_id, name) VALUES ('l1', ?, 'Main'), ('l2', ?, 'Back')").run(SHOP, SHOP);
      const product = db.prepare("INSERT INTO inventory (id, shop_id, name, brand_id, created_by) VALUES (?, ?, ?, ?, 'u1')");
      const link = db.prepare("INSERT INTO item_category_lists (id, shop_id, item_id, category_id) VALUES (?, ?, ?, ?)");
      for (let c = 0; c < 20; c++) db.prepare("INSERT INTO item_categories (id, shop_id, name) VALUES (?, ?, ?)").run(`k${c}`, SHOP, `Category ${c}`);
      for (let b = 0; b < 40; b++) db.prepare("INSERT INTO item_brands (id, shop_id, name) VALUES (?, ?, ?)").run(`b${b}`, SHOP, `Brand ${b}`);
      for (let p = 0; p < PRODUCTS; p++) {
        product.run(`p${p}`, SHOP, `Product ${p}`, `b${p % 40}`);
        link.run(`kl${p}`, SHOP, `p${p}`, `k${p % 20}`);
      }
    })();
    // Sales go in by chunks with a pause between, so that the test worker still answers its runner.
    const sale = db.prepare(`INSERT INTO sales (id, shop_id, receipt_no, customer_id, quantity, total_price, profit, sold_by, sales_location_id, created_at)
        VALUES (?, ?, ?, 'c1', 2, 1000, 200, 'u1', ?, ?)`);
    const line = db.prepare(`INSERT INTO sold_items (id, sales_id, item_id, quantity, total_price, total_profit, shop_id, created_by, created_at)
        VALUES (?, ?, ?, 1, 500, 100, ?, 'u1', ?)`);
    for (let from = 0; from < SALES; from += 2_000) {
      db.transaction(() => {
        for (let n = from; n < Math.min(SALES, from + 2_000); n++) {
          const at = new Date(now - (n / SALES) * 30 * DAY_MS).toISOString();
          sale.run(`s${n}`, SHOP, `R-${n}`, n % 3 ? "l1" : "l2", at);
          line.run(`s${n}a`, `s${n}`, `p${(n * 7) % PRODUCTS}`, SHOP, at);
          line.run(`s${n}b`, `s${n}`, `p${(n * 13) % PRODUCTS}`, SHOP, at);
        }
      })();
      await new Promise((r) => setTimeout(r, 0));
    }

    const today = LagosDays.today(now);
    const q: PerfQuery = { shopId: SHOP, start: LagosDays.addDays(today, -29), end: today };
    const from = LagosDays.bound(q.start);
    const bare = db.prepare(
      `SELECT si.item_id, SUM(si.quantity), SUM(si.total_price) FROM sales s JOIN sold_items si ON si.sales_id = s.id
       WHERE s.shop_id = ? AND s.deleted_at IS NULL AND s.created_at >= ? GROUP BY si.item_id`,
    );
    const reads: Record<string, () => Promise<unknown>> = {
      list: () => ProductPerformanceLocal.list(q, { limit: 25, offset: 0, sortKey: "revenue", sortDir: "desc" }),
      kpis: () => ProductPerformanceLocal.kpis(q),
      trend: () => ProductPerformanceLocal.trend(q, "daily", null),
      categories: () => ProductPerformanceLocal.categories(q),
    };
    const times: Record<string, number[]> = { list: [], kpis: [], trend: [], categories: [], bare: [] };
    for (let i = 0; i < RUNS + 3; i++) {
      for (const [name, read] of Object.entries(reads)) {
        const t = performance.now();
        await read();
        if (i >= 3) times[name]!.push(performance.now() - t);
      }
      const t = performance.now();
      bare.all(SHOP, from);
      if (i >= 3) times.bare!.push(performance.now() - t);
    }
    const base = quantile(times.bare!, 0.5);
    const parts = Object.keys(reads).map(
      (name) => `${name} median ${quantile(times[name]!, 0.5).toFixed(1)} ms, p95 ${quantile(times[name]!, 0.95).toFixed(1)} ms (${(quantile(times[name]!, 0.5) / base).toFixed(1)}x)`,
    );
    console.log(
      `product performance, ${SALES} sales of ${PRODUCTS} products over 30 days, ${RUNS} runs: ${parts.join("; ")}; ` +
        `bare GROUP BY median ${base.toFixed(1)} ms, p95 ${quantile(times.bare!, 0.95).toFixed(1)} ms`,
    );
  } finally {
    d.close();
    rmSync(dir, { recursive: true, force: true });
  }
}, 900_000);
