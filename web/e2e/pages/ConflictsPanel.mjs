// The panel that lists changes the server refused because someone else changed the same record, each
// with "Yours" beside "On server" and the two choices.
import webdriver from "selenium-webdriver";
import { find, literal, settled } from "../lib/find.mjs";
import { screenLines, waitForLine, waitForNoLine } from "../lib/screen.mjs";

const { By, until } = webdriver;
const TITLE = "Changes that clashed";
const PANEL = `//*[@role='dialog'][.//h2[normalize-space()='${TITLE}']]`;
const entryOf = (label) => `${PANEL}//article[@aria-label=${literal(label)}]`;

export class ConflictsPanel {
  /** @param {import("selenium-webdriver").WebDriver} driver */
  constructor(driver) {
    this.driver = driver;
  }

  async waitUntilOpen(timeoutMs = 15000) {
    await waitForLine(this.driver, TITLE, "the conflicts panel", timeoutMs);
    return this;
  }

  waitUntilClosed(timeoutMs = 15000) {
    return waitForNoLine(this.driver, TITLE, "the conflicts panel", timeoutMs);
  }

  /**
   * Waits until the panel lists a record labelled `label` and answers its entry. The screen behind
   * may show the same name (the server's value, while the clash waits) before the panel has its list.
   */
  waitForEntry(label, timeoutMs = 15000) {
    return this.driver.wait(until.elementLocated(By.xpath(entryOf(label))), timeoutMs, `the panel did not list the clash of "${label}"`);
  }

  /** The panel's lines from its title down, as a person reads them. */
  async lines() {
    const all = await screenLines(this.driver);
    const at = all.indexOf(TITLE);
    return at < 0 ? [] : all.slice(at);
  }

  /** Keeps this till's version of the record labelled `label`. */
  keepMine(label) {
    return this.choose(label, "Keep mine");
  }

  /** Takes the server's version of the record labelled `label`. */
  useServer(label) {
    return this.choose(label, "Use server");
  }

  async choose(label, choice) {
    await this.waitForEntry(label);
    const button = await this.driver.findElement(find.button(choice, entryOf(label)));
    await this.driver.wait(settled(() => button.isEnabled()), 10000, `"${choice}" stayed disabled`);
    await button.click();
  }

  close() {
    return this.driver.findElement(find.button("Close")).click();
  }
}
