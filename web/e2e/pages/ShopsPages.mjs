// The shop switcher ("Shops") reached from the account menu, and the shop form ("New shop").
import webdriver from "selenium-webdriver";
import { find, settled } from "../lib/find.mjs";
import { DashboardHeader } from "./DashboardHeader.mjs";

const { By } = webdriver;
const DIALOG = "//*[@role='dialog']";
const SHOP_ROWS = By.css("[role=dialog] ul[aria-label='Shops'] li");

export class ShopSwitcher {
  /** @param {import("selenium-webdriver").WebDriver} driver */
  constructor(driver) {
    this.driver = driver;
  }

  /** "Switch shop" from the account menu; waits until the list names at least one shop. */
  async open(timeoutMs = 30000) {
    await new DashboardHeader(this.driver).choose("Switch shop");
    await this.driver.wait(settled(async () => (await this.shops()).length > 0), timeoutMs, "the shop switcher listed no shops");
    return this;
  }

  /** The listed shops: name, second line and whether it is the current one. */
  async shops() {
    return /** @type {{name: string, line: string, current: boolean}[]} */ (
      await this.driver.executeScript(
        `return [...document.querySelectorAll("[role=dialog] ul[aria-label='Shops'] li")].map((li) => ({
           name: (li.querySelector("strong")?.innerText ?? "").trim(),
           line: (li.querySelector("small")?.innerText ?? "").trim(),
           current: li.querySelector("[aria-current=true]") !== null,
         }));`,
      )
    );
  }

  async createShop() {
    await this.driver.findElement(find.button("Create shop", DIALOG)).click();
    return new ShopForm(this.driver).waitFor();
  }

  /** Picks the shop `name` in the list. */
  async pick(name) {
    const row = By.xpath(`${DIALOG}//ul[@aria-label='Shops']//button[.//strong[normalize-space()='${name}']]`);
    await this.driver.wait(settled(async () => (await this.driver.findElements(row)).length > 0), 10000, `the switcher does not list ${name}`);
    await this.driver.findElement(row).click();
  }

  async waitForClosed(timeoutMs = 15000) {
    await this.driver.wait(async () => (await this.driver.findElements(SHOP_ROWS)).length === 0, timeoutMs, "the shop switcher stayed open");
  }
}

export class ShopForm {
  /** @param {import("selenium-webdriver").WebDriver} driver */
  constructor(driver) {
    this.driver = driver;
  }

  async waitFor(timeoutMs = 10000) {
    await this.driver.wait(settled(async () => (await this.driver.findElements(find.heading("New shop"))).length > 0), timeoutMs, "the shop form did not open");
    return this;
  }

  /** Types into the field labelled `label` (what it held is replaced). */
  async fill(label, text) {
    const field = await this.driver.findElement(By.xpath(`${DIALOG}//label[span[normalize-space()='${label}']]//*[self::input or self::textarea]`));
    await field.clear();
    await field.sendKeys(text);
  }

  /** Picks the logo file at `path`; waits until it has uploaded ("Replace logo"). */
  async uploadLogo(path, timeoutMs = 60000) {
    await this.driver.findElement(By.css("[role=dialog] input[type=file][aria-label='Logo file']")).sendKeys(path);
    await this.driver.wait(
      settled(async () => (await this.driver.findElements(find.button("Replace logo", DIALOG))).length > 0),
      timeoutMs,
      "the logo did not finish uploading",
    );
  }

  /** The form's error lines as shown. */
  async errors() {
    return /** @type {string[]} */ (await this.driver.executeScript(`return [...document.querySelectorAll("[role=dialog] .shops-error")].map((e) => e.innerText.trim());`));
  }

  async submit(label = "Create Shop") {
    await this.driver.findElement(find.button(label, DIALOG)).click();
  }
}
