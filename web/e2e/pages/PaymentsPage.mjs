// The "Payments" section: the payment methods list, a method's panel, and its money dialogs.
import webdriver from "selenium-webdriver";
import { find } from "../lib/find.mjs";
import { clickButton, markToasts, screenLines, waitForToast } from "../lib/screen.mjs";
import { typeAsPerson } from "../lib/scanner.mjs";

const { until, By } = webdriver;
const DIALOG = "//*[@role='dialog']";
const PANEL = By.css("aside[aria-label='Payment method']");

export class PaymentsPage {
  /** @param {import("selenium-webdriver").WebDriver} driver */
  constructor(driver) {
    this.driver = driver;
  }

  async waitUntilShown(timeoutMs = 30000) {
    await this.driver.wait(until.elementLocated(find.heading("Payment Methods")), timeoutMs, "the payments screen did not show");
    return this;
  }

  /** The list's rows, each as its cells' texts (method, type, balance, in, out, staff, state). */
  async rows() {
    return /** @type {string[][]} */ (
      await this.driver.executeScript(`return [...document.querySelectorAll("main table tbody tr")].map((r) => [...r.cells].map((c) => c.innerText.trim()));`)
    );
  }

  /**
   * "Add Method" with a name and a type by its label; answers the fields the form shows for that type
   * before it fills them (`fill`: label → text) and presses "Create".
   */
  async addMethod(name, typeLabel, fill) {
    await clickButton(this.driver, "Add Method");
    await this.driver.wait(until.elementLocated(find.heading("New payment method")), 10000, "no method form");
    await this.driver.findElement(find.field("e.g. Main cash drawer")).sendKeys(name);
    const type = By.xpath(`${DIALOG}//select/option[normalize-space()='${typeLabel}']`);
    await this.driver.wait(until.elementLocated(type), 10000, `no ${typeLabel} type`);
    await this.driver.findElement(type).click();
    const shown = await this.driver.executeScript(
      `return [...document.querySelectorAll("[role='dialog'] label")].map((l) => l.firstChild && l.firstChild.nodeType === 3 ? l.firstChild.textContent.trim() : "").filter(Boolean);`,
    );
    for (const [label, text] of Object.entries(fill)) await this.driver.findElement(find.field(label)).sendKeys(text);
    const mark = await markToasts(this.driver);
    await clickButton(this.driver, "Create", { scope: DIALOG });
    await waitForToast(this.driver, mark, "Payment method created", "the method's toast");
    return shown;
  }

  /** Presses a type filter ("POS") and waits until it shows as chosen. */
  async filterType(label) {
    const chip = By.xpath(`//*[@role='group'][@aria-label='Type']//button[normalize-space()='${label}']`);
    await this.driver.wait(until.elementLocated(chip), 10000, `no ${label} filter`);
    await this.driver.findElement(chip).click();
    await this.driver.wait(async () => (await this.driver.findElement(chip).getAttribute("aria-pressed")) === "true", 5000, `${label} did not take`);
  }

  /** Opens a method's panel by its name. */
  async openMethod(name) {
    await clickButton(this.driver, name);
    await this.driver.wait(until.elementLocated(By.xpath(`//aside[@aria-label='Payment method']//h2[normalize-space()='${name}']`)), 10000);
  }

  async panelLines() {
    return screenLines(this.driver, PANEL);
  }

  /** The open method's balance as the panel shows it. */
  async balance() {
    // The first amount under the name: the balance, before the last 30 days' figures.
    const lines = await this.panelLines();
    return lines.find((l) => /^-?₦/.test(l)) ?? "";
  }

  async #moneyDialog(action, title, confirm, amount, { note = "", to = null } = {}) {
    await clickButton(this.driver, action, { scope: "//aside[@aria-label='Payment method']" });
    await this.driver.wait(until.elementLocated(find.heading(title)), 10000, `no "${title}" dialog`);
    const field = await this.driver.findElement(find.field("Amount"));
    await typeAsPerson(field, amount);
    if (to) {
      const select = await this.driver.findElement(By.css("select[aria-label='To']"));
      await select.findElement(By.xpath(`./option[starts-with(normalize-space(), '${to} ·')]`)).click();
    }
    if (note) await this.driver.findElement(find.field("Note")).sendKeys(note);
    return confirm;
  }

  async addMoney(amount, note = "") {
    await this.#moneyDialog("Add money", "Add money", "Add money", amount, { note });
    const mark = await markToasts(this.driver);
    await clickButton(this.driver, "Add money", { scope: DIALOG });
    await waitForToast(this.driver, mark, "Payment method funded successfully", "the funding's toast");
  }

  async move(amount, to, note = "") {
    await this.#moneyDialog("Move", "Move money", "Move", amount, { note, to });
    const mark = await markToasts(this.driver);
    await clickButton(this.driver, "Move", { scope: DIALOG });
    await waitForToast(this.driver, mark, "Transfer completed successfully", "the transfer's toast");
  }

  /** Opens the take-out dialog with an amount typed, and reads what the dialog says. */
  async tryTakeOut(amount) {
    await this.#moneyDialog("Take out", "Take out money", "Take out", amount);
    return screenLines(this.driver, By.css("[role='dialog']"));
  }

  async cancelDialog() {
    await clickButton(this.driver, "Cancel", { scope: DIALOG });
  }
}
