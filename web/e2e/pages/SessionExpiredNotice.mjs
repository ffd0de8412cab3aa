// The notice over the back office once the person's session has ended: its words and "Sign in".
import webdriver from "selenium-webdriver";
import { clickButton } from "../lib/screen.mjs";

const { By, until } = webdriver;
const DIALOG = "//*[@role='dialog'][.//h2[normalize-space()='Session expired']]";

export class SessionExpiredNotice {
  /** @param {import("selenium-webdriver").WebDriver} driver */
  constructor(driver) {
    this.driver = driver;
  }

  /** Waits for the notice; answers its lines (title, text, button). */
  async waitUntilShown(timeoutMs = 30000) {
    const dialog = await this.driver.wait(until.elementLocated(By.xpath(DIALOG)), timeoutMs, "the session-expired notice did not show");
    return /** @type {string[]} */ (
      await this.driver.executeScript("return [...arguments[0].querySelectorAll('h2, p, button')].map((e) => e.innerText.trim());", dialog)
    );
  }

  async isShown() {
    return (await this.driver.findElements(By.xpath(DIALOG))).length > 0;
  }

  signIn() {
    return clickButton(this.driver, "Sign in", { scope: DIALOG });
  }
}
