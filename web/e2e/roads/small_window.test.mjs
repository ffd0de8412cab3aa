// The owner on a 1024x768 screen, the smallest a shop's till has. Every section is reached from the
// side menu, which stays open beside the section after a choice, and is looked at again with the
// menu shut: the cart's header reads whole without the page scrolling sideways, a sale chosen low in
// the sales log comes into view beside a list that keeps its receipt numbers whole, the "⋯" menu of
// the sale at the foot of the window opens whole and "Refund or change" opens the sale's edit, the
// labels' preview leaves the product search free with a 58 and an 80 mm design, no other main
// section scrolls sideways or has a filter reading only "All", and the products' and customers'
// column headings are all in sight. Then at 800x600: the staff filters whole and named, "Opening
// stock" scrolled to the foot of the new product's form clear of its sticky Save bar, and a sale's
// Close in sight as its panel opens (also while the figures and the list arrive after it) and still
// once its panel is read to its foot, and with the menu open beside it every receipt number of the
// list read whole. The till's quick
// "New product" names each field on one line at 1280x800, 1024x768 and 800x600. Screenshots of each are kept to be looked at.
import assert from "node:assert/strict";
import { after, before, describe, test } from "node:test";
import webdriver from "selenium-webdriver";
import { cashSaleSeed, recordCashSale } from "../lib/cashSales.mjs";
import { find } from "../lib/find.mjs";
import { Harness, missingForScreens } from "../lib/harness.mjs";
import { brokenLabels, notSeenWhole, sidewaysScrollers } from "../lib/layout.mjs";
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
/** A section of figures (by its label) once read: until then each figure reads "—". */
const figuresRead = (label) => By.xpath(`//section[@aria-label='${label}'][not(.//strong[normalize-space()='—'])]`);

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

  /** The section's drop-downs that show only "All" (or "Any", or nothing) with no visible label, by their names for assistive technology. */
  function unnamedFilters() {
    return owner.driver.executeScript(`
      return [...document.querySelectorAll("main.screen select")]
        .filter((s) => /^(All|Any)?$/.test((s.options[s.selectedIndex]?.text ?? "").trim()))
        .filter((s) => !(s.closest("label")?.textContent ?? "").replace(s.textContent, "").trim())
        .map((s) => s.getAttribute("aria-label") ?? s.name);`);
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

  test("the till's quick New product names each field on one line at the till's sizes", async () => {
    const till = await new TillPage(owner.driver).waitUntilShown();
    await till.searchFor("Zobo drink");
    await clickButton(owner.driver, "Add “Zobo drink”", { timeoutMs: 15000 });
    const dialog = await owner.driver.wait(until.elementLocated(By.xpath("//*[@role='dialog'][.//h2[normalize-space()='New product']]")), 15000, "the quick New product did not open");
    try {
      for (const [width, height] of [[1280, 800], [1024, 768], [800, 600]]) {
        await owner.resize(width, height);
        assert.deepEqual(await brokenLabels(owner.driver, dialog), [], `the New product's field names at ${width}x${height}`);
        for (const name of ["Name", "Price", "In stock", "Barcode"]) await seenWhole(await owner.driver.findElement(find.field(name)), `the New product's "${name}" at ${width}x${height}`);
        await owner.screenshot(`till-new-product-${width}x${height}`);
      }
    } finally {
      // Left as the rest of the road expects it, whatever was found.
      await owner.resize(SIZE.width, SIZE.height);
      await owner.driver.actions().sendKeys(Key.ESCAPE).perform();
      await owner.driver.wait(async () => (await owner.driver.findElements(By.css("[role='dialog']"))).length === 0, 10000, "Escape left the New product open");
      await till.searchFor("");
    }
  });

  test("at 800x600 a sale found by its receipt opens in sight while the figures and the list load around it", async () => {
    await owner.resize(800, 600);
    await choose("Sales log");
    await menu.close();
    const log = new SalesLogPage(owner.driver);
    const newest = receipts[receipts.length - 1];
    await log.waitForRow(newest);
    // A window reaching back past what this till keeps is read from the server, held here until the
    // sale has opened: the sale, read on this till, opens before the figures and the list arrive above
    // and beside it.
    const shopId = (await h.double.control("GET", "seed")).shops[0].id;
    const list = await h.double.hold({ route: "rest", method: "GET", path: `/v1/shops/${shopId}/sales` });
    try {
      const from = new Date(Date.now() - 200 * 86400000);
      await log.showFrom(`${from.getFullYear()}-${String(from.getMonth() + 1).padStart(2, "0")}-${String(from.getDate()).padStart(2, "0")}`);
      await log.findReceipt(newest);
      await owner.driver.wait(until.elementLocated(find.heading(`Receipt #${newest}`)), 30000, "the found receipt did not open its sale");
    } finally {
      await list.release();
    }
    await owner.driver.wait(until.elementLocated(figuresRead("Summary")), 60000, "the window's figures did not arrive");
    await log.waitForRow(newest, 60000);
    const close = await owner.driver.findElement(find.button("Close", "//aside[@aria-label='Sale']"));
    await owner.driver.wait(async () => (await notSeenWhole(owner.driver, close)).length === 0, 10000).catch(() => {});
    await seenWhole(close, "the found sale's Close once the figures and the list have arrived");
    await owner.screenshot("sale-found-800x600");
    await close.click();
    await log.reset();
    await owner.resize(SIZE.width, SIZE.height);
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
      ["Products", /^Total products: \d/],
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
      if (label === "Transactions") await owner.driver.wait(until.elementLocated(figuresRead("Totals")), 30000, "the totals were not read");
      await noSidewaysScroll(label);
      assert.deepEqual(await unnamedFilters(), [], `${label} has filters that do not say what they filter`);
      await owner.screenshot(label.toLowerCase());

      if (label === "Products" || label === "Customers") {
        // Every column heading, the actions' column included, on screen beside the open menu or not.
        await withMenuOpenAndShut(async (menuState) => {
          for (const th of await owner.driver.findElements(By.css("main.screen thead th"))) {
            if (!(await th.isDisplayed())) continue; // a column a narrow list leaves out
            const name = (await th.getText()) || (await th.getAttribute("aria-label"));
            await seenWhole(th, `${label}' column "${name}" (${menuState})`);
          }
          await owner.screenshot(`${label.toLowerCase()}-columns-${menuState}`);
        });
        await menu.open();
      }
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
  test("at 800x600 the staff filters, the new product's last field and the sale's Close read whole", async () => {
    // The last look of this road: the window is left at this size.
    await owner.resize(800, 600);
    await choose("Staff");
    await waitForLine(owner.driver, /Owner$/, "the staff list");
    await menu.close();
    for (const filter of await owner.driver.findElements(By.css("main.screen header select"))) await seenWhole(filter, `the staff filter "${await filter.getAttribute("aria-label")}"`);
    assert.deepEqual(await unnamedFilters(), [], "staff filters that do not say what they filter");
    await noSidewaysScroll("the staff (800x600)");
    await owner.screenshot("staff-800x600");

    // Scrolled until "Opening stock" shows at the foot of the window, where the sticky Save bar is.
    await choose("Create product");
    await owner.driver.wait(until.elementLocated(find.heading("Create Product")), 30000, "the new product's form did not show");
    await menu.close();
    const opening = await owner.driver.wait(until.elementLocated(find.field("Opening stock")), 15000, "the form has no Opening stock");
    await owner.driver.executeScript("arguments[0].scrollIntoView({ block: 'end' });", opening);
    await seenWhole(opening, `"Opening stock" scrolled to the foot of the form`);
    await noSidewaysScroll("the new product's form (800x600)");
    await owner.screenshot("create-product-800x600");

    // A sale opened and read down to its last action: its Close is still at hand.
    await choose("Sales log");
    const log = new SalesLogPage(owner.driver);
    const newest = receipts[receipts.length - 1];
    await log.waitForRow(newest);
    await menu.close();
    const panel = await log.openFromList(newest);
    // The panel opens in sight: its Close is at hand before anything is scrolled.
    const close = await owner.driver.findElement(find.button("Close", "//aside[@aria-label='Sale']"));
    await owner.driver.wait(async () => (await notSeenWhole(owner.driver, close)).length === 0, 10000).catch(() => {});
    await seenWhole(close, "the sale's Close as its panel opens");
    await owner.screenshot("sale-opened-800x600");
    // With the menu open beside the sale too, each receipt number in the list is read whole, so one
    // sale is told from the next (they share their first dozen characters).
    await menu.open();
    await owner.driver.wait(async () => (await notSeenWhole(owner.driver, close)).length === 0, 10000).catch(() => {});
    const shownLinks = await owner.driver.executeScript(
      "return [...document.querySelectorAll('.saleslog-table .saleslog-link')].filter((a) => { const r = a.getBoundingClientRect(); return r.top >= 0 && r.bottom <= innerHeight; });",
    );
    assert.ok(shownLinks.length >= 3, `receipt numbers in sight beside the menu and the sale: ${shownLinks.length}`);
    for (const link of shownLinks) await seenWhole(link, `the receipt number ${await link.getText()} beside the menu and the sale`);
    await noSidewaysScroll("the sales log beside the menu (800x600)");
    await owner.screenshot("sale-opened-menu-open-800x600");
    await menu.close();
    await owner.driver.executeScript(
      "const p = arguments[0]; p.scrollTop = p.scrollHeight; p.querySelector('.saleslog-actions button:last-child')?.scrollIntoView({ block: 'end' });",
      panel,
    );
    await seenWhole(await owner.driver.findElement(find.button("Close", "//aside[@aria-label='Sale']")), "the sale's Close once its panel is read to its foot");
    await noSidewaysScroll("the sales log (800x600)");
    await owner.screenshot("sale-800x600");
  });
});
