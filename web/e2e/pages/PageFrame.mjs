// A page of the application as far as it is built: its title heading under the logo.
import webdriver from "selenium-webdriver";
import { find } from "../lib/find.mjs";
import { waitForPage } from "../lib/pageProgress.mjs";

const { until } = webdriver;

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

  /**
   * Waits until the start is over and a page is on screen; returns its title. The title is read in
   * the same step as the check: right after a sign-in the page reloads onto the person's own
   * database, and a page seen a moment before can be gone by the time a second step reads it. The
   * wait follows the start (lib/pageProgress.mjs): `timeoutMs` bounds a page that shows no title and
   * is not starting either.
   */
  async waitForAnyPage(timeoutMs = 30000) {
    const seen = await waitForPage(this.driver, (s) => !s.startScreen && !!s.title, "no page showed after the start screen", { elsewhereMs: timeoutMs });
    return String(seen.title).trim();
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
