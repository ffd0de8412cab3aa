// The "Trusted Devices" settings screen: the shop's trusted devices and, folded, the others.
import webdriver from "selenium-webdriver";
import { find } from "../lib/find.mjs";

const { until, By } = webdriver;

export class TrustedDevicesPage {
  /** @param {import("selenium-webdriver").WebDriver} driver */
  constructor(driver) {
    this.driver = driver;
  }

  async waitUntilShown(timeoutMs = 30000) {
    await this.driver.wait(until.elementLocated(find.heading("Trusted Devices")), timeoutMs, "the trusted-devices screen did not show");
    return this;
  }

  /** Rows of one list ("Trusted devices" or "Untrusted devices"): name, details line and status. */
  async rows(list = "Trusted devices") {
    const out = [];
    for (const li of await this.driver.findElements(By.css(`ul[aria-label="${list}"] > li`))) {
      // The driver's element text runs the lines together; the page's own rendering keeps them.
      const text = String(await this.driver.executeScript("return arguments[0].innerText;", li));
      const [name = "", meta = "", status = ""] = text.split("\n").map((l) => l.trim()).filter(Boolean);
      out.push({ name, meta, status });
    }
    return out;
  }

  /** Unfolds the untrusted devices when they are folded. */
  async showUntrusted() {
    const toggle = await this.driver.findElement(By.xpath("//button[contains(normalize-space(), 'Untrusted devices')]"));
    if ((await toggle.getAttribute("aria-expanded")) !== "true") await toggle.click();
  }

  trust(name) {
    return this.driver.findElement(By.css(`button[aria-label="Trust ${name}"]`)).click();
  }

  revoke(name) {
    return this.driver.findElement(By.css(`button[aria-label="Revoke ${name}"]`)).click();
  }

  /** Delete, then the confirming "Delete?". */
  async remove(name) {
    await this.driver.findElement(By.css(`button[aria-label="Delete ${name}"]`)).click();
    await this.driver.wait(until.elementLocated(By.css(`button[aria-label="Delete ${name}?"]`)), 5000);
    await this.driver.findElement(By.css(`button[aria-label="Delete ${name}?"]`)).click();
  }

  refresh() {
    return this.driver.findElement(By.css('button[aria-label="Refresh devices"]')).click();
  }
}
