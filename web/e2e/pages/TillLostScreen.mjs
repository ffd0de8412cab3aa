// The screen over everything when a till can no longer prove itself to its shop.
import { lineOnScreen } from "../lib/screen.mjs";

export class TillLostScreen {
  /** @param {import("selenium-webdriver").WebDriver} driver */
  constructor(driver) {
    this.driver = driver;
  }

  /** Whether the till's "needs to reconnect" screen is showing now. */
  async isShown() {
    return (await lineOnScreen(this.driver, "This till needs to reconnect")) !== null;
  }
}
