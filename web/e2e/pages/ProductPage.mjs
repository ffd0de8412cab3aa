// The product page: a new product typed in with its barcodes and variants, saved; an opened product's
// pack prices.
import webdriver from "selenium-webdriver";
import { find, settled } from "../lib/find.mjs";
import { waitForLine } from "../lib/screen.mjs";
import { PricesPanel } from "./PricesPanel.mjs";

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

  /** Opens an address inside the application as its links do. */
  async go(path, heading) {
    await this.driver.executeScript(`history.pushState(null, '', arguments[0]); dispatchEvent(new PopStateEvent('popstate'));`, path);
    await this.driver.wait(until.elementLocated(find.heading(heading)), 30000, `"${heading}" did not show`);
    return this;
  }

  openCreate() {
    return this.go("/dashboard?tab=createProduct", "Create Product");
  }

  openEdit(id, name) {
    return this.go(`/edit-product?id=${encodeURIComponent(id)}`, "Edit Product");
  }

  async type(label, text, scope = null) {
    const field = scope
      ? await scope.findElement(By.xpath(`.//input[@aria-label=${JSON.stringify(label)}] | .//label[span[normalize-space()=${JSON.stringify(label)}]]//input`))
      : await this.driver.wait(until.elementLocated(find.field(label)), 10000, `no field ${label}`);
    await field.clear();
    await field.sendKeys(text);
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

  async save(expect = "Product created successfully") {
    await press(this.driver, "Save item");
    return waitForLine(this.driver, new RegExp(expect.replace(/[.*+?^${}()|[\]\\]/g, "\\$&")), `"${expect}"`);
  }

  /** A pack price on the edit page's prices panel, for `variant` when the product has variants. */
  async addPackPrice({ product, variant, unit = "Pack", pack, price }) {
    const panel = await new PricesPanel(this.driver, product).waitUntilShown();
    if (variant) await panel.chooseVariant(variant);
    await panel.addPack({ unit, pack, price });
    await panel.waitForRow(unit, (lines) => lines.includes(`${pack} items`), "the new pack price");
    return panel;
  }
}
