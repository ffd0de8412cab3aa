// The "Receipt Designer" settings section: its switches, paper, footer texts, default method, the
// live preview and saving.
import webdriver from "selenium-webdriver";
import { find } from "../lib/find.mjs";
import { waitForLine } from "../lib/screen.mjs";
import { openSection } from "../lib/sections.mjs";
import { replaceText } from "../lib/scanner.mjs";

const { By, until } = webdriver;

export class ReceiptDesignerPage {
  /** @param {import("selenium-webdriver").WebDriver} driver */
  constructor(driver) {
    this.driver = driver;
  }

  async open() {
    await openSection(this.driver, "receiptDesigner");
    await this.driver.wait(until.elementLocated(find.heading("Receipt Designer")), 30000, "the receipt designer did not show");
    return this;
  }

  /** Sets a switch by its label; answers whether it was on before. */
  async setSwitch(label, on) {
    const input = await this.driver.findElement(By.css(`input[role="switch"][aria-label="${label}"]`));
    const was = await input.isSelected();
    if (was !== on) await input.click();
    await this.driver.wait(async () => (await input.isSelected()) === on, 5000, `${label} did not turn ${on ? "on" : "off"}`);
    return was;
  }

  async paper(width) {
    await this.driver.findElement(find.button(width)).click();
  }

  async setText(label, value) {
    const field = await this.driver.findElement(By.css(`textarea[aria-label="${label}"]`));
    await replaceText(field, value);
  }

  async method(label) {
    await this.driver.findElement(By.xpath(`//label[.//*[normalize-space()='${label}']]/input[@type='radio']`)).click();
  }

  async previewWidth() {
    return Number(await this.driver.executeScript("return document.querySelector('[data-testid=receipt-preview]').getBoundingClientRect().width;"));
  }

  async previewText() {
    return String(await this.driver.executeScript("return document.querySelector('[data-testid=receipt-preview]').innerText;"));
  }

  async save() {
    await this.driver.findElement(find.button("Save receipt settings")).click();
    await waitForLine(this.driver, /^Receipt settings saved$/, "the saved note");
  }
}
