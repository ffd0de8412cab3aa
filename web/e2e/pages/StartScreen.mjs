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

  /**
   * The lines a person reads there, top to bottom (empty lines left out). Read in one script: the
   * start screen redraws as its work moves on, and a line read element by element can be replaced
   * between two reads. A read that finds no start screen is made again, within the limit.
   */
  async readText(timeoutMs = 15000) {
    return /** @type {string[]} */ (
      await this.driver.wait(
        () =>
          this.driver.executeScript(`
            const heading = [...document.querySelectorAll("h1, h2, h3, h4, h5, h6")].find((h) => h.textContent.replace(/\\s+/g, " ").trim() === "Brenvik");
            if (!heading?.parentElement) return null;
            // A child without innerText (the logo, an SVG element) reads as its text content, as WebDriver reads it.
            return [...heading.parentElement.children].map((e) => (e.innerText ?? e.textContent ?? "").trim()).filter((t) => t !== "");
          `),
        timeoutMs,
        "the start screen was not there to read",
      )
    );
  }

  /** Whether the bar that says the program is still starting is there. */
  async isStillStarting() {
    return (await this.driver.findElements(find.role("progressbar"))).length > 0;
  }
}
