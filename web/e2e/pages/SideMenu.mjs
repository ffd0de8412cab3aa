// The dashboard's side menu: the header's "Menu" button, the groups with their items, and the menu
// search with its results.
import webdriver from "selenium-webdriver";
import { settled } from "../lib/find.mjs";
import { waitForMenuChoice } from "../lib/sections.mjs";
import { replaceText } from "../lib/scanner.mjs";

const { until, By, Key } = webdriver;
const TOGGLE = By.css("header button[aria-label='Menu']");
const MENU = By.css("nav[aria-label='Sections']");
const SEARCH = By.css("nav[aria-label='Sections'] input[type=search]");

export class SideMenu {
  /** @param {import("selenium-webdriver").WebDriver} driver */
  constructor(driver) {
    this.driver = driver;
  }

  /** Opens the menu from the header (when it is closed) and waits until its items are listed. */
  async open(timeoutMs = 30000) {
    await this.driver.wait(until.elementLocated(TOGGLE), timeoutMs, "the header has no menu button");
    // Pressed inside the wait: just after a sign-in the page may reload onto the person's database, and
    // its loader covers the header for a moment (or the header is not yet laid out, which the driver
    // calls not interactable); a person presses again once it has gone.
    await this.driver.wait(
      settled(async () => {
        const toggle = await this.driver.findElement(TOGGLE);
        if ((await toggle.getAttribute("aria-expanded")) === "true") return true;
        try {
          await toggle.click();
          return true;
        } catch (e) {
          if (e instanceof Error && /^Element(ClickIntercepted|NotInteractable)Error$/.test(e.name)) return false;
          throw e;
        }
      }),
      timeoutMs,
      "something stayed over the header's menu button",
    );
    await this.driver.wait(settled(async () => (await this.groups()).length > 0), timeoutMs, "the side menu listed nothing");
    return this;
  }

  /** Hides the menu with the header's button (when it is shown). */
  async close(timeoutMs = 10000) {
    const toggle = await this.driver.findElement(TOGGLE);
    if ((await toggle.getAttribute("aria-expanded")) === "true") await toggle.click();
    await this.driver.wait(async () => (await this.driver.findElements(MENU)).length === 0, timeoutMs, "the side menu stayed open");
  }

  /** The groups as shown: { heading, items } with the items' labels, the first group without heading. */
  async groups() {
    return /** @type {Array<{ heading: string | null, items: string[] }>} */ (
      await this.driver.executeScript(`
        const nav = document.querySelector("nav[aria-label='Sections']");
        if (!nav) return [];
        return [...nav.querySelectorAll(".side-menu-group")].map((g) => ({
          heading: g.querySelector("h2")?.textContent.trim() ?? null,
          items: [...g.querySelectorAll("button")].map((b) => b.textContent.trim()),
        }));`)
    );
  }

  /** Waits until the menu lists `label` (items behind a right show once the person's rights are read). */
  async waitForItem(label, timeoutMs = 30000) {
    await this.driver.wait(
      settled(async () => (await this.groups()).some((g) => g.items.includes(label))),
      timeoutMs,
      `the side menu never listed "${label}"`,
    );
    return this;
  }

  /** Presses the menu item `label` and waits until its section's screen shows. */
  async choose(label, timeoutMs = 30000) {
    // Looked up again when the menu draws anew between finding the item and the click: its items
    // follow the person's rights as they are read, and right after a person's first download the
    // dashboard draws anew around it, the menu gone for a moment; a person looks again. Anything else
    // that stops the click is a fault.
    await this.driver.wait(
      settled(async () => {
        await this.driver.findElement(MENU).findElement(By.xpath(`.//button[normalize-space()='${label}']`)).click();
        return true;
      }),
      10000,
      `the side menu's "${label}" could not be pressed`,
    );
    await waitForMenuChoice(this.driver, label, timeoutMs);
  }

  /** Types into the menu search and answers the results' labels once they show. */
  async search(text, timeoutMs = 10000) {
    const box = await this.driver.findElement(SEARCH);
    await replaceText(box, text);
    let found = [];
    await this.driver.wait(
      settled(async () => {
        found = /** @type {string[]} */ (
          await this.driver.executeScript(
            "const r = document.querySelector(\"nav[aria-label='Sections'] [aria-label='Search results']\"); return r ? [...r.querySelectorAll('button')].map((b) => b.textContent.trim()) : null;",
          )
        );
        return found !== null;
      }),
      timeoutMs,
      "the menu search showed no results list",
    );
    return found;
  }

  /** Opens the first search result with the Enter key. */
  async openFirstResult() {
    await this.driver.findElement(SEARCH).sendKeys(Key.ENTER);
  }
}
