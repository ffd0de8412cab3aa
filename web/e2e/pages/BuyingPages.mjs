// The buying screens as a person uses them: the purchase screen with its restock lists, the
// suppliers screen's payment, and the expenses screen.
import webdriver from "selenium-webdriver";
import { find, settled } from "../lib/find.mjs";
import { clickButton, clickWhenClear, waitForLine } from "../lib/screen.mjs";
import { openSection } from "../lib/sections.mjs";
import { afterAim, scannerKeys, typeAsPerson } from "../lib/scanner.mjs";

const { By, until } = webdriver;

/** Rubs out what a field holds and types `text`. */
async function retype(driver, field, text) {
  const now = String(await field.getAttribute("value"));
  await field.sendKeys(webdriver.Key.END, ...Array(now.length).fill(webdriver.Key.BACK_SPACE));
  await typeAsPerson(field, text);
  await driver.wait(async () => (await field.getAttribute("value")) === String(text), 5000, `a field did not take "${text}"`);
}

const DIALOG = "//*[@role='dialog']";

export class PurchasePage {
  /** @param {import("selenium-webdriver").WebDriver} driver */
  constructor(driver) {
    this.driver = driver;
  }

  /** The purchase screen, from the side menu. */
  async open(timeoutMs = 30000) {
    await openSection(this.driver, "purchases", { timeoutMs });
    await this.driver.wait(until.elementLocated(find.heading("Purchases")), timeoutMs, "the purchase screen did not show");
    return this;
  }

  /** A scanner's burst with nothing focused: the code's keys and Enter within one moment. */
  async scan(code) {
    await afterAim(this.driver);
    await this.driver.executeScript(
      `document.activeElement && document.activeElement.blur();
       ${scannerKeys("arguments[0]")}
       for (const [, down, up] of keys) (document.body.dispatchEvent(down), document.body.dispatchEvent(up));`,
      code,
    );
  }

  /** "View purchase", the cart's drawer in a narrow window. */
  async openDrawer() {
    await clickButton(this.driver, "View purchase");
    await this.driver.wait(until.elementLocated(By.xpath("//*[@role='dialog'][@aria-label='Purchase']")), 10000, "the purchase drawer did not open");
  }

  async add(name) {
    await retype(this.driver, await this.driver.findElement(find.field("Search products")), name.split(" ")[0]);
    await clickButton(this.driver, `Add ${name}`, { timeoutMs: 30000 });
    await this.driver.wait(until.elementLocated(find.field(`Quantity of ${name}`)), 10000, `${name} did not reach the cart`);
  }

  async remove(name) {
    await clickButton(this.driver, `Remove ${name}`);
    await waitForLine(this.driver, "Add products to start a purchase", "the empty cart");
  }

  /** "Import" beside the restock list `title`: its items join the cart. */
  async importList(title, timeoutMs = 30000) {
    const lists = "//*[@aria-label='Restock lists']";
    await this.driver.wait(until.elementLocated(By.xpath(`${lists}//button[normalize-space()=${JSON.stringify(title)}]`)), timeoutMs, `the restock list "${title}" is not listed`);
    await this.driver.findElement(By.xpath(`${lists}//li[.//button[normalize-space()=${JSON.stringify(title)}]]//button[normalize-space()='Import']`)).click();
  }

  async saveCartAsList() {
    await clickButton(this.driver, "Save cart as list");
    await waitForLine(this.driver, "Cart saved as restock list", "the list's confirmation");
  }

  async setQuantity(name, qty) {
    await retype(this.driver, await this.driver.findElement(find.field(`Quantity of ${name}`)), qty);
  }

  quantityOf(name) {
    return this.driver.findElement(find.field(`Quantity of ${name}`)).getAttribute("value");
  }

  async setUnitCost(name, cost) {
    await retype(this.driver, await this.driver.findElement(find.field(`Unit cost of ${name}`)), cost);
  }

  /** The cart's Items and Total as they read. */
  async totals() {
    return this.driver.executeScript(`
      const dl = document.querySelector('dl.purchase-totals');
      const read = (term) => [...dl.querySelectorAll('dt')].find((d) => d.innerText.trim() === term)?.nextElementSibling?.innerText.trim() ?? null;
      return { items: read('Items'), total: read('Total') };`);
  }

  /** Picks the supplier in the supplier picker by name. */
  async pickSupplier(name) {
    await clickButton(this.driver, "Select Supplier");
    await this.driver.wait(until.elementLocated(find.heading("Select Supplier")), 10000, "the supplier picker did not show");
    const entry = await this.driver.wait(
      settled(async () => (await this.driver.findElements(By.xpath(`${DIALOG}//li/button[span[normalize-space()="${name}"]]`)))[0] ?? false),
      30000,
      `no "${name}" in the supplier picker`,
    );
    await entry.click();
    await this.driver.wait(until.elementLocated(find.button(name)), 10000, `${name} was not taken as the supplier`);
  }

  async pay(amount) {
    await retype(this.driver, await this.driver.findElement(find.field("Amount paid")), amount);
  }

  async complete() {
    await clickButton(this.driver, "Complete purchase");
    await waitForLine(this.driver, "Purchase submitted successfully", "the purchase's confirmation");
  }
}

export class SuppliersPage {
  constructor(driver) {
    this.driver = driver;
  }

  async open(timeoutMs = 30000) {
    await openSection(this.driver, "suppliers", { timeoutMs });
    await this.driver.wait(until.elementLocated(find.heading("Suppliers")), timeoutMs, "the suppliers screen did not show");
    return this;
  }

  /** Opens the supplier's account; it offers "Pay supplier" only while something is owed. */
  async openOwing(name, timeoutMs = 30000) {
    const row = await this.driver.wait(
      settled(async () => (await this.driver.findElements(By.xpath(`//tbody/tr/td[1][normalize-space()="${name}"]`)))[0] ?? false),
      timeoutMs,
      `${name} is not listed`,
    );
    await clickWhenClear(this.driver, row, name);
    await this.driver.wait(until.elementLocated(find.heading(name)), 10000, "the supplier's account did not open");
    await this.driver.wait(until.elementLocated(find.button("Pay supplier")), 10000, `${name}'s account shows nothing owed`);
  }

  /** Pays `amount` from the account named `from`; `beforePay` runs with the form filled in. */
  async pay(amount, from, beforePay = async () => {}) {
    await clickButton(this.driver, "Pay supplier");
    const form = "//section[@aria-label='Pay supplier']";
    await retype(this.driver, await this.driver.wait(until.elementLocated(By.xpath(`${form}//input[@aria-label='Amount']`)), 10000), amount);
    const radio = await this.driver.wait(until.elementLocated(By.xpath(`${form}//label[contains(normalize-space(), "${from}")]/input`)), 10000, `no account "${from}"`);
    await radio.click();
    await beforePay();
    const button = await this.driver.findElement(By.xpath(`${form}//button[starts-with(normalize-space(), 'Pay ') and not(normalize-space()='Pay all')]`));
    await clickWhenClear(this.driver, button, "the pay button");
    await waitForLine(this.driver, "Payment recorded", "the payment's confirmation");
  }
}

export class ExpensesPage {
  constructor(driver) {
    this.driver = driver;
  }

  async open(timeoutMs = 30000) {
    await openSection(this.driver, "expenses", { timeoutMs });
    await this.driver.wait(until.elementLocated(find.heading("Expenses")), timeoutMs, "the expenses screen did not show");
    return this;
  }

  async add({ reason, cost, from }, beforeSave = async () => {}) {
    await clickButton(this.driver, "Add expense");
    await this.driver.wait(until.elementLocated(find.heading("Add expense")), 10000, "the expense form did not show");
    const field = (label, tag) => this.driver.findElement(By.xpath(`${DIALOG}//label[starts-with(normalize-space(), '${label}')]//${tag}`));
    await (await field("Reason", "input")).sendKeys(reason);
    await typeAsPerson(await field("Cost", "input"), cost);
    const method = await this.driver.wait(
      settled(async () => (await this.driver.findElements(By.xpath(`${DIALOG}//label[starts-with(normalize-space(), 'Payment method')]//option[normalize-space()="${from}"]`)))[0] ?? false),
      10000,
      `no account "${from}" in the expense form`,
    );
    await method.click();
    await beforeSave();
    await clickButton(this.driver, "Add expense", { scope: DIALOG });
    await waitForLine(this.driver, "Expense added successfully", "the expense's confirmation");
  }

  async delete(reason) {
    const link = await this.driver.wait(
      settled(async () => (await this.driver.findElements(By.xpath(`//tr[td[contains(normalize-space(), "${reason}")]]//button[normalize-space()='Delete']`)))[0] ?? false),
      30000,
      `no expense "${reason}" to delete`,
    );
    await clickWhenClear(this.driver, link, "the expense's delete link");
    await this.driver.wait(until.elementLocated(find.heading("Delete expense?")), 10000, "the deletion question did not show");
    await clickButton(this.driver, "Delete", { scope: DIALOG });
    await waitForLine(this.driver, "Expense deleted successfully", "the deletion's confirmation");
  }
}
