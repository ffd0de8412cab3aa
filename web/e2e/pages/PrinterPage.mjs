// The "Printer" screen: find a printer, test-print on it, save it.
import webdriver from "selenium-webdriver";
import { find } from "../lib/find.mjs";
import { waitForLine } from "../lib/screen.mjs";
import { replaceText } from "../lib/scanner.mjs";

const { until } = webdriver;

export class PrinterPage {
  /** @param {import("selenium-webdriver").WebDriver} driver */
  constructor(driver) {
    this.driver = driver;
  }

  async waitUntilShown(timeoutMs = 30000) {
    await this.driver.wait(until.elementLocated(find.heading("Printer")), timeoutMs, "the printer screen did not show");
    return this;
  }

  /** Searches and waits for a found printer's entry reading `title`; returns the entry's note. */
  async findPrinter(title, timeoutMs = 60000) {
    await this.driver.findElement(find.button("Find printers")).click();
    const entry = await this.driver.wait(until.elementLocated(find.text(title)), timeoutMs, `no printer ${title} was found`);
    return String(await this.driver.executeScript("return arguments[0].parentElement.innerText;", entry));
  }

  async pick(title) {
    await this.driver.findElement(find.text(title)).click();
    await this.driver.wait(until.elementLocated(find.heading("Selected")), 10000);
  }

  /** Types a printer's address and uses it. */
  async useAddress(address) {
    const field = await this.driver.findElement(find.field("192.168.1.50"));
    await replaceText(field, address);
    await this.driver.findElement(find.button("Use")).click();
    await this.driver.wait(until.elementLocated(find.heading("Selected")), 10000);
  }

  /** Presses "Test print" and waits until the screen asks whether the page came out. */
  async testPrint(timeoutMs = 60000) {
    await this.driver.findElement(find.button("Test print")).click();
    await waitForLine(this.driver, /^Did the test page print, with the dashes reaching both edges\?$/, "the test print's question", timeoutMs);
  }

  async save() {
    await this.driver.findElement(find.button("Yes, save printer")).click();
    await this.driver.wait(until.elementLocated(find.heading("This till's printer")), 10000, "the printer was not saved");
  }
}
