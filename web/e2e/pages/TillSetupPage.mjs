// The till's set-up page: the pairing code it shows, the line under the steps, and its buttons.
import webdriver from "selenium-webdriver";
import { find, settled } from "../lib/find.mjs";

const { until, By } = webdriver;

export const CODE_SHAPE = /^[ABCDEFGHJKMNPQRSTUVWXYZ23456789]{4}-[ABCDEFGHJKMNPQRSTUVWXYZ23456789]{4}$/;

export class TillSetupPage {
  /** @param {import("selenium-webdriver").WebDriver} driver */
  constructor(driver) {
    this.driver = driver;
  }

  /** The sign-in page's link to it. */
  async open(timeoutMs = 30000) {
    const link = await this.driver.wait(until.elementLocated(By.linkText("Set up this computer as a shop till")), timeoutMs, "the sign-in page has no link to set up a till");
    await link.click();
    await this.driver.wait(until.elementLocated(find.heading("Set up as a shop till")), 30000, "the set-up page did not show");
    return this;
  }

  /** Waits for the pairing code and reads it as shown ("ABCD-EFGH"). */
  async readCode(timeoutMs = 30000) {
    let text = "";
    await this.driver.wait(
      settled(async () => CODE_SHAPE.test((text = (await this.driver.findElement(By.css('[aria-label="Pairing code"]')).getText()).trim()))),
      timeoutMs,
      "no pairing code showed",
    );
    return text;
  }

  /** The line under the steps ("Waiting for approval…", an error, ...). */
  async status() {
    const lines = await this.driver.findElements(By.css('[role="status"], [role="alert"]'));
    return lines.length ? (await lines[0].getText()).trim() : "";
  }

  async waitForStatus(text, timeoutMs = 30000) {
    let last = "";
    await this.driver
      .wait(settled(async () => (last = await this.status()) === text), timeoutMs)
      .catch(() => {
        throw new Error(`the set-up page never said "${text}"; it says "${last}"`);
      });
  }

  async getNewCode() {
    await this.driver.findElement(find.button("Get a new code")).click();
  }
}
