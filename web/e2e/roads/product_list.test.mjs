// An owner finds a product in the products list by its barcode and by the first letters of its name,
// looks at one location's products and shows an optional column.
import assert from "node:assert/strict";
import { after, before, describe, test } from "node:test";
import { tillSql } from "../lib/native.mjs";
import { Harness, missingForScreens } from "../lib/harness.mjs";
import { signInThroughDouble } from "../lib/session.mjs";
import { waitForShopStock } from "../lib/shopStock.mjs";
import { ProductsPage } from "../pages/ProductsPage.mjs";

describe("product list", { skip: missingForScreens() ?? false }, () => {
  /** @type {Harness} */
  let h;
  let program;

  before(async () => {
    h = await Harness.open("product-list");
    program = await h.startProgram("office");
    await program.resize(1280, 800);
    await signInThroughDouble(program, h.double);
    // The road reads the demo shop's products and stock from this computer's database: a busy machine's
    // first sync may still be bringing them down.
    await waitForShopStock(program, h.double);
  });
  after(async () => h?.close());

  test("a barcode puts its product first; a name prefix finds it; one location narrows the list; a column shows", async () => {
    const [item] = await tillSql(program, "query_local", "SELECT id, shop_id, name FROM inventory WHERE deleted_at IS NULL AND is_active = 1 ORDER BY name DESC LIMIT 1");
    await tillSql(program, "execute_local", "INSERT INTO item_barcodes (id, shop_id, item_id, barcode, is_primary) VALUES ('bc-road', :shop, :item, 'ROAD-777001', 1)",
      { shop: item.shop_id, item: item.id });
    await tillSql(program, "execute_local", "INSERT INTO shop_locations (id, shop_id, name) VALUES ('loc-road', :shop, 'Road store')", { shop: item.shop_id });
    await tillSql(program, "execute_local", `INSERT INTO stock_ledger (id, shop_id, item_id, location_id, delta, reason, created_by)
      VALUES ('led-road', :shop, :item, 'loc-road', 3, 'opening_stock', 'road')`, { shop: item.shop_id, item: item.id });
    const page = await new ProductsPage(program.driver).open();
    await page.waitForRows((ids) => ids.length === 20, "the first page of 20");
    await program.screenshot("products");

    await page.search("ROAD-777001");
    const byCode = await page.waitForRows((ids) => ids.length === 1 && ids[0] === item.id, "the barcode's product alone");
    assert.deepEqual(byCode, [item.id]);
    await program.screenshot("by-barcode");

    const prefix = String(item.name).slice(0, 4);
    await page.search(prefix);
    await page.waitForRows((ids) => ids.includes(item.id) && ids.length > 0, `no row for the prefix ${prefix}`);
    await program.screenshot("by-name");

    // The second location, where only this product has stock: the list and its figures narrow to it.
    await page.chooseLocation("Road store");
    await page.waitForRows((ids) => ids.length === 1 && ids[0] === item.id, "the second location's one product");
    await program.driver.wait(async () => (await page.figure("Total products").catch(() => "")) === "Total products: 1", 15000, "the figures did not narrow");

    assert.equal((await page.columns()).includes("Last sold"), false);
    await page.toggleColumn("Last sold");
    await program.driver.wait(async () => (await page.columns()).includes("Last sold"), 10000, "the Last sold column did not show");
    await program.screenshot("location-and-column");
  });
});
