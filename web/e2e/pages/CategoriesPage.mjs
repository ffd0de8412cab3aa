// The categories screen ("Categories"): its rows with their counts, the organise review and a
// category's product picker.
import webdriver from "selenium-webdriver";
import { find, settled } from "../lib/find.mjs";
import { clickButton, clickWhenClear, screenLines } from "../lib/screen.mjs";
import { openSection } from "../lib/sections.mjs";

const { By, until } = webdriver;
const DIALOG = "//*[@role='dialog']";

export class CategoriesPage {
  /** @param {import("selenium-webdriver").WebDriver} driver */
  constructor(driver) {
    this.driver = driver;
  }

  async open(timeoutMs = 30000) {
    await openSection(this.driver, "categories", { timeoutMs });
    await this.driver.wait(until.elementLocated(find.heading("Categories")), timeoutMs, "the categories screen did not show");
    return this;
  }

  /** The rows as {name: count}, read in one go. */
  async counts() {
    return this.driver.executeScript(
      "return Object.fromEntries([...document.querySelectorAll('tr[data-category-id]')].map((r) => [r.cells[0].innerText.trim(), Number(r.cells[1].innerText)]));",
    );
  }

  /** Waits until the rows' counts pass `check`, and answers them. */
  async waitForCounts(check, what, timeoutMs = 30000) {
    let seen = {};
    try {
      await this.driver.wait(settled(async () => check((seen = await this.counts()))), timeoutMs);
    } catch (e) {
      throw new Error(`${what}: ${e instanceof Error ? e.message : e}; the rows were ${JSON.stringify(seen)}; the window read:\n${(await screenLines(this.driver)).join("\n")}`);
    }
    return seen;
  }

  /** Which of the screen's changes it offers ("Add category", "Organise", and a row's "Rename", "Delete"), once rows show. */
  async offered() {
    await this.driver.wait(until.elementLocated(By.css("tr[data-category-id]")), 30000, "no category listed");
    return this.driver.executeScript(
      `const screen = document.querySelector("[data-page='Categories']");
       const words = new Set([...screen.querySelectorAll("button")].map((b) => b.innerText.trim()));
       return ["Add category", "Organise", "Rename", "Delete"].filter((w) => words.has(w));`,
    );
  }

  async organise() {
    await clickButton(this.driver, "Organise");
    await this.driver.wait(until.elementLocated(find.heading("Organise categories")), 10000, "the review did not open");
  }

  /** Types `name` into the name field of the new group suggested as `suggested`. */
  async nameGroup(suggested, name) {
    const field = await this.driver.findElement(find.field(`Name for ${suggested}`));
    const old = String(await field.getAttribute("value"));
    await field.sendKeys(webdriver.Key.END, ...Array(old.length).fill(webdriver.Key.BACK_SPACE), name);
    await this.driver.wait(async () => (await field.getAttribute("value")) === name, 5000, `the name field did not take "${name}"`);
  }

  /** Types `name` into the new category field and adds it; answers what the field held when added. */
  async add(name) {
    const field = await this.driver.findElement(find.field("New category"));
    await field.sendKeys(name);
    const typed = String(await field.getAttribute("value"));
    await clickButton(this.driver, "Add category");
    return typed;
  }

  /** Clicks a button of the open dialog. */
  async inDialog(text) {
    await clickButton(this.driver, text, { scope: DIALOG });
  }

  /** Opens the product picker of the category `name`. */
  async products(name) {
    const button = await this.driver.wait(settled(async () => (await this.driver.findElements(find.buttonBeside(name, "Products")))[0] ?? false), 10000, `no "Products" beside ${name}`);
    await clickWhenClear(this.driver, button, `"Products" beside ${name}`);
    await this.driver.wait(until.elementLocated(find.heading(name)), 10000, "the picker did not open");
  }

  /** Ticks the first `n` products the picker lists. */
  async tick(n) {
    const boxes = await this.driver.wait(settled(async () => {
      const found = await this.driver.findElements(By.css("li[data-product-id] input[type=checkbox]"));
      return found.length >= n ? found : false;
    }), 10000, `fewer than ${n} products listed`);
    for (const b of boxes.slice(0, n)) await b.click();
  }
}
