// The customers list with 20,000 customers and 200,000 sales in the shop database: the first, a middle
// and the last page, by creation (the list's default), by 30-day spend and with the "owes" filter,
// each read through the repository over a real SQLite file. Baseline, in the same run: a bare indexed
// SELECT of the same page's customer rows (by creation time at the same offset, or by the page's ids
// for the other orders). Prints medians, p95 and the ratios. BENCH_KEEP=1 keeps the database file for a look
// at its query plans.
import { it } from "vitest";
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { bootedDouble } from "../test/support/boot";
import { CUSTOMER_LIST_PAGE_SIZE, CustomersLocalPullRepo, type CustomerListQuery } from "../src/customers/CustomersListPullRepo";
import { quantile, fmt } from "./stats";

const CUSTOMERS = Number(process.env.CUSTOMERS ?? 20_000);
const SALES = Number(process.env.CUSTOMER_SALES ?? 200_000);
const RUNS = Number(process.env.CUSTOMER_RUNS ?? 40);
const SHOP = "shop1";
const DAY_MS = 86_400_000;

it("customers list pages", async () => {
  const dir = mkdtempSync(join(tmpdir(), "brenvik-customers-"));
  const d = await bootedDouble(join(dir, "shop.db"));
  try {
    const db = d.db;
    // The program's connection settings (packages/db's pool), so the page cache is the program's.
    for (const p of ["synchronous = NORMAL", "cache_size = -65536", "mmap_size = 536870912", "temp_store = MEMORY"]) db.pragma(p);
    const now = Date.parse("2026-12-14T12:00:00.000Z");
    const t0 = performance.now();
    db.transaction(() => {
      db.prepare("INSERT INTO users (id, full_name, email) VALUES ('u1', 'Ada', 'a@x.test')").run();
      const cust = db.prepare("INSERT INTO customers (id, name, phone, shop_id, created_by, is_default, is_active, created_at, deleted_at) VALUES (?, ?, ?, ?, 'u1', ?, ?, ?, ?)");
      const first = ["Ada", "Bola", "Chidi", "Dayo", "Emeka", "Funmi", "Gbenga", "Halima", "Ife", "Jide"];
      for (let c = 0; c < CUSTOMERS; c++) {
        const created = new Date(now - 3 * 365 * DAY_MS + (c / CUSTOMERS) * 3 * 365 * DAY_MS).toISOString();
        cust.run(`c${c}`, c === 0 ? "Walk-in" : `${first[c % 10]} ${(c * 7919) % 100_003}`, `080${String(c).padStart(8, "0")}`, SHOP,
          c === 0 ? 1 : 0, c % 50 === 7 ? 0 : 1, created, c % 200 === 3 ? created : null);
      }
      const sale = db.prepare(`INSERT INTO sales (id, shop_id, receipt_no, customer_id, quantity, total_price, deposit, profit, sold_by, created_at, deleted_at)
        VALUES (?, ?, ?, ?, 1, ?, ?, 0, 'u1', ?, ?)`);
      for (let n = 0; n < SALES; n++) {
        // A third of the sales to the walk-in customer, the rest spread unevenly over the others.
        const who = n % 3 === 0 ? 0 : 1 + ((n * 2654435761) % (CUSTOMERS - 1));
        const at = new Date(now - (n / SALES) * 365 * DAY_MS).toISOString();
        const total = 500 + (n % 40) * 250;
        sale.run(`s${n}`, SHOP, `R-${n}`, `c${who}`, total, n % 11 === 0 ? total - 300 : total, at, n % 97 === 0 ? at : null);
      }
      // The server's daily figures of those sales (one location).
      db.prepare(`INSERT INTO daily_customer_sales (id, shop_id, customer_id, sales_location_id, date, total_sales, total_orders, updated_at)
        SELECT 'd' || customer_id || substr(created_at, 1, 10), shop_id, customer_id, 'loc1', substr(created_at, 1, 10), SUM(grand_total), COUNT(*), MAX(created_at)
          FROM sales WHERE deleted_at IS NULL GROUP BY customer_id, substr(created_at, 1, 10)`).run();
    })();
    const live = (db.prepare("SELECT COUNT(*) AS n FROM customers WHERE shop_id = ? AND deleted_at IS NULL").get(SHOP) as { n: number }).n;
    const daily = (db.prepare("SELECT COUNT(*) AS n FROM daily_customer_sales").get() as { n: number }).n;
    console.log(`seeded ${CUSTOMERS} customers (${live} live), ${SALES} sales, ${daily} daily rows in ${((performance.now() - t0) / 1000).toFixed(1)} s`);

    const bareByCreation = db.prepare(
      "SELECT id, name, phone, email, is_active, created_at FROM customers WHERE shop_id = ? AND deleted_at IS NULL ORDER BY created_at DESC LIMIT ? OFFSET ?",
    );
    const bareByIds = db.prepare("SELECT id, name, phone, email, is_active, created_at FROM customers WHERE id IN (SELECT value FROM json_each(?))");
    const cases: Array<[string, Partial<CustomerListQuery>, "creation" | "ids"]> = [
      ["by creation", {}, "creation"],
      ["by 30-day spend", { sortKey: "spent30d", sortDir: "desc" }, "ids"],
      ["owing, by name", { isOwing: true, sortKey: "name", sortDir: "asc" }, "ids"],
    ];
    for (const [label, extra, base] of cases) {
      const owing = extra.isOwing ? (db.prepare(
        "SELECT COUNT(DISTINCT customer_id) AS n FROM sales WHERE shop_id = ? AND deleted_at IS NULL AND amount_due > 0 AND customer_id IN (SELECT id FROM customers WHERE deleted_at IS NULL)",
      ).get(SHOP) as { n: number }).n : live;
      const last = Math.ceil(owing / CUSTOMER_LIST_PAGE_SIZE);
      for (const [where, page] of [["first", 1], ["middle", Math.ceil(last / 2)], ["last", last]] as const) {
        const took: number[] = [];
        const bare: number[] = [];
        for (let i = 0; i < RUNS + 3; i++) {
          let t = performance.now();
          const got = await CustomersLocalPullRepo.getCustomers({ shopId: SHOP, page, limit: CUSTOMER_LIST_PAGE_SIZE, ...extra }, now);
          const a = performance.now() - t;
          if (got.data.length === 0 || (page < last) !== got.has_more) throw new Error(`${label} page ${page} is not as expected`);
          t = performance.now();
          if (base === "creation") bareByCreation.all(SHOP, CUSTOMER_LIST_PAGE_SIZE + 1, (page - 1) * CUSTOMER_LIST_PAGE_SIZE);
          else bareByIds.all(JSON.stringify(got.data.map((r) => r.id)));
          const b = performance.now() - t;
          if (i >= 3) (took.push(a), bare.push(b));
        }
        const ratio = (quantile(took, 0.5) / quantile(bare, 0.5)).toFixed(0);
        console.log(`customers ${label}, ${where} page (${page} of ${last}), ${RUNS} runs: ${fmt(took)}; bare SELECT ${fmt(bare)}; ratio ${ratio}x; ` +
          `goal 50 ms: ${quantile(took, 0.95) <= 50 ? "within" : "OVER"}`);
      }
    }
  } finally {
    d.close();
    if (process.env.BENCH_KEEP) console.log("kept", dir); else rmSync(dir, { recursive: true, force: true });
  }
}, 1_800_000);
