// The dialog that pauses the application while the computer's clock is wrong.
import webdriver from "selenium-webdriver";
import { find } from "../lib/find.mjs";

const { By, Key, until } = webdriver;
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

  /** What the dialog says, line by line. */
  async readText() {
    const dialog = await this.driver.findElement(find.role("dialog"));
    return (await dialog.getText()).split("\n").map((l) => l.trim()).filter(Boolean);
  }

  /** Tries to leave it as a person would: Escape, then a click beside it. */
  async tryToDismiss() {
    await this.driver.actions().sendKeys(Key.ESCAPE).perform();
    const backdrop = await this.driver.findElement(By.xpath(`//*[@role='dialog']/..`));
    await this.driver.actions().move({ origin: backdrop, x: 0, y: 0 }).move({ x: 5, y: 5 }).click().perform();
  }

  async checkAgain() {
    await this.driver.findElement(find.button("Check again")).click();
  }

  async waitUntilGone(timeoutMs = 30000) {
    await this.driver.wait(async () => !(await this.isShown()), timeoutMs, "the clock dialog stayed");
  }
}
