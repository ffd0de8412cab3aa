// Changing a recorded sale: the edit dialog (a line refunded, a reason, "Save changes"), and the
// refunds log with a refund's detail, in what a manager does.
import webdriver from "selenium-webdriver";
import { find } from "../lib/find.mjs";
import { clickLocated, clickText, setDateField, waitForLine } from "../lib/screen.mjs";
import { openSection } from "../lib/sections.mjs";

const { By, until } = webdriver;

const DIALOG = "//*[@role='dialog']";

export class SaleChangePage {
  /** @param {import("selenium-webdriver").WebDriver} driver */
  constructor(driver) {
    this.driver = driver;
  }

  /** The refunds log, from the side menu. */
  async openRefunds() {
    await openSection(this.driver, "salesRefunds");
    await this.driver.wait(until.elementLocated(find.heading("Refunds")), 30000, "the refunds log did not show");
  }

  /** The edit dialog, from "Edit sale" in the sales log's open sale. */
  async editFromLog() {
    await this.driver.findElement(find.button("Edit sale")).click();
    await this.driver.wait(until.elementLocated(find.heading("Edit sale")), 15000, "the edit dialog did not open");
    await this.waitForStock();
  }

  /**
   * Waits until the lines say how many are left in stock (or the dialog says it could not read them):
   * the lines grow as those figures arrive and the dialog re-centres, so a press made before would land
   * beside its button.
   */
  async waitForStock() {
    await this.driver.wait(
      async () => Boolean(await this.driver.executeScript(`
        const dialog = document.querySelector("[role='dialog']");
        if (!dialog) return false;
        if (dialog.querySelector(".sale-change-error")) return true;
        const lines = [...dialog.querySelectorAll(".sale-change-line")];
        return lines.some((l) => l.innerText.includes("left in stock"));`)),
      15000,
      "the edit dialog never showed the lines' stock",
    );
  }

  /** The edit dialog as a request, from "Request approval to change this sale" in the sales log's open sale. */
  async askFromLog() {
    await this.driver.findElement(find.button("Request approval to change this sale")).click();
    await this.driver.wait(until.elementLocated(find.heading("Edit sale")), 15000, "the edit dialog did not open");
    await this.waitForStock();
  }

  /** Chooses who approves the request, by the name the list shows, once the colleagues have loaded. */
  async chooseApprover(name) {
    const option = By.xpath(`${DIALOG}//select[@aria-label='Who approves']/option[normalize-space()='${name}']`);
    await this.driver.wait(until.elementLocated(option), 15000, `${name} is not offered to approve`);
    await this.driver.findElement(option).click();
  }

  /** Presses the dialog's send button ("Send to Bola for approval") and waits for the dialog to close. */
  async send(label) {
    await this.driver.findElement(find.button(label, DIALOG)).click();
    await this.driver.wait(async () => (await this.driver.findElements(find.heading("Edit sale"))).length === 0, 15000, "the request dialog stayed open");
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

  /** Sets the refunds log's "From" day (year-month-day) as a person picking it would. */
  async showFrom(day) {
    await setDateField(this.driver, "From", day);
  }

  /** Closes the open refund's detail. The detail draws again when rows reach the till while it is open. */
  async closeRefund() {
    await clickLocated(this.driver, By.xpath(`${DIALOG}//button[normalize-space()='Close']`), "the refund's detail could not be closed");
    await this.driver.wait(async () => (await this.driver.findElements(find.heading("Refund Details"))).length === 0, 10000, "the refund's detail stayed open");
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
