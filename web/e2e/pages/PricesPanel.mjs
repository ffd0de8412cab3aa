// A product's prices panel ("Prices · <product>"): over the products screen as a dialog, or in place
// on the product page. Its rows, a new pack price, editing a price and removing a pack.
import webdriver from "selenium-webdriver";
import { settled } from "../lib/find.mjs";
import { clickButton, screenLines, waitForLine } from "../lib/screen.mjs";
import { retypeAsPerson } from "../lib/scanner.mjs";

const { By, until } = webdriver;
const lit = (t) => JSON.stringify(t);

export class PricesPanel {
  /** @param {import("selenium-webdriver").WebDriver} driver */
  constructor(driver, product) {
    this.driver = driver;
    this.product = product;
    this.scope = `//*[@aria-label=${lit(`Prices · ${product}`)}]`;
    // The form and the remove question replace the list inside the same panel, its buttons with them.
    this.frame = this.scope;
  }

  async waitUntilShown(timeoutMs = 20000) {
    const el = await this.driver.wait(until.elementLocated(By.xpath(this.scope)), timeoutMs, `"Prices · ${this.product}" did not show`);
    await this.driver.executeScript("arguments[0].scrollIntoView({ block: 'center' });", el);
    await this.driver.wait(settled(async () => (await this.lines()).includes("Pack prices")), timeoutMs, "the prices did not load");
    return this;
  }

  /** The panel's text, line by line. */
  lines() {
    return screenLines(this.driver, By.xpath(`(${this.frame})[1]`));
  }

  async chooseVariant(name) {
    const select = await this.driver.findElement(By.xpath(`${this.scope}//select[@aria-label='Variant']`));
    await select.findElement(By.xpath(`./option[normalize-space()=${lit(name)}]`)).click();
    await this.driver.wait(settled(async () => (await this.lines()).includes("Pack prices")), 20000, "the variant's prices did not load");
  }

  /** The row of a unit ("Carton", or the single item's unit), its lines as shown. */
  async row(unit) {
    return screenLines(this.driver, By.xpath(`${this.scope}//li[@aria-label=${lit(unit)}]`));
  }

  async waitForRow(unit, check, what, timeoutMs = 20000) {
    let last = [];
    await this.driver.wait(settled(async () => check((last = await this.row(unit).catch(() => [])))), timeoutMs).catch((e) => {
      throw new Error(`${what}: the ${unit} row reads ${JSON.stringify(last)}`, { cause: e });
    });
    return last;
  }

  async #type(label, text) {
    const field = await this.driver.findElement(By.xpath(`(${this.frame})//input[@aria-label=${lit(label)}]`));
    await retypeAsPerson(field, text);
  }

  /** "Add a pack price": the unit by name, the items in it, the price and (when given) the cost. */
  async addPack({ unit, pack, price, cost = null }) {
    await clickButton(this.driver, "Add a pack price", { scope: `(${this.frame})` });
    const select = await this.driver.wait(until.elementLocated(By.xpath(`(${this.frame})//select[@aria-label='Sold in']`)), 10000, "no Sold in");
    await select.findElement(By.xpath(`./option[normalize-space()=${lit(unit)}]`)).click();
    await this.#type("Items in it", pack);
    await this.#type("Price", price);
    if (cost !== null) await this.#type("Cost", cost);
    await clickButton(this.driver, "Add", { scope: `(${this.frame})` });
    await waitForLine(this.driver, `${unit} price added`, `"${unit} price added"`);
  }

  /** A row's "Edit", the figures given typed over the old ones, then "Save". */
  async openEdit(unit) {
    await clickButton(this.driver, "Edit", { scope: `${this.scope}//li[@aria-label=${lit(unit)}]` });
    await this.driver.wait(until.elementLocated(By.xpath(`(${this.frame})//input[@aria-label='Price']`)), 10000, "the price form did not open");
  }

  async fill({ pack = null, price = null, cost = null }) {
    if (pack !== null) await this.#type("Items in it", pack);
    if (price !== null) await this.#type("Price", price);
    if (cost !== null) await this.#type("Cost", cost);
  }

  async save(outcome) {
    await clickButton(this.driver, "Save", { scope: `(${this.frame})` });
    await waitForLine(this.driver, outcome, `"${outcome}"`);
  }

  async remove(unit) {
    await clickButton(this.driver, "Remove", { scope: `${this.scope}//li[@aria-label=${lit(unit)}]` });
    await waitForLine(this.driver, `Remove the ${unit} price?`, "the remove question");
    await clickButton(this.driver, "Remove", { scope: `(${this.frame})` });
    await waitForLine(this.driver, `${unit} price removed`, `"${unit} price removed"`);
  }

  async close() {
    await clickButton(this.driver, "Close", { scope: `(${this.frame})` });
    await this.driver.wait(async () => (await this.driver.findElements(By.xpath(this.scope))).length === 0, 10000, "the prices panel stayed open");
  }
}
