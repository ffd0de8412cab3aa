// The shop switcher ("Shops") reached from the account menu or after losing a shop, with the owner's
// deleted shops to restore, and the shop form ("New shop").
import webdriver from "selenium-webdriver";
import { find, settled } from "../lib/find.mjs";
import { DashboardHeader } from "./DashboardHeader.mjs";

const { By, Key } = webdriver;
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

  /** Waits for the sheet itself, shown by the program (after a shop was deleted or lost), listed shops or not. */
  async waitUntilShown(timeoutMs = 30000) {
    await this.driver.wait(
      settled(async () => (await this.driver.findElements(By.xpath(`${DIALOG}//*[normalize-space()='Reload shops']`))).length > 0),
      timeoutMs,
      "the shop switcher did not show",
    );
    return this;
  }

  /** "Restore" beside a shop in the "Deleted" list under the shops. */
  async restore(name, timeoutMs = 15000) {
    const button = By.xpath(`${DIALOG}//section[@aria-label='Deleted']//li[.//strong[normalize-space()='${name}']]//button[normalize-space()='Restore']`);
    await this.driver.wait(settled(async () => (await this.driver.findElements(button)).length > 0), timeoutMs, `${name} is not among the deleted shops`);
    await this.driver.findElement(button).click();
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

  /** Waits until the shop's logo has loaded in its row; answers the picture's address. */
  async waitForLogo(name, timeoutMs = 60000) {
    let last = null;
    try {
      return await this.driver.wait(async () => {
        last = await this.driver.executeScript(
          `const li = [...document.querySelectorAll("[role=dialog] ul[aria-label='Shops'] li")]
             .find((l) => (l.querySelector("strong")?.innerText ?? "").trim() === arguments[0]);
           const img = li?.querySelector("img");
           return img ? { src: img.getAttribute("src"), loaded: img.complete && img.naturalWidth > 0 } : null;`,
          name,
        );
        return last?.loaded ? last.src : false;
      }, timeoutMs);
    } catch {
      throw new Error(`the logo of ${name} did not load: ${JSON.stringify(last)}`);
    }
  }

  async createShop() {
    await this.driver.findElement(find.button("Create shop", DIALOG)).click();
    return new ShopForm(this.driver).waitFor();
  }

  /** Picks the shop `name` in the list, once it can be picked (rows wait a moment after a switch). */
  async pick(name) {
    const row = By.xpath(`${DIALOG}//ul[@aria-label='Shops']//button[.//strong[normalize-space()='${name}']]`);
    const ready = async () => {
      const found = await this.driver.findElements(row);
      return found.length > 0 && (await found[0].isEnabled()) ? found[0] : false;
    };
    const button = await this.driver.wait(settled(ready), 15000, `the switcher does not offer ${name}`);
    await button.click();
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
    // As a person empties a field: select what it holds and type over it (a plain clear is not heard
    // by the page).
    await field.sendKeys(Key.chord(Key.CONTROL, "a"), Key.BACK_SPACE);
    if (text !== "") await field.sendKeys(text);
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

export class LocationPicker {
  /** @param {import("selenium-webdriver").WebDriver} driver */
  constructor(driver) {
    this.driver = driver;
  }

  /** The header's location button opens "Locations". */
  async open(timeoutMs = 15000) {
    await this.driver.findElement(find.button("Choose location")).click();
    await this.driver.wait(settled(async () => (await this.driver.findElements(find.heading("Locations"))).length > 0), timeoutMs, "the location picker did not open");
    return this;
  }

  /** "Add location", the name typed, "Add". */
  async add(name) {
    await this.driver.findElement(find.button("Add location", DIALOG)).click();
    const field = await this.driver.wait(settled(async () => (await this.driver.findElements(find.field("Main store, Warehouse")))[0] ?? false), 10000, "the new location dialog did not open");
    await field.sendKeys(name);
    await this.driver.findElement(find.button("Add", DIALOG)).click();
  }

  /** Picks the location `name`; the sheet closes. */
  async pick(name) {
    const row = By.xpath(`${DIALOG}//ul[@aria-label='Locations']//button[.//strong[normalize-space()='${name}']]`);
    const button = await this.driver.wait(settled(async () => (await this.driver.findElements(row))[0] ?? false), 10000, `the picker does not list ${name}`);
    await button.click();
  }
}
