// The requests panel, opened from the dashboard header: its boxes, an open request and its answers, in
// the words a person reads.
import webdriver from "selenium-webdriver";
import { find, settled } from "../lib/find.mjs";
import { clickLocated, screenLines } from "../lib/screen.mjs";

const { until, By } = webdriver;
const HEADER_BUTTON = By.xpath("//header//button[starts-with(normalize-space(), 'Requests')]");
const PANEL = By.css("aside[aria-label='Requests']");

export class RequestsPage {
  /** @param {import("selenium-webdriver").WebDriver} driver */
  constructor(driver) {
    this.driver = driver;
  }

  /** The header's "Requests" button (with the count waiting on the person), pressed when the panel is closed. */
  async open(timeoutMs = 30000) {
    const button = await this.driver.wait(until.elementLocated(HEADER_BUTTON), timeoutMs, "the header has no Requests button");
    // Pressed inside a wait, as every header control is: a page reloading onto the person's database
    // covers the header for a moment, and a person presses again.
    if ((await button.getAttribute("aria-expanded")) !== "true") await clickLocated(this.driver, HEADER_BUTTON, "the Requests button stayed covered", timeoutMs);
    await this.driver.wait(until.elementLocated(PANEL), 10000, "the requests panel did not open");
    return this;
  }

  /** The number on the header's Requests button; 0 when it shows none. */
  async headerCount() {
    const badge = await this.driver.findElements(By.css("header .asks-badge"));
    return badge.length === 0 ? 0 : Number(await badge[0].getText());
  }

  /** Waits until the header's count reads `n`. */
  async waitForHeaderCount(n, timeoutMs = 30000) {
    let last = null;
    await this.driver.wait(async () => (last = await this.headerCount().catch(() => null)) === n, timeoutMs).catch(() => {
      throw new Error(`the header's Requests count read ${last}, not ${n}`);
    });
  }

  /** The panel's own lines, as read. */
  readPanel() {
    return screenLines(this.driver, PANEL);
  }

  async close() {
    await this.driver.findElement(find.button("Close requests")).click();
    await this.driver.wait(async () => (await this.driver.findElements(PANEL)).length === 0, 5000, "the requests panel stayed open");
  }

  /** Opens a box by its label: "For you", "Sent" or "Done". */
  async openBox(label) {
    await this.driver.findElement(By.xpath(`//*[@role='tab'][normalize-space()='${label}']`)).click();
    await this.driver.wait(until.elementLocated(By.xpath(`//*[@role='tab'][normalize-space()='${label}'][@aria-selected='true']`)), 5000);
  }

  /** The open box's lines: each request's title, its people and its status. */
  async readBox() {
    return screenLines(this.driver, find.role("tabpanel"));
  }

  /** Waits until the open box shows a line starting with `prefix` (a request's title); its lines. */
  async waitForRequest(prefix, timeoutMs = 15000) {
    let lines = [];
    await this.driver
      .wait(settled(async () => (lines = await this.readBox()).some((l) => l.startsWith(prefix))), timeoutMs)
      .catch(() => {
        throw new Error(`no request "${prefix}" arrived: ${JSON.stringify(lines)}`);
      });
    return lines;
  }

  /** Waits until the open box shows the line `line` exactly (a status: "Approved by Bola"); its lines. */
  async waitForBoxLine(line, timeoutMs = 30000) {
    let lines = [];
    await this.driver
      .wait(settled(async () => (lines = await this.readBox()).includes(line)), timeoutMs)
      .catch(() => {
        throw new Error(`the box never read "${line}": ${JSON.stringify(lines)}`);
      });
    return lines;
  }

  /** Opens the request titled `title`; the card's lines once it shows. */
  async openRequest(title) {
    await this.driver.findElement(find.button(`Open: ${title}`)).click();
    await this.driver.wait(until.elementLocated(find.heading(title)), 10000);
    return this.readCard(title);
  }

  async readCard(title) {
    return screenLines(this.driver, By.css(`section[aria-label="${title.replace(/"/g, '\\"')}"]`));
  }

  /** Presses one of the card's buttons by its words ("Approve · ₦4,000 back", "Done", "Close request"). */
  press(words) {
    return this.driver.findElement(find.button(words, "//aside[@aria-label='Requests']")).click();
  }

  /** Chooses the refund method by the option's words ("Card terminal"). */
  async chooseRefund(label) {
    const select = await this.driver.findElement(By.xpath("//label[.//span[normalize-space()='Refund method']]//select"));
    await select.findElement(By.xpath(`.//option[starts-with(normalize-space(), '${label}')]`)).click();
  }

  async decline(reason) {
    await this.press("Decline");
    await this.driver.findElement(find.field("Reason (they'll see this)")).sendKeys(reason);
    // The card's own "Decline" gives way to the one that sends the reason.
    await this.press("Decline");
  }

  /** Waits until the card's status line reads `status`. */
  async waitForStatus(title, status, timeoutMs = 15000) {
    let lines = [];
    await this.driver
      .wait(settled(async () => (lines = await this.readCard(title)).includes(status)), timeoutMs)
      .catch(() => {
        throw new Error(`the request did not come to "${status}": ${JSON.stringify(lines)}`);
      });
  }

  /**
   * Where the panel's button `words` stands now: the point a person aims at, to press later with
   * `pressAt` as their click lands there, whatever moved in between.
   */
  async aimAt(words) {
    const button = await this.driver.findElement(find.button(words, "//aside[@aria-label='Requests']"));
    const r = await button.getRect();
    return { x: Math.round(r.x + r.width / 2), y: Math.round(r.y + r.height / 2) };
  }

  /** A click at `point` of the window, as `aimAt` read it. */
  pressAt(point) {
    return this.driver.actions().move({ x: point.x, y: point.y, origin: "viewport" }).click().perform();
  }

  /** From the panel's "Done" box to the whole history: "See all past requests". */
  async seeAllPast() {
    await this.openBox("Done");
    await this.press("See all past requests");
    await this.driver.wait(until.elementLocated(find.heading("Past requests")), 15000, "the past requests did not open");
  }
}
