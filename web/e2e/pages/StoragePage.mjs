// The "Storage" screen: the media cache's usage and health, and clearing it.
import webdriver from "selenium-webdriver";
import { find, settled } from "../lib/find.mjs";
import { markToasts, waitForLine, waitForToast } from "../lib/screen.mjs";
import { openSection } from "../lib/sections.mjs";

const { until } = webdriver;

export class StoragePage {
  /** @param {import("selenium-webdriver").WebDriver} driver */
  constructor(driver) {
    this.driver = driver;
  }

  /** The settings hub's "Storage" card. */
  async open(timeoutMs = 30000) {
    await openSection(this.driver, "storage", { timeoutMs });
    await this.driver.wait(until.elementLocated(find.heading("Storage Usage")), timeoutMs, "the storage screen did not show");
    return this;
  }

  /** The lines of a usage row ("Images", "Videos"): its label, "used / limit" and "N files". */
  async usage(label) {
    const text = await this.driver.executeScript(
      "return arguments[0].parentElement.parentElement.innerText;",
      await this.driver.findElement(find.text(label)),
    );
    return String(text).split("\n").map((l) => l.trim()).filter(Boolean);
  }

  /** Waits until the row `label` counts `files` files; returns its lines. */
  async waitForFiles(label, files, timeoutMs = 15000) {
    let lines = [];
    await this.driver
      .wait(settled(async () => (lines = await this.usage(label)).includes(`${files} files`)), timeoutMs)
      .catch(() => {
        throw new Error(`${label} did not come to ${files} files: ${JSON.stringify(lines)}`);
      });
    return lines;
  }

  /** Presses a clear button, answers its question with "Confirm" and waits for the toast. */
  async clear(button, question, toast) {
    await this.driver.findElement(find.button(button)).click();
    await waitForLine(this.driver, question, `the question "${question}"`, 10000);
    const mark = await markToasts(this.driver);
    await this.driver.findElement(find.button("Confirm")).click();
    await waitForToast(this.driver, mark, toast, `the toast "${toast}"`, 15000);
  }
}
