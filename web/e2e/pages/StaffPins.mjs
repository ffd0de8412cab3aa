// The PIN screens as a person uses them: the PIN dialog ("My PIN"), the staff picker with its PIN pad,
// and "Your tills". Keys are pressed by what they show, so a shuffled keypad works the same.
import webdriver from "selenium-webdriver";
import { find, settled } from "../lib/find.mjs";

const { until, By } = webdriver;

/** Presses digits on whichever PIN pad is on screen. */
async function typePin(driver, pin) {
  const pad = await driver.findElement(By.css('[role="group"][aria-label="PIN pad"]'));
  for (const digit of pin) await (await pad.findElement(find.button(digit))).click();
}

/** How many digits the pad's dots show as typed. */
async function typedCount(driver) {
  const dots = await driver.findElements(By.css(".pin-dot-on"));
  return dots.length;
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

const PICKER = By.css('[role="dialog"][aria-label="Staff sign-in"]');

export class StaffPickerPage {
  /** @param {import("selenium-webdriver").WebDriver} driver */
  constructor(driver) {
    this.driver = driver;
  }

  async waitFor(timeoutMs = 30000) {
    await this.driver.wait(until.elementLocated(PICKER), timeoutMs, "the staff picker did not show");
    return this;
  }

  async waitUntilGone(timeoutMs = 30000) {
    await this.driver.wait(async () => !(await this.isShown()), timeoutMs, "the staff picker stayed");
  }

  async isShown() {
    return (await this.driver.findElements(PICKER)).length > 0;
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

  /** Waits until `name`'s tile shows `note` (and can be picked only when the note is empty); answers the tile. */
  async waitForTile(name, note, timeoutMs = 30000) {
    let last = [];
    const ok = (t) => t.name === name && t.note === note && t.enabled === (note === "");
    await this.driver
      .wait(settled(async () => (last = await this.tiles()).some(ok)), timeoutMs)
      .catch(() => {
        throw new Error(`no tile "${name}" reading "${note}"; the tiles: ${JSON.stringify(last)}`);
      });
    return last.find(ok);
  }

  async pick(name) {
    await (await this.driver.findElement(By.xpath(`//button[contains(@class,'picker-tile')][.//span[normalize-space()='${name}']]`))).click();
    await this.driver.wait(until.elementLocated(find.heading(`Hi ${name.split(/\s+/)[0]}`)), 10000, `the pad for ${name} did not open`);
  }

  /** Back from the pad to the tiles. */
  async back() {
    await (await this.driver.findElement(find.button("Back", "//*[@role='dialog']"))).click();
    await this.driver.wait(async () => (await this.driver.findElements(By.css(".picker-tile"))).length > 0, 10000, "the tiles did not come back");
  }

  /**
   * Types the PIN on the open pad and waits until the check is over: answers the line under the pad
   * when the PIN was refused, or null when the person is signed in and the picker has gone.
   */
  async enter(pin, timeoutMs = 30000) {
    await typePin(this.driver, pin);
    let line = null;
    await this.driver.wait(
      settled(async () => {
        if (!(await this.isShown())) return true;
        const lines = await lineUnderPad(this.driver);
        line = lines[0] ?? "";
        // The pad empties when a refused PIN's line shows.
        return line !== "" && line !== "Checking…" && line !== "Enter your PIN" && (await typedCount(this.driver)) === 0;
      }),
      timeoutMs,
      "the PIN check did not finish",
    );
    return (await this.isShown()) ? line : null;
  }

  async signIn(name, pin, timeoutMs = 30000) {
    await this.pick(name);
    return this.enter(pin, timeoutMs);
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
