// The labels screen ("Labels"): the product search, the queue of labels to print with their copies,
// the design tab's sticker offset and the print button.
import webdriver from "selenium-webdriver";
import { find, settled } from "../lib/find.mjs";
import { clickButton } from "../lib/screen.mjs";
import { openSection } from "../lib/sections.mjs";
import { replaceText, retypeAsPerson } from "../lib/scanner.mjs";

const { By, until } = webdriver;

export class LabelsPage {
  /** @param {import("selenium-webdriver").WebDriver} driver */
  constructor(driver) {
    this.driver = driver;
  }

  async open(timeoutMs = 30000) {
    await openSection(this.driver, "labels", { timeoutMs });
    await this.driver.wait(until.elementLocated(find.heading("Labels")), timeoutMs, "the labels screen did not show");
    return this;
  }

  async tab(name) {
    await this.driver.findElement(By.xpath(`//*[@role='tab'][starts-with(normalize-space(), '${name}')]`)).click();
  }

  /** The product search of the Items tab. */
  async searchField() {
    return this.driver.findElement(find.field("Search or scan a product"));
  }

  /** On the Design tab, picks the design `name` ("Price tag", "Pack label", or a saved one). */
  async chooseDesign(name) {
    await this.tab("Design");
    const option = By.xpath(`//label[starts-with(normalize-space(), 'Design')]//select/option[normalize-space()=${JSON.stringify(name)}]`);
    await this.driver.wait(until.elementLocated(option), 10000, `no design ${name}`);
    await this.driver.findElement(option).click();
  }

  /** Searches for `text` and adds the product listed as `name` to the queue. */
  async add(text, name) {
    const field = await this.driver.findElement(find.field("Search or scan a product"));
    await replaceText(field, text);
    const result = By.xpath(`//section[contains(@class,'labels-search')]//button[span[normalize-space()='${name}']]`);
    await this.driver.wait(until.elementLocated(result), 15000, `${name} was not found`);
    await this.driver.findElement(result).click();
    await this.driver.wait(until.elementLocated(this.entry(name)), 5000, `${name} did not join the queue`);
  }

  entry(name) {
    return By.xpath(`//li[@data-entry='${name}']`);
  }

  /** The queue as it reads: each entry's name and copies. */
  async queue() {
    return this.driver.executeScript(
      `return [...document.querySelectorAll("li[data-entry]")].map((li) => [li.dataset.entry, li.querySelector("input[aria-label='Copies']").value]);`,
    );
  }

  /** Types `copies` into the queued entry's copies field. */
  async setCopies(name, copies) {
    const field = await this.driver.findElement(this.entry(name)).findElement(By.css("input[aria-label='Copies']"));
    await retypeAsPerson(field, copies);
    await this.driver.wait(settled(async () => (await field.getAttribute("value")) === String(copies)), 5000, `copies of ${name} did not read ${copies}`);
  }

  /** The text of the design tab's "Print starts" box. */
  async offset() {
    return (await this.driver.findElement(find.field("Print starts"))).getAttribute("value");
  }

  async setOffset(mm) {
    const field = await this.driver.findElement(find.field("Print starts"));
    await retypeAsPerson(field, mm);
  }

  /** The text of the design tab's "Label height" box. */
  async height() {
    return (await this.driver.findElement(find.field("Label height"))).getAttribute("value");
  }

  async setHeight(mm) {
    await retypeAsPerson(await this.driver.findElement(find.field("Label height")), mm);
  }

  /** What the preview says beneath the label: its size, or "—" while it draws none. */
  async previewCaption() {
    return this.driver.executeScript(`return document.querySelector('[aria-label="Label preview"] figcaption')?.innerText.trim() ?? null;`);
  }

  async print(label) {
    await clickButton(this.driver, label);
  }
}
