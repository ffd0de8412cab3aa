// The "Permissions" section: the shop's roles, a role's rights with their R, C, U, D toggles, and
// the editor's "Edit Permissions" / "Save Permissions".
import webdriver from "selenium-webdriver";
import { find, settled } from "../lib/find.mjs";
import { clickWhenClear, noteToasts, toastsSeen } from "../lib/screen.mjs";

const { until, By } = webdriver;
const LIST = By.css("[data-page='Permissions'] .rights-list");

export class RolesPage {
  /** @param {import("selenium-webdriver").WebDriver} driver */
  constructor(driver) {
    this.driver = driver;
  }

  async waitUntilShown(timeoutMs = 30000) {
    await this.driver.wait(until.elementLocated(find.heading("Permissions")), timeoutMs, "the roles screen did not show");
    await this.driver.wait(settled(async () => (await this.roles()).length > 0), timeoutMs, "the roles screen listed no role");
    return this;
  }

  /** The roles' names as listed. */
  async roles() {
    const buttons = await this.driver.findElements(By.css("[data-page='Permissions'] .rights-list button"));
    return Promise.all(buttons.map((b) => b.getText()));
  }

  /** Selects a role and waits for its rights. */
  async chooseRole(name, timeoutMs = 15000) {
    await this.driver.findElement(LIST).findElement(By.xpath(`.//button[normalize-space()='${name}']`)).click();
    await this.driver.wait(until.elementLocated(By.css(`section.rights-detail[aria-label="${name}"] .rights-row`)), timeoutMs, `${name}'s rights did not show`);
  }

  /** The letters switched on for a resource's row, by its label ("Customers" -> "R C"). */
  bits(label) {
    return this.driver.executeScript(
      `const row = [...document.querySelectorAll(".rights-detail .rights-row")].find((r) => r.querySelector(".rights-label").textContent.trim() === arguments[0]);
       if (!row) return null;
       return [...row.querySelectorAll(".rights-bit")].filter((b) => b.getAttribute("aria-pressed") === "true" || b.textContent.includes("✓")).map((b) => b.textContent.trim()[0]).join(" ");`,
      label,
    );
  }

  async editPermissions() {
    await clickWhenClear(this.driver, await this.driver.findElement(find.button("Edit Permissions")), "Edit Permissions");
  }

  /** Presses one letter's toggle ("R", "C", "U", "D") on a resource's row. */
  async toggle(label, letter) {
    const row = await this.driver.findElement(By.xpath(`//*[contains(@class,'rights-detail')]//*[contains(@class,'rights-row')][.//*[contains(@class,'rights-label')][normalize-space()='${label}']]`));
    await clickWhenClear(this.driver, await row.findElement(By.xpath(`.//button[normalize-space()='${letter}']`)), `${label}'s ${letter}`);
  }

  /**
   * "Save Permissions", then waits for the toast that answers it. Toasts take turns: one an earlier
   * step raised (a device trusted) may show first, its time counted only while in sight, with the
   * answer waiting behind it, so every toast shown after the press is noted and the answer looked for
   * among them; a save that never says `expect` fails naming what was said instead.
   */
  async save(expect = "Permissions saved", timeoutMs = 30000) {
    await noteToasts(this.driver);
    await clickWhenClear(this.driver, await this.driver.findElement(find.button("Save Permissions")), "Save Permissions");
    await this.driver.wait(async () => (await toastsSeen(this.driver)).some((t) => t.text === expect), timeoutMs).catch(async (e) => {
      throw new Error(`saving the permissions did not say "${expect}"; the toasts shown: ${JSON.stringify((await toastsSeen(this.driver)).map((t) => t.text))}`, { cause: e });
    });
    await this.driver.wait(until.elementLocated(find.button("Edit Permissions")), timeoutMs, "the editor did not close after saving");
  }
}
