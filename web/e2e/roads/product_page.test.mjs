// A new product typed in on the product page with two sizes, barcodes on the product and on each size,
// saved and sent to the double; a pack price added on its edit page and changed from the products
// screen's prices panel; the pack then sells at the till at the changed price and the sale reaches the
// double. Then the product's editor and its copy are opened from the list and from its panel, it and
// one size are switched off and on, listed on the storefront and hidden again, a request about it is
// sent from its panel, and a manager, who may change products but not the shop's settings, is refused
// the storefront switch. Every screen is reached through the menu and the buttons.
import assert from "node:assert/strict";
import { after, before, describe, test } from "node:test";
import webdriver from "selenium-webdriver";
import { waitFor } from "../lib/children.mjs";
import { Harness, missingForScreens } from "../lib/harness.mjs";
import { find } from "../lib/find.mjs";
import { tillSql } from "../lib/native.mjs";
import { controlsUnderToasts } from "../lib/layout.mjs";
import { clickButton, waitForLine, waitForNoLine } from "../lib/screen.mjs";
import { signInThroughDouble } from "../lib/session.mjs";
import { retypeAsPerson } from "../lib/scanner.mjs";
import { DashboardHeader } from "../pages/DashboardHeader.mjs";
import { DeviceGatePage } from "../pages/DeviceGatePage.mjs";
import { SignInScreen } from "../pages/SignInScreen.mjs";
import { ProductPage } from "../pages/ProductPage.mjs";
import { TillPage } from "../pages/TillPage.mjs";
import { PricesPanel } from "../pages/PricesPanel.mjs";
import { ProductsPage } from "../pages/ProductsPage.mjs";
import { SideMenu } from "../pages/SideMenu.mjs";

const DIALOG = "//*[@role='dialog']";

describe("product page", { skip: missingForScreens() ?? false }, () => {
  /** @type {Harness} */
  let h;
  let till;
  let mug;
  before(async () => {
    h = await Harness.open("product-page");
    till = await h.startProgram("till");
    await till.resize(1280, 800);
    // The owner makes this computer a trusted device of the shop, so that the manager may use it later.
    await signInThroughDouble(till, h.double, {}, { gate: "later" });
    const gate = new DeviceGatePage(till.driver);
    assert.equal((await gate.settle()).view, "owner-prompt");
    await gate.addAsTrusted();
    await gate.waitFor("Device trusted");
    await gate.continue();
    await gate.waitUntilGone();
  });
  after(async () => h?.close());

  test("two sizes with barcodes and a pack price; six of a size sell at the pack's price", async () => {
    await road().catch(async (e) => {
      await till.screenshot("failed").catch(() => {});
      throw e;
    });
  });

  /** The till's own copy of the Small mug's pack of six. */
  async function packTierId(optionId) {
    const [row] = await tillSql(till, "query_local", "SELECT id FROM item_pricing WHERE option_id = :o AND is_base = 0 AND deleted_at IS NULL", { o: optionId });
    return row.id;
  }

  async function road() {
    const page = new ProductPage(till.driver);
    await page.openCreate();
    await page.type("Item name", "Road mug");
    await page.type("Selling price", "1500");
    await page.type("Cost", "900");
    await page.moreOptions();
    await page.addBarcode("2000000009990");
    await page.addVariants("Size", [
      { name: "Small", barcode: "2000000009991", stock: 10 },
      { name: "Large", price: "2000", barcode: "2000000009992" },
    ]);
    // A letter O for a nought: the opening stock is kept as typed and refused, not read as some number.
    const smallRow = (await till.driver.findElements(webdriver.By.css(".product-page-option")))[0];
    const stock = await smallRow.findElement(webdriver.By.xpath(".//input[@aria-label='Variant opening stock']"));
    await retypeAsPerson(stock, "1O");
    await waitForLine(till.driver, "Use a whole number, 0 or more", "the opening stock's refusal");
    await till.screenshot("stock-refused");
    await retypeAsPerson(stock, "10");
    await waitForNoLine(till.driver, "Use a whole number, 0 or more", "the refusal once fixed", 5000);
    await till.screenshot("typed");
    await page.save();
    await till.screenshot("created");

    const [item] = await tillSql(till, "query_local", "SELECT id FROM inventory WHERE name = 'Road mug' AND deleted_at IS NULL");
    assert.ok(item, "the product is in the till's database");
    mug = item.id;
    const options = await tillSql(till, "query_local", "SELECT o.id, o.name, b.barcode FROM item_options o JOIN item_barcodes b ON b.option_id = o.id WHERE o.item_id = :id ORDER BY o.name", { id: item.id });
    assert.deepEqual(options.map((o) => [o.name, o.barcode]), [["Large", "2000000009992"], ["Small", "2000000009991"]]);
    const small = options.find((o) => o.name === "Small");
    // Pack prices are saved against the server: the product must be there first.
    await h.double.waitForRow("item_options", small.id, () => true, 60000);

    await page.openEdit(item.id, "Road mug");
    await page.addPackPrice({ product: "Road mug", variant: "Small", pack: 6, price: 6000 });
    await till.screenshot("pack-price");

    // The products screen, from the side menu: the product's prices, the pack price edited there.
    await (await new SideMenu(till.driver).open()).choose("Products");
    const products = await new ProductsPage(till.driver).waitUntilShown();
    await products.openProduct("Road mug");
    await till.screenshot("product-panel");
    await products.openPrices();
    const prices = await new PricesPanel(till.driver, "Road mug").waitUntilShown();
    await prices.chooseVariant("Small");
    const before = await prices.row("Pack");
    // 6,000 for 6 is 1,000 each against 1,500 singly.
    for (const line of ["Pack", "6 items", "₦6,000", "₦1,000 each", "Saves ₦500 each"]) assert.ok(before.includes(line), `${line} in ${before.join(" | ")}`);
    assert.ok(before.some((l) => l.startsWith("Cost ")), "the owner sees the pack's cost");
    await prices.openEdit("Pack");
    await prices.fill({ price: 5700 });
    await till.screenshot("pack-price-edit");
    await prices.save("Pack price saved");
    // 5,700 ÷ 6 = 950 each: 550 less than one by one.
    const after = await prices.waitForRow("Pack", (l) => l.includes("₦5,700"), "the edited pack price");
    assert.ok(after.includes("₦950 each") && after.includes("Saves ₦550 each"), after.join(" | "));
    await till.screenshot("prices-panel");
    await till.screenshotAtSize("prices-panel-1024");
    await h.double.waitForRow("item_pricing", await packTierId(small.id), (t) => Number(t.selling_price) === 5700, 30000);
    await prices.close();

    await (await new SideMenu(till.driver).open()).choose("Sales");
    const tillPage = await new TillPage(till.driver).waitUntilShown();
    for (let i = 1; i <= 6; i++) {
      await tillPage.scan("2000000009991");
      await tillPage.waitFor(async () => (await tillPage.cartLines())[0]?.qty === i, `${i} in the cart`);
    }
    assert.deepEqual((await tillPage.cartLines()).map((l) => l.qty), [6]);
    await tillPage.waitFor(async () => /5,700/.test(await tillPage.chargeText()), "the pack's edited price");
    await till.screenshot("cart-at-pack-price");
    await tillPage.pressCharge();
    await tillPage.waitForPaySheet();
    await tillPage.payCash(5700);
    await tillPage.waitForSaleDone();
    await till.screenshot("sale-done");
    const sale = await waitFor("the sale at the double", async () => {
      const rows = (await h.double.control("GET", "rows?table=sales")).rows;
      return rows.find((s) => Number(s.total_price ?? s.grand_total) === 5700) ?? null;
    }, 60000);
    assert.ok(sale);
  }
  test("Edit and Duplicate from the list and from the panel; the product and a size switched off and on; listed and hidden", async () => {
    await switches().catch(async (e) => {
      await till.screenshot("failed-switches").catch(() => {});
      throw e;
    });
  });

  test("every money field keeps a price sent in one burst, and a pasted one", async () => {
    await bursts().catch(async (e) => {
      await till.screenshot("failed-bursts").catch(() => {});
      throw e;
    });
  });

  test("a manager may switch products but is refused the storefront listing", async () => {
    await managerRefused().catch(async (e) => {
      await till.screenshot("failed-manager").catch(() => {});
      throw e;
    });
  });

  /** For each message showing, what a click at its middle reaches: the message itself or the page beneath. */
  const clickTargetsUnderMessages = (driver) =>
    driver.executeScript(`return [...document.querySelectorAll(".ui-toast")].map((t) => {
      const r = t.getBoundingClientRect();
      const at = document.elementFromPoint(r.left + r.width / 2, r.top + r.height / 2);
      return { text: t.textContent.trim(), reaches: at && at.closest(".ui-toasts") ? "the message" : "the page" };
    });`);

  /** The sizes' switches on the double, as "Small/Large" (1 on, 0 off). */
  const sizes = async () => {
    const o = Object.fromEntries((await h.double.control("GET", "rows?table=item_options")).rows.filter((r) => r.item_id === mug).map((r) => [r.name, r.is_active]));
    return `${o.Small}/${o.Large}`;
  };

  async function switches() {
    assert.ok(mug, "the first road made the mug");
    // The first road ends on the sale's receipt question: no receipt this time.
    await clickButton(till.driver, "Skip", { scope: DIALOG });
    const products = await new ProductsPage(till.driver).open();
    const page = new ProductPage(till.driver);

    // From the list's row: the editor, then the copy.
    await products.search("Road mug");
    await products.pressOnRow("Road mug", "Edit");
    await page.waitForHeading("Edit Product");
    await till.screenshot("edit-from-list");
    await page.close();
    await products.search("Road mug");
    await products.pressOnRow("Road mug", "Duplicate");
    await page.waitForHeading("Create Product");
    await till.driver.wait(async () => (await page.value("Item name")) === "Road mug (copy)", 20000, "the copy's name");
    await till.screenshot("duplicate-from-list");

    // From the product's panel: the same two.
    await products.open();
    await products.openProduct("Road mug");
    await products.pressInPanel("Edit");
    await page.waitForHeading("Edit Product");
    await page.close();
    await products.openProduct("Road mug");
    await products.pressInPanel("Duplicate");
    await page.waitForHeading("Create Product");
    await till.driver.wait(async () => (await page.value("Item name")) === "Road mug (copy)", 20000, "the copy's name");

    // Switching it off asks first, and takes both sizes with it, on the double too.
    await products.open();
    await products.openProduct("Road mug");
    await products.pressInPanel("Deactivate");
    await till.driver.wait(webdriver.until.elementLocated(find.heading("Deactivate “Road mug”?")), 10000, "the question did not show");
    await waitForLine(till.driver, "It and all its variants are hidden from the POS and marketplace.", "what switching off does");
    await waitForLine(till.driver, "Nothing is deleted, and you can reactivate it any time.", "that nothing is lost");
    await till.screenshot("deactivate-question");
    await till.screenshotAtSize("deactivate-question-1024");
    await clickButton(till.driver, "Deactivate", { scope: DIALOG });
    await waitForLine(till.driver, "Item deactivated — hidden from POS and marketplace.", "the outcome");
    await h.double.waitForRow("inventory", mug, (r) => r.is_active === 0, 30000);
    await waitFor("both sizes off on the double", async () => (await sizes()) === "0/0" || null, 30000);

    // Archived now: found there and switched back on.
    await products.showStatus("Archived");
    await products.openProduct("Road mug");
    await till.screenshot("archived-product");
    await products.pressInPanel("Reactivate");
    await waitForLine(till.driver, "Item reactivated — now visible in POS and marketplace.", "the outcome");
    await h.double.waitForRow("inventory", mug, (r) => r.is_active === 1, 30000);
    await waitFor("both sizes on again", async () => (await sizes()) === "1/1" || null, 30000);

    // One size alone, off and on, without a question.
    await products.showStatus("Active");
    await products.openProduct("Road mug");
    await products.pressInPanel("Deactivate Small");
    await waitForLine(till.driver, "Variant deactivated.", "the size's outcome");
    await waitFor("Small off, Large on", async () => (await sizes()) === "0/1" || null, 30000);
    await till.screenshot("size-deactivated");
    await products.pressInPanel("Reactivate Small");
    await waitForLine(till.driver, "Variant reactivated.", "the size's outcome");
    await waitFor("Small on again", async () => (await sizes()) === "1/1" || null, 30000);

    // A storefront partner's product is listed and hidden with the switch.
    await h.double.control("POST", "partner", { is_partner: true });
    await products.pressInPanel("Close");
    await products.openProduct("Road mug");
    await products.waitForListedSwitch();
    const was = await products.listed();
    await products.toggleListed();
    await waitForLine(till.driver, was ? "Item hidden from marketplace." : "Item is now visible on marketplace.", "the listing's outcome");
    await h.double.waitForRow("inventory", mug, (r) => r.is_public === (was ? 0 : 1), 30000);
    await till.screenshot("listed-switch");
    await products.toggleListed();
    await waitForLine(till.driver, was ? "Item is now visible on marketplace." : "Item hidden from marketplace.", "the listing's outcome");
    // The switches' messages stand in the header for a few seconds, over none of the page's controls (the
    // product page's "More options", next, among them): a click where one shows is the message's own.
    const underMessages = await clickTargetsUnderMessages(till.driver);
    assert.ok(underMessages.length > 0, `the switches' messages show: ${JSON.stringify(underMessages)}`);
    assert.deepEqual(underMessages.filter((m) => m.reaches !== "the message"), [], "a click where a message shows reaches the message");
    assert.deepEqual(await controlsUnderToasts(till.driver), [], "what the messages lie over");
    await h.double.waitForRow("inventory", mug, (r) => r.is_public === (was ? 1 : 0), 30000);

    // A request about it, from its panel: the same sheet a till line opens.
    await products.pressInPanel("Request…");
    await till.driver.wait(webdriver.until.elementLocated(find.heading("New request")), 10000, "the request sheet did not open");
    await till.driver.findElement(webdriver.By.xpath(`${DIALOG}//*[@role='radio'][span[normalize-space()='Something else']]`)).click();
    await (await till.driver.wait(webdriver.until.elementLocated(find.field("What do you need?")), 10000)).sendKeys("Count the mugs on the top shelf");
    await till.screenshot("request-sheet");
    await clickButton(till.driver, "Send", { scope: DIALOG });
    await till.driver.wait(webdriver.until.elementLocated(webdriver.By.xpath(`${DIALOG}//h2[starts-with(normalize-space(), 'Sent to ')]`)), 20000, "the request was not sent");
    await clickButton(till.driver, "Done", { scope: DIALOG });

    await products.openProduct("Road mug");
    await till.screenshotAtSize("product-panel-1024");
  }

  /**
   * Each money field cleared and sent its whole text in one go, as a scanner, a fast typist or a typing
   * tool sends it: four digits or more before the point, which is a scanner's run.
   */
  async function bursts() {
    const { driver } = till;
    const page = new ProductPage(driver);
    const { Key } = webdriver;
    // As a person does: what is there selected and deleted, then the new text.
    const burst = async (label, text, scope = null) => {
      const field = await (scope ?? driver).findElement(webdriver.By.xpath(`.//input[@aria-label=${JSON.stringify(label)}]`));
      await field.sendKeys(Key.chord(Key.CONTROL, "a"), Key.BACK_SPACE);
      await field.sendKeys(text);
      assert.equal(await field.getAttribute("value"), text, `${label} as sent`);
    };
    await page.openCreate();
    // The page may still hold the copy made before.
    await page.clearForm();
    await page.type("Item name", "Burst kettle");
    await burst("Selling price", "1234.56");
    await burst("Cost", "1000.25");
    await page.moreOptions();
    await page.addVariants("Size", [{ name: "Tall" }]);
    const [tall] = await driver.findElements(webdriver.By.css(".product-page-option"));
    await burst("Variant price", "2345.67", tall);
    await burst("Variant cost", "1999.99", tall);
    await till.screenshot("burst-typed");
    await page.removeVariantGroup();

    // A price pasted keeps its point too: the cost copied into the selling price, then typed anew.
    const withControl = (key) => driver.actions().keyDown(Key.CONTROL).sendKeys(key).keyUp(Key.CONTROL).perform();
    await driver.findElement(find.field("Cost")).click();
    await withControl("a");
    await withControl("c");
    await driver.findElement(find.field("Selling price")).click();
    await withControl("a");
    await withControl("v");
    assert.equal(await page.value("Selling price"), "1000.25", "the pasted price");
    await burst("Selling price", "1234.56");
    await page.save();
    const [item] = await tillSql(till, "query_local", "SELECT id FROM inventory WHERE name = 'Burst kettle' AND deleted_at IS NULL");
    const base = async () => (await tillSql(till, "query_local", "SELECT id, selling_price, cost_price FROM item_pricing WHERE item_id = :id AND is_base = 1 AND deleted_at IS NULL", { id: item.id }))[0];
    assert.deepEqual([(await base()).selling_price, (await base()).cost_price], [1234.56, 1000.25]);
    await h.double.waitForRow("item_pricing", (await base()).id, () => true, 60000);

    // The editor: the price and the cost changed in bursts reach the double as typed; so does a pack price.
    await page.openEdit(item.id, "Burst kettle");
    await burst("Selling price", "2345.67");
    await burst("Cost", "1300.75");
    // The margin under the price is the shop's money.
    await waitForLine(driver, "₦1,044.92 profit · 45%", "the margin line");
    await page.save("Saved: ");
    await h.double.waitForRow("item_pricing", (await base()).id, (r) => Number(r.selling_price) === 2345.67 && Number(r.cost_price) === 1300.75, 30000);
    await page.addPackPrice({ product: "Burst kettle", pack: 6, price: "6543.21", cost: "5000.50" });
    const [pack] = await tillSql(till, "query_local", "SELECT id, selling_price, cost_price FROM item_pricing WHERE item_id = :id AND is_base = 0 AND deleted_at IS NULL", { id: item.id });
    assert.deepEqual([pack.selling_price, pack.cost_price], [6543.21, 5000.5]);
    await h.double.waitForRow("item_pricing", pack.id, (r) => Number(r.selling_price) === 6543.21, 30000);
    await till.screenshot("burst-saved");
    await page.close();
  }

  async function managerRefused() {
    await new DashboardHeader(till.driver).signOut();
    await new SignInScreen(till.driver).waitUntilShown(60000);
    await signInThroughDouble(till, h.double, { email: "manager@shop.test" });
    assert.equal(await new DashboardHeader(till.driver).waitForAccount(60000), "Bola Adeyemi");
    const before = (await h.double.row("inventory", mug)).is_public;

    const products = await new ProductsPage(till.driver).open();
    await products.openProduct("Road mug");
    // The products right: the switches are theirs, and so are Edit and Duplicate.
    assert.ok(await products.panelOffers("Deactivate"), "the manager may switch the mug off");
    assert.ok(await products.panelOffers("Edit"), "the manager may edit the mug");
    await products.toggleListed();
    await waitForLine(till.driver, "Needs Shop Settings permission", "the refusal");
    await till.screenshot("manager-listing-refused");
    await till.screenshotAtSize("manager-listing-refused-1024");
    assert.equal(await products.listed(), before === 1, "the switch did not move");
    await waitForNoLine(till.driver, "Needs Shop Settings permission", "the refusal going after its 2 seconds", 5000);
    assert.equal((await h.double.row("inventory", mug)).is_public, before, "nothing changed on the double");
  }
});
