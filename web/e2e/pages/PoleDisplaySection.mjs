// The "Pole display" settings: turn it on, pick the port, its size, test it, save it.
import webdriver from "selenium-webdriver";
import { find } from "../lib/find.mjs";
import { waitForLine } from "../lib/screen.mjs";
import { retypeAsPerson } from "../lib/scanner.mjs";

const { By, until } = webdriver;
const SECTION = "//section[@aria-label='Pole display']";

export class PoleDisplaySection {
  /** @param {import("selenium-webdriver").WebDriver} driver */
  constructor(driver) {
    this.driver = driver;
  }

  async waitUntilShown(timeoutMs = 30000) {
    await this.driver.wait(until.elementLocated(find.heading("Pole display")), timeoutMs, "the pole display settings did not show");
    return this;
  }

  /** The texts of the "Port" choice, and the one chosen. */
  async ports() {
    const select = await this.driver.findElement(By.xpath(`${SECTION}//label[starts-with(normalize-space(), 'Port')]//select`));
    const options = await select.findElements(By.css("option"));
    const labels = await Promise.all(options.map((o) => o.getText()));
    const chosen = await this.driver.executeScript("return arguments[0].selectedOptions[0].textContent;", select);
    return { labels, chosen };
  }

  async switchOn() {
    const box = await this.driver.findElement(By.xpath(`${SECTION}//label[.//*[normalize-space()='Use a pole display']]//input`));
    if (!(await box.isSelected())) await box.click();
  }

  async test(timeoutMs = 30000) {
    await this.driver.findElement(find.button("Test", SECTION)).click();
    await waitForLine(this.driver, /^Display responded — test pattern sent$/, "the test's answer", timeoutMs);
  }

  /** Presses "Test" and waits for its failure: the message and the error's own text. */
  async testFails(timeoutMs = 30000) {
    await this.driver.findElement(find.button("Test", SECTION)).click();
    const alert = await this.driver.wait(until.elementLocated(By.xpath(`${SECTION}//*[@role='alert']`)), timeoutMs, "the test did not fail");
    return Promise.all((await alert.findElements(By.css("p"))).map((p) => p.getText()));
  }

  /** Types `text` into the size box `label` ("Characters per line" or "Lines") as a person does. */
  async setSize(label, text) {
    const field = await this.driver.findElement(By.xpath(`${SECTION}//label[starts-with(normalize-space(), '${label}')]//input`));
    await retypeAsPerson(field, text);
    return field;
  }

  /** Whether "Test" and "Save" can be pressed, in that order. */
  async buttonsEnabled() {
    return Promise.all(["Test", "Save"].map(async (b) => (await this.driver.findElement(find.button(b, SECTION))).isEnabled()));
  }

  async save() {
    await this.driver.findElement(find.button("Save", SECTION)).click();
    await waitForLine(this.driver, /^Customer display settings saved$/, "the saved note");
  }
}
