// The products screen with 100,000 products in the shop database: the first page (default filters
// and sort) and a search typed as a name prefix, each read through the repository over a real SQLite
// file. Baselines, in the same run: a bare indexed SELECT of 21 rows by creation time, and a bare
// full-text MATCH of the same prefix (ranked by SQLite's bm25() and by the cached score the program
// uses). Prints medians, p95 and the ratios.
// Then the path a person sees, from a keystroke to the answer the screen shows for it: names typed
// at a steady pace, each key read as the screen reads it (at once when idle, only the newest of the
// keys that came meanwhile; an answer shown only if no key came after its own), against the same
// keys behind the former fixed 150 ms wait. Rendering is not in it. LIST_TYPED names, LIST_GAP ms.
import { it } from "vitest";
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { bootedDouble } from "../test/support/boot";
import { ProductListDbRepo, productListParams, PRODUCT_COLUMN_VIEW, PRODUCT_LIST_FILTERS } from "../src/catalogue/productListRepo";
import { latestAsk } from "../src/catalogue/latestAsk";
import { quantile, fmt } from "./stats";

const PRODUCTS = Number(process.env.LIST_PRODUCTS ?? 100_000);
const TYPED = Number(process.env.LIST_TYPED ?? 30);
const GAP_MS = Number(process.env.LIST_GAP ?? 120);
const RUNS = Number(process.env.LIST_RUNS ?? 200);
const SHOP = "shop1";
const WORDS = ["Rice", "Beans", "Tea", "Coffee", "Sugar", "Salt", "Soap", "Milk", "Bread", "Juice", "Oil", "Flour"];

it("product list first page and search", async () => {
  const dir = mkdtempSync(join(tmpdir(), "brenvik-list-"));
  const d = await bootedDouble(join(dir, "shop.db"));
  try {
    const db = d.db;
    // The program's connection settings (packages/db's pool), so the page cache is the program's.
    for (const p of ["synchronous = NORMAL", "cache_size = -65536", "mmap_size = 536870912", "temp_store = MEMORY"]) db.pragma(p);
    const t0 = performance.now();
    db.transaction(() => {
      const inv = db.prepare("INSERT INTO inventory (id, name, shop_id, created_by, tax_mode, created_at, low_stock_alert) VALUES (?, ?, ?, 'u1', 'global', ?, 5)");
      const price = db.prepare("INSERT INTO item_pricing (id, shop_id, item_id, multiplier, selling_price, cost_price, is_base) VALUES (?, ?, ?, 1, ?, ?, 1)");
      const bc = db.prepare("INSERT INTO item_barcodes (id, shop_id, item_id, barcode, is_primary) VALUES (?, ?, ?, ?, 1)");
      const stock = db.prepare("INSERT INTO stock_balance_lc (shop_id, item_id, location_id, quantity) VALUES (?, ?, 'loc1', ?)");
      const sold = db.prepare("INSERT INTO items_summary (id, shop_id, location_id, item_id, total_qty_sold, total_sales_amount, profit) VALUES (?, ?, 'loc1', ?, ?, ?, ?)");
      const link = db.prepare("INSERT INTO item_category_lists (id, shop_id, item_id, category_id) VALUES (?, ?, ?, ?)");
      db.prepare("INSERT INTO item_categories (id, shop_id, name) VALUES ('cat1', ?, 'Food')").run(SHOP);
      for (let n = 1; n <= PRODUCTS; n++) {
        const id = `item-${n}`;
        inv.run(id, `${WORDS[n % WORDS.length]} ${WORDS[(n * 7) % WORDS.length]} ${n}`, SHOP, new Date(Date.UTC(2024, 0, 1) + n * 60_000).toISOString());
        price.run(`p-${n}`, SHOP, id, 100 + (n % 900) * 10, 80);
        bc.run(`b-${n}`, SHOP, id, String(2000000000000 + n));
        stock.run(SHOP, id, n % 40);
        if (n % 3 === 0) sold.run(`s-${n}`, SHOP, id, n % 50, (n % 50) * 100, (n % 50) * 20);
        link.run(`l-${n}`, SHOP, id, "cat1");
      }
    })();
    console.log(`seeded ${PRODUCTS} products in ${((performance.now() - t0) / 1000).toFixed(1)} s`);

    const ask = (search: string) => productListParams({
      shopId: SHOP, locationId: null, search, filters: PRODUCT_LIST_FILTERS, columns: PRODUCT_COLUMN_VIEW, sortKey: "createdAt", sortDir: "desc", page: 1,
    });
    const bareFirst = db.prepare("SELECT id, name FROM inventory WHERE shop_id = ? AND deleted_at IS NULL AND is_active = 1 ORDER BY created_at DESC LIMIT 21");
    const bareSearch = db.prepare("SELECT inventory_id FROM inventory_fts WHERE inventory_fts MATCH ? ORDER BY bm25(inventory_fts) LIMIT 21");
    const bareCached = db.prepare("SELECT inventory_id FROM inventory_fts WHERE inventory_fts MATCH ? ORDER BY cached_bm25(inventory_fts, 'inventory_fts') LIMIT 21");
    if (process.env.LIST_PLAN) {
      const { productListStatement } = await import("../src/catalogue/productListSql");
      for (const q of ["", "cof"]) {
        const { sql, params } = productListStatement(ask(q), Date.now());
        console.log((db.prepare("EXPLAIN QUERY PLAN " + sql).all(params) as Array<{ detail: string }>).map((r) => r.detail).join("\n"));
        const st = db.prepare(sql);
        for (let k = 0; k < 3; k++) { const t = performance.now(); st.all(params); console.log("direct", q, (performance.now() - t).toFixed(2)); }
      }
    }
    const first: number[] = [];
    const firstBase: number[] = [];
    const search: number[] = [];
    const searchBase: number[] = [];
    const searchCached: number[] = [];
    const digitKeys: number[] = [];
    const bridge: number[] = [];
    const { SQLite } = await import("../src/db/registry");
    const page = await SQLite.getDb();
    for (let i = 0; i < RUNS + 10; i++) {
      let t = performance.now();
      const firstPage = await ProductListDbRepo.getProductList(ask(""));
      const took = performance.now() - t;
      if (firstPage.data.length !== 20 || !firstPage.has_more) throw new Error("first page is not a full page");
      t = performance.now();
      bareFirst.all(SHOP);
      const base = performance.now() - t;
      // Every keystroke of a name as typed: "c", "co", "cof", "coff", "coffee", "coffee 4", "coffee 42".
      const typed = `${WORDS[i % WORDS.length]!.toLowerCase()} ${10 + ((i * 37) % 90)}`;
      const text = typed.slice(0, 1 + (i % typed.length)).trim();
      t = performance.now();
      const found = await ProductListDbRepo.getProductList(ask(text));
      const tookSearch = performance.now() - t;
      if (found.data.length === 0) throw new Error(`no rows for ${text}`);
      if (/\d$/.test(text) && text.length > 0) digitKeys.push(tookSearch);
      t = performance.now();
      const bareText = text.toLowerCase().split(" ").map((w) => `${w}*`).join(" AND ");
      bareSearch.all(bareText);
      const baseSearch = performance.now() - t;
      t = performance.now();
      bareCached.all(bareText);
      const cachedSearch = performance.now() - t;
      t = performance.now();
      await page.query("SELECT 1 AS one", {});
      bridge.push(performance.now() - t);
      if (i >= 10) (first.push(took), firstBase.push(base), search.push(tookSearch), searchBase.push(baseSearch), searchCached.push(cachedSearch));
    }
    // Each key's wait until the screen shows an answer that includes it.
    const typeNames = async (read: (text: string, answered: () => void) => void): Promise<number[]> => {
      const waits: number[] = [];
      for (let w = 0; w < TYPED; w++) {
        const typed = `${WORDS[w % WORDS.length]!.toLowerCase()} ${10 + ((w * 53) % 90)}`;
        const keys: number[] = [];
        let shown = 0;
        let all: () => void = () => {};
        const done = new Promise<void>((resolve) => (all = resolve));
        for (let k = 1; k <= typed.length; k++) {
          keys.push(performance.now());
          read(typed.slice(0, k).trim(), () => {
            if (keys.length !== k) return; // a later key came: this answer is dropped
            const now = performance.now();
            for (; shown < k; shown++) waits.push(now - keys[shown]!);
            if (shown === typed.length) all();
          });
          await new Promise((r) => setTimeout(r, GAP_MS));
        }
        await done;
      }
      return waits;
    };
    const run = latestAsk();
    const atOnce = await typeNames((text, answered) => run(() => ProductListDbRepo.getProductList(ask(text)).then(answered)));
    let timer: ReturnType<typeof setTimeout> | undefined;
    const waited = await typeNames((text, answered) => {
      clearTimeout(timer);
      timer = setTimeout(() => void ProductListDbRepo.getProductList(ask(text)).then(answered), 150);
    });
    const ratio = (a: number[], b: number[]) => (quantile(a, 0.5) / quantile(b, 0.5)).toFixed(1);
    console.log(`first page, ${PRODUCTS} products, ${RUNS} runs: ${fmt(first)}; bare indexed SELECT ${fmt(firstBase)}; ratio ${ratio(first, firstBase)}x`);
    console.log(`search, ${PRODUCTS} products, ${RUNS} runs: ${fmt(search)}; bare MATCH ranked by bm25() ${fmt(searchBase)}; ratio ${ratio(search, searchBase)}x; ` +
      `bare MATCH ranked by cached_bm25() ${fmt(searchCached)}; ` +
      `limit 20 ms p95: ${quantile(search, 0.95) < 20 ? "within" : "OVER"}`);
    console.log(`keystrokes ending in a digit: ${fmt(digitKeys)}; a bare "SELECT 1" through the page's database handle: ${fmt(bridge)}`);
    console.log(`keystroke to answer, ${TYPED} names typed a key per ${GAP_MS} ms: ${fmt(atOnce)}; ratio to the search alone ${ratio(atOnce, search)}x; ` +
      `behind the 150 ms wait ${fmt(waited)}; limit 20 ms p95: ${quantile(atOnce, 0.95) < 20 ? "within" : "OVER"}`);
  } finally {
    d.close();
    rmSync(dir, { recursive: true, force: true });
  }
}, 900_000);
