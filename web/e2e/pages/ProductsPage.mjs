// The products screen ("Products"): the search that also takes a barcode, and the list's rows.
import webdriver from "selenium-webdriver";
import { find } from "../lib/find.mjs";

const { By, until } = webdriver;

export class ProductsPage {
  /** @param {import("selenium-webdriver").WebDriver} driver */
  constructor(driver) {
    this.driver = driver;
  }

  async open(timeoutMs = 30000) {
    await this.driver.executeScript("history.pushState(null, '', '/dashboard?tab=products'); dispatchEvent(new PopStateEvent('popstate'));");
    await this.driver.wait(until.elementLocated(find.heading("Products")), timeoutMs, "the products screen did not show");
    return this;
  }

  /** Replaces what "Search products" holds with `text`. */
  async search(text) {
    const field = await this.driver.findElement(find.field("Search products"));
    await field.clear();
    await field.sendKeys(text);
  }

  /** Picks a location ("All locations" or one of the shop's) once the picker offers it. */
  async chooseLocation(name) {
    const option = By.xpath(`//select[@aria-label='Location']/option[normalize-space()='${name}']`);
    await this.driver.wait(until.elementLocated(option), 15000, `the location ${name} is not offered`);
    await this.driver.findElement(option).click();
  }

  /** Ticks or unticks an optional column in "Toggle columns", then closes the menu. */
  async toggleColumn(label) {
    const menu = await this.driver.findElement(find.text("Toggle columns"));
    await menu.click();
    const box = By.xpath(`//details[summary[normalize-space()='Toggle columns']]//label[normalize-space()='${label}']//input`);
    await this.driver.wait(until.elementIsVisible(await this.driver.findElement(box)), 5000, `no tick for ${label}`);
    await this.driver.findElement(box).click();
    await menu.click();
  }

  /** The list's column headings, left to right. */
  async columns() {
    const heads = await this.driver.findElements(By.css("table thead th"));
    return Promise.all(heads.map((h) => h.getText().then((t) => t.replace(/[▲▼]/g, "").trim())));
  }

  /** The key figure that begins with `label` ("Total products"), as shown. */
  async figure(label) {
    return this.driver.findElement(find.textStarting(`${label}:`)).getText();
  }

  /** The product ids of the list's rows, top to bottom. */
  async rowIds() {
    const rows = await this.driver.findElements(By.css("tr[data-product-id]"));
    return Promise.all(rows.map((r) => r.getAttribute("data-product-id")));
  }

  /** The text of the product's cell under the column headed `column` ("Stock"), or null. */
  async cell(itemId, column) {
    return this.driver.executeScript(
      `const heads = [...document.querySelectorAll("table thead th")].map((h) => h.innerText.replace(/[▲▼]/g, "").trim());
       const at = heads.indexOf(arguments[1]);
       const row = document.querySelector(\`tr[data-product-id="\${CSS.escape(arguments[0])}"]\`);
       return at >= 0 && row && row.cells[at] ? row.cells[at].innerText.trim() : null;`,
      itemId, column,
    );
  }

  /** Scrolls the product's row into the middle of the list, as a person would to read it. */
  async showRow(itemId) {
    await this.driver.executeScript(`document.querySelector(\`tr[data-product-id="\${CSS.escape(arguments[0])}"]\`)?.scrollIntoView({ block: "center" });`, itemId);
  }

  /** Waits until the product's cell under `column` reads `text`. */
  async waitForCell(itemId, column, text, timeoutMs = 30000) {
    let last = null;
    await this.driver.wait(async () => (last = await this.cell(itemId, column)) === text, timeoutMs).catch((e) => {
      throw new Error(`the ${column} cell read ${JSON.stringify(last)}, not ${JSON.stringify(text)}`, { cause: e });
    });
  }

  /** Waits until the rows' ids pass `check`, and answers them. */
  async waitForRows(check, what, timeoutMs = 30000) {
    let ids = [];
    await this.driver.wait(async () => check((ids = await this.rowIds().catch(() => []))), timeoutMs, what);
    return ids;
  }
}
