// The owner on a 1024x768 screen, the smallest a shop's till has. Every section is reached from the
// side menu, which stays open beside the section after a choice, and is looked at again with the
// menu shut: the cart's header reads whole without the page scrolling sideways, a sale chosen low in
// the sales log comes into view beside a list that keeps its receipt numbers whole, the "⋯" menu of
// the sale at the foot of the window opens whole and "Refund or change" opens the sale's edit, the
// labels' preview leaves the product search free with a 58 and an 80 mm design, and no other main
// section scrolls sideways. Screenshots of each are kept to be looked at.
import assert from "node:assert/strict";
import { after, before, describe, test } from "node:test";
import webdriver from "selenium-webdriver";
import { cashSaleSeed, recordCashSale } from "../lib/cashSales.mjs";
import { find } from "../lib/find.mjs";
import { Harness, missingForScreens } from "../lib/harness.mjs";
import { notSeenWhole, sidewaysScrollers } from "../lib/layout.mjs";
import { tillSql } from "../lib/native.mjs";
import { clickButton, waitForLine } from "../lib/screen.mjs";
import { signInThroughDouble } from "../lib/session.mjs";
import { waitForShopStock } from "../lib/shopStock.mjs";
import { CustomersPage } from "../pages/CustomersPage.mjs";
import { LabelsPage } from "../pages/LabelsPage.mjs";
import { ProductsPage } from "../pages/ProductsPage.mjs";
import { SalesLogPage } from "../pages/SalesLogPage.mjs";
import { SideMenu } from "../pages/SideMenu.mjs";
import { TillPage } from "../pages/TillPage.mjs";

const { By, Key, until } = webdriver;
const SIZE = { width: 1024, height: 768 };

describe("a 1024x768 window", { skip: missingForScreens() ?? false }, () => {
  /** @type {Harness} */
  let h;
  let owner;
  let menu;
  /** Receipt numbers, oldest first: the oldest is the last row of the log's first page. */
  const receipts = [];

  before(async () => {
    h = await Harness.open("small-window");
    owner = await h.startProgram("owner", { size: SIZE });
    await signInThroughDouble(owner, h.double);
    await waitForShopStock(owner, h.double);
    const seed = await cashSaleSeed(h.double);
    // Enough sales to run the log's list past the foot of the window.
    for (let i = 0; i < 10; i++) {
      const sale = await recordCashSale(owner, seed, [[i % 2 ? seed.other : seed.price, 1]]);
      assert.ok(sale.receipt_no, `sale ${i} was recorded: ${JSON.stringify(sale)}`);
      receipts.push(sale.receipt_no);
    }
    menu = new SideMenu(owner.driver);
  });
  after(async () => h?.close());

  /** Chooses a section in the side menu, which stays open beside it. */
  async function choose(label) {
    await menu.open();
    await menu.waitForItem(label);
    await menu.choose(label);
  }

  async function noSidewaysScroll(where) {
    assert.deepEqual(await sidewaysScrollers(owner.driver), [], `${where}: the page scrolls sideways`);
  }

  async function seenWhole(element, what) {
    assert.deepEqual(await notSeenWhole(owner.driver, element), [], `${what} is not seen whole`);
  }

  /** Runs `look` with the side menu open beside the section, then with it shut (named for screenshots). */
  async function withMenuOpenAndShut(look) {
    await menu.open();
    await look("menu-open");
    await menu.close();
    await look("menu-shut");
  }

  test("the till's cart header reads whole", async () => {
    await choose("Sales");
    const till = await new TillPage(owner.driver).waitUntilShown();
    const stocked = await tillSql(owner, "query_local", `SELECT i.name FROM inventory i WHERE i.deleted_at IS NULL
      AND EXISTS (SELECT 1 FROM stock_balance_lc b WHERE b.item_id = i.id AND b.quantity > 3)
      AND NOT EXISTS (SELECT 1 FROM item_options o WHERE o.item_id = i.id AND o.deleted_at IS NULL) ORDER BY i.name DESC LIMIT 2`);
    for (const { name } of stocked) await till.tap(name);
    await till.waitForLines(2);
    await withMenuOpenAndShut(async (menuState) => {
      for (const text of ["Add customer", "2 items", "Refresh stock", "More"]) await seenWhole(await till.cartHeader(text), `the cart's "${text}" (${menuState})`);
      await noSidewaysScroll(`the till (${menuState})`);
      await owner.screenshot(`till-${menuState}`);
    });
  });

  test("a sale chosen in the sales log shows beside the list, and its row's menu opens whole", async () => {
    await choose("Sales log");
    const log = new SalesLogPage(owner.driver);
    const oldest = receipts[0];
    await log.waitForRow(oldest);
    const panel = await log.openFromList(oldest);
    let first = true;
    await withMenuOpenAndShut(async (menuState) => {
      await seenWhole(panel, `the sale's panel (${menuState})`);
      await seenWhole(await log.receiptLink(oldest), `the chosen sale's receipt number (${menuState})`);
      await noSidewaysScroll(`the sales log (${menuState})`);
      await owner.screenshot(`sales-log-sale-${menuState}`);

      // The only way to a refund from the list: the sale's "⋯", at the foot of the window.
      await log.scrollRowToFoot(oldest);
      const entry = await log.openRowMenu(oldest, "Refund or change");
      await seenWhole(entry, `"Refund or change" in the menu of the sale at the foot of the window (${menuState})`);
      await owner.screenshot(`sales-log-row-menu-${menuState}`);
      if (first) {
        await entry.click();
        await owner.driver.wait(until.elementLocated(find.heading("Edit sale")), 15000, "Refund or change did not open the sale's edit");
        await owner.screenshot("sales-log-refund-or-change");
        await clickButton(owner.driver, "Cancel", { scope: "//*[@role='dialog']" });
        await log.waitForNoDialog();
        first = false;
      } else {
        await owner.driver.actions().sendKeys(Key.ESCAPE).perform();
        await owner.driver.wait(async () => (await owner.driver.findElements(By.css("[role='menu']"))).length === 0, 5000, "Escape left the row's menu open");
      }
    });
  });

  test("the labels' preview leaves the product search free", async () => {
    await choose("Labels");
    const labels = new LabelsPage(owner.driver);
    await owner.driver.wait(until.elementLocated(find.heading("Labels")), 30000, "the labels screen did not show");
    await labels.add("Rice", "Rice (small)");
    await labels.add("Sugar", "Sugar (medium)");
    for (const design of ["Price tag", "Pack label"]) {
      await labels.chooseDesign(design);
      await labels.tab("Items");
      await withMenuOpenAndShut(async (menuState) => {
        await seenWhole(await labels.searchField(), `the product search beside the ${design} preview (${menuState})`);
        await noSidewaysScroll(`the labels (${design}, ${menuState})`);
        await owner.screenshot(`labels-${design.replace(" ", "-").toLowerCase()}-${menuState}`);
      });
    }
  });

  test("no other main section scrolls sideways", async () => {
    // Each section with a line that shows once its content has loaded.
    const sections = [
      ["Transactions", /^Total In/],
      ["Products", /^Total products/],
      ["Customers", /^Walk-in customer/],
      ["Purchases", /^Restock lists/],
      ["Analytics", /^Week by week/],
      ["Settings", /^Receipt Designer/],
      ["Staff", /Owner$/],
      ["Overview", /^Today/],
    ];
    for (const [label, loaded] of sections) {
      await choose(label);
      await waitForLine(owner.driver, loaded, `${label}'s content`);
      await noSidewaysScroll(label);
      await owner.screenshot(label.toLowerCase());

      if (label === "Products") {
        await new ProductsPage(owner.driver).openProduct("Rice (small)");
        await seenWhole(await owner.driver.findElement(By.xpath("//aside[@aria-label='Product detail']//h2")), "the product's name in its panel");
        await noSidewaysScroll("the product's panel");
        await owner.screenshot("product");
      }
      if (label === "Customers") {
        // A short list: its last row's menu would hang out of the table's scrolling box.
        const customers = new CustomersPage(owner.driver);
        const names = await customers.names();
        const last = names[names.length - 1].replace(/ · Owing$/, "");
        await clickButton(owner.driver, `More for ${last}`);
        const entry = await owner.driver.wait(until.elementLocated(find.button("Their sales", "//*[@role='menu']")), 10000, "the customer's menu has no Their sales");
        await seenWhole(entry, `"Their sales" in ${last}'s menu`);
        await owner.screenshot("customers-row-menu");
        await owner.driver.actions().sendKeys(Key.ESCAPE).perform();
      }
    }
  });
});
