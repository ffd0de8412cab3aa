// The dialog between the person and sign-out while changes have not reached the server: it sends
// them, says what is left and why, and offers what can be done about it.
import webdriver from "selenium-webdriver";
import { settled } from "../lib/find.mjs";
import { clickButton, screenLines } from "../lib/screen.mjs";

const { By } = webdriver;
export const SIGN_OUT_TITLES = ["Sending your changes", "Connect to sign out", "Couldn't send your changes", "Some changes can't be sent", "All sent"];
// Other dialogs may be open too (the conflicts panel, the first-download card): this one is known by
// its title.
const titled = SIGN_OUT_TITLES.map((t) => `normalize-space()="${t}"`).join(" or ");
const DIALOG_XPATH = `//*[@role='dialog'][.//*[self::h1 or self::h2 or self::h3][${titled}]]`;
const DIALOG = By.xpath(DIALOG_XPATH);
const IN_DIALOG = { scope: DIALOG_XPATH };

export class SignOutDialog {
  /** @param {import("selenium-webdriver").WebDriver} driver */
  constructor(driver) {
    this.driver = driver;
  }

  /** The dialog's lines (title first), or an empty list when it is not open. */
  lines() {
    return screenLines(this.driver, DIALOG);
  }

  /** Waits until the dialog's title reads `title` (one of "Sending your changes", "Connect to sign out", ...). */
  async waitForTitle(title, timeoutMs = 30000) {
    let last = [];
    // Polled often: "All sent" shows for less than a second before sign-out goes on, so the lines
    // answered are those read with the title, not read again after it.
    await this.driver.wait(settled(async () => (last = await this.lines())[0] === title), timeoutMs, undefined, 50).catch(() => {
      throw new Error(`the sign-out dialog reads "${last[0] ?? null}", not "${title}"`);
    });
    return last;
  }

  async waitUntilClosed(timeoutMs = 15000) {
    await this.driver.wait(settled(async () => (await this.driver.findElements(DIALOG)).length === 0), timeoutMs, "the sign-out dialog stayed open");
  }

  tryAgain() {
    return clickButton(this.driver, "Try again", IN_DIALOG);
  }

  cancel() {
    return clickButton(this.driver, "Cancel", IN_DIALOG);
  }

  /** "Sign out" (with only refused changes left) or "Sign out anyway" (after a failed send). */
  signOutAnyway(label = "Sign out anyway") {
    return clickButton(this.driver, label, IN_DIALOG);
  }

  staySignedIn() {
    return clickButton(this.driver, "Stay signed in", IN_DIALOG);
  }
}
