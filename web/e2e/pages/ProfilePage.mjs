// The person's own profile (the account menu's "Profile"): its rows as read, the "Edit" form with its
// bar, and the way on to handovers and deleting the account.
import webdriver from "selenium-webdriver";
import { find, settled } from "../lib/find.mjs";
import { clickButton, markToasts, screenLines, waitForToast } from "../lib/screen.mjs";
import { DashboardHeader } from "./DashboardHeader.mjs";

const { By, Key, until } = webdriver;
const SCREEN = By.css('[data-page="Profile"]');
const SCOPE = "//*[@data-page='Profile']";
// The form's fields by their placeholders: a label also holds the field's message once it shows.
const FIELDS = {
  "Full name": By.css('[data-page="Profile"] input[placeholder="Your full name"]'),
  "Phone number": By.css('[data-page="Profile"] input[placeholder="+1 (555) 000-0000"]'),
  Address: By.css('[data-page="Profile"] textarea[placeholder="Street, city, country"]'),
};

export class ProfilePage {
  /** @param {import("selenium-webdriver").WebDriver} driver */
  constructor(driver) {
    this.driver = driver;
  }

  /** Chooses "Profile" in the header's account menu and waits until the account's row is read. */
  async openFromMenu() {
    await new DashboardHeader(this.driver).choose("Profile");
    return this.waitUntilLoaded();
  }

  async waitUntilLoaded(timeoutMs = 30000) {
    await this.driver.wait(until.elementLocated(find.heading("Profile")), timeoutMs, "the profile did not open");
    await this.driver.wait(
      settled(async () => (await this.driver.findElements(By.css('[data-page="Profile"] .profile-row, [data-page="Profile"] .profile-field'))).length > 0),
      timeoutMs,
      "the profile's rows did not load",
    );
    return this;
  }

  /**
   * The rows shown outside edit mode, label to value ("Not set" for an empty one). The value's text as
   * held: the driver reads a line-broken address with spaces, which the screenshots show on its lines.
   */
  async rows() {
    return this.driver.executeScript(
      `return Object.fromEntries([...document.querySelectorAll('[data-page="Profile"] .profile-row')].map((r) => [
         r.querySelector(".profile-label").innerText.trim(), r.lastElementChild.textContent.trim()]));`,
    );
  }

  /** Waits until the rows read as `expected` says (only the labels given). */
  async waitForRows(expected, timeoutMs = 30000) {
    let last = {};
    await this.driver
      .wait(async () => {
        last = await this.rows();
        return Object.entries(expected).every(([k, v]) => last[k] === v);
      }, timeoutMs)
      .catch(() => {
        throw new Error(`the profile reads ${JSON.stringify(last)}, not ${JSON.stringify(expected)}`);
      });
  }

  /** The switch "Available for new roles": whether it is on, whether it can be moved, and its line. */
  async availability() {
    const box = await this.driver.findElement(By.css('[data-page="Profile"] input[role=switch]'));
    const line = await this.driver.findElement(By.css('[data-page="Profile"] .profile-switch .profile-muted')).getText();
    return { on: await box.isSelected(), movable: await box.isEnabled(), line: line.trim() };
  }

  async edit() {
    await clickButton(this.driver, "Edit", { scope: SCOPE });
    await this.driver.wait(until.elementLocated(FIELDS["Full name"]), 10000, "the profile form did not open");
  }

  /** What a field of the form holds now. */
  async value(label) {
    return this.driver.findElement(FIELDS[label]).getAttribute("value");
  }

  /** Empties the field as a person does (select all, delete) and types `text`. */
  async type(label, text) {
    const field = await this.driver.findElement(FIELDS[label]);
    await field.click();
    await field.sendKeys(Key.chord(Key.CONTROL, "a"), Key.BACK_SPACE);
    // A line break is the Enter key, as a person makes one.
    const lines = text.split("\n");
    for (const [i, line] of lines.entries()) {
      if (i > 0) await field.sendKeys(Key.ENTER);
      if (line) await field.sendKeys(line);
    }
  }

  async toggleAvailability() {
    await this.driver.findElement(By.css('[data-page="Profile"] .profile-switch')).click();
  }

  /** The messages under the form's fields. */
  async errors() {
    return this.driver.executeScript(
      `return [...document.querySelectorAll('[data-page="Profile"] .profile-error')].map((e) => e.innerText.trim());`,
    );
  }

  async canSave() {
    const found = await this.driver.findElements(find.button("Save changes", SCOPE));
    return found.length > 0 && (await found[0].isEnabled());
  }

  /** Presses "Save changes" and waits for the toast and the end of edit mode. */
  async save() {
    const mark = await markToasts(this.driver);
    await clickButton(this.driver, "Save changes", { scope: SCOPE });
    await waitForToast(this.driver, mark, /^Profile updated$/, '"Profile updated"');
    await this.driver.wait(until.elementLocated(find.button("Edit", SCOPE)), 10000, "the form stayed in edit mode");
  }

  async cancel() {
    await clickButton(this.driver, "Cancel", { scope: SCOPE });
    await this.driver.wait(until.elementLocated(find.button("Edit", SCOPE)), 10000, "the form stayed in edit mode");
  }

  /** The header's lines: picture or initials, name, e-mail, "Joined …". */
  async headLines() {
    return screenLines(this.driver, By.css('[data-page="Profile"] .profile-head'));
  }

  /** Hands `path` over as the file chooser does once the picture ("Change picture") is tapped. */
  async pickPicture(path) {
    await this.driver.findElement(By.css('[data-page="Profile"] input[type="file"]')).sendKeys(path);
  }

  /** Waits until the picture shows a loaded image that passes `check`; answers its address and width. */
  async waitForPicture(check, what, timeoutMs = 60000) {
    let last = null;
    try {
      return await this.driver.wait(async () => {
        last = await this.driver.executeScript(
          `const img = document.querySelector('[data-page="Profile"] .profile-picture img');
           // Shown once it has faded in, as a person (and a screenshot) sees it.
           return img && img.complete && img.naturalWidth > 0 && getComputedStyle(img).opacity === "1"
             ? { src: img.getAttribute("src"), width: img.naturalWidth } : null;`,
        );
        return last && check(last) ? last : false;
      }, timeoutMs);
    } catch (e) {
      throw new Error(`${what} did not show (${e instanceof Error ? e.message : e}); the picture showed ${JSON.stringify(last)}`);
    }
  }

  /** Follows "Handovers and deleting your account". */
  async openHandoversAndDeletion() {
    await clickButton(this.driver, "Handovers and deleting your account", { scope: SCOPE });
  }
}
