// The online orders section: the open orders as cards, an order's side panel, and the "Out of stock"
// dialog of one of its items, in what the shop's staff do there.
import webdriver from "selenium-webdriver";
import { find, settled } from "../lib/find.mjs";
import { clickButton, screenLines, waitForLine } from "../lib/screen.mjs";
import { openSection } from "../lib/sections.mjs";

const { By, until } = webdriver;

const PANEL = "//aside[@aria-label='Order']";
const DIALOG = "//*[@role='dialog']";
const card = (orderNo) => `//li[@aria-label=${JSON.stringify(`Order ${orderNo}`)}]`;

export class OnlineOrdersPage {
  /** @param {import("selenium-webdriver").WebDriver} driver */
  constructor(driver) {
    this.driver = driver;
  }

  async open() {
    await openSection(this.driver, "orders");
    await this.driver.wait(until.elementLocated(find.heading("Orders")), 30000, "the orders section did not show");
    return this;
  }

  /** Waits until the order `orderNo` ("#001") is listed; answers its card's lines. */
  async waitForOrder(orderNo, timeoutMs = 30000) {
    await this.driver.wait(until.elementLocated(By.xpath(card(orderNo))), timeoutMs, `order ${orderNo} did not show`);
    return this.cardLines(orderNo);
  }

  async cardLines(orderNo) {
    return screenLines(this.driver, By.xpath(card(orderNo)));
  }

  /** Presses a button of the order's card ("Accept order", "Open"). */
  async press(orderNo, button) {
    await clickButton(this.driver, button, { scope: card(orderNo) });
  }

  /** Waits until the card reads a line matching `pattern`. */
  async waitForCardLine(orderNo, pattern, what, timeoutMs = 20000) {
    let last = [];
    await this.driver
      .wait(settled(async () => (last = await this.cardLines(orderNo)).some((l) => pattern.test(l))), timeoutMs)
      .catch(() => {
        throw new Error(`${what} did not show; the card read:\n${last.join("\n")}`);
      });
  }

  /** The tabs as shown: label with its count, if any. */
  async tabs() {
    return (await this.driver.findElements(By.css("[role='tab']"))).reduce(async (acc, t) => [...(await acc), (await t.getText()).replace(/\s+/g, " ").trim()], Promise.resolve([]));
  }

  async openOrder(orderNo) {
    await this.press(orderNo, "Open");
    await this.driver.wait(until.elementLocated(By.xpath(`${PANEL}//h2[normalize-space()=${JSON.stringify(`Order ${orderNo}`)}]`)), 20000, "the order panel did not open");
  }

  async panelLines() {
    return screenLines(this.driver, By.xpath(PANEL));
  }

  /** "Out of stock" on the panel's line of `itemName`; answers the dialog's lines once it shows. */
  async markOutOfStock(itemName) {
    const line = `${PANEL}//li[contains(@class,'orders-item')][.//span[contains(normalize-space(.), ${JSON.stringify(itemName)})]]`;
    await clickButton(this.driver, "Out of stock", { scope: line });
    await this.driver.wait(until.elementLocated(find.heading(`${itemName} is out`)), 10000, "the out-of-stock dialog did not open");
    await waitForLine(this.driver, /^(Nothing similar at this price or less\.|Offer instead)$/, "the replacements");
    return screenLines(this.driver, By.xpath(DIALOG));
  }

  /** Lowers the missing quantity by one in the dialog. */
  async fewer() {
    await clickButton(this.driver, "Fewer", { scope: DIALOG });
  }

  /** Refunds the missing quantity ("Refund 1"); waits until the dialog closes. */
  async refund(qty) {
    await clickButton(this.driver, `Refund ${qty}`, { scope: DIALOG });
    await this.driver.wait(async () => (await this.driver.findElements(By.xpath(DIALOG))).length === 0, 20000, "the dialog stayed open");
  }
}
