// The start screen: the brand, the line under it, what the start is doing, and the moving bar.
import webdriver from "selenium-webdriver";
import { find } from "../lib/find.mjs";

const { until } = webdriver;

export class StartScreen {
  /** @param {import("selenium-webdriver").WebDriver} driver */
  constructor(driver) {
    this.driver = driver;
  }

  /** Waits until the brand's heading is on screen. */
  async waitUntilShown(timeoutMs = 30000) {
    await this.driver.wait(until.elementLocated(find.heading("Brenvik")), timeoutMs, "the start screen did not show");
    return this;
  }

  /** The lines a person reads there, top to bottom (empty lines left out). */
  async readText() {
    const heading = await this.driver.findElement(find.heading("Brenvik"));
    const screen = await heading.findElement(webdriver.By.xpath(".."));
    const lines = [];
    for (const part of await screen.findElements(webdriver.By.xpath("./*"))) {
      const text = (await part.getText()).trim();
      if (text) lines.push(text);
    }
    return lines;
  }

  /** Whether the bar that says the program is still starting is there. */
  async isStillStarting() {
    return (await this.driver.findElements(find.role("progressbar"))).length > 0;
  }
}
