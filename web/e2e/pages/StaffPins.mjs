// The PIN screens as a person uses them: the PIN dialog ("My PIN"), the staff picker with its PIN pad,
// and "Your tills". Keys are pressed by what they show, so a shuffled keypad works the same.
import webdriver from "selenium-webdriver";
import { find } from "../lib/find.mjs";

const { until, By } = webdriver;

/** Presses digits on whichever PIN pad is on screen. */
async function typePin(driver, pin) {
  const pad = await driver.findElement(By.css('[role="group"][aria-label="PIN pad"]'));
  for (const digit of pin) await (await pad.findElement(find.button(digit))).click();
}

async function lineUnderPad(driver) {
  const lines = await driver.findElements(By.css(".pin-line"));
  const texts = await Promise.all(lines.map((l) => l.getText()));
  return texts.map((t) => t.trim()).filter(Boolean);
}

export class PinDialogPage {
  /** @param {import("selenium-webdriver").WebDriver} driver */
  constructor(driver) {
    this.driver = driver;
  }

  async waitFor(timeoutMs = 15000) {
    await this.driver.wait(until.elementLocated(find.heading("My PIN")), timeoutMs, "the PIN dialog did not open");
    return this;
  }

  /** The prompt, then the hint or the error, as the dialog shows them. */
  lines() {
    return lineUnderPad(this.driver);
  }

  type(pin) {
    return typePin(this.driver, pin);
  }

  async forgot() {
    await (await this.driver.findElement(find.button("Forgot PIN?"))).click();
  }

  async useOtherLength() {
    const links = await this.driver.findElements(By.xpath("//button[starts-with(normalize-space(), 'Use ') and contains(., 'digits instead')]"));
    await links[0].click();
  }

  async waitForSaved(timeoutMs = 15000) {
    await this.driver.wait(until.elementLocated(find.text("PIN saved")), timeoutMs, "the PIN was not saved");
  }
}

export class StaffPickerPage {
  /** @param {import("selenium-webdriver").WebDriver} driver */
  constructor(driver) {
    this.driver = driver;
  }

  async waitFor(timeoutMs = 30000) {
    await this.driver.wait(until.elementLocated(By.css('[role="dialog"][aria-label="Staff sign-in"]')), timeoutMs, "the staff picker did not show");
    return this;
  }

  async isShown() {
    return (await this.driver.findElements(By.css('[role="dialog"][aria-label="Staff sign-in"]'))).length > 0;
  }

  /** Each tile's name and note ("", "No PIN", "Locked: too many attempts", "Needs internet"). */
  async tiles() {
    const tiles = await this.driver.findElements(By.css(".picker-tile"));
    return Promise.all(
      tiles.map(async (t) => {
        const spans = await t.findElements(By.css("span"));
        const texts = await Promise.all(spans.map((s) => s.getText()));
        return { name: texts[1]?.trim() ?? "", note: texts[2]?.trim() ?? "", enabled: await t.isEnabled() };
      }),
    );
  }

  async pick(name) {
    await (await this.driver.findElement(By.xpath(`//button[contains(@class,'picker-tile')][.//span[normalize-space()='${name}']]`))).click();
    await this.driver.wait(until.elementLocated(find.heading(`Hi ${name.split(/\s+/)[0]}`)), 10000, `the pad for ${name} did not open`);
  }

  /** Types the PIN and waits until the check is over; answers the line under the pad, or null when signed in. */
  async signIn(name, pin, timeoutMs = 20000) {
    await this.pick(name);
    await typePin(this.driver, pin);
    await this.driver.wait(async () => !(await lineUnderPad(this.driver)).includes("Checking…"), timeoutMs, "the PIN check did not finish");
    if (!(await this.isShown())) return null;
    return (await lineUnderPad(this.driver))[0] ?? "";
  }
}

export class YourTillsPage {
  /** @param {import("selenium-webdriver").WebDriver} driver */
  constructor(driver) {
    this.driver = driver;
  }

  async waitFor(timeoutMs = 15000) {
    await this.driver.wait(until.elementLocated(find.heading("Your tills")), timeoutMs, "Your tills did not open");
    return this;
  }

  /** Each till's name and line, as shown. */
  async rows() {
    const rows = await this.driver.findElements(By.css(".tills-row"));
    return Promise.all(rows.map(async (r) => (await r.getText()).split("\n")[0] + " — " + (await r.findElement(By.css("small")).getText())));
  }

  async add(tillName, choice) {
    const group = await this.driver.findElement(By.css(`[role="group"][aria-label="Add ${tillName}"]`));
    await (await group.findElement(find.button(choice))).click();
  }

  async remove(tillName) {
    await (await this.driver.findElement(By.css(`button[aria-label="Remove ${tillName}"]`))).click();
  }

  async done() {
    await (await this.driver.findElement(find.button("Done"))).click();
  }
}
