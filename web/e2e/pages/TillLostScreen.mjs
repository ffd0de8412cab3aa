// The screen over everything when a till can no longer prove itself to its shop: what happened, what
// the till still holds unsent, and the way back ("Try again", "Pair again" with its question).
import webdriver from "selenium-webdriver";
import { find } from "../lib/find.mjs";
import { clickButton, lineOnScreen, screenLines, waitForLine } from "../lib/screen.mjs";

const { By } = webdriver;

const TITLE = "This till needs to reconnect";
const QUESTION = "Pair this till again?";
const QUESTION_GROUP = `//*[@role='group'][.//*[normalize-space()='${QUESTION}']]`;

export class TillLostScreen {
  /** @param {import("selenium-webdriver").WebDriver} driver */
  constructor(driver) {
    this.driver = driver;
  }

  /** Whether the till's "needs to reconnect" screen is showing now. */
  async isShown() {
    return (await lineOnScreen(this.driver, TITLE)) !== null;
  }

  async waitFor(timeoutMs = 60000) {
    await waitForLine(this.driver, TITLE, "the lost-till screen", timeoutMs);
    return this;
  }

  /** What the screen says the till has not sent ("2 changes not sent yet", "2 sales (₦…)"); empty when nothing. */
  unsentLines() {
    return screenLines(this.driver, By.css('[role="group"][aria-label="Not sent yet"]'));
  }

  /** "Try again", then waits until the till has heard back (the button no longer reads "Trying…"). */
  async tryAgain(timeoutMs = 30000) {
    await clickButton(this.driver, "Try again");
    await this.driver.wait(async () => (await this.driver.findElements(find.button("Trying…"))).length === 0, timeoutMs, "the retry never ended");
  }

  /** "Pair again" on the screen itself (offered once a retry was refused). */
  pairAgain() {
    return clickButton(this.driver, "Pair again", { timeoutMs: 30000 });
  }

  /** The question "Pair again" asks while something is unsent: its heading and its text, or [] when none shows. */
  question() {
    return screenLines(this.driver, By.xpath(QUESTION_GROUP));
  }

  async waitForQuestion(timeoutMs = 15000) {
    await this.driver.wait(async () => (await this.question()).length > 0, timeoutMs, "Pair again asked nothing");
    return this.question();
  }

  cancel() {
    return clickButton(this.driver, "Cancel", { scope: QUESTION_GROUP });
  }

  /** "Pair again" inside the question: the till forgets its pairing and opens the set-up page. */
  confirmPairAgain() {
    return clickButton(this.driver, "Pair again", { scope: QUESTION_GROUP });
  }
}
