// The export sheet over the dashboard: the backend's preview, the choice of format, the job and its file.
import { find } from "../lib/find.mjs";
import { clickButton, markToasts, screenLines, waitForToast } from "../lib/screen.mjs";
import webdriver from "selenium-webdriver";

const { By, until } = webdriver;
const DIALOG = "//*[@role='dialog']";

export class ExportSheet {
  /** @param {import("selenium-webdriver").WebDriver} driver */
  constructor(driver) {
    this.driver = driver;
  }

  /** Presses the screen's "Export" and waits for the formats to be offered; the sheet's lines. */
  async openFromScreen(timeoutMs = 30000) {
    await clickButton(this.driver, "Export", { timeoutMs });
    await this.driver.wait(until.elementLocated(By.xpath(`${DIALOG}//*[normalize-space()='Filters applied']`)), timeoutMs, "the export sheet did not offer its formats");
    return this.lines();
  }

  lines() {
    return screenLines(this.driver, By.xpath(DIALOG));
  }

  /** Picks the format's card ("PDF" or "CSV"), as a person taps it. */
  async choose(format) {
    const card = await this.driver.findElement(By.xpath(`${DIALOG}//button[@role='radio'][strong[normalize-space()='${format}']]`));
    await card.click();
    await this.driver.wait(async () => (await card.getAttribute("aria-checked")) === "true", 5000, `the ${format} card was not chosen`);
  }

  /** "Make <format>", then waits until the file is ready; the sheet's lines then. */
  async make(format, timeoutMs = 60000) {
    await clickButton(this.driver, `Make ${format}`, { scope: DIALOG });
    await this.driver.wait(until.elementLocated(find.button("Download", DIALOG)), timeoutMs, "the export was not made");
    return this.lines();
  }

  async download() {
    const mark = await markToasts(this.driver);
    await clickButton(this.driver, "Download", { scope: DIALOG });
    await waitForToast(this.driver, mark, "Opening in your browser to save", "the download's toast");
  }

  async done() {
    await clickButton(this.driver, "Done", { scope: DIALOG });
  }

  async close() {
    await clickButton(this.driver, "Close", { scope: DIALOG });
    await this.driver.wait(async () => (await this.driver.findElements(By.xpath(DIALOG))).length === 0, 10000, "the export sheet stayed open");
  }
}
