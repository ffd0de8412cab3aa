// The shop settings screens: the hub and its cards, "Tax", "Currency" and "Shop Hours", as a person
// uses them.
import webdriver from "selenium-webdriver";
import { find, settled } from "../lib/find.mjs";
import { clickButton, waitForLine } from "../lib/screen.mjs";
import { openSection } from "../lib/sections.mjs";
import { replaceText } from "../lib/scanner.mjs";

const { By, until } = webdriver;

/**
 * Types into a time or number field. WebKit's time field takes its keys segment by segment, so the
 * value is set the way the field itself would set it and announced as typed.
 */
async function setField(driver, label, value) {
  const input = await driver.wait(until.elementLocated(find.field(label)), 10000, `no field "${label}"`);
  await driver.executeScript(
    `const el = arguments[0]; const set = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set;
     set.call(el, arguments[1]); el.dispatchEvent(new Event('input', { bubbles: true }));`,
    input, value,
  );
}

export class SettingsHub {
  /** @param {import("selenium-webdriver").WebDriver} driver */
  constructor(driver) {
    this.driver = driver;
  }

  async open() {
    await openSection(this.driver, "settings");
    return this;
  }

  /** Each group's heading with its cards' titles. */
  async groups() {
    return this.driver.executeScript(`return [...document.querySelectorAll('.settings-hub-group')].map((g) =>
      [g.querySelector('h2').textContent.trim(), [...g.querySelectorAll('.settings-hub-card strong')].map((s) => s.textContent.trim())]);`);
  }

  async openCard(title, heading) {
    await clickButton(this.driver, title, { scope: "//*[contains(@class,'settings-hub-cards')]" }).catch(async () => {
      await this.driver.findElement(By.xpath(`//button[contains(@class,'settings-hub-card')][.//strong[normalize-space()='${title}']]`)).click();
    });
    await this.driver.wait(until.elementLocated(find.heading(heading)), 30000, `"${heading}" did not open`);
  }
}

export class TaxSettingsPage {
  constructor(driver) {
    this.driver = driver;
  }

  async open() {
    await openSection(this.driver, "taxSettings");
    return this;
  }

  async rate() {
    return String(await (await this.driver.findElement(find.field("Default Tax Rate"))).getAttribute("value"));
  }

  /** The checked mode's name, once one is checked. */
  async mode() {
    const read = () => this.driver.executeScript(
      "const r = [...document.querySelectorAll('input[name=\"tax-mode\"]')].find((i) => i.checked); return r ? r.closest('label').querySelector('span').firstChild.textContent.trim() : '';",
    );
    await this.driver.wait(settled(async () => (await read()) !== ""), 10000, "no tax mode is checked");
    return String(await read());
  }

  async save(rate, mode) {
    const field = await this.driver.findElement(find.field("Default Tax Rate"));
    await replaceText(field, rate);
    await this.driver.findElement(By.xpath(`//label[contains(@class,'settings-choice')][.//*[starts-with(normalize-space(), '${mode}')]]/input`)).click();
    await clickButton(this.driver, "Save tax settings");
    await waitForLine(this.driver, /^Tax settings saved$/, "the tax saved note");
  }

  async waitForRate(rate, timeoutMs = 60000) {
    await this.driver.wait(settled(async () => (await this.rate()) === rate), timeoutMs, `the tax rate did not become ${rate}`);
  }
}

export class CurrencyPage {
  constructor(driver) {
    this.driver = driver;
  }

  async open() {
    await openSection(this.driver, "currencySettings");
    return this;
  }

  async search(text) {
    const field = await this.driver.findElement(find.field("Search currencies…"));
    await replaceText(field, text);
  }

  /** The entries shown: symbol, code and name of each. */
  async entries() {
    return this.driver.executeScript("return [...document.querySelectorAll('.currency-row')].map((r) => r.innerText.replace(/\\s+/g, ' ').trim());");
  }

  async pickAndSave(code) {
    await this.driver.findElement(By.xpath(`//button[contains(@class,'currency-row')][.//strong[normalize-space()='${code}']]`)).click();
    await clickButton(this.driver, `Save — ${code}`);
    await waitForLine(this.driver, /^Currency updated$/, "the currency saved note");
  }
}

export class ShopHoursPage {
  constructor(driver) {
    this.driver = driver;
  }

  async open() {
    await openSection(this.driver, "shopHours");
    await this.driver.wait(until.elementLocated(find.field("Mon opens")), 30000, "the weekly schedule did not load");
    return this;
  }

  async day(short) {
    return this.driver.executeScript(
      `const q = (l) => document.querySelector('input[aria-label="' + l + '"]');
       return { open: q(arguments[0] + ' open').checked, opens: q(arguments[0] + ' opens').value, closes: q(arguments[0] + ' closes').value };`,
      short,
    );
  }

  async setDay(short, opens, closes) {
    await setField(this.driver, `${short} opens`, opens);
    await setField(this.driver, `${short} closes`, closes);
  }

  async closeDay(short) {
    const box = await this.driver.findElement(find.field(`${short} open`));
    if (await box.isSelected()) await box.click();
  }

  async saveWeek() {
    await clickButton(this.driver, "Save shop hours");
    await waitForLine(this.driver, /^Shop hours updated successfully$/, "the hours saved note");
  }

  /** Adds a special day closed all day (dates as YYYY-MM-DD). */
  async addClosedDay(reason, from, to) {
    await clickButton(this.driver, "Add exception");
    await this.driver.wait(until.elementLocated(find.field("Reason")), 10000, "the exception form did not open");
    await (await this.driver.findElement(find.field("Reason"))).sendKeys(reason);
    await setField(this.driver, "Start date", from);
    await setField(this.driver, "End date", to);
    await this.driver.executeScript(
      `const s = document.querySelector('select[aria-label="Select type"]'); const set = Object.getOwnPropertyDescriptor(HTMLSelectElement.prototype, 'value').set;
       set.call(s, 'closed'); s.dispatchEvent(new Event('change', { bubbles: true }));`,
    );
    await clickButton(this.driver, "Add exception", { scope: "//*[@role='dialog']" });
    await waitForLine(this.driver, /^Shop exceptions updated successfully$/, "the exception saved note");
  }

  async exceptionLines() {
    return this.driver.executeScript(`return [...document.querySelectorAll('section[aria-label="Exceptions"] .settings-list > li')].map((l) => l.innerText.replace(/\\s+/g, ' ').trim());`);
  }
}
