// A scan to its cart line with 100,000 products in the shop database: the keystroke burst ended by
// Enter, the code looked up through the command double over a real SQLite file, the row read with
// its tiers and offers, and the line built in the cart store. Baseline, in the same run: the bare
// indexed SELECT of the same barcode straight on the database. Prints medians, p95 and the ratio.
import { it } from "vitest";
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { bootedDouble } from "../test/support/boot";
import { createScanListener } from "../src/selling/cartScan";
import { ProductSelectorPulls, type SelectorPlace } from "../src/selling/cartPulls";
import { ProductSelectorActions, useProductSelectorStore } from "../src/selling/cartStore";
import { InStoreBarcode } from "../src/selling/cartBarcodes";
import { quantile } from "./stats";

const PRODUCTS = Number(process.env.SCAN_PRODUCTS ?? 100_000);
const RUNS = Number(process.env.SCAN_RUNS ?? 200);
const SHOP = "shop1";
const LOC = "loc1";

const code = (n: number) => InStoreBarcode.make(String(n).padStart(10, "0"));

it("scan to cart line", async () => {
  const dir = mkdtempSync(join(tmpdir(), "brenvik-scan-"));
  const d = await bootedDouble(join(dir, "shop.db"));
  try {
    const db = d.db;
    const t0 = performance.now();
    // Seeded through the search-index triggers, as the sync engine's first download writes rows.
    db.transaction(() => {
      const inv = db.prepare("INSERT INTO inventory (id, name, shop_id, created_by, tax_mode) VALUES (?, ?, ?, 'u1', 'global')");
      const price = db.prepare("INSERT INTO item_pricing (id, shop_id, item_id, multiplier, selling_price, cost_price, is_base) VALUES (?, ?, ?, ?, ?, ?, ?)");
      const bc = db.prepare("INSERT INTO item_barcodes (id, shop_id, item_id, barcode, is_primary) VALUES (?, ?, ?, ?, 1)");
      const stock = db.prepare("INSERT INTO stock_balance_lc (shop_id, item_id, location_id, quantity) VALUES (?, ?, ?, ?)");
      const camp = db.prepare("INSERT INTO shop_campaign_items (id, shop_id, campaign_id, item_id) VALUES (?, ?, ?, ?)");
      db.prepare(`INSERT INTO shop_campaigns (id, shop_id, name, discount_type, discount_value, status, starts_at, ends_at)
        VALUES ('c1', ?, 'Sale', 'percentage', 10, 'active', '2000-01-01T00:00:00.000Z', '2100-01-01T00:00:00.000Z')`).run(SHOP);
      for (let n = 1; n <= PRODUCTS; n++) {
        const id = `item-${n}`;
        inv.run(id, `Product ${n}`, SHOP);
        price.run(`p-${n}`, SHOP, id, 1, 100 + (n % 900) * 10, 80, 1);
        if (n % 10 === 0) price.run(`pk-${n}`, SHOP, id, 6, 5000, 4000, 0);
        bc.run(`b-${n}`, SHOP, id, code(n));
        stock.run(SHOP, id, LOC, 50);
        if (n % 20 === 0) camp.run(`ci-${n}`, SHOP, "c1", id);
      }
    })();
    console.log(`seeded ${PRODUCTS} products in ${((performance.now() - t0) / 1000).toFixed(1)} s`);

    const place: SelectorPlace = { shopId: SHOP, locationId: LOC, kind: "SALES" };
    const bare = db.prepare("SELECT item_id FROM item_barcodes WHERE shop_id = ? AND barcode = ? AND deleted_at IS NULL");
    const scans: number[] = [];
    const baseline: number[] = [];
    let pending: Promise<unknown> = Promise.resolve();
    const listener = createScanListener(
      { onScan: (c) => (pending = ProductSelectorPulls.pullProductByBarcode(c, place)), onScanQty: () => {}, onClearQty: () => {} },
      { set: () => null, clear: () => {} },
    );
    for (let i = 0; i < RUNS + 10; i++) {
      const n = 1 + ((i * 7919) % PRODUCTS);
      const text = code(n);
      // Nothing loaded: every scan goes to the database, the slow road.
      ProductSelectorActions.clearCart("SALES");
      useProductSelectorStore.setState({ barcodeProductMap: {}, productsMap: {} });
      let t = performance.now();
      for (const ch of text) listener.key(ch, i * 1000, false);
      listener.key("Enter", i * 1000, false);
      await pending;
      const took = performance.now() - t;
      if (!useProductSelectorStore.getState().carts.SALES.selectedProductMap[`item-${n}`]) throw new Error(`scan of ${text} added no line`);
      t = performance.now();
      bare.get(SHOP, text);
      const base = performance.now() - t;
      if (i >= 10) (scans.push(took), baseline.push(base));
    }
    const m = quantile(scans, 0.5);
    const p95 = quantile(scans, 0.95);
    const b = quantile(baseline, 0.5);
    console.log(
      `scan to cart line, ${PRODUCTS} products, ${RUNS} scans: median ${m.toFixed(2)} ms, p95 ${p95.toFixed(2)} ms; ` +
        `bare barcode SELECT median ${(b * 1000).toFixed(1)} µs, p95 ${(quantile(baseline, 0.95) * 1000).toFixed(1)} µs; ` +
        `scan/bare ${(m / b).toFixed(0)}x; limit 16 ms p95: ${p95 < 16 ? "within" : "OVER"}`,
    );
  } finally {
    d.close();
    rmSync(dir, { recursive: true, force: true });
  }
}, 600_000);
