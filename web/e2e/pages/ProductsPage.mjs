// The products screen ("Products"): the search that also takes a barcode, the list's rows with their
// Edit and Duplicate, and the opened product's panel with its status controls.
import webdriver from "selenium-webdriver";
import { find, settled } from "../lib/find.mjs";
import { clickLocated } from "../lib/screen.mjs";
import { SideMenu } from "./SideMenu.mjs";
import { replaceText } from "../lib/scanner.mjs";

const { By, until } = webdriver;
const PANEL = "//aside[@aria-label='Product detail']";
const LISTED = By.xpath(`${PANEL}//label[normalize-space()='Listed on storefront']//input`);

export class ProductsPage {
  /** @param {import("selenium-webdriver").WebDriver} driver */
  constructor(driver) {
    this.driver = driver;
  }

  /** From the side menu, as a person gets there. */
  async open(timeoutMs = 30000) {
    await (await new SideMenu(this.driver).open(timeoutMs)).choose("Products");
    await this.driver.wait(until.elementLocated(find.heading("Products")), timeoutMs, "the products screen did not show");
    return this;
  }

  async waitUntilShown(timeoutMs = 30000) {
    await this.driver.wait(until.elementLocated(find.heading("Products")), timeoutMs, "the products screen did not show");
    return this;
  }

  /** Finds the product by its name and opens its panel by clicking its row. */
  async openProduct(name, timeoutMs = 30000) {
    await this.search(name);
    // The name's cell: a person clicks the text, not the row around it.
    const cell = By.xpath(`//tr[@data-product-id]/td[normalize-space()=${JSON.stringify(name)}]`);
    await clickLocated(this.driver, cell, `no row for ${name} could be clicked`, timeoutMs);
    await this.driver.wait(until.elementLocated(By.xpath(`//aside[@aria-label='Product detail']//h2[normalize-space()=${JSON.stringify(name)}]`)), 10000, `${name}'s panel did not open`);
  }

  /** The opened product's name as its panel heads it, or null with no panel open. */
  async openedName() {
    const heads = await this.driver.findElements(By.xpath(`${PANEL}//h2`));
    return heads.length === 0 ? null : heads[0].getText().then((t) => t.trim()).catch(() => null);
  }

  /** Gives "Search products" the focus, as a click on it does. */
  async focusSearch() {
    await this.driver.findElement(find.field("Search products")).click();
  }

  async searchText() {
    return this.driver.findElement(find.field("Search products")).getAttribute("value");
  }

  /** The opened product's "Prices". */
  async openPrices() {
    const button = By.xpath("//aside[@aria-label='Product detail']//button[normalize-space()='Prices']");
    await this.driver.wait(async () => {
      const b = await this.driver.findElements(button);
      return b.length > 0 && (await b[0].isEnabled());
    }, 20000, "no Prices button to press");
    await this.driver.findElement(button).click();
  }

  /** Presses a row's own button ("Edit", "Duplicate") on the product's row. */
  async pressOnRow(name, words) {
    await clickLocated(this.driver, find.button(`${words} ${name}`), `no ${words} on ${name}'s row could be clicked`, 15000);
  }

  /** Presses a button of the opened product's panel by its words (or its name for assistive technology). */
  async pressInPanel(words, timeoutMs = 15000) {
    const button = await this.driver.wait(
      settled(async () => {
        for (const b of await this.driver.findElements(find.button(words, PANEL))) if ((await b.isDisplayed()) && (await b.isEnabled())) return b;
        return false;
      }),
      timeoutMs,
      `no enabled "${words}" in the product's panel`,
    );
    await this.driver.executeScript("arguments[0].scrollIntoView({ block: 'center' });", button);
    await button.click();
  }

  /** Whether the panel offers the button `words` now. */
  async panelOffers(words) {
    return (await this.driver.findElements(find.button(words, PANEL))).length > 0;
  }

  /** The labels of the opened product's figures ("Price", "Cost", ...), top to bottom. */
  async panelLabels() {
    const labels = await this.driver.findElements(By.xpath(`${PANEL}//dl/dt`));
    return Promise.all(labels.map((l) => l.getText().then((t) => t.trim())));
  }

  /** The panel's "Listed on storefront" switch: null when not shown, else whether it is on. */
  async listed() {
    const s = await this.driver.findElements(LISTED);
    return s.length === 0 ? null : s[0].isSelected();
  }

  async waitForListedSwitch(timeoutMs = 15000) {
    await this.driver.wait(until.elementLocated(LISTED), timeoutMs, "the Listed on storefront switch did not show");
  }

  /** Flips "Listed on storefront" by clicking its words, as a person does. */
  async toggleListed() {
    await this.waitForListedSwitch();
    const label = await this.driver.findElement(By.xpath(`${PANEL}//label[normalize-space()='Listed on storefront']`));
    await this.driver.executeScript("arguments[0].scrollIntoView({ block: 'center' });", label);
    await label.click();
  }

  /** Chooses "Active" or "Archived" in the list's status filter. */
  async showStatus(label) {
    await this.driver.findElement(By.xpath(`//select[@aria-label='Status']/option[normalize-space()='${label}']`)).click();
  }

  /** Replaces what "Search products" holds with `text`. */
  async search(text) {
    const field = await this.driver.findElement(find.field("Search products"));
    // The screen keeps its search: what it already holds is not typed again.
    if ((await field.getAttribute("value")) === text) return;
    await replaceText(field, text);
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

  /** The optional columns "Toggle columns" offers, by label, read without opening the menu. */
  async offeredColumns() {
    const labels = await this.driver.findElements(By.xpath("//details[summary[normalize-space()='Toggle columns']]//label"));
    return Promise.all(labels.map((l) => l.getAttribute("textContent").then((t) => t.trim())));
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
