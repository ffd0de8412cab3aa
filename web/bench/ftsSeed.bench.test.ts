// Writing a large catalogue as a first download does: products, a barcode each and a variant for
// every tenth, upserted in batches of 1,000 through the command double's real SQLite file.
// Baseline, in the same run: the same rows into a second database whose search-index triggers are
// set aside. Prints the time per batch (median, p95), how much the last batches cost against the
// first (1 when each row costs the same however large the table), and the ratio to the baseline.
import { it } from "vitest";
import { randomUUID } from "node:crypto";
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { bootedDouble } from "../test/support/boot";
import { quantile } from "./stats";

const PRODUCTS = Number(process.env.FTS_PRODUCTS ?? 100_000);
const BATCH = 1_000;
const SHOP = "shop1";

async function seed(withIndex: boolean): Promise<{ batches: number[]; total: number; indexed: number }> {
  const dir = mkdtempSync(join(tmpdir(), "brenvik-fts-"));
  const d = await bootedDouble(join(dir, "shop.db"));
  try {
    const db = d.db;
    if (!withIndex) {
      const names = db.prepare("SELECT name FROM sqlite_master WHERE type = 'trigger' AND sql LIKE '%\\_fts%' ESCAPE '\\'").all() as { name: string }[];
      for (const { name } of names) db.exec(`DROP TRIGGER ${name}`);
    }
    const inv = db.prepare(`INSERT INTO inventory (id, name, shop_id, created_by, tax_mode) VALUES (?, ?, ?, 'u1', 'global')
      ON CONFLICT ("id") DO UPDATE SET name = excluded.name`);
    const opt = db.prepare(`INSERT INTO item_options (id, shop_id, item_id, name) VALUES (?, ?, ?, ?)
      ON CONFLICT ("id") DO UPDATE SET name = excluded.name`);
    const bc = db.prepare(`INSERT INTO item_barcodes (id, shop_id, item_id, option_id, barcode, is_primary) VALUES (?, ?, ?, ?, ?, 1)
      ON CONFLICT ("id") DO UPDATE SET barcode = excluded.barcode`);
    const batches: number[] = [];
    const t0 = performance.now();
    for (let start = 1; start <= PRODUCTS; start += BATCH) {
      const t = performance.now();
      db.transaction(() => {
        for (let n = start; n < start + BATCH && n <= PRODUCTS; n++) {
          const id = randomUUID();
          inv.run(id, `Product ${n}`, SHOP);
          const option = n % 10 === 0 ? randomUUID() : null;
          if (option) opt.run(option, SHOP, id, `Size ${n}`);
          bc.run(randomUUID(), SHOP, id, option, String(n).padStart(12, "0"));
        }
      })();
      batches.push(performance.now() - t);
      // Lets the test runner's messages through between batches.
      await new Promise((resolve) => setImmediate(resolve));
    }
    const total = performance.now() - t0;
    const indexed = (db.prepare("SELECT COUNT(*) AS n FROM inventory_fts").get() as { n: number }).n;
    return { batches, total, indexed };
  } finally {
    d.close();
    rmSync(dir, { recursive: true, force: true });
  }
}

it("seeding a large catalogue through the search-index triggers", async () => {
  const aside = await seed(false);
  const kept = await seed(true);
  if (kept.indexed !== PRODUCTS) throw new Error(`the search index holds ${kept.indexed} of ${PRODUCTS} products`);
  const tenth = Math.max(1, Math.floor(kept.batches.length / 10));
  const growth = (b: number[]) => quantile(b.slice(-tenth), 0.5) / quantile(b.slice(0, tenth), 0.5);
  const line = (what: string, r: { batches: number[]; total: number }) =>
    `${what}: ${(r.total / 1000).toFixed(1)} s, per ${BATCH} median ${quantile(r.batches, 0.5).toFixed(1)} ms, ` +
    `p95 ${quantile(r.batches, 0.95).toFixed(1)} ms, last/first tenth ${growth(r.batches).toFixed(2)}`;
  console.log(
    `${PRODUCTS} products. ${line("with search index", kept)}; ${line("triggers aside", aside)}; ` +
      `with/aside median ${(quantile(kept.batches, 0.5) / quantile(aside.batches, 0.5)).toFixed(2)}x, ` +
      `total ${(kept.total / aside.total).toFixed(2)}x`,
  );
}, 1_200_000);
