// The sales log ("Sales log"): the list, finding a sale by its receipt number, its detail panel and
// the sale's receipt dialog, in what a manager does.
import webdriver from "selenium-webdriver";
import { find, settled } from "../lib/find.mjs";
import { clickButton, setDateField, waitForLine } from "../lib/screen.mjs";
import { SideMenu } from "./SideMenu.mjs";
import { replaceText, retypeAsPerson } from "../lib/scanner.mjs";

const { By, until } = webdriver;
const PANEL = "//*[@aria-label='Sale']";
const SHEET = "//section[@aria-label='Filters']";
const DIALOG = "//*[@role='dialog']";

export class SalesLogPage {
  /** @param {import("selenium-webdriver").WebDriver} driver */
  constructor(driver) {
    this.driver = driver;
  }

  /** "Sales log" in the side menu. */
  async open(timeoutMs = 30000) {
    await (await new SideMenu(this.driver).open(timeoutMs)).choose("Sales log");
    await this.driver.wait(until.elementLocated(find.heading("Sales log")), timeoutMs, "the sales log did not show");
    return this;
  }

  /** The log's "My day": the seller's own day. */
  async openMyDay(timeoutMs = 30000) {
    await clickButton(this.driver, "My day", { scope: "//header[contains(@class, 'saleslog-head')]" });
    await this.driver.wait(until.elementLocated(find.heading("My day")), timeoutMs, "My day did not open");
  }

  /** Waits until the list shows a row with this receipt number. */
  async waitForRow(receiptNo, timeoutMs = 30000) {
    await this.driver.wait(until.elementLocated(find.button(receiptNo)), timeoutMs, `no row for ${receiptNo}`);
  }

  /** Types a receipt number into "Receipt number" and presses "Find". */
  async findReceipt(receiptNo) {
    const field = await this.driver.findElement(find.field("Receipt number"));
    await replaceText(field, receiptNo);
    await clickButton(this.driver, "Find");
  }

  /** Waits for the sale's panel ("Receipt #…") and answers its text. */
  async waitForSale(receiptNo, timeoutMs = 30000) {
    await this.driver.wait(until.elementLocated(find.heading(`Receipt #${receiptNo}`)), timeoutMs, `the sale ${receiptNo} did not open`);
    return this.driver.findElement(webdriver.By.xpath(PANEL)).getText();
  }

  /** The row's receipt number as the list shows it. */
  async receiptLink(receiptNo) {
    return this.driver.findElement(find.button(receiptNo));
  }

  /** Opens a sale by its receipt number in the list. */
  async openFromList(receiptNo) {
    await clickButton(this.driver, receiptNo);
    await this.driver.wait(until.elementLocated(find.heading(`Receipt #${receiptNo}`)), 30000, `the sale ${receiptNo} did not open`);
    return this.driver.findElement(By.xpath(PANEL));
  }

  /** Brings a row to the foot of the window, as a person scrolls to the last sale of a page. */
  async scrollRowToFoot(receiptNo) {
    await this.driver.executeScript("arguments[0].closest('tr').scrollIntoView({ block: 'end' });", await this.receiptLink(receiptNo));
  }

  /** Opens a row's menu ("⋯") and answers its entry `entry`, not yet pressed. */
  async openRowMenu(receiptNo, entry) {
    await clickButton(this.driver, `Actions for ${receiptNo}`);
    return this.driver.wait(until.elementLocated(find.button(entry, "//*[@role='menu']")), 10000, `the row's menu has no "${entry}"`);
  }

  /** Opens a row's menu ("⋯") and picks `entry` in it. */
  async rowMenu(receiptNo, entry) {
    await clickButton(this.driver, `Actions for ${receiptNo}`);
    await this.chooseInMenu(entry);
  }

  /** Presses an entry of the open row menu. */
  async chooseInMenu(entry) {
    await clickButton(this.driver, entry, { scope: "//*[@role='menu']" });
  }

  /** Chooses the row's sale by its receipt number and waits for its panel to say it is loading. */
  async chooseWhileLoading(receiptNo, timeoutMs = 10000) {
    await (await this.receiptLink(receiptNo)).click();
    await this.driver.wait(until.elementLocated(By.xpath("//aside[contains(@class, 'saleslog-panel')]//p[normalize-space()='Loading…']")), timeoutMs, "the sale's panel did not wait for its sale");
  }

  /** Waits until the receipt dialog has the sale's receipt (its tabs show) and answers its text. */
  async waitForReceiptDialog(timeoutMs = 30000) {
    const tabs = By.xpath(`${DIALOG}//*[@role='tablist']`);
    await this.driver.wait(until.elementLocated(tabs), timeoutMs, "the receipt dialog did not load the sale");
    return this.driver.findElement(By.xpath(DIALOG)).getText();
  }

  /** In the receipt dialog: the "Thermal" tab's "Print", then waits until the dialog has closed. */
  async printFromReceiptDialog(timeoutMs = 30000) {
    await clickButton(this.driver, "Thermal", { scope: DIALOG });
    await clickButton(this.driver, "Print", { scope: DIALOG });
    await this.waitForNoDialog(timeoutMs);
  }

  async waitForNoDialog(timeoutMs = 30000) {
    await this.driver.wait(settled(async () => (await this.driver.findElements(By.xpath(DIALOG))).length === 0), timeoutMs, "the dialog stayed open");
  }

  /** In the receipt dialog's "Email" tab: types the address over any given one and presses "Send". */
  async sendReceiptTo(address) {
    const field = await this.driver.wait(until.elementLocated(find.field("Email address")), 10000, "no e-mail field");
    await replaceText(field, address);
    await clickButton(this.driver, "Send", { scope: DIALOG });
  }

  /** Closes the sale's panel and waits until it has gone. */
  async closeSale(timeoutMs = 10000) {
    await clickButton(this.driver, "Close", { scope: PANEL });
    await this.driver.wait(settled(async () => (await this.driver.findElements(webdriver.By.xpath(PANEL))).length === 0), timeoutMs, "the sale's panel stayed open");
  }

  /** The log narrowed to one customer: "Their sales" in the customer's row menu on the Customers screen. */
  async openForCustomer(name, timeoutMs = 30000) {
    await (await new SideMenu(this.driver).open(timeoutMs)).choose("Customers");
    const search = await this.driver.wait(until.elementLocated(find.field("Search customers")), timeoutMs, "the customers screen did not show");
    await replaceText(search, name);
    await clickButton(this.driver, `More for ${name}`, { timeoutMs });
    await this.driver.findElement(By.xpath("//*[@role='menu']//*[@role='menuitem'][normalize-space()='Their sales']")).click();
    await this.driver.wait(until.elementLocated(find.heading("Sales log")), timeoutMs, "the sales log did not show");
  }

  /** Waits for the chip naming the customer the log is narrowed to ("Customer: …"). */
  async waitForCustomerChip(name, timeoutMs = 30000) {
    await this.driver.wait(until.elementLocated(find.textStarting(`Customer: ${name}`)), timeoutMs, `the log is not narrowed to ${name}`);
  }

  /** In the filters sheet (opened when closed), types `value` into the field labelled `label`. */
  async typeFilter(label, value) {
    if ((await this.driver.findElements(By.xpath(SHEET))).length === 0) {
      await this.driver.findElement(By.xpath("//button[starts-with(normalize-space(), 'Filters')]")).click();
    }
    const field = await this.driver.wait(until.elementLocated(find.field(label)), 10000, `no filter field ${label}`);
    await retypeAsPerson(field, value);
  }

  /** Waits until the list no longer shows this receipt number. */
  async waitForNoRow(receiptNo, timeoutMs = 30000) {
    await this.driver.wait(async () => (await this.driver.findElements(find.button(receiptNo))).length === 0, timeoutMs, `${receiptNo} is still listed`);
  }

  /** The text beside the key figures naming the window they are compared with ("vs …"). */
  async comparisonLabel(timeoutMs = 30000) {
    const el = await this.driver.wait(until.elementLocated(By.xpath("//*[@aria-label='Summary']//*[starts-with(normalize-space(), 'vs ')]")), timeoutMs, "no comparison label");
    return (await el.getText()).trim();
  }

  /** Sets the log's "From" day (year-month-day) as a person picking it would. */
  async showFrom(day) {
    await setDateField(this.driver, "From", day);
  }

  async reset() {
    await clickButton(this.driver, "Reset");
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

  /** "Transactions" in the side menu, which is then hidden to give the wide list the window. */
  async open(timeoutMs = 30000) {
    const menu = await new SideMenu(this.driver).open(timeoutMs);
    await menu.choose("Transactions");
    await menu.close();
    await this.driver.wait(until.elementLocated(find.heading("Transactions")), timeoutMs, "the transactions list did not show");
    return this;
  }

  /** Waits until the list shows a row of this type ("Sale", "Sale Refund", ...). */
  async waitForRowOfType(label, timeoutMs = 30000) {
    await this.driver.wait(until.elementLocated(webdriver.By.xpath(`//td[normalize-space()='${label}']`)), timeoutMs, `no ${label} row`);
  }

  /** Opens the first row of this type and answers the text of its detail once it has loaded. */
  async openRowOfType(label, timeoutMs = 30000) {
    // The first such row shown (a list left behind by the previous screen may still be in the page),
    // brought into view: with the side menu open the wide list scrolls sideways.
    const button = await this.driver.wait(
      settled(async () => {
        for (const b of await this.driver.findElements(webdriver.By.xpath(`//main[@data-page='Transactions']//tr[td[normalize-space()='${label}']]/td[2]//button`))) {
          if (await b.isDisplayed()) return b;
        }
        return false;
      }),
      timeoutMs,
      `no ${label} row to open`,
    );
    await this.driver.executeScript("arguments[0].scrollIntoView({ block: 'center', inline: 'center' });", button);
    await button.click();
    const panel = webdriver.By.xpath("//aside[@aria-label='Transaction']");
    await this.driver.wait(async () => /Created By/.test(await this.driver.findElement(panel).getText().catch(() => "")), timeoutMs, "the transaction did not open");
    return this.driver.findElement(panel).getText();
  }
}
