// Changing a recorded sale: the edit dialog (a line refunded, a reason, "Save changes"), and the
// refunds log with a refund's detail, in what a manager does.
import webdriver from "selenium-webdriver";
import { find } from "../lib/find.mjs";
import { clickText, waitForLine } from "../lib/screen.mjs";

const { By, until } = webdriver;

const DIALOG = "//*[@role='dialog']";

export class SaleChangePage {
  /** @param {import("selenium-webdriver").WebDriver} driver */
  constructor(driver) {
    this.driver = driver;
  }

  /** The refunds log, opened as a link inside the application would. */
  async openRefunds() {
    await this.driver.executeScript(`history.pushState(null, '', '/dashboard?tab=salesRefunds'); dispatchEvent(new PopStateEvent('popstate'));`);
    await this.driver.wait(until.elementLocated(find.heading("Refunds")), 30000, "the refunds log did not show");
  }

  /** The edit dialog, from "Edit sale" in the sales log's open sale. */
  async editFromLog() {
    await this.driver.findElement(find.button("Edit sale")).click();
    await this.driver.wait(until.elementLocated(find.heading("Edit sale")), 15000, "the edit dialog did not open");
  }

  /** Takes a line off the sale in the edit dialog by its name. */
  async removeLine(name) {
    await this.driver.findElement(find.button(`Remove ${name}`, DIALOG)).click();
    await this.driver.wait(until.elementLocated(find.button("undo", DIALOG)), 5000, `${name} was not taken off`);
  }

  async giveReason(text) {
    const field = await this.driver.findElement(By.xpath(`${DIALOG}//label[span[normalize-space()='Why are you changing this sale?']]//textarea`));
    await field.sendKeys(text);
  }

  /** The dialog's save button text ("Save changes · ₦… back"). */
  async saveLabel() {
    const button = await this.driver.findElement(By.xpath(`${DIALOG}//button[starts-with(normalize-space(), 'Save changes')]`));
    return (await button.getText()).trim();
  }

  async save() {
    const button = await this.driver.findElement(By.xpath(`${DIALOG}//button[starts-with(normalize-space(), 'Save changes')]`));
    await this.driver.wait(until.elementIsEnabled(button), 10000, "Save changes stayed disabled");
    await button.click();
    return waitForLine(this.driver, "Sale updated successfully.", "the edit's success");
  }

  /** Waits for the refund of `receiptNo` in the log's table and opens its detail; returns the detail's lines. */
  async openRefund(receiptNo) {
    await waitForLine(this.driver, new RegExp(receiptNo), `the refund of ${receiptNo}`, 60000);
    await clickText(this.driver, receiptNo);
    await this.driver.wait(until.elementLocated(find.heading("Refund Details")), 10000, "the refund's detail did not open");
    const dialog = await this.driver.findElement(By.xpath(DIALOG));
    return String(await this.driver.executeScript("return arguments[0].innerText;", dialog)).split("\n").map((l) => l.trim()).filter(Boolean);
  }
}
