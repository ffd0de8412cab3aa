// The "Staff" section: the list of members, a member's panel and the role's rights it shows read-only.
import webdriver from "selenium-webdriver";
import { find, settled } from "../lib/find.mjs";
import { screenLines } from "../lib/screen.mjs";

const { until, By } = webdriver;
const LIST = By.css("[data-page='Staff'] .rights-list");

export class StaffPage {
  /** @param {import("selenium-webdriver").WebDriver} driver */
  constructor(driver) {
    this.driver = driver;
  }

  /** Waits until the screen lists at least one member. */
  async waitUntilShown(timeoutMs = 30000) {
    await this.driver.wait(until.elementLocated(find.heading("Staff")), timeoutMs, "the staff screen did not show");
    await this.driver.wait(settled(async () => (await this.members()).length > 0), timeoutMs, "the staff screen listed no one");
    return this;
  }

  /** The list's lines: name · role, as shown. */
  async members() {
    return (await screenLines(this.driver, LIST)).filter((l) => l.includes(" · "));
  }

  /** Ticks one of the list's column choices ("Email", "Total Profit (30d)", "Address") on. */
  async showColumn(label) {
    const box = await this.driver.findElement(By.xpath(`//label[normalize-space()=${JSON.stringify(label)}]/input[@type='checkbox']`));
    if (!(await box.isSelected())) await box.click();
  }

  /** Opens a member's panel by name; its lines once the member's details are in. */
  async openMember(name, timeoutMs = 15000) {
    await this.driver.findElement(LIST).findElement(By.xpath(`.//button[starts-with(normalize-space(), '${name} · ')]`)).click();
    const panel = By.css(`aside[aria-label="${name}"]`);
    await this.driver.wait(until.elementLocated(panel), timeoutMs, `${name}'s panel did not open`);
    await this.driver.wait(until.elementLocated(find.button("Tap to view permissions. Edit roles in the Roles screen.")), timeoutMs, `${name}'s details did not load`);
    return screenLines(this.driver, panel);
  }

  /** Which of "Add Staff" and "Edit Staff" the screen offers. */
  async changesOffered() {
    const offered = [];
    for (const label of ["Add Staff", "Edit Staff"]) if ((await this.driver.findElements(find.button(label))).length > 0) offered.push(label);
    return offered;
  }

  /** Opens the member's role view; the rights rows it lists ("Sales R ✓ C ✓ …"). */
  async showRole(timeoutMs = 15000) {
    await this.driver.findElement(find.button("Tap to view permissions. Edit roles in the Roles screen.")).click();
    let rows = [];
    await this.driver.wait(settled(async () => (rows = await this.rightsRows()).length > 0), timeoutMs, "the role's rights did not show");
    return rows;
  }

  /** Each shown rights row as {resource, bits: "R C" of the letters that are on}. */
  rightsRows() {
    return this.driver.executeScript(`
      return [...document.querySelectorAll(".staff-role .rights-row")].map((r) => ({
        resource: r.querySelector(".rights-label").textContent.trim(),
        bits: [...r.querySelectorAll(".rights-bit")].filter((b) => b.textContent.includes("✓")).map((b) => b.textContent.trim()[0]).join(" "),
      }));`);
  }

  /** The list's "Export" menu: picks "PDF", "CSV" or "Excel" and waits until the export is over. */
  async exportAs(kind, timeoutMs = 30000) {
    await this.driver.findElement(find.button("Export")).click();
    await this.driver.findElement(By.xpath(`//*[@role='menuitem'][normalize-space()='${kind}']`)).click();
    await this.driver.wait(until.elementLocated(find.button("Exported")), timeoutMs, `the ${kind} export did not finish`);
    await this.driver.wait(until.elementLocated(find.button("Export")), timeoutMs, "the export menu did not come back");
  }
}
