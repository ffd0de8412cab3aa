// The sync button in the dashboard header: its name says what is not sent yet ("2 not sent yet",
// "1 refused", or just "Sync"); it opens a popover headed "Sync" with the details and one action.
import webdriver from "selenium-webdriver";
import { settled } from "../lib/find.mjs";
import { clickButton, screenLines, waitForLine } from "../lib/screen.mjs";

const { By } = webdriver;
const NAME = /^(Sync|\d+\+? not sent yet|\d+\+? refused)$/;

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
    // Pressed inside the wait, as the account menu is: a page reloading or a card passing over the
    // header for a moment takes the click, and a person presses again once it has gone.
    await this.driver.wait(
      settled(async () => {
        const b = await this.button();
        if (!b) return false;
        try {
          await b.element.click();
          return true;
        } catch (e) {
          if (e instanceof Error && /^Element(ClickIntercepted|NotInteractable)Error$/.test(e.name)) return false;
          throw e;
        }
      }),
      15000,
      "the header's sync button could not be pressed",
    );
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
