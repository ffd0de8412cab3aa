// The device gate: the blocking card that keeps an unknown computer out of a shop until it is approved.
import webdriver from "selenium-webdriver";
import { find, settled } from "../lib/find.mjs";
import { waitForPage } from "../lib/pageProgress.mjs";
import { clickButton } from "../lib/screen.mjs";

const { until, By } = webdriver;

export const GATE_TITLES = ["Approval required", "Waiting for approval", "Access granted", "Device not registered", "Device trusted"];

/** Whether the gate's marker (`pageState`'s `gate`) says its check has answered. */
const gateSettled = (gate) => !!gate && gate.status !== "checking" && gate.view !== "loading";

export class DeviceGatePage {
  /** @param {import("selenium-webdriver").WebDriver} driver */
  constructor(driver) {
    this.driver = driver;
  }

  /**
   * Where the gate stands once its check has answered: {status, view} ("off" on a paired till). The
   * page may first have to start (twice after a sign-in) and the check to answer: the wait follows
   * that (lib/pageProgress.mjs), and `timeoutMs` bounds only a page standing somewhere else.
   */
  async settle(timeoutMs = 60000) {
    const { gate } = await waitForPage(this.driver, (s) => gateSettled(s.gate), "the device gate did not settle", { elsewhereMs: timeoutMs });
    return gate;
  }

  /**
   * What an owner on a computer the shop does not know yet does to carry on: "Skip for now" when the
   * gate asks them to add it. Staff and known computers are left as they are. The skip holds for the
   * program's run: a gate that asks again once the page has loaded anew is a fault, not pressed again.
   */
  async skipOwnerPrompt(timeoutMs = 60000) {
    const { view } = await this.settle(timeoutMs);
    if (view !== "owner-prompt") return false;
    await this.skip();
    await this.waitUntilGone();
    const after = await this.settle(timeoutMs);
    if (after.view === "owner-prompt") throw new Error("the device gate asked the owner again after \"Skip for now\"");
    return true;
  }

  /**
   * Where the gate settles on a page loaded after `sinceMs` (ms since the epoch): waits for the page's
   * own reload (after a new shop, onto the person's database) that is due after that moment; the
   * older page may stand for `timeoutMs` before the reload counts as lost.
   */
  async settleAfterReload(sinceMs, timeoutMs = 60000) {
    const { gate } = await waitForPage(this.driver, (s) => s.loadedAt > sinceMs && gateSettled(s.gate), "the page did not load again and settle its device gate", {
      elsewhereMs: timeoutMs,
    });
    return gate;
  }

  /** Waits until the card titled `title` is on screen. */
  async waitFor(title, timeoutMs = 30000) {
    await this.driver.wait(until.elementLocated(find.heading(title)), timeoutMs, `the device gate's "${title}" did not show`);
    return this;
  }

  /** Waits until no gate card is left: the person is in the shop. */
  async waitUntilGone(timeoutMs = 30000) {
    // The card is taken down while the search runs: an element gone mid-search reads as not gone yet.
    await this.driver.wait(
      settled(async () => {
        for (const t of GATE_TITLES) if ((await this.driver.findElements(find.heading(t))).length > 0) return false;
        return true;
      }),
      timeoutMs,
      "the device gate stayed on screen",
    );
  }

  /** The card's lines as a person reads them. */
  async readText() {
    // The driver's element text runs the card's lines together; the page's own rendering keeps them.
    const text = await this.driver.executeScript("const c = document.querySelector('.device-gate [role=dialog]'); return c ? c.innerText : '';");
    return String(text).split("\n").map((l) => l.trim()).filter(Boolean);
  }

  /** The description rows ("Device", "Platform", "Browser", "OS") with their values. */
  async deviceRows() {
    const out = {};
    for (const dt of await this.driver.findElements(By.css("[role=dialog] dt"))) {
      const dd = await dt.findElement(By.xpath("following-sibling::dd[1]"));
      out[(await dt.getText()).trim()] = (await dd.getText()).trim();
    }
    return out;
  }

  requestAccess() {
    return this.driver.findElement(find.button("Request access from owner")).click();
  }

  addAsTrusted() {
    return this.driver.findElement(find.button("Add as trusted device")).click();
  }

  /** "Skip for now", once nothing lies over it (a closing sheet can for a moment). */
  async skip() {
    await clickButton(this.driver, "Skip for now");
  }

  continue() {
    return this.driver.findElement(find.button("Continue")).click();
  }

  /** Presses the check button; returns what it read before the press. */
  async checkApproval() {
    const button = await this.driver.findElement(By.xpath("//button[starts-with(normalize-space(), 'Check')]"));
    const label = (await button.getText()).trim();
    await button.click();
    return label;
  }

  signOut() {
    return this.driver.findElement(find.button("Sign out")).click();
  }
}
