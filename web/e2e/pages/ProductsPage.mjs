// The products screen ("Products"): the search that also takes a barcode, and the list's rows.
import webdriver from "selenium-webdriver";
import { find } from "../lib/find.mjs";

const { By, until } = webdriver;

export class ProductsPage {
  /** @param {import("selenium-webdriver").WebDriver} driver */
  constructor(driver) {
    this.driver = driver;
  }

  async open(timeoutMs = 30000) {
    await this.driver.executeScript("history.pushState(null, '', '/dashboard?tab=products'); dispatchEvent(new PopStateEvent('popstate'));");
    await this.driver.wait(until.elementLocated(find.heading("Products")), timeoutMs, "the products screen did not show");
    return this;
  }

  /** Replaces what "Search products" holds with `text`. */
  async search(text) {
    const field = await this.driver.findElement(find.field("Search products"));
    await field.clear();
    await field.sendKeys(text);
  }

  /** The product ids of the list's rows, top to bottom. */
  async rowIds() {
    const rows = await this.driver.findElements(By.css("tr[data-product-id]"));
    return Promise.all(rows.map((r) => r.getAttribute("data-product-id")));
  }

  /** Waits until the rows' ids pass `check`, and answers them. */
  async waitForRows(check, what, timeoutMs = 30000) {
    let ids = [];
    await this.driver.wait(async () => check((ids = await this.rowIds().catch(() => []))), timeoutMs, what);
    return ids;
  }
}
