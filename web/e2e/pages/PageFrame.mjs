// A page of the application as far as it is built: its title heading under the logo.
import webdriver from "selenium-webdriver";
import { find, settled } from "../lib/find.mjs";

const { until, By } = webdriver;

export class PageFrame {
  /** @param {import("selenium-webdriver").WebDriver} driver */
  constructor(driver) {
    this.driver = driver;
  }

  /** Waits until the page titled `title` ("Sign in", "Overview", ...) is on screen. */
  async waitFor(title, timeoutMs = 30000) {
    await this.driver.wait(until.elementLocated(find.heading(title)), timeoutMs, `the page "${title}" did not show`);
    return this;
  }

  /** Waits until the start is over and a page is on screen; returns its title. */
  async waitForAnyPage(timeoutMs = 30000) {
    const start = find.heading("Brenvik");
    await this.driver.wait(
      settled(async () => (await this.driver.findElements(start)).length === 0 && (await this.driver.findElements(By.css("h1"))).length > 0),
      timeoutMs,
      "no page showed after the start screen",
    );
    return this.title();
  }

  /** The title of the page on screen. */
  async title() {
    // Read in the page in one step: a heading found first and read after can be re-rendered
    // in between, and its element reference goes stale.
    const text = await this.driver.executeScript("const h = document.querySelector('h1'); return h ? h.innerText : null;");
    if (text === null) throw new Error("no page title (h1) on screen");
    return text.trim();
  }
}
