// Barcodes as a new owner meets them on a fresh demo shop: the shop's own products scan at the till
// (a scanner's burst on the page and into the focused search field) and are found by their codes in
// the products search, typed plain or grouped; a product saved with a hyphenated code on the product
// page is found by a scan of that code, which a scanner reads without the hyphens. On the products
// screen a code scanned into the focused search opens its product's panel wherever the product is in
// the list.
import assert from "node:assert/strict";
import { after, before, describe, test } from "node:test";
import webdriver from "selenium-webdriver";
import { Harness, missingForScreens } from "../lib/harness.mjs";
import { tillSql } from "../lib/native.mjs";
import { keyboardScan } from "../lib/scanner.mjs";
import { lineOnScreen } from "../lib/screen.mjs";
import { signInThroughDouble } from "../lib/session.mjs";
import { ProductPage } from "../pages/ProductPage.mjs";
import { ProductsPage } from "../pages/ProductsPage.mjs";
import { SideMenu } from "../pages/SideMenu.mjs";
import { TillPage } from "../pages/TillPage.mjs";

const { Key } = webdriver;

describe("barcodes", { skip: missingForScreens() ?? false }, () => {
  /** @type {Harness} */
  let h;
  let program;
  before(async () => {
    h = await Harness.open("barcodes");
    program = await h.startProgram("till");
    await program.driver.manage().window().setRect({ width: 1280, height: 800 }).catch(() => {});
    await signInThroughDouble(program, h.double);
  });
  after(async () => h?.close());

  /** A seeded product by name with its barcode, as the demo shop holds them. */
  async function seeded(name) {
    const item = (await h.double.control("GET", "rows?table=inventory")).rows.find((r) => r.name === name);
    const code = (await h.double.control("GET", "rows?table=item_barcodes")).rows.find((b) => b.item_id === item.id && b.deleted_at == null);
    assert.ok(code, `the demo shop has a barcode for ${name}`);
    return { id: item.id, name, code: code.barcode };
  }

  const failed = (name) => async (e) => {
    await program.screenshot(name).catch(() => {});
    throw e;
  };

  test("the demo shop's products scan at the till and are found by their codes in the products search", async () => {
    const rice = await seeded("Rice (medium)");
    assert.equal(rice.code, "2000000000022");
    const cocoa = await seeded("Cocoa drink (carton)");
    const beans = await seeded("Beans (small)");

    const till = await new TillPage(program.driver).open();
    await (async () => {
      await till.scan(rice.code);
      // The first scan also waits for the till's first read of its products, slow on a loaded machine.
      await till.waitFor(async () => (await till.cartLines()).some((l) => l.name === rice.name && l.qty === 1), `${rice.name} in the cart`, 60000);
      await till.scan(cocoa.code);
      await till.waitFor(async () => (await till.cartLines()).some((l) => l.name === cocoa.name), `${cocoa.name} in the cart`);
      await till.press(Key.F2);
      await till.waitFor(() => program.driver.executeScript(`return document.activeElement?.getAttribute("aria-label") === "Search or scan";`), "the search field focused by F2");
      await till.scanIntoSearch(beans.code);
      await till.waitFor(async () => (await till.cartLines()).some((l) => l.name === beans.name), `${beans.name} in the cart`);
      assert.deepEqual((await till.cartLines()).map((l) => [l.name, l.qty]), [[rice.name, 1], [cocoa.name, 1], [beans.name, 1]]);
      assert.equal(await lineOnScreen(program.driver, "No product with this barcode"), null);
      assert.equal(await lineOnScreen(program.driver, /^New product$/), null, "no product form for a code the shop has");
      await program.screenshot("seeded-scanned");
    })().catch(failed("seeded-scan-failed"));

    await (async () => {
      await (await new SideMenu(program.driver).open()).choose("Products");
      const products = await new ProductsPage(program.driver).waitUntilShown();
      await products.waitForRows((ids) => ids.length > 0, "the products list");
      for (const typed of [rice.code, "2000-0000-0002-2", cocoa.code]) {
        const want = typed === cocoa.code ? cocoa.id : rice.id;
        await products.search(typed);
        await products.waitForRows((ids) => ids[0] === want, `${typed} leads the products search`);
      }
      assert.equal(await lineOnScreen(program.driver, "No products match"), null);
      await program.screenshot("seeded-searched");
    })().catch(failed("seeded-search-failed"));
  });

  test("a code scanned into the focused products search opens its product, on the list's first rows or not", async () => {
    await (async () => {
      await (await new SideMenu(program.driver).open()).choose("Products");
      const products = await new ProductsPage(program.driver).waitUntilShown();
      await products.search("");
      const first = await products.waitForRows((ids) => ids.length >= 2, "the list's first rows");
      const inventory = (await h.double.control("GET", "rows?table=inventory")).rows;
      const onTop = first.slice(0, 2).map((id) => inventory.find((r) => r.id === id).name);
      for (const name of [...onTop, "Rice (medium)", "Cola (carton)", "Toothpaste (small)", "Yoghurt (large)"]) {
        const { code } = await seeded(name);
        await products.focusSearch();
        await keyboardScan(h, program, code);
        await program.driver.wait(async () => (await products.openedName()) === name, 15000, `${name}'s panel after its scan`).catch(async (e) => {
          throw new Error(`${e.message}; the panel shows ${await products.openedName()}, and the screen says ${JSON.stringify(await lineOnScreen(program.driver, /not found|invalid/))}`);
        });
        assert.equal(await products.searchText(), "", `the search emptied of ${name}'s code`);
      }
      await program.screenshot("products-scanned");
    })().catch(failed("products-scan-failed"));
  });

  test("a product saved with a hyphenated code is found by a scan of that code", async () => {
    await (async () => {
      const page = new ProductPage(program.driver);
      await page.openCreate();
      await page.type("Item name", "Dash tea");
      await page.type("Selling price", "700");
      await page.type("Cost", "400");
      await page.moreOptions();
      await page.addVariants("Size", [{ name: "Small", barcode: "990-123-456", stock: 5 }]);
      await page.save();
      await program.screenshot("dashed-saved");
      const [saved] = await tillSql(program, "query_local",
        "SELECT b.barcode FROM item_barcodes b JOIN inventory i ON i.id = b.item_id WHERE i.name = 'Dash tea' AND b.deleted_at IS NULL");
      assert.equal(saved?.barcode, "990123456", "the code kept as a scan reads it");

      const till = await new TillPage(program.driver).open();
      const before = (await till.cartLines()).length;
      await till.scan("990123456");
      // A variant's line reads the variant's name.
      await till.waitFor(async () => (await till.cartLines()).some((l) => l.name === "Small"), "the hyphenated code's product in the cart", 30000);
      assert.equal((await till.cartLines()).length, before + 1);
      assert.equal(await lineOnScreen(program.driver, /^New product$/), null, "no product form for a code the shop has");
      await program.screenshot("dashed-scanned");
    })().catch(failed("dashed-failed"));
  });
});
