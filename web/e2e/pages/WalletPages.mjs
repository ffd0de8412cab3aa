// The wallet section and the payout accounts page, in what the owner does there.
import webdriver from "selenium-webdriver";
import { find } from "../lib/find.mjs";
import { clickButton, clickText, waitForLine } from "../lib/screen.mjs";
import { openSection } from "../lib/sections.mjs";

const { By, until } = webdriver;
const DIALOG = "//*[@role='dialog']";
const EXPORT_HEADING = By.xpath(`${DIALOG}//h2[starts-with(normalize-space(), 'Export · Payout')]`);

export class WalletPage {
  /** @param {import("selenium-webdriver").WebDriver} driver */
  constructor(driver) {
    this.driver = driver;
  }

  /** Opens the section from the side menu and waits for the balance. */
  async open() {
    await openSection(this.driver, "wallet");
    await this.driver.wait(until.elementLocated(find.heading("Wallet")), 30000, "the wallet did not open");
    await waitForLine(this.driver, "Available balance", "the balance");
    return this;
  }

  /** Opens the newest entry whose title reads `title`. */
  async openEntry(title) {
    await clickText(this.driver, title);
    await this.driver.wait(until.elementLocated(find.heading(title)), 10000, `the entry "${title}" did not open`);
  }

  async showMoreOrders(text) {
    await clickButton(this.driver, text, { scope: DIALOG });
  }

  /**
   * "Download statement": the export sheet opens for the payout (titled as the screen names it, or as
   * the backend's preview names the file); its title.
   */
  async downloadStatement() {
    await clickButton(this.driver, "Download statement", { scope: DIALOG });
    const heading = await this.driver.wait(until.elementLocated(EXPORT_HEADING), 15000, "the export sheet did not open");
    return heading.getText();
  }

  /** Escape leaves the open card: the entry's detail or the export sheet. */
  async dismiss() {
    await this.driver.actions().sendKeys(webdriver.Key.ESCAPE).perform();
    await this.driver.wait(async () => (await this.driver.findElements(By.xpath(DIALOG))).length === 0, 10000, "the card stayed open");
  }

  /** "Set up account" (or another link to the payout accounts page). */
  async goToAccounts(link = "Set up account") {
    await clickButton(this.driver, link);
  }
}

export class PayoutAccountsPage {
  /** @param {import("selenium-webdriver").WebDriver} driver */
  constructor(driver) {
    this.driver = driver;
  }

  async waitUntilShown() {
    await this.driver.wait(until.elementLocated(find.heading("Payment accounts")), 15000, "the payout accounts page did not open");
    return this;
  }

  /** Starts adding and picks the bank found by `search`. */
  async chooseBank(search, bank, start = "Add your first account") {
    await clickButton(this.driver, start);
    await this.driver.wait(until.elementLocated(find.heading("Select bank")), 10000, "the bank step did not show");
    await this.driver.findElement(find.field("Search banks")).sendKeys(search);
    await clickButton(this.driver, bank, { scope: DIALOG });
    await this.driver.wait(until.elementLocated(find.heading("Account details")), 10000, "the account step did not show");
  }

  /** Types the number as given; what the field kept. */
  async typeAccountNumber(typed) {
    const field = await this.driver.findElement(find.field("Account number"));
    await field.sendKeys(typed);
    return field.getAttribute("value");
  }

  async lookUp() {
    await clickButton(this.driver, "Look up account", { scope: DIALOG });
    await this.driver.wait(until.elementLocated(find.heading("Review & confirm")), 15000, "the review step did not show");
  }

  async add() {
    await clickButton(this.driver, "Add account", { scope: DIALOG });
    await waitForLine(this.driver, "Bank account added", "the confirmation");
  }

  /** "Remove account" on the account shown as `masked`, confirmed. */
  async remove(masked) {
    const card = await this.driver.findElement(By.xpath(`//li[contains(@aria-label, ${JSON.stringify(masked)})]`));
    await card.findElement(find.button("Remove account")).click();
    await clickButton(this.driver, "Remove account", { scope: DIALOG });
    await this.driver.wait(async () => (await this.driver.findElements(By.xpath(`//li[contains(@aria-label, ${JSON.stringify(masked)})]`))).length === 0, 10000, `${masked} stayed listed`);
  }

  async backToWallet() {
    await clickText(this.driver, "‹ Wallet");
    await this.driver.wait(until.elementLocated(find.heading("Wallet")), 15000, "the wallet did not open");
  }
}
