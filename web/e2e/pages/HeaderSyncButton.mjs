// The sync button in the dashboard header: its name says what is not sent yet ("2 not sent yet",
// "1 refused", or just "Sync"); it opens a popover headed "Sync" with the details and one action.
import webdriver from "selenium-webdriver";
import { settled } from "../lib/find.mjs";
import { clickButton, clickLocated, screenLines, waitForLine } from "../lib/screen.mjs";

const { By } = webdriver;
const NAME = /^(Sync|\d+\+? not sent yet|\d+\+? refused)$/;
/** The button by the names `NAME` gives it (no other header button's name has these words). */
const BUTTON = By.xpath("//header//button[@aria-label='Sync' or contains(@aria-label, ' not sent yet') or contains(@aria-label, ' refused')]");

export class HeaderSyncButton {
  /** @param {import("selenium-webdriver").WebDriver} driver */
  constructor(driver) {
    this.driver = driver;
  }

  async button() {
    for (const b of await this.driver.findElements(By.css("header button"))) {
      const name = ((await b.getAttribute("aria-label")) || (await b.getText())).trim();
      if (NAME.test(name)) return { element: b, name };
    }
    return null;
  }

  /** What the button is called for assistive technology ("Sync", "1 not sent yet", ...), or null. */
  async name() {
    return (await this.button())?.name ?? null;
  }

  /** Waits until the button is called `name`. */
  async waitForName(name, timeoutMs = 30000) {
    let last = null;
    await this.driver.wait(settled(async () => (last = await this.name()) === name), timeoutMs).catch(() => {
      throw new Error(`the header sync button is called "${last}", not "${name}"`);
    });
  }

  /** Opens the popover; returns its lines from its heading down. */
  async open() {
    // Pressed inside the wait, as every header control is: a page reloading or a card passing over
    // the header for a moment takes the click, and a person presses again once it has gone.
    await clickLocated(this.driver, BUTTON, "the header's sync button could not be pressed", 15000);
    await waitForLine(this.driver, /^Sync$/, "the sync popover", 10000);
    return this.lines();
  }

  /** Closes the popover (the button toggles it). */
  async close() {
    const b = await this.button();
    if (b && (await b.element.getAttribute("aria-expanded")) === "true") await b.element.click();
  }

  async lines() {
    const all = await screenLines(this.driver);
    const at = all.indexOf("Sync");
    return at < 0 ? [] : all.slice(at);
  }

  sendNow() {
    return clickButton(this.driver, "Send now");
  }

  getTheLatest() {
    return clickButton(this.driver, "Get the latest");
  }
}
