// The "Past requests" section: its filters, the finished requests by day, and one entry's details.
import webdriver from "selenium-webdriver";
import { find, settled } from "../lib/find.mjs";
import { screenLines } from "../lib/screen.mjs";

const { until, By } = webdriver;
const LIST = By.css('section[aria-label="Past requests"]');

export class PastRequestsPage {
  /** @param {import("selenium-webdriver").WebDriver} driver */
  constructor(driver) {
    this.driver = driver;
  }

  async waitUntilShown(timeoutMs = 15000) {
    await this.driver.wait(until.elementLocated(find.heading("Past requests")), timeoutMs, "the past requests did not show");
    return this;
  }

  /** The filter menus the screen offers, by their names ("Scope", "Person", "Kind", "Outcome", "Period"). */
  async filters() {
    const menus = await this.driver.findElements(By.css('[aria-label="Filters"] select'));
    return Promise.all(menus.map((m) => m.getAttribute("aria-label")));
  }

  /** Picks `option` (its words: "Declined", "Everyone") in the menu named `menu`. */
  async choose(menu, option) {
    const select = await this.driver.findElement(By.css(`select[aria-label="${menu}"]`));
    await select.findElement(By.xpath(`.//option[normalize-space()='${option}']`)).click();
  }

  /** The words of the option chosen in the menu named `menu`. */
  async choice(menu) {
    const select = await this.driver.findElement(By.css(`select[aria-label="${menu}"]`));
    return this.driver.executeScript("return arguments[0].selectedOptions[0].text;", select);
  }

  clearFilters() {
    return this.driver.findElement(find.button("Clear filters")).click();
  }

  /** The list as it reads: day headings and entries ("Chidi Eze → Amara Okafor · Low stock"). */
  read() {
    return screenLines(this.driver, LIST);
  }

  /** Waits until the entries (the lines with " → ") are `want`, in order; the list's lines. */
  async waitForEntries(want, timeoutMs = 15000) {
    let lines = [];
    const entries = (l) => l.filter((x) => x.includes(" → "));
    await this.driver
      .wait(settled(async () => JSON.stringify(entries((lines = await this.read()))) === JSON.stringify(want)), timeoutMs)
      .catch(() => {
        throw new Error(`the past requests never read ${JSON.stringify(want)}: ${JSON.stringify(lines)}`);
      });
    return lines;
  }

  /** Opens the entry reading `entry`; its details as [name, value] pairs. */
  async openEntry(entry) {
    await this.driver.findElement(By.xpath(`//section[@aria-label='Past requests']//button[normalize-space()='${entry}']`)).click();
    const details = await this.driver.wait(until.elementLocated(By.css(`dl[aria-label="${entry}"]`)), 5000);
    const pairs = await details.findElements(By.css("div"));
    return Promise.all(pairs.map(async (p) => [await p.findElement(By.css("dt")).getText(), await p.findElement(By.css("dd")).getText()]));
  }
}
