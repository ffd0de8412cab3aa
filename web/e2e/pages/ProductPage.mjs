// The product page: a new product typed in with its barcodes and variants, saved; an opened product's
// pack prices.
import webdriver from "selenium-webdriver";
import { find, settled } from "../lib/find.mjs";
import { waitForLine } from "../lib/screen.mjs";
import { PricesPanel } from "./PricesPanel.mjs";
import { ProductsPage } from "./ProductsPage.mjs";
import { SideMenu } from "./SideMenu.mjs";
import { retypeAsPerson } from "../lib/scanner.mjs";

const { By, until } = webdriver;

/** A long form scrolls: the button is brought to the middle, clear of the sticky save bar, first. */
async function press(driver, text, scope = "") {
  const button = await driver.wait(
    settled(async () => {
      for (const b of await driver.findElements(find.button(text, scope))) if ((await b.isDisplayed()) && (await b.isEnabled())) return b;
      return false;
    }),
    10000,
    `no enabled button "${text}"`,
  );
  await driver.executeScript("arguments[0].scrollIntoView({ block: 'center' });", button);
  await button.click();
}

export class ProductPage {
  /** @param {import("selenium-webdriver").WebDriver} driver */
  constructor(driver) {
    this.driver = driver;
  }

  async waitForHeading(heading, timeoutMs = 30000) {
    await this.driver.wait(until.elementLocated(find.heading(heading)), timeoutMs, `"${heading}" did not show`);
    return this;
  }

  /** "Create product" in the side menu. */
  async openCreate() {
    await (await new SideMenu(this.driver).open()).choose("Create product");
    return this.waitForHeading("Create Product");
  }

  /**
   * The product's "Edit" in its panel on the products screen (the product `id` is not typed anywhere),
   * answering once the form holds the product. The page reads the product after it is first drawn,
   * which shows what the page held before (the same product's earlier edit, say) until its loading
   * card replaces it: the fields are used only once that card has come and gone.
   */
  async openEdit(_id, name, timeoutMs = 30000) {
    const products = await new ProductsPage(this.driver).open();
    await products.openProduct(name);
    await this.driver.executeScript(`
      window.__productLoad?.disconnect();
      const seen = { loading: false };
      window.__productLoadSeen = seen;
      // Read from the records, so that a card drawn and taken away between two looks still counts.
      const look = (records) => {
        for (const r of records) for (const n of r.addedNodes) if (n.nodeType === 1 && (n.matches(".product-page-skeleton") || n.querySelector(".product-page-skeleton"))) seen.loading = true;
      };
      window.__productLoad = new MutationObserver(look);
      window.__productLoad.observe(document.body, { childList: true, subtree: true });`);
    await products.pressInPanel("Edit");
    let held = null;
    await this.driver
      .wait(
        settled(async () => {
          const loaded = await this.driver.executeScript(`return window.__productLoadSeen?.loading === true && !document.querySelector(".product-page-skeleton");`);
          return loaded && (held = await this.value("Item name")) === name;
        }),
        timeoutMs,
      )
      .catch((e) => {
        throw new Error(`the edit page did not load ${name}: its name field holds ${JSON.stringify(held)}`, { cause: e });
      });
    await this.driver.executeScript("window.__productLoad?.disconnect();");
    return this.waitForHeading("Edit Product", timeoutMs);
  }

  /** What the field labelled `label` holds. */
  async value(label) {
    return (await this.driver.wait(until.elementLocated(find.field(label)), 10000, `no field ${label}`)).getAttribute("value");
  }

  /** The page's own "Close": back to the products screen. */
  async close() {
    await press(this.driver, "Close");
    await this.driver.wait(until.elementLocated(find.heading("Products")), 15000, "Close did not return to the products");
  }

  async type(label, text, scope = null) {
    const field = scope
      ? await scope.findElement(By.xpath(`.//input[@aria-label=${JSON.stringify(label)}] | .//label[span[normalize-space()=${JSON.stringify(label)}]]//input`))
      : await this.driver.wait(until.elementLocated(find.field(label)), 10000, `no field ${label}`);
    await retypeAsPerson(field, text);
  }

  async moreOptions() {
    await press(this.driver, "More options");
  }

  async addBarcode(code) {
    await this.type("Barcode", code);
    await press(this.driver, "Add barcode");
  }

  /** A variant group of `type` ("Size") with options given as { name, price?, barcode?, stock? }. */
  async addVariants(type, options) {
    await press(this.driver, "Add variant type");
    const typeButton = await this.driver.findElement(By.xpath(`//*[@role='listbox']//button[strong[normalize-space()=${JSON.stringify(type)}]]`));
    await this.driver.executeScript("arguments[0].scrollIntoView({ block: 'center' });", typeButton);
    await typeButton.click();
    for (let i = 0; i < options.length; i++) {
      if (i > 0) await press(this.driver, `Add ${type} option`);
      const rows = await this.driver.wait(settled(async () => {
        const r = await this.driver.findElements(By.css(".product-page-option"));
        return r.length > i ? r : false;
      }), 10000, "the new option did not show");
      const row = rows[i];
      const o = options[i];
      await this.type("Variant name", o.name, row);
      if (o.price) await this.type("Variant price", o.price, row);
      if (o.barcode) await this.type("Variant barcode", o.barcode, row);
      if (o.stock) await this.type("Variant opening stock", String(o.stock), row);
    }
  }

  /** "Clear form" on the create page: what an earlier visit left there is gone. */
  async clearForm() {
    await press(this.driver, "Clear form");
    await this.driver.wait(async () => (await this.value("Item name")) === "", 10000, "the form was not cleared");
  }

  /** A new product's "Remove group": back to one price for the product. */
  async removeVariantGroup() {
    await press(this.driver, "Remove group");
  }

  async save(expect = "Product created successfully") {
    await press(this.driver, "Save item");
    return waitForLine(this.driver, new RegExp(expect.replace(/[.*+?^${}()|[\]\\]/g, "\\$&")), `"${expect}"`);
  }

  /** A pack price (and its cost when given) on the edit page's prices panel, for `variant` when the product has variants. */
  async addPackPrice({ product, variant, unit = "Pack", pack, price, cost = null }) {
    const panel = await new PricesPanel(this.driver, product).waitUntilShown();
    if (variant) await panel.chooseVariant(variant);
    await panel.addPack({ unit, pack, price, cost });
    await panel.waitForRow(unit, (lines) => lines.includes(`${pack} items`), "the new pack price");
    return panel;
  }
}
