// The dashboard's header: the shop's name and the account menu with "Sign out" in it.
import webdriver from "selenium-webdriver";
import { find, settled } from "../lib/find.mjs";
import { waitForPage } from "../lib/pageProgress.mjs";
import { clickLocated } from "../lib/screen.mjs";

const { By, Key } = webdriver;
const ACCOUNT_BUTTON = By.css("header button[aria-haspopup=menu]");
const MENU_ITEMS = By.css("[role=menu] [role=menuitem]");

export class DashboardHeader {
  /** @param {import("selenium-webdriver").WebDriver} driver */
  constructor(driver) {
    this.driver = driver;
  }

  /**
   * Waits until the header names the shop `name`. A till that has just been paired or signed in
   * starts (and reloads) first: the wait follows that (lib/pageProgress.mjs), and `timeoutMs` bounds
   * a page that stands with another name.
   */
  async waitForShop(name, timeoutMs = 30000) {
    const named = (s) => (s.header ?? "").split("\n").some((l) => l.trim() === name);
    await waitForPage(this.driver, named, `the header does not name the shop "${name}"`, { elsewhereMs: timeoutMs });
    return this;
  }

  /** Waits until the header's account button is shown; returns the name on it. */
  async waitForAccount(timeoutMs = 30000) {
    let name = "";
    await this.driver.wait(
      settled(async () => {
        // The name as read aloud: the initials beside it are hidden from assistive technology.
        const b = await this.driver.findElements(ACCOUNT_BUTTON);
        if (b.length === 0) return false;
        name = String(
          await this.driver.executeScript(
            "const c = arguments[0].cloneNode(true); c.querySelectorAll('[aria-hidden=true]').forEach((n) => n.remove()); return c.textContent.trim();",
            b[0],
          ),
        );
        return true;
      }),
      timeoutMs,
      "the dashboard header's account button did not show",
    );
    return name;
  }

  /** Opens the account menu with a click (or with the keyboard) and returns its items as read. */
  async openAccountMenu({ keyboard = false } = {}) {
    await this.waitForAccount();
    // Pressed inside a wait: just after a sign-in or the device gate the page may reload onto the
    // person's database, and its loader covers the header for a moment; a person presses again.
    if (keyboard) await (await this.driver.findElement(ACCOUNT_BUTTON)).sendKeys(Key.ARROW_DOWN);
    else await clickLocated(this.driver, ACCOUNT_BUTTON, "the account button stayed covered", 30000);
    await this.driver.wait(async () => (await this.driver.findElements(MENU_ITEMS)).length > 0, 10000, "the account menu did not open");
    return this.menuItems();
  }

  /** The open menu's items: {label, inert} in order; [] while it is closed. */
  async menuItems() {
    const out = [];
    for (const item of await this.driver.findElements(MENU_ITEMS)) {
      out.push({ label: (await item.getText()).trim(), inert: (await item.getAttribute("aria-disabled")) === "true" });
    }
    return out;
  }

  /** Opens the menu when it is closed and chooses `label`. */
  async choose(label) {
    if ((await this.menuItems()).length === 0) await this.openAccountMenu();
    await this.driver.findElement(find.button(label, "//*[@role='menu']")).click();
  }

  signOut() {
    return this.choose("Sign out");
  }
}
