// A barcode scanner on a loaded machine and in boxes meant for numbers. Its keys are stamped a few
// milliseconds apart but handed to the page seconds apart: into the till's focused search field and
// with nothing focused, each burst is one scan, with no "New product" dialog for a part of it and no
// part of it left in the field. A code scanned into a stock count's count box (where the focus goes
// after a count's Enter) finds its line and is never a count; one into a cart line's quantity box is
// sold and leaves that quantity alone.
import assert from "node:assert/strict";
import { after, before, describe, test } from "node:test";
import webdriver from "selenium-webdriver";
import { tillSql } from "../lib/native.mjs";
import { Harness, missingForScreens } from "../lib/harness.mjs";
import { BUSY_MACHINE, scannerBurst } from "../lib/scanner.mjs";
import { waitForLine } from "../lib/screen.mjs";
import { signInThroughDouble } from "../lib/session.mjs";
import { waitForShopStock } from "../lib/shopStock.mjs";
import { StockCountPage } from "../pages/StockCountPage.mjs";
import { TillPage } from "../pages/TillPage.mjs";

const { By, Key } = webdriver;

describe("scanner bursts", { skip: missingForScreens() ?? false }, () => {
  /** @type {Harness} */
  let h;
  let program;
  /** Two stocked products given codes of their own: one with letters and a dash, one of digits. */
  let goods;

  before(async () => {
    h = await Harness.open("scanner-bursts");
    program = await h.startProgram("till");
    await program.driver.manage().window().setRect({ width: 1280, height: 800 }).catch(() => {});
    await signInThroughDouble(program, h.double);
    await waitForShopStock(program, h.double);
  });
  after(async () => h?.close());

  test("a code scanned into the next line's count box finds its line; no count is typed or saved", async () => {
    const count = await new StockCountPage(program.driver).open();
    const lines = await count.lines();
    const [first, next] = lines;
    const scanned = lines.slice(2).find((l) => !l.variant && /^[\w-]{6,20}$/.test(l.barcode));
    assert.ok(first && !first.variant && next && !next.variant && scanned, `two products to count, one further on with a barcode: ${JSON.stringify(lines.slice(0, 5))}`);

    const { onRecord } = await count.line(first.name);
    await count.count(first.name, onRecord);
    await program.driver.wait(async () => (await count.focusedLine()) === next.name, 10000, "the next line's box focused after Enter");

    await scannerBurst(program.driver, scanned.barcode);
    await program.driver.wait(async () => (await count.focusedLine()) === scanned.name, 10000, "the scanned product's line found");
    assert.equal((await count.line(next.name)).counted, "", "nothing typed into the box the scan came to");
    assert.equal((await count.line(scanned.name)).counted, "", "nor into the found line's");

    // A code that no line has is said so, and is no count either.
    await scannerBurst(program.driver, "0123456789012");
    await waitForLine(program.driver, "No product with this barcode in this count", "the unknown code's message");
    assert.equal((await count.line(scanned.name)).counted, "");
    await program.screenshot("count-box-scanned");
    assert.doesNotMatch(await count.summary(), /over|short/, "only the one typed count, which matches");
  });

  test("keys stamped as a scanner's but handled seconds apart are one scan, into the focused search field and with nothing focused", async () => {
    const rows = await tillSql(program, "query_local", `SELECT i.id, i.name, i.shop_id FROM inventory i
      WHERE i.deleted_at IS NULL AND EXISTS (SELECT 1 FROM stock_balance_lc b WHERE b.item_id = i.id AND b.quantity > 2)
      ORDER BY i.name LIMIT 2`);
    assert.equal(rows.length, 2, "the demo shop has stocked products");
    goods = rows.map((r, i) => ({ ...r, code: ["LL-1000", "4006381333931"][i] }));
    for (const g of goods) {
      await tillSql(program, "execute_local", "INSERT INTO item_barcodes (id, shop_id, item_id, barcode, is_primary) VALUES (:id, :shop, :item, :code, 1)",
        { id: `bc-burst-${g.id}`, shop: g.shop_id, item: g.id, code: g.code });
    }
    const till = await new TillPage(program.driver).open();
    // Nothing opens over the till while a burst comes in: no "New product" for a cut code.
    const noDialog = async (what) =>
      assert.equal((await program.driver.findElements(By.css('[aria-modal="true"]'))).length, 0, `no dialog ${what}`);

    await till.press(Key.F2);
    await till.waitFor(() => program.driver.executeScript(`return document.activeElement?.getAttribute("aria-label") === "Search or scan";`), "the search field focused by F2");
    await scannerBurst(program.driver, goods[0].code, { handledMs: BUSY_MACHINE });
    await till.waitFor(async () => (await till.cartLines()).some((l) => l.name === goods[0].name && l.qty === 1), "the scan into the field in the cart");
    await noDialog("after the scan into the field");
    assert.equal(await till.searchText(), "", "no part of the code left in the field");

    await scannerBurst(program.driver, goods[1].code, { blur: true, enter: false, handledMs: BUSY_MACHINE });
    await till.waitFor(async () => (await till.cartLines()).some((l) => l.name === goods[1].name && l.qty === 1), "the scan with nothing focused in the cart");
    await noDialog("after the scan with nothing focused");
    assert.deepEqual((await till.cartLines()).map((l) => [l.name, l.qty]).sort(), goods.map((g) => [g.name, 1]).sort());
    await program.screenshot("late-bursts-sold");
  });

  test("a code scanned into a cart line's quantity box is sold, and that quantity stays as it was", async () => {
    assert.ok(goods, "the products were sold above");
    const till = new TillPage(program.driver);
    const box = await program.driver.findElement(By.xpath(`//*[@aria-label='Cart']//*[@role='group'][@aria-label=${JSON.stringify(goods[0].name)}]//input[@aria-label='Quantity']`));
    await box.click();
    await scannerBurst(program.driver, goods[1].code);
    await till.waitFor(async () => (await till.cartLines()).some((l) => l.name === goods[1].name && l.qty === 2), "the scanned product sold once more");
    await program.driver.executeScript("document.activeElement && document.activeElement.blur();");
    await program.screenshot("quantity-box-scanned");
    assert.equal((await till.cartLines()).find((l) => l.name === goods[0].name)?.qty, 1, "the box's own line keeps its quantity");
  });
});
