// The update card in the corner of the sign-in and dashboard pages: its title, the line under it and
// its buttons.
import webdriver from "selenium-webdriver";
import { clickButton, screenLines } from "../lib/screen.mjs";

const { By } = webdriver;
const CARD = By.css("[data-testid='update-card']");

export class UpdateCard {
  /** @param {import("selenium-webdriver").WebDriver} driver */
  constructor(driver) {
    this.driver = driver;
  }

  /** The card's lines (title, subtitle, buttons), or [] when it is not shown. */
  async read() {
    return screenLines(this.driver, CARD);
  }

  /** Waits until the card's title is `title`; returns its lines. */
  async waitForTitle(title, timeoutMs = 60000) {
    let last = [];
    try {
      await this.driver.wait(async () => {
        last = await this.read();
        return last[0] === title;
      }, timeoutMs);
    } catch {
      throw new Error(`the update card did not show "${title}"; it read: ${JSON.stringify(last)}`);
    }
    return last;
  }

  /** The progress bar's value while downloading (null when none is shown). */
  async progress() {
    const bars = await this.driver.findElements(By.css("[data-testid='update-card'] progress"));
    return bars.length ? Number(await bars[0].getAttribute("value")) : null;
  }

  async press(text) {
    await clickButton(this.driver, text, { scope: "//*[@data-testid='update-card']" });
  }
}
