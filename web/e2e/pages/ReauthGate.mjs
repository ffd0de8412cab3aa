// The identity check in front of a sensitive page: send a code, type it, the page opens.
import webdriver from "selenium-webdriver";
import { find } from "../lib/find.mjs";
import { sendEmailedCode, typeEmailedCode } from "./EmailedCode.mjs";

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

  sendCode() {
    return sendEmailedCode(this.driver);
  }

  /** Types the code; a complete code is checked at once. */
  typeCode(code) {
    return typeEmailedCode(this.driver, code);
  }

  async waitForMessage(text, timeoutMs = 15000) {
    await this.driver.wait(until.elementLocated(find.text(text)), timeoutMs, `"${text}" did not show`);
  }
}
