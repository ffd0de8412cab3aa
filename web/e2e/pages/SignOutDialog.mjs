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

  /**
   * From now on notes every reading of the dialog the page shows (its lines, title first), kept in the
   * window's session storage so that it outlasts the page's reload on signing out. "All sent" stands for
   * less than a second before sign-out goes on: a road that looks for it afterwards finds it here.
   */
  async noteReadings() {
    await this.driver.executeScript(`
      sessionStorage.setItem("__signOutReadings", "[]");
      if (window.__signOutNoting) return;
      window.__signOutNoting = true;
      let last = "";
      const look = () => {
        const d = document.evaluate(arguments[0], document, null, XPathResult.FIRST_ORDERED_NODE_TYPE, null).singleNodeValue;
        const lines = d ? d.innerText.split("\\n").map((l) => l.replace(/\\s+/g, " ").trim()).filter(Boolean) : [];
        const key = lines.join("\\n");
        if (key === last) return;
        last = key;
        if (lines.length === 0) return;
        const kept = JSON.parse(sessionStorage.getItem("__signOutReadings") ?? "[]");
        kept.push(lines);
        sessionStorage.setItem("__signOutReadings", JSON.stringify(kept));
      };
      new MutationObserver(look).observe(document.body, { childList: true, subtree: true, characterData: true });
      look();
    `, DIALOG_XPATH);
  }

  /**
   * Waits until the dialog has read `title` since `noteReadings`, shown now or gone already; answers
   * its lines as they read then.
   */
  async waitForTitleShown(title, timeoutMs = 30000) {
    let readings = [];
    await this.driver
      .wait(async () => {
        readings = JSON.parse((await this.driver.executeScript('return sessionStorage.getItem("__signOutReadings");').catch(() => null)) ?? "[]");
        return readings.some((r) => r[0] === title);
      }, timeoutMs)
      .catch(() => {
        throw new Error(`the sign-out dialog did not read "${title}"; it read ${JSON.stringify(readings.map((r) => r[0]))}`);
      });
    return readings.find((r) => r[0] === title);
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
