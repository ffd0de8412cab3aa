// The sales log ("Sales log"): the list, finding a sale by its receipt number, its detail panel and
// the reprint, in what a manager does.
import webdriver from "selenium-webdriver";
import { find } from "../lib/find.mjs";
import { clickButton, waitForLine } from "../lib/screen.mjs";

const { until } = webdriver;
const PANEL = "//*[@aria-label='Sale']";

export class SalesLogPage {
  /** @param {import("selenium-webdriver").WebDriver} driver */
  constructor(driver) {
    this.driver = driver;
  }

  /** Opens the section as a link inside the application would. */
  async open(timeoutMs = 30000) {
    await this.driver.executeScript("history.pushState(null, '', '/dashboard?tab=salesLogs'); dispatchEvent(new PopStateEvent('popstate'));");
    await this.driver.wait(until.elementLocated(find.heading("Sales log")), timeoutMs, "the sales log did not show");
    return this;
  }

  /** Waits until the list shows a row with this receipt number. */
  async waitForRow(receiptNo, timeoutMs = 30000) {
    await this.driver.wait(until.elementLocated(find.button(receiptNo)), timeoutMs, `no row for ${receiptNo}`);
  }

  /** Types a receipt number into "Receipt number" and presses "Find". */
  async findReceipt(receiptNo) {
    const field = await this.driver.findElement(find.field("Receipt number"));
    await field.clear();
    await field.sendKeys(receiptNo);
    await clickButton(this.driver, "Find");
  }

  /** Waits for the sale's panel ("Receipt #…") and answers its text. */
  async waitForSale(receiptNo, timeoutMs = 30000) {
    await this.driver.wait(until.elementLocated(find.heading(`Receipt #${receiptNo}`)), timeoutMs, `the sale ${receiptNo} did not open`);
    return this.driver.findElement(webdriver.By.xpath(PANEL)).getText();
  }

  /** Opens a row's menu ("⋯") and picks `entry` in it. */
  async rowMenu(receiptNo, entry) {
    await clickButton(this.driver, `Actions for ${receiptNo}`);
    await clickButton(this.driver, entry, { scope: "//*[@role='menu']" });
  }

  /** In "Email receipt": types the address and presses "Send". */
  async sendReceiptTo(address) {
    const field = await this.driver.wait(until.elementLocated(find.field("Email address")), 10000, "no e-mail field");
    await field.sendKeys(address);
    await clickButton(this.driver, "Send", { scope: "//*[@role='dialog']" });
  }

  /** Closes the sale's panel and waits until it has gone. */
  async closeSale(timeoutMs = 10000) {
    await clickButton(this.driver, "Close", { scope: PANEL });
    await this.driver.wait(async () => (await this.driver.findElements(webdriver.By.xpath(PANEL))).length === 0, timeoutMs, "the sale's panel stayed open");
  }

  async printReceipt() {
    await clickButton(this.driver, "Print receipt", { scope: PANEL });
  }

  async waitForMessage(pattern, what, timeoutMs = 30000) {
    return waitForLine(this.driver, pattern, what, timeoutMs);
  }
}

/** The transactions list ("Transactions"): its totals and rows. */
export class TransactionsPage {
  /** @param {import("selenium-webdriver").WebDriver} driver */
  constructor(driver) {
    this.driver = driver;
  }

  async open(timeoutMs = 30000) {
    await this.driver.executeScript("history.pushState(null, '', '/dashboard?tab=transactions'); dispatchEvent(new PopStateEvent('popstate'));");
    await this.driver.wait(until.elementLocated(find.heading("Transactions")), timeoutMs, "the transactions list did not show");
    return this;
  }

  /** Waits until the list shows a row of this type ("Sale", "Sale Refund", ...). */
  async waitForRowOfType(label, timeoutMs = 30000) {
    await this.driver.wait(until.elementLocated(webdriver.By.xpath(`//td[normalize-space()='${label}']`)), timeoutMs, `no ${label} row`);
  }
}
