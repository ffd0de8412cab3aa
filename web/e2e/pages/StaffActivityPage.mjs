// The "Staff activity" screen: its tabs, the rows of the open tab, device history and removals.
import webdriver from "selenium-webdriver";
import { find } from "../lib/find.mjs";

const { until, By } = webdriver;

/** An element's lines as the page renders them (the driver's element text runs them together). */
async function linesOf(driver, element) {
  const text = String(await driver.executeScript("return arguments[0].innerText;", element));
  return text.split("\n").map((l) => l.trim()).filter(Boolean);
}

export class StaffActivityPage {
  /** @param {import("selenium-webdriver").WebDriver} driver */
  constructor(driver) {
    this.driver = driver;
  }

  async waitUntilShown(timeoutMs = 30000) {
    await this.driver.wait(until.elementLocated(find.heading("Staff activity")), timeoutMs, "the staff activity screen did not show");
    return this;
  }

  /** Opens a tab by its label ("Log", "Online now", "Devices", "Monthly time active"). */
  async openTab(label) {
    await this.driver.findElement(By.xpath(`//*[@role='tab'][normalize-space()='${label}']`)).click();
    await this.driver.wait(until.elementLocated(By.xpath(`//*[@role='tab'][normalize-space()='${label}'][@aria-selected='true']`)), 5000);
  }

  /** The open tab's text, line by line. */
  async readTab() {
    return linesOf(this.driver, await this.driver.findElement(find.role("tabpanel")));
  }

  /** Opens a device's history; returns the dialog's lines once its sessions are in. */
  async history(deviceName) {
    await this.driver.findElement(By.css(`button[aria-label="Device history: ${deviceName}"]`)).click();
    await this.driver.wait(until.elementLocated(find.heading("Device history")), 10000);
    return linesOf(this.driver, await this.driver.findElement(find.role("dialog")));
  }

  showMore() {
    return this.driver.findElement(find.button("Show more")).click();
  }

  closeHistory() {
    return this.driver.findElement(find.button("Close")).click();
  }

  /** Removes one device or, without a name, all unused ones, through the confirmation. */
  async remove(deviceName) {
    if (deviceName) await this.driver.findElement(By.css(`button[aria-label="Remove ${deviceName}"]`)).click();
    else await this.driver.findElement(find.button("Remove all unused")).click();
    const dialog = await this.driver.wait(until.elementLocated(find.role("dialog")), 5000);
    await dialog.findElement(find.button("Remove")).click();
  }
}
