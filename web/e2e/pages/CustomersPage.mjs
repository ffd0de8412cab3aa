// The customers screen: the list and its filters, a customer opened in the panel, and the deposit
// taken against what they owe.
import webdriver from "selenium-webdriver";
import { find, settled } from "../lib/find.mjs";
import { clickButton, lineOnScreen, screenLines, waitForLine } from "../lib/screen.mjs";
import { retypeAsPerson } from "../lib/scanner.mjs";

const { By } = webdriver;
const PAGE = By.css("main[data-page='Customers']");
const DEPOSIT_AMOUNT = By.css("section[aria-label='Deposit'] input[inputmode=decimal]");
const APPLY = By.xpath("//section[@aria-label='Deposit']//button[normalize-space()='Apply deposit']");

export class CustomersPage {
  /** @param {import("selenium-webdriver").WebDriver} driver */
  constructor(driver) {
    this.driver = driver;
  }

  async waitFor(timeoutMs = 30000) {
    await this.driver.wait(settled(async () => (await this.driver.findElements(PAGE)).length > 0), timeoutMs, "the customers screen did not open");
    return this;
  }

  /** The names in the list as shown (the rows drawn in and near the window), " · Owing" marks included. */
  async names() {
    return /** @type {string[]} */ (
      await this.driver.executeScript(
        "return [...document.querySelectorAll(\"main[data-page='Customers'] tbody tr:not([aria-hidden='true']) td:first-child\")].map((td) => td.innerText.replace(/\\s+/g, ' ').trim());",
      )
    );
  }

  /** Waits until the list shows exactly `names`, in that order. */
  async waitForNames(names, timeoutMs = 30000) {
    let seen = [];
    await this.driver.wait(settled(async () => JSON.stringify((seen = await this.names())) === JSON.stringify(names)), timeoutMs).catch(() => {
      throw new Error(`the customers list read ${JSON.stringify(seen)}, not ${JSON.stringify(names)}`);
    });
  }

  async onlyThoseWhoOwe() {
    const box = await this.driver.findElement(By.xpath("//label[contains(normalize-space(), 'Has outstanding balance')]//input"));
    if (!(await box.isSelected())) await box.click();
  }

  /** Opens a customer from the list; answers once their panel shows. */
  async open(name) {
    const cell = await this.driver.wait(
      settled(async () => (await this.driver.findElements(By.xpath(`//main[@data-page='Customers']//tbody//td[starts-with(normalize-space(), '${name}')]`)))[0] ?? false),
      30000,
      `no row for ${name}`,
    );
    await cell.click();
    await this.driver.wait(settled(async () => (await this.driver.findElements(By.css(`aside[aria-label='${name}']`))).length > 0), 10000, `${name}'s panel did not open`);
  }

  /** What the opened customer owes as the panel shows it ("Owes" then the amount). */
  async owes() {
    const lines = await screenLines(this.driver, By.css("aside.customers-panel"));
    const at = lines.indexOf("Owes");
    return at >= 0 ? lines[at + 1] ?? null : (lines.find((l) => l.startsWith("Owes ")) ?? "").slice(5) || null;
  }

  async waitForOwes(text, timeoutMs = 30000) {
    let seen = null;
    await this.driver.wait(settled(async () => (seen = await this.owes()) === text), timeoutMs).catch(() => {
      throw new Error(`the panel's "Owes" read ${seen}, not ${text}`);
    });
  }

  /** "Settle debt": the deposit panel opens under the customer. */
  async settleDebt() {
    await clickButton(this.driver, "Settle debt");
    await waitForLine(this.driver, "Deposit clears the earliest unpaid sales first", "the deposit panel");
  }

  /** Types the amount over whatever the field held. */
  async typeDeposit(amount) {
    const box = await this.driver.findElement(DEPOSIT_AMOUNT);
    await retypeAsPerson(box, amount);
  }

  async chooseAccount(name) {
    await this.driver.findElement(By.xpath(`//section[@aria-label='Deposit']//label[normalize-space()='${name}']//input`)).click();
  }

  async canApply() {
    return this.driver.findElement(APPLY).isEnabled();
  }

  async applyDeposit() {
    await clickButton(this.driver, "Apply deposit", { scope: "//section[@aria-label='Deposit']" });
  }

  async line(pattern) {
    return lineOnScreen(this.driver, pattern);
  }

  async heading(text) {
    return (await this.driver.findElements(find.heading(text))).length > 0;
  }
}
