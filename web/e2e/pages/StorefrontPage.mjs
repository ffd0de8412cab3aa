// The online store section: what stops the store going live, the fixes an owner makes in its sections,
// and publishing and pausing, in what an owner does.
import webdriver from "selenium-webdriver";
import { find, settled } from "../lib/find.mjs";
import { clickButton, clickWhenClear, lineOnScreen, waitForLine } from "../lib/screen.mjs";
import { openSection } from "../lib/sections.mjs";

const { By, Key, until } = webdriver;

/** Empties a field as a person does (select all, delete), so the page hears the change. */
async function retype(field, text) {
  await field.sendKeys(Key.chord(Key.CONTROL, "a"), Key.BACK_SPACE);
  await field.sendKeys(text);
}

const DIALOG = "//*[@role='dialog']";

export class StorefrontPage {
  /** @param {import("selenium-webdriver").WebDriver} driver */
  constructor(driver) {
    this.driver = driver;
  }

  async open() {
    await openSection(this.driver, "onlineStore");
    await this.driver.wait(until.elementLocated(find.heading("Online store")), 30000, "the online store section did not show");
    await waitForLine(this.driver, / steps done · \d+%$/, "the store's readiness");
    return this;
  }

  /** Leaves for the overview and opens the store again, which reads its settings anew. */
  async reopen() {
    await openSection(this.driver, "overview");
    await this.driver.wait(async () => (await this.driver.findElements(find.heading("Online store"))).length === 0, 10000, "the online store stayed open");
    return this.open();
  }

  /** Brings the store's card (or the section `title`) to the top of the window, for a screenshot. */
  async scrollTo(title = null) {
    const target = title
      ? await this.driver.findElement(By.xpath(`//button[contains(@class,'storefront-fold-head')][normalize-space(span[1])=${JSON.stringify(title)}]`))
      : await this.driver.findElement(find.heading("Online store"));
    await this.driver.executeScript("arguments[0].scrollIntoView({ block: 'start' });", target);
  }

  /** "n of m steps done · p%" as the card shows it. */
  progress() {
    return lineOnScreen(this.driver, / steps done · \d+%$/);
  }

  /** The readiness checks still open, by their text. */
  async openSteps() {
    return /** @type {string[]} */ (
      await this.driver.executeScript(`return [...document.querySelectorAll(".storefront-check-open")].map((li) => li.innerText.replace(/^·\\s*/, "").trim());`)
    );
  }

  /** The publish control's button as it reads now, and whether it can be pressed. */
  async publishButton() {
    const b = await this.driver.findElement(By.css(".storefront-publish button"));
    return { text: (await b.getText()).trim(), enabled: await b.isEnabled() };
  }

  /** Opens the section `title` (it stays open when it is already). */
  async openSection(title) {
    const head = await this.driver.findElement(By.xpath(`//button[contains(@class,'storefront-fold-head')][normalize-space(span[1])=${JSON.stringify(title)}]`));
    if ((await head.getAttribute("aria-expanded")) !== "true") await clickWhenClear(this.driver, head, `the ${title} section`);
  }

  async type(label, text) {
    await retype(await this.driver.findElement(find.field(label)), text);
  }

  /** Types the store link and leaves the field; answers the check's outcome as it reads. */
  async typeLink(text) {
    await retype(await this.driver.findElement(By.css("input[placeholder='your-store-name']")), text);
    await this.driver.findElement(find.field("Tagline")).click();
    return waitForLine(this.driver, /^(Available|That link is taken)$/, "the link check");
  }

  /** What the store link's field holds. */
  async linkValue() {
    return (await this.driver.findElement(By.css("input[placeholder='your-store-name']"))).getAttribute("value");
  }

  async saveDetails() {
    await clickButton(this.driver, "Save");
    await waitForLine(this.driver, /^Shop details saved$/, "the saved details");
  }

  /** Picks a file in the file field named `label`, as the chooser hands it over. */
  async pick(label, path) {
    await (await this.driver.findElement(By.css(`input[type="file"][aria-label="${label}"]`))).sendKeys(path);
  }

  async showLocation(name) {
    const box = await this.driver.findElement(By.css(`input[role="switch"][aria-label="Show ${name} on the marketplace"]`));
    await clickWhenClear(this.driver, box, "the location's switch");
    await waitForLine(this.driver, /^Visible on marketplace$/, "the location shown");
  }

  /** Adds the shop's category `name` to the store through the picker. */
  async addCategory(name) {
    const add = await this.driver.wait(
      settled(async () => (await this.driver.findElements(By.xpath("//button[starts-with(normalize-space(), 'Add category (')]")))[0] ?? false),
      10000,
      "no button to add a category",
    );
    await clickWhenClear(this.driver, add, "Add category");
    const search = await this.driver.wait(until.elementLocated(find.field("Search categories")), 10000);
    await search.sendKeys(name);
    const pick = await this.driver.wait(
      settled(async () => (await this.driver.findElements(By.xpath(`${DIALOG}//li/button[span[1][normalize-space()=${JSON.stringify(name)}]]`)))[0] ?? false),
      20000,
      `${name} was not offered`,
    );
    await pick.click();
    await this.driver.wait(async () => (await this.driver.findElements(By.xpath(DIALOG))).length === 0, 10000, "the picker stayed open");
  }

  async publish() {
    await clickButton(this.driver, "Publish store");
    await waitForLine(this.driver, /^Your store is live$/, "the live store");
  }

  /** Presses pause, confirms with the second press, and waits for the store to be paused. */
  async pause() {
    await clickButton(this.driver, "Pause store");
    await clickButton(this.driver, "Click again to pause");
    await waitForLine(this.driver, /^Your store is paused$/, "the paused store");
  }
}
