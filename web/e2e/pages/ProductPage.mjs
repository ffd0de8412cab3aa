// The product page: a new product typed in with its barcodes and variants, saved; an opened product's
// pack prices.
import webdriver from "selenium-webdriver";
import { find, settled } from "../lib/find.mjs";
import { clickButton, waitForLine } from "../lib/screen.mjs";

const { By, until } = webdriver;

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
    return this.go("/dashboard?tab=createProduct", "Create item");
  }

  openEdit(id, name) {
    return this.go(`/edit-product?id=${encodeURIComponent(id)}`, `Edit ${name}`);
  }

  async type(label, text, scope = null) {
    const field = scope ? await scope.findElement(find.field(label)) : await this.driver.wait(until.elementLocated(find.field(label)), 10000, `no field ${label}`);
    await field.clear();
    await field.sendKeys(text);
  }

  async moreOptions() {
    await clickButton(this.driver, "More options");
  }

  async addBarcode(code) {
    await this.type("Barcode", code);
    await clickButton(this.driver, "Add barcode");
  }

  /** A variant group of `type` ("Size") with options given as { name, price?, barcode? }. */
  async addVariants(type, options) {
    await clickButton(this.driver, "Add variant type");
    await this.driver.findElement(By.xpath(`//*[@role='listbox']//button[strong[normalize-space()=${JSON.stringify(type)}]]`)).click();
    for (let i = 0; i < options.length; i++) {
      if (i > 0) await this.driver.findElement(find.button(`Add ${type} option`)).click();
      const rows = await this.driver.wait(settled(async () => {
        const r = await this.driver.findElements(By.css(".product-page-option"));
        return r.length > i ? r : false;
      }), 10000, "the new option did not show");
      const row = rows[i];
      const o = options[i];
      await this.type("Variant name", o.name, row);
      if (o.price) await this.type("Variant price", o.price, row);
      if (o.barcode) await this.type("Variant barcode", o.barcode, row);
    }
  }

  async save(expect = "Product created successfully") {
    await clickButton(this.driver, "Save item");
    return waitForLine(this.driver, new RegExp(expect.replace(/[.*+?^${}()|[\]\\]/g, "\\$&")), `"${expect}"`);
  }

  /** A pack price for `variant` (when the product has variants): the first unit offered. */
  async addPackPrice({ variant, pack, price }) {
    const panel = await this.driver.wait(until.elementLocated(By.css("section[aria-label='Pack prices']")), 20000, "no pack prices");
    if (variant) {
      const select = await panel.findElement(By.xpath(".//label[span[normalize-space()='Variant']]//select"));
      await select.findElement(By.xpath(`.//option[normalize-space()=${JSON.stringify(variant)}]`)).click();
    }
    const unit = await panel.findElement(By.css("select[aria-label='Pack unit']"));
    await this.driver.wait(settled(async () => (await unit.findElements(By.css("option"))).length > 1), 20000, "no units offered");
    await (await unit.findElements(By.css("option")))[1].click();
    await this.type("Items in the pack", String(pack), panel);
    await this.type("Pack price", String(price), panel);
    await clickButton(this.driver, "Add pack price");
    await this.driver.wait(settled(async () => {
      const items = await panel.findElements(By.css(".product-page-tiers li"));
      for (const li of items) if ((await li.getText()).includes(`of ${pack}`)) return true;
      return false;
    }), 30000, "the pack price did not show");
  }
}
