// The stock count screen ("Count Stock"): a product found by name, its count typed and committed with
// Enter, "Save counts" with its reason question, and what the screen says back.
import webdriver from "selenium-webdriver";
import { find, settled } from "../lib/find.mjs";
import { clickButton, waitForLine } from "../lib/screen.mjs";
import { openSection } from "../lib/sections.mjs";
import { replaceText, retypeAsPerson } from "../lib/scanner.mjs";

const { By, Key, until } = webdriver;
const DIALOG = "//*[@role='dialog']";

export class StockCountPage {
  /** @param {import("selenium-webdriver").WebDriver} driver */
  constructor(driver) {
    this.driver = driver;
  }

  /** Opens the screen from the side menu and waits for its lines. */
  async open(timeoutMs = 30000) {
    await openSection(this.driver, "stockCount", { timeoutMs });
    await this.driver.wait(until.elementLocated(find.heading("Count Stock")), timeoutMs, "the count screen did not show");
    await this.driver.wait(until.elementLocated(By.css("table.stock-count-table")), timeoutMs, "the count sheet did not load");
    return this;
  }

  /** The view tab ("To count", "Counted", "All") pressed, and its selection shown. */
  async showView(label) {
    const tab = By.xpath(`//*[@role='tablist']//*[@role='tab'][normalize-space()=${JSON.stringify(label)}]`);
    await this.driver.findElement(tab).click();
    await this.driver.wait(async () => (await this.driver.findElement(tab).getAttribute("aria-selected")) === "true", 10000, `the view ${label}`);
  }

  async search(text) {
    const field = await this.driver.findElement(find.field("Search or scan"));
    await replaceText(field, text);
  }

  /**
   * The line of `name` as its cells read: product, barcode, on record (the figure, and beneath it how far
   * it moved since the count, "−3 since counted", or ""), counted (the box's text and what is said
   * beneath it), difference.
   */
  async line(name) {
    return this.driver.executeScript(
      `for (const tr of document.querySelectorAll("table.stock-count-table tbody tr")) {
         const cells = [...tr.cells];
         if (cells[0].innerText.trim() !== arguments[0]) continue;
         return { onRecord: cells[2].querySelector(".stock-count-record").innerText.trim(),
           moved: cells[2].querySelector(".stock-count-moved")?.innerText.trim() ?? "", counted: cells[3].querySelector("input").value, said: cells[3].innerText.trim(),
           difference: cells[4].innerText.trim() };
       }
       return null;`,
      name,
    );
  }

  /** Waits until the line of `name` passes `check`; answers it. */
  async waitForLine(name, check, what, timeoutMs = 30000) {
    let last = null;
    await this.driver.wait(settled(async () => (last = await this.line(name)) !== null && check(last)), timeoutMs).catch((e) => {
      throw new Error(`${what}: the line read ${JSON.stringify(last)}`, { cause: e });
    });
    return last;
  }

  /** The lines drawn, each as { name, barcode, variant } (a variant's line names it after a dot). */
  async lines() {
    return this.driver.executeScript(
      `return [...document.querySelectorAll("table.stock-count-table tbody tr")].map((tr) => ({
         name: tr.cells[0].innerText.trim(), barcode: tr.cells[1].innerText.trim(), variant: tr.cells[0].innerText.includes("·") }));`,
    );
  }

  /** The name of the line whose count box has the focus, or null. */
  async focusedLine() {
    return this.driver.executeScript(
      `const a = document.activeElement;
       return a && a.classList.contains("stock-count-input") ? a.getAttribute("aria-label").replace(/^Count of /, "") : null;`,
    );
  }

  /** The summary line under the header ("2 counted · 1 over"), or "" before anything is counted. */
  async summary() {
    return this.driver.executeScript(`return document.querySelector('[aria-label="Count summary"]')?.innerText.trim() ?? "";`);
  }

  /** Types the count of `name` (a number, or any text a person might type) and commits it with Enter. */
  async count(name, n) {
    const field = await this.driver.findElement(By.css(`input[aria-label=${JSON.stringify(`Count of ${name}`)}]`));
    await retypeAsPerson(field, n);
    await field.sendKeys(Key.ENTER);
  }

  /** Types into the count box of `name` without committing it: the box keeps the focus. */
  async type(name, text) {
    const field = await this.driver.findElement(By.css(`input[aria-label=${JSON.stringify(`Count of ${name}`)}]`));
    await retypeAsPerson(field, text);
  }

  /** "Save counts", then the reason for a short count when it is asked. */
  async save(reason) {
    await clickButton(this.driver, "Save counts");
    if (!reason) return;
    await this.driver.wait(until.elementLocated(find.heading("Why is stock short?")), 10000, "the reason was not asked");
    await clickButton(this.driver, reason, { scope: DIALOG });
  }

  /** Waits for the save's outcome line ("1 change saved"). */
  waitForOutcome(pattern, timeoutMs = 30000) {
    return waitForLine(this.driver, pattern, "the count's outcome", timeoutMs);
  }
}
