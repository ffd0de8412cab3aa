// A product's stock history with 50,000 entries in the shop database (two locations, the newest 200
// still on this till), among 20,000 entries of other products: the first, a middle and the last page
// with the balance after each entry, read through the repository over a real SQLite file. Twice: with
// the balances the server stamps on the entries it confirmed, and without any (the worst case, every
// balance a running sum). Baseline, in the same run: a bare indexed SELECT of the same page's rows by
// time at the same offset. Prints medians, p95 and the ratios. BENCH_KEEP=1 keeps the database file for a look
// at its query plans.
import { it } from "vitest";
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { bootedDouble } from "../test/support/boot";
import { STOCK_PAGE_SIZE, StockDetailRepo } from "../src/stock/stockDetailRepo";
import { STOCK_BALANCE_REPAIR } from "../src/db/schema/balances";
import { quantile, fmt } from "./stats";

const ENTRIES = Number(process.env.STOCK_ENTRIES ?? 50_000);
const UNSENT = 200;
const OTHERS = 20_000;
const RUNS = Number(process.env.STOCK_RUNS ?? 40);
const SHOP = "shop1";
const ITEM = "item-busy";
const DAY_MS = 86_400_000;

for (const stamped of [true, false]) {
  it(`stock history pages, ${stamped ? "with the server's balances" : "without stored balances"}`, async () => {
    const dir = mkdtempSync(join(tmpdir(), "brenvik-stock-"));
    const d = await bootedDouble(join(dir, "shop.db"));
    try {
      const db = d.db;
      for (const p of ["synchronous = NORMAL", "cache_size = -65536", "mmap_size = 536870912", "temp_store = MEMORY"]) db.pragma(p);
      const now = Date.parse("2026-12-14T12:00:00.000Z");
      const t0 = performance.now();
      // The balance trigger sums a key's whole ledger on each insert, which makes seeding quadratic;
      // the cache is filled once afterwards by the start-up repair.
      db.prepare("DROP TRIGGER IF EXISTS trg_stock_ledger_balance_insert").run();
      db.transaction(() => {
        db.prepare("INSERT INTO users (id, full_name, email) VALUES ('u1', 'Ada', 'a@x.test')").run();
        db.prepare("INSERT INTO shop_locations (id, shop_id, name) VALUES ('main', ?, 'Main'), ('back', ?, 'Back')").run(SHOP, SHOP);
        const row = db.prepare(`INSERT INTO stock_ledger (id, shop_id, item_id, location_id, delta, reason, occurred_at, created_at, balance_after, entry_no, sync_seq, created_by)
          VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 'u1')`);
        const balance = new Map<string, number>();
        const entryNo = new Map<string, number>();
        for (let n = 0; n < ENTRIES; n++) {
          const loc = n % 10 === 9 ? "back" : "main";
          const unsent = n >= ENTRIES - UNSENT;
          const delta = n % 25 === 0 ? 60 : n % 97 === 0 ? -3 : -1;
          const at = new Date(now - 85 * DAY_MS + (n / ENTRIES) * 85 * DAY_MS).toISOString();
          const b = (balance.get(loc) ?? 0) + delta;
          const no = (entryNo.get(loc) ?? 0) + 1;
          balance.set(loc, b);
          if (!unsent) entryNo.set(loc, no);
          row.run(`e${n}`, SHOP, ITEM, loc, delta, delta > 0 ? "purchase" : n % 97 === 0 ? "adjustment" : "sale", at, at,
            unsent || !stamped ? null : b, unsent ? null : no, unsent ? 0 : n + 1);
        }
        for (let n = 0; n < OTHERS; n++) {
          const at = new Date(now - 85 * DAY_MS + (n / OTHERS) * 85 * DAY_MS).toISOString();
          row.run(`o${n}`, SHOP, `item-${n % 400}`, "main", n % 5 === 0 ? 10 : -1, "sale", at, at, null, Math.floor(n / 400) + 1, ENTRIES + n + 1);
        }
      })();
      db.exec(STOCK_BALANCE_REPAIR);
      console.log(`seeded ${ENTRIES} entries of one product and ${OTHERS} of others in ${((performance.now() - t0) / 1000).toFixed(1)} s`);

      const listed = ENTRIES;
      const last = Math.ceil(listed / STOCK_PAGE_SIZE);
      const since = new Date(now - 90 * DAY_MS).toISOString();
      const bare = db.prepare(
        "SELECT id, delta, reason, occurred_at FROM stock_ledger WHERE shop_id = ? AND item_id = ? AND option_id IS NULL AND occurred_at >= ? ORDER BY occurred_at DESC LIMIT ? OFFSET ?",
      );
      for (const [where, page] of [["first", 1], ["middle", Math.ceil(last / 2)], ["last", last]] as const) {
        const took: number[] = [];
        const base: number[] = [];
        for (let i = 0; i < RUNS + 3; i++) {
          let t = performance.now();
          const got = await StockDetailRepo.getStockLedger({ shopId: SHOP, itemId: ITEM, optionId: null, locationId: null, reasons: [], page }, now);
          const a = performance.now() - t;
          if (got.data.length === 0 || got.data.some((e) => e.balanceAfter === null) || (page < last) !== got.has_more) throw new Error(`page ${page} is not as expected`);
          t = performance.now();
          bare.all(SHOP, ITEM, since, STOCK_PAGE_SIZE + 1, (page - 1) * STOCK_PAGE_SIZE);
          const b = performance.now() - t;
          if (i >= 3) (took.push(a), base.push(b));
        }
        const ratio = (quantile(took, 0.5) / quantile(base, 0.5)).toFixed(0);
        console.log(`stock history ${stamped ? "stamped" : "unstamped"}, ${where} page (${page} of ${last}), ${RUNS} runs: ${fmt(took)}; bare SELECT ${fmt(base)}; ` +
          `ratio ${ratio}x; goal 50 ms: ${quantile(took, 0.95) <= 50 ? "within" : "OVER"}`);
      }
    } finally {
      d.close();
      if (process.env.BENCH_KEEP) console.log("kept", dir); else rmSync(dir, { recursive: true, force: true });
    }
  }, 1_800_000);
}
