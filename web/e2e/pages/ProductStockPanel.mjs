// The opened product's stock on the products screen: its batches and stock history, and the
// "Add stock" dialog.
import webdriver from "selenium-webdriver";
import { find, settled } from "../lib/find.mjs";
import { retypeAsPerson } from "../lib/scanner.mjs";

const { By, until } = webdriver;
const DIALOG = "//*[@role='dialog']";

export class ProductStockPanel {
  /** @param {import("selenium-webdriver").WebDriver} driver */
  constructor(driver) {
    this.driver = driver;
  }

  /** Opens the product's panel from its row in the list. */
  async openProduct(itemId, timeoutMs = 30000) {
    const row = await this.driver.wait(until.elementLocated(By.css(`tr[data-product-id="${itemId}"] td`)), timeoutMs, "the product's row did not show");
    await row.click();
    await this.driver.wait(until.elementLocated(find.button("Add stock")), timeoutMs, "the product's stock did not show");
    return this;
  }

  /** Types a delivery into "Add stock" and sends it; `expiry` is a day, `YYYY-MM-DD`. */
  async addStock({ qty, cost, expiry, note }) {
    await this.driver.findElement(find.button("Add stock")).click();
    await this.driver.wait(until.elementLocated(find.heading("Add stock")), 10000, "the Add stock dialog did not open");
    await this.typeInto("How many?", String(qty));
    if (cost !== undefined) await this.typeInto("Cost each", String(cost));
    if (expiry) {
      await this.driver.findElement(By.xpath(`${DIALOG}//label[.//span[normalize-space()='Has an expiry date']]//input`)).click();
      const day = await this.driver.wait(until.elementLocated(By.xpath(`${DIALOG}//label[.//span[normalize-space()='Expiry date']]//input`)), 10000);
      await day.sendKeys(expiry);
      // A date field that takes keys as month/day/year parts ends up elsewhere: set it as its picker would.
      if ((await day.getAttribute("value")) !== expiry) {
        await this.driver.executeScript(
          "const [el, v] = arguments; Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set.call(el, v); el.dispatchEvent(new Event('input', { bubbles: true }));",
          day, expiry,
        );
      }
    }
    if (note) await this.typeInto("Note", note);
  }

  async typeInto(label, text) {
    const field = await this.driver.findElement(By.xpath(`${DIALOG}//label[.//span[normalize-space()=${JSON.stringify(label)}]]//input`));
    await retypeAsPerson(field, text);
  }

  async press(button) {
    await this.driver.findElement(find.button(button, DIALOG)).click();
  }

  /** The batch lines shown, as their headline texts ("Expires 2027-03-01", "12 left of 12"). */
  async batchLines() {
    const rows = await this.driver.findElements(By.css("[aria-label='Batches'] li:not([aria-hidden='true'])"));
    return Promise.all(rows.map((r) => r.getText()));
  }

  async waitForBatch(check, what, timeoutMs = 30000) {
    let lines = [];
    await this.driver.wait(settled(async () => check((lines = await this.batchLines()))), timeoutMs, what);
    return lines;
  }

  /** The stock history's entries as their texts, newest first. */
  async historyLines() {
    const rows = await this.driver.findElements(By.css("[aria-label='Stock history'] li:not([aria-hidden='true'])"));
    return Promise.all(rows.map((r) => r.getText()));
  }

  async waitForHistory(check, what, timeoutMs = 30000) {
    let lines = [];
    await this.driver.wait(settled(async () => check((lines = await this.historyLines()))), timeoutMs, what).catch((e) => {
      throw new Error(`${what}: the history showed ${JSON.stringify(lines)}`, { cause: e });
    });
    return lines;
  }

  /** The opened product's detail as label → shown text ("Stock" → "36"), with its "Stock per location" lines. */
  async detail() {
    return this.driver.executeScript(
      `const panel = document.querySelector("[aria-label='Product detail']");
       if (!panel) return null;
       const out = {};
       for (const dt of panel.querySelectorAll("dl dt")) out[dt.innerText.trim()] = dt.nextElementSibling?.innerText.trim() ?? "";
       out.perLocation = [...panel.querySelectorAll("[aria-label='Stock per location'] li")].map((li) => li.innerText.replace(/\\s+/g, " ").trim());
       return out;`,
    );
  }

  /** Waits until the detail passes `check`; answers it. */
  async waitForDetail(check, what, timeoutMs = 30000) {
    let last = null;
    await this.driver.wait(settled(async () => (last = await this.detail()) !== null && check(last)), timeoutMs).catch((e) => {
      throw new Error(`${what}: the detail read ${JSON.stringify(last)}`, { cause: e });
    });
    return last;
  }

  /** Scrolls the product's stock into view, as a person would to read it. */
  async show() {
    await this.driver.executeScript("document.querySelector(\"section[aria-label='Stock']\")?.scrollIntoView({ block: 'end' });");
  }

  /** Opens "Adjust batch" on the batch whose headline is `headline` ("Expires 2027-03-01"). */
  async adjust(headline) {
    await this.driver.findElement(find.buttonBeside(headline, "Adjust")).click();
    await this.driver.wait(until.elementLocated(find.heading("Adjust batch")), 10000, "the Adjust batch dialog did not open");
  }

  async chooseTab(name) {
    await this.driver.findElement(By.xpath(`${DIALOG}//*[@role='tab'][normalize-space()=${JSON.stringify(name)}]`)).click();
  }

  /** Picks `option` in the dialog's list labelled `label`. */
  async choose(label, option) {
    const select = await this.driver.findElement(By.xpath(`${DIALOG}//label[.//span[normalize-space()=${JSON.stringify(label)}]]//select`));
    await select.findElement(By.xpath(`.//option[normalize-space()=${JSON.stringify(option)}]`)).click();
  }
}
