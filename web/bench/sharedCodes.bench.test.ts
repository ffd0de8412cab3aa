// What the products screen's list of codes held by more than one product costs to read on a shop of
// 100,000 products, each with a code and a tenth with a second one, ten codes shared: beside the
// screen's first page of products, which it reads on opening anyway. And a scan's look-up, which now
// reads every row holding the code's form, beside the same look-up of a code one product holds.
import { it } from "vitest";
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { bootedDouble } from "../test/support/boot";
import { productListParams, PRODUCT_COLUMN_VIEW, PRODUCT_LIST_FILTERS, ProductListRepo } from "../src/catalogue/productListRepo";
import { CodeHoldersRepo } from "../src/products/codeHoldersRepo";
import { ProductSelectorLocalRepo } from "../src/selling/cartProductsRepo";
import { fmt, quantile } from "./stats";

const PRODUCTS = Number(process.env.SHARED_CODES_PRODUCTS ?? 100_000);
const RUNS = Number(process.env.SHARED_CODES_RUNS ?? 40);
const SHOP = "shop1";
const LOC = "loc1";

async function timed(fn: () => Promise<unknown>): Promise<number> {
  const t = performance.now();
  await fn();
  return performance.now() - t;
}

it("the shared codes' list and a shared code's scan on 100,000 products", async () => {
  const dir = mkdtempSync(join(tmpdir(), "brenvik-shared-codes-"));
  const d = await bootedDouble(join(dir, "shop.db"));
  try {
    const db = d.db;
    const code = (n: number) => `2${String(n).padStart(12, "0")}`;
    db.transaction(() => {
      const item = db.prepare("INSERT INTO inventory (id, name, shop_id, created_by) VALUES (?, ?, ?, 'u1')");
      const price = db.prepare("INSERT INTO item_pricing (id, shop_id, item_id, selling_price, cost_price, is_base, multiplier) VALUES (?, ?, ?, 100, 50, 1, 1)");
      const stock = db.prepare("INSERT INTO stock_balance_lc (shop_id, item_id, location_id, quantity) VALUES (?, ?, ?, 5)");
      const bc = db.prepare("INSERT INTO item_barcodes (id, shop_id, item_id, barcode, is_primary) VALUES (?, ?, ?, ?, ?)");
      for (let n = 1; n <= PRODUCTS; n++) {
        item.run(`item-${n}`, `Product ${n}`, SHOP);
        price.run(`p-${n}`, SHOP, `item-${n}`);
        stock.run(SHOP, `item-${n}`, LOC);
        bc.run(`b-${n}`, SHOP, `item-${n}`, code(n), 1);
        if (n % 10 === 0) bc.run(`b2-${n}`, SHOP, `item-${n}`, `X-${n}`, 0);
      }
      // Ten codes an older version left on a second product in another spelling.
      for (let k = 1; k <= 10; k++) bc.run(`shared-${k}`, SHOP, `item-${k + 1}`, code(k * 1000).replace(/(\d{4})/g, "$1-"), 0);
    })();

    const shared: number[] = [];
    const page: number[] = [];
    const sharedScan: number[] = [];
    const plainScan: number[] = [];
    const params = productListParams({
      shopId: SHOP, locationId: null, search: "", filters: PRODUCT_LIST_FILTERS, columns: PRODUCT_COLUMN_VIEW, sortKey: "name", sortDir: "asc", page: 1, limit: 50,
    });
    for (let i = 0; i < RUNS; i++) {
      let list: unknown[] = [];
      shared.push(await timed(async () => (list = await CodeHoldersRepo.shared(SHOP))));
      if (list.length !== 10) throw new Error(`${list.length} shared codes`);
      page.push(await timed(() => ProductListRepo.getProductList(params)));
      const k = 1 + (i % 10);
      sharedScan.push(await timed(() => ProductSelectorLocalRepo.getProductByBarcode(SHOP, code(k * 1000), LOC, "SALES")));
      plainScan.push(await timed(() => ProductSelectorLocalRepo.getProductByBarcode(SHOP, code(50_000 + i), LOC, "SALES")));
    }
    const ratio = (a: number[], b: number[], q: number) => (quantile(a, q) / quantile(b, q)).toFixed(2);
    console.log(`${PRODUCTS} products, ${RUNS} runs: shared codes' list ${fmt(shared)}; products' first page ${fmt(page)} (list/page median ${ratio(shared, page, 0.5)}x, p95 ${ratio(shared, page, 0.95)}x)`);
    console.log(`a scan of a shared code ${fmt(sharedScan)}; of a code one product holds ${fmt(plainScan)} (median ${ratio(sharedScan, plainScan, 0.5)}x, p95 ${ratio(sharedScan, plainScan, 0.95)}x)`);
  } finally {
    d.close();
    rmSync(dir, { recursive: true, force: true });
  }
}, 600_000);
