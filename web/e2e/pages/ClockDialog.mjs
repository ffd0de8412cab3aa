// The dialog that pauses the application while the computer's clock is wrong.
import webdriver from "selenium-webdriver";
import { find } from "../lib/find.mjs";

const { Key, until } = webdriver;
const TITLE = "Your computer's clock is wrong";

export class ClockDialog {
  /** @param {import("selenium-webdriver").WebDriver} driver */
  constructor(driver) {
    this.driver = driver;
  }

  async waitUntilShown(timeoutMs = 30000) {
    await this.driver.wait(until.elementLocated(find.heading(TITLE)), timeoutMs, "the clock dialog did not show");
    return this;
  }

  async isShown() {
    return (await this.driver.findElements(find.heading(TITLE))).length > 0;
  }

  /** What the dialog says, line by line (read afresh: its clock redraws it every second). */
  async readText() {
    const text = await this.driver.executeScript(
      // Other cards (the device gate) may be open beneath it: read the one with this title.
      "const d = [...document.querySelectorAll('[role=dialog]')].find((e) => [...e.querySelectorAll('h1,h2')].some((h) => h.textContent.trim() === arguments[0])); return d ? d.innerText : '';",
      TITLE,
    );
    return String(text).split("\n").map((l) => l.trim()).filter(Boolean);
  }

  /** Tries to leave it as a person would: Escape, then a click on the dimmed page beside the card. */
  async tryToDismiss() {
    await this.driver.actions().sendKeys(Key.ESCAPE).perform();
    const { width } = await this.driver.manage().window().getRect();
    await this.driver.actions().move({ x: 10, y: 10 }).click().perform();
    await this.driver.actions().move({ x: Math.max(20, width - 20), y: 200 }).click().perform();
  }

  async checkAgain() {
    await this.driver.findElement(find.button("Check again")).click();
  }

  /** Waits until no check is under way: no button reads "Checking" (the dialog may have gone with it). */
  async waitUntilChecked(timeoutMs = 30000) {
    await this.driver.wait(async () => (await this.driver.findElements(find.button("Checking"))).length === 0, timeoutMs, "the clock check did not end");
  }

  async waitUntilGone(timeoutMs = 30000) {
    await this.driver.wait(async () => !(await this.isShown()), timeoutMs, "the clock dialog stayed");
  }
}
