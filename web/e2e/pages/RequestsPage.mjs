// The "Requests" section: its boxes, an open request and its answers, in the words a person reads.
import webdriver from "selenium-webdriver";
import { find, settled } from "../lib/find.mjs";
import { screenLines } from "../lib/screen.mjs";

const { until, By } = webdriver;

export class RequestsPage {
  /** @param {import("selenium-webdriver").WebDriver} driver */
  constructor(driver) {
    this.driver = driver;
  }

  /** No menu leads to the section yet: the address moves as a link inside the application would. */
  async open(timeoutMs = 30000) {
    await this.driver.executeScript("history.pushState(null, '', '/dashboard?tab=asks'); dispatchEvent(new PopStateEvent('popstate'));");
    await this.driver.wait(until.elementLocated(find.heading("Requests")), timeoutMs, "the requests screen did not show");
    return this;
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
    return this.driver.findElement(find.button(words)).click();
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

  /** From the "Done" box to the whole history: "See all past requests". */
  async seeAllPast() {
    await this.openBox("Done");
    await this.press("See all past requests");
    await this.driver.wait(until.elementLocated(find.heading("Past requests")), 15000, "the past requests did not open");
  }
}
