// The identity check in front of a sensitive page: send a code, type it, the page opens.
import webdriver from "selenium-webdriver";
import { find } from "../lib/find.mjs";

const { until } = webdriver;

export class ReauthGate {
  /** @param {import("selenium-webdriver").WebDriver} driver */
  constructor(driver) {
    this.driver = driver;
  }

  async waitUntilShown(timeoutMs = 30000) {
    await this.driver.wait(until.elementLocated(find.heading("Verify it's you")), timeoutMs, "the identity check did not show");
    return this;
  }

  async sendCode() {
    await this.driver.findElement(find.button("Send verification code")).click();
    await this.driver.wait(until.elementLocated(find.field("Verification digit 1 of 6")), 15000, "the code boxes did not show");
  }

  /** Types the code; a complete code is checked at once. */
  async typeCode(code) {
    await this.driver.findElement(find.field("Verification digit 1 of 6")).click();
    await this.driver.actions().sendKeys(code).perform();
  }

  async waitForMessage(text, timeoutMs = 15000) {
    await this.driver.wait(until.elementLocated(find.text(text)), timeoutMs, `"${text}" did not show`);
  }
}
