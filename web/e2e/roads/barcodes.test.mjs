// Barcodes as a new owner meets them on a fresh demo shop: the shop's own products scan at the till
// (a scanner's burst on the page and into the focused search field) and are found by their codes in
// the products search, typed plain or grouped; on the products screen a code scanned into the focused
// search opens its product's panel wherever the product is in the list, and one scanned with a dialog
// over the screen is the dialog's (it opens no panel and presses no button); a product saved with a
// hyphenated code, and a variant whose code was typed in Arabic-Indic digits, on the product page are
// found by a scan of that code; codes another till stored with a "#", in lower case or with a trailing
// carriage return arrive through sync and scan; a code scanned in full-width digits into the till's
// quick "New product" is kept, adds the product once (the till behind the dialog takes no scan from
// it) and scans.
import assert from "node:assert/strict";
import { after, before, describe, test } from "node:test";
import webdriver from "selenium-webdriver";
import { Harness, missingForScreens } from "../lib/harness.mjs";
import { tillSql } from "../lib/native.mjs";
import { find } from "../lib/find.mjs";
import { keyboardScan, retypeAsPerson } from "../lib/scanner.mjs";
import { clickButton, holdsThroughPageTime, lineOnScreen, waitForLine } from "../lib/screen.mjs";
import { signInThroughDouble } from "../lib/session.mjs";
import { waitForShopStock } from "../lib/shopStock.mjs";
import { ProductPage } from "../pages/ProductPage.mjs";
import { ProductsPage } from "../pages/ProductsPage.mjs";
import { SideMenu } from "../pages/SideMenu.mjs";
import { TillPage } from "../pages/TillPage.mjs";

const { By, Key, until } = webdriver;

describe("barcodes", { skip: missingForScreens() ?? false }, () => {
  /** @type {Harness} */
  let h;
  let program;
  before(async () => {
    h = await Harness.open("barcodes");
    program = await h.startProgram("till");
    await program.resize(1280, 800);
    await signInThroughDouble(program, h.double);
    // The road reads the demo shop's products and stock from this computer's database: a busy machine's
    // first sync may still be bringing them down.
    await waitForShopStock(program, h.double);
  });
  after(async () => h?.close());

  /** A seeded product by name with its barcode, as the demo shop holds them. */
  async function seeded(name) {
    const item = (await h.double.control("GET", "rows?table=inventory")).rows.find((r) => r.name === name);
    const code = (await h.double.control("GET", "rows?table=item_barcodes")).rows.find((b) => b.item_id === item.id && b.deleted_at == null);
    assert.ok(code, `the demo shop has a barcode for ${name}`);
    return { id: item.id, name, code: code.barcode };
  }

  /** Counts the keys the page is handed from now on; `waitFor(n)` waits until n have come. */
  async function countKeys(driver) {
    await driver.executeScript("window.__keysIn = 0; if (!window.__keysCounted) { window.__keysCounted = true; addEventListener('keydown', () => window.__keysIn++, true); }");
    return {
      waitFor: (n) => driver.wait(async () => (await driver.executeScript("return window.__keysIn ?? 0;")) >= n, 60000, `the page was not handed ${n} keys`),
    };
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

      // A dialog over the products screen: a scan is the dialog's, not the list's. The question stays
      // about the product it was opened for, and its focused button is not pressed.
      await products.pressInPanel("Deactivate");
      const asking = By.xpath("//*[@role='dialog'][.//h2[normalize-space()='Deactivate “Yoghurt (large)”?']]");
      await program.driver.wait(until.elementLocated(asking), 15000, "the question before deactivating");
      // Its Cancel focused, as a Tab to it leaves it: an Enter there would close the question.
      await program.driver.executeScript("arguments[0].focus();", await program.driver.findElement(By.xpath("//*[@role='dialog']//button[normalize-space()='Cancel']")));
      const rice = (await seeded("Rice (medium)")).code;
      const keys = await countKeys(program.driver);
      await keyboardScan(h, program, rice);
      // Watched from when the page has its keys, for three seconds of its own.
      await keys.waitFor([...rice].length + 1);
      await holdsThroughPageTime(program.driver, 3000, async () => {
        assert.equal(await products.openedName(), "Yoghurt (large)", "the panel behind the dialog after a scan");
        assert.equal((await program.driver.findElements(asking)).length, 1, "the question after a scan with its Cancel focused");
      });
      await program.screenshot("products-scanned-over-dialog");
      await clickButton(program.driver, "Cancel");
    })().catch(failed("products-scan-failed"));
  });

  test("a product saved with a hyphenated code and a variant code in Arabic-Indic digits is found by scans of those codes", async () => {
    await (async () => {
      const page = new ProductPage(program.driver);
      await page.openCreate();
      await page.type("Item name", "Dash tea");
      await page.type("Selling price", "700");
      await page.type("Cost", "400");
      await page.moreOptions();
      await page.addVariants("Size", [{ name: "Small", barcode: "990-123-456", stock: 5 }, { name: "Large", barcode: "٩٩٠١٢٣٤٥٧", stock: 5 }]);
      await page.save();
      await program.screenshot("dashed-saved");
      const saved = await tillSql(program, "query_local",
        `SELECT o.name, b.barcode FROM item_barcodes b JOIN inventory i ON i.id = b.item_id JOIN item_options o ON o.id = b.option_id
          WHERE i.name = 'Dash tea' AND b.deleted_at IS NULL ORDER BY o.name`);
      assert.deepEqual(saved.map((r) => [r.name, r.barcode]), [["Large", "٩٩٠١٢٣٤٥٧"], ["Small", "990-123-456"]], "each code kept as typed");

      const till = await new TillPage(program.driver).open();
      const before = (await till.cartLines()).length;
      // A variant's line reads the variant's name.
      for (const [code, name] of [["990123456", "Small"], ["990123457", "Large"]]) {
        await till.scan(code);
        await till.waitFor(async () => (await till.cartLines()).some((l) => l.name === name), `${name} in the cart from its code ${code}`, 30000);
      }
      assert.equal((await till.cartLines()).length, before + 2);
      assert.equal(await lineOnScreen(program.driver, /^New product$/), null, "no product form for a code the shop has");
      await program.screenshot("dashed-scanned");
    })().catch(failed("dashed-failed"));
  });

  test("codes another till stored with a hash, in lower case or with a carriage return arrive through sync and scan", async () => {
    await (async () => {
      const used = ["Rice (medium)", "Cocoa drink (carton)", "Beans (small)"];
      const stocked = (await tillSql(program, "query_local",
        `SELECT i.id, i.name, i.shop_id FROM inventory i WHERE i.deleted_at IS NULL AND i.is_active = 1
           AND EXISTS (SELECT 1 FROM stock_balance_lc s WHERE s.item_id = i.id AND s.quantity > 3)
           AND NOT EXISTS (SELECT 1 FROM item_options o WHERE o.item_id = i.id AND o.deleted_at IS NULL) ORDER BY i.name DESC LIMIT 6`))
        .filter((r) => !used.includes(r.name)).slice(0, 3);
      assert.equal(stocked.length, 3, "three stocked products of the demo shop");
      // As the other till kept them: written into the backend as they are, and sent to this till by sync.
      const stored = [["#2000777000019", "2000777000019"], ["mug-s-01", "MUG-S-01"], ["2000777000026\r", "2000777000026"]];
      for (const [i, [code]] of stored.entries()) {
        const p = stocked[i];
        await h.double.change("item_barcodes", { id: `other-till-code-${i}`, shop_id: p.shop_id, item_id: p.id, option_id: null, barcode: code, is_primary: 0 }, p.shop_id);
      }
      const arrived = async () => (await tillSql(program, "query_local", "SELECT barcode FROM item_barcodes WHERE id LIKE 'other-till-code-%' ORDER BY id")).map((r) => r.barcode);
      const till = await new TillPage(program.driver).open();
      await till.clearCart();
      await till.waitFor(async () => (await arrived()).length === 3, "the other till's codes on this till", 60000);
      assert.deepEqual(await arrived(), stored.map(([code]) => code), "kept as the other till stored them");

      for (const [i, [, scanned]] of stored.entries()) {
        await till.scan(scanned);
        await till.waitFor(async () => (await till.cartLines()).some((l) => l.name === stocked[i].name), `${stocked[i].name} in the cart from ${scanned}`, 30000);
      }
      assert.deepEqual((await till.cartLines()).map((l) => [l.name, l.qty]), stocked.map((p) => [p.name, 1]));
      assert.equal(await lineOnScreen(program.driver, "No product with this barcode"), null);
      assert.equal(await lineOnScreen(program.driver, /^New product$/), null, "no product form for a code the shop has");
      await program.screenshot("other-till-codes-scanned");
    })().catch(failed("other-till-codes-failed"));
  });

  test("a code scanned in full-width digits into the till's quick New product is kept as scanned, adds the product once and scans", async () => {
    await (async () => {
      const till = await new TillPage(program.driver).open();
      await till.clearCart();
      await till.searchFor("Zobo tea");
      await clickButton(program.driver, "Add “Zobo tea”", { timeoutMs: 15000 });
      const dialog = await program.driver.wait(until.elementLocated(By.xpath("//*[@role='dialog'][.//h2[normalize-space()='New product']]")), 15000, "the quick New product did not open");
      for (const [field, text] of [["Price", "500"], ["In stock", "4"]]) {
        const box = await dialog.findElement(find.field(field));
        await retypeAsPerson(box, text);
      }
      // The product's own code scanned into the Barcode box by a scanner set to another layout and to
      // send no Enter, and "Add to sale" tapped at once: the burst is the box's, and the till behind
      // the dialog never sells it again when the wait for its Enter runs out.
      const code = "２０００７７７００００３３";
      const barcode = await dialog.findElement(find.field("Barcode"));
      await barcode.click();
      await keyboardScan(h, program, code, { enter: false });
      await till.waitFor(async () => (await barcode.getAttribute("value")) === code, "the scanned code in the Barcode box", 15000);
      await program.screenshot("quick-add-full-width");
      await clickButton(program.driver, "Add to sale");
      await waitForLine(program.driver, "Zobo tea added", "the quick add's note");
      const [kept] = await tillSql(program, "query_local",
        "SELECT b.barcode FROM item_barcodes b JOIN inventory i ON i.id = b.item_id WHERE i.name = 'Zobo tea' AND b.deleted_at IS NULL");
      assert.equal(kept?.barcode, code, "the full-width code kept as scanned");
      // Well past the till's wait for a scan's Enter on the page's own clock, however late its keys
      // were handled.
      await holdsThroughPageTime(program.driver, 4000, async () => {
        assert.deepEqual((await till.cartLines()).map((l) => [l.name, l.qty]), [["Zobo tea", 1]], "the new product in the cart once");
      });

      await till.searchFor("");
      await till.scan("2000777000033");
      await till.waitFor(async () => (await till.cartLines()).some((l) => l.name === "Zobo tea" && l.qty === 2), "a second Zobo tea from a scan of its code", 30000);
      assert.deepEqual((await till.cartLines()).map((l) => [l.name, l.qty]), [["Zobo tea", 2]]);
      assert.equal(await lineOnScreen(program.driver, "No product with this barcode"), null);
      await program.screenshot("quick-add-scanned");
    })().catch(failed("quick-add-failed"));
  });
});
