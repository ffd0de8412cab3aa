// Names the server holds at any length or with direction controls in them: the products list keeps its
// columns, the cart keeps each line's price clear of its name, a clipped name reads in full on hover,
// the product's panel breaks an unbroken name inside itself, and a right-to-left override turns around nothing beside the name that holds it.
import assert from "node:assert/strict";
import { after, before, describe, test } from "node:test";
import webdriver from "selenium-webdriver";
import { find } from "../lib/find.mjs";
import { Harness, missingForScreens } from "../lib/harness.mjs";
import { notSeenWhole } from "../lib/layout.mjs";
import { tillSql } from "../lib/native.mjs";
import { localRow } from "../lib/page_rows.mjs";
import { signInThroughDouble } from "../lib/session.mjs";
import { waitForShopStock } from "../lib/shopStock.mjs";
import { ProductsPage } from "../pages/ProductsPage.mjs";
import { SideMenu } from "../pages/SideMenu.mjs";
import { TillPage } from "../pages/TillPage.mjs";

const { By, until } = webdriver;
const missing = missingForScreens();

// One word they share, for finding them in a list.
const LONG = `Zebra giant ${"family size ".repeat(415)}`.trim();
const UNBROKEN = `Zebra${"W".repeat(4995)}`;
const TURNED = "Zebra palm oil \u202E1L tin";

/** A picture of the window once what the page shows now has been painted. */
async function shot(program, name) {
  await program.driver.executeAsyncScript("const done = arguments[arguments.length - 1]; requestAnimationFrame(() => requestAnimationFrame(() => done()));");
  await program.screenshot(name);
}

/** Where an element lies on screen and how much of its text it shows, with its line height. */
const box = (driver, el) =>
  driver.executeScript(
    `const e = arguments[0], r = e.getBoundingClientRect(), s = getComputedStyle(e);
     return { left: r.left, right: r.right, top: r.top, bottom: r.bottom, height: r.height, line: parseFloat(s.lineHeight) || parseFloat(s.fontSize) * 1.2, bidi: s.unicodeBidi };`,
    el,
  );

describe("long and turned names", { skip: missing ?? false }, () => {
  /** @type {Harness} */
  let h;
  let till;
  let goods;
  before(async () => {
    h = await Harness.open("long-names");
    till = await h.startProgram("till");
    await till.resize(1280, 800);
    await signInThroughDouble(till, h.double);
    await waitForShopStock(till, h.double);
    // Three stocked products without variants, renamed on the server as another system could.
    goods = await tillSql(till, "query_local", `SELECT i.id, i.shop_id FROM inventory i
      WHERE i.deleted_at IS NULL AND COALESCE(i.has_options, 0) = 0
        AND EXISTS (SELECT 1 FROM stock_balance_lc b WHERE b.item_id = i.id AND b.quantity > 1)
      ORDER BY i.name LIMIT 3`);
    assert.equal(goods.length, 3, "the demo shop has stocked products");
    const names = [LONG, UNBROKEN, TURNED];
    const changes = [];
    for (const [i, g] of goods.entries()) {
      g.name = names[i];
      changes.push({ table: "inventory", row: { ...(await h.double.row("inventory", g.id)), name: names[i] } });
    }
    await h.double.control("POST", "changes", { shop_id: goods[0].shop_id, changes });
    for (const g of goods) await till.driver.wait(async () => (await localRow(till, "inventory", g.id))?.name === g.name, 30000, "the renamed products did not reach the till");
  });
  after(async () => {
    await h?.close();
  });

  test("the products list keeps its name column to what a long name needs and clips it, the full name on hover; its panel breaks an unbroken name", async () => {
    const menu = await new SideMenu(till.driver).open();
    await menu.choose("Products");
    await till.driver.wait(until.elementLocated(find.heading("Products")), 30000, "the products screen did not show");
    const products = new ProductsPage(till.driver);
    await products.search("Zebra");
    const row = By.css(`tr[data-product-id="${goods[1].id}"]`);
    await till.driver.wait(async () => (await till.driver.findElements(row)).length > 0, 30000, "the renamed product is not listed");
    await shot(till, "products-long-names");

    // The list scrolls sideways by design; its name column stays as wide as a long name needs, no wider.
    const nameCell = await till.driver.findElement(By.css(`tr[data-product-id="${goods[1].id}"] td:first-child`));
    const cell = await box(till.driver, nameCell);
    assert.ok(cell.right - cell.left <= 700, `the name column is ${cell.right - cell.left}px wide`);
    for (const g of goods.slice(0, 2)) {
      const name = await till.driver.findElement(By.css(`tr[data-product-id="${g.id}"] .ui-clip`));
      const b = await box(till.driver, name);
      assert.ok(b.height <= 2 * b.line + 1, `a name takes ${b.height}px, more than two lines of ${b.line}px`);
      await till.driver.actions().move({ origin: name }).perform();
      await till.driver.wait(async () => (await name.getAttribute("title")) === g.name, 5000, "the clipped name has no full-text tooltip");
    }
    // The price column stays where a person reads it, on screen.
    const price = await till.driver.findElement(By.css(`tr[data-product-id="${goods[1].id}"] td:nth-child(2)`));
    assert.ok((await box(till.driver, price)).right <= 1280);

    // The unbroken word opened: its panel's heading breaks it inside the panel, the actions below it in sight.
    await till.driver.findElement(By.css(`tr[data-product-id="${goods[1].id}"] td:first-child .ui-clip`)).click();
    const heading = await till.driver.wait(until.elementLocated(By.xpath("//aside[@aria-label='Product detail']//h2")), 10000, "the product's panel did not open");
    const [text, room] = await till.driver.executeScript("const e = arguments[0]; return [e.scrollWidth, e.clientWidth];", heading);
    assert.ok(text <= room, `the heading's text runs ${text - room}px out of its panel`);
    assert.deepEqual(await notSeenWhole(till.driver, heading), [], "the panel's heading is not seen whole");
    assert.deepEqual(await notSeenWhole(till.driver, await till.driver.findElement(find.button("Prices", "//aside[@aria-label='Product detail']"))), [], "the panel's Prices is not in sight");
    await shot(till, "product-panel-unbroken-name");
  });

  test("the cart keeps each line's total clear of its name, and an override turns around only its own name", async () => {
    const page = await new TillPage(till.driver).open();
    for (const [i, g] of goods.entries()) {
      await page.searchFor(g.name.slice(0, 8));
      const tile = By.xpath(`//button[contains(@class,'till-tile')][@aria-label=${JSON.stringify(g.name)}]`);
      await till.driver.wait(async () => (await till.driver.findElements(tile)).length > 0, 15000, `no tile for product ${i + 1}`);
      await till.driver.findElement(tile).click();
      await page.waitForLines(i + 1);
    }
    await page.searchFor("");
    await shot(till, "cart-long-names");

    const lines = await till.driver.findElements(By.css('[aria-label="Cart"] [role="group"]'));
    assert.equal(lines.length, 3);
    for (const line of lines) {
      const name = await box(till.driver, await line.findElement(By.css(".till-line-name")));
      const total = await box(till.driver, await line.findElement(By.css(".till-line-total")));
      assert.ok(name.right <= total.left, `a name runs over its total: ${JSON.stringify({ name, total })}`);
      assert.ok(name.height <= 2 * name.line + 1, `a cart name takes ${name.height}px`);
      assert.equal(name.bidi, "isolate");
    }
    // The override's name: the total after it still reads as money, left to right.
    const turned = lines[2];
    const totalText = await turned.findElement(By.css(".till-line-total")).getText();
    assert.match(totalText, /^₦[\d,]+(\.\d\d)?$/);
  });
});
