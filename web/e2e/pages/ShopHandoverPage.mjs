// The "Hand over shop" screen: the owner picks who takes the shop and confirms with the e-mailed code;
// the person offered the shop accepts it the same way.
import webdriver from "selenium-webdriver";
import { find } from "../lib/find.mjs";
import { screenLines } from "../lib/screen.mjs";
import { sendEmailedCode, typeEmailedCode } from "./EmailedCode.mjs";
import { openSection } from "../lib/sections.mjs";

const { until, By } = webdriver;
const SCREEN = By.css('[data-page="Hand over shop"]');
const SCOPE = "//*[@data-page='Hand over shop']";

export class ShopHandoverPage {
  /** @param {import("selenium-webdriver").WebDriver} driver */
  constructor(driver) {
    this.driver = driver;
  }

  /**
   * The owner's way is the settings hub's "Hand over shop" card; anyone else finds the handovers offered
   * to them (or that took their shop) under the profile's "Handovers and deleting your account".
   */
  async open({ fromProfile = false } = {}) {
    await openSection(this.driver, fromProfile ? "ownership" : "shopHandover");
    await this.driver.wait(until.elementLocated(find.heading("Hand over shop")), 30000, "the handover screen did not open");
    return this;
  }

  async pick(name) {
    await this.driver.wait(until.elementLocated(find.field(name)), 30000, `${name} is not offered to pick`).then((e) => e.click());
  }

  /** Asks for the e-mailed code and waits for its boxes. */
  sendCode() {
    return sendEmailedCode(this.driver);
  }

  typeCode(code) {
    return typeEmailedCode(this.driver, code);
  }

  /** Presses a button of the screen (not its heading). */
  async press(text) {
    const button = await this.driver.wait(until.elementLocated(find.button(text, SCOPE)), 15000, `no "${text}" button`);
    await this.driver.wait(until.elementIsEnabled(button), 15000, `"${text}" stayed disabled`);
    await button.click();
  }

  /** Waits for a line of the screen starting with `prefix`; answers the line. */
  async waitForLine(prefix, timeoutMs = 30000) {
    let found = null;
    await this.driver
      .wait(async () => {
        found = (await screenLines(this.driver, SCREEN)).find((l) => l.startsWith(prefix)) ?? null;
        return found !== null;
      }, timeoutMs)
      .catch(async () => {
        throw new Error(`"${prefix}" did not show; the screen reads ${JSON.stringify(await screenLines(this.driver, SCREEN))}`);
      });
    return found;
  }

  /** Waits for a toast reading `text`. */
  async waitForToast(text, timeoutMs = 30000) {
    await this.driver.wait(until.elementLocated(find.text(text)), timeoutMs, `"${text}" was not said`);
  }

  /**
   * From now on notes everything the page says in its polite status region (the toasts), so a
   * toast the program shows for a few seconds while the road is busy on the other computer is not
   * missed. Lasts until the page loads again.
   */
  async listenForToasts() {
    await this.driver.executeScript(`
      const said = (window.__handoverSaid = []);
      const note = () => {
        for (const region of document.querySelectorAll('[role="status"]')) {
          for (const line of region.innerText.split("\\n").map((l) => l.trim()).filter(Boolean)) {
            if (!said.includes(line)) said.push(line);
          }
        }
      };
      new MutationObserver(note).observe(document.body, { childList: true, subtree: true, characterData: true });
      note();
    `);
  }

  /** Waits until the page has said `text` since `listenForToasts`, on screen now or already gone. */
  async waitForSaid(text, timeoutMs = 60000) {
    let said = [];
    await this.driver
      .wait(async () => {
        said = (await this.driver.executeScript("return window.__handoverSaid ?? null;").catch(() => [])) ?? null;
        if (said === null) throw new Error(`the page loaded again while "${text}" was awaited`);
        return said.includes(text);
      }, timeoutMs)
      .catch(async (e) => {
        if (!(e instanceof webdriver.error.TimeoutError)) throw e;
        throw new Error(`"${text}" was not said; the page said ${JSON.stringify(said)}`);
      });
  }
}
