// The transfer screen ("Transfers") and the transfer log ("Transfers Log") with a transfer's detail
// and its deletion.
import webdriver from "selenium-webdriver";
import { find } from "../lib/find.mjs";
import { clickButton, screenLines, waitForLine } from "../lib/screen.mjs";
import { openSection } from "../lib/sections.mjs";
import { replaceText, typeAsPerson } from "../lib/scanner.mjs";

const { By, until } = webdriver;

async function choose(driver, selectLabel, optionText, timeoutMs) {
  const select = await driver.findElement(By.css(`select[aria-label="${selectLabel}"]`));
  const option = await driver.wait(
    async () => (await select.findElements(By.xpath(`./option[normalize-space()="${optionText}"]`)))[0] ?? false,
    timeoutMs,
    `no "${optionText}" to choose under ${selectLabel}`,
  );
  await option.click();
}

export class TransfersPage {
  /** @param {import("selenium-webdriver").WebDriver} driver */
  constructor(driver) {
    this.driver = driver;
  }

  async open(timeoutMs = 30000) {
    await openSection(this.driver, "transfers", { timeoutMs });
    await this.driver.wait(until.elementLocated(find.heading("Transfers")), timeoutMs, "the transfer screen did not show");
    return this;
  }

  /** Picks where the stock goes; waits for the location to be offered (it may still be syncing). */
  chooseDestination(name, timeoutMs = 30000) {
    return choose(this.driver, "To", name, timeoutMs);
  }

  /** Finds a product by name at the source and adds it to the items to move. */
  async add(name) {
    const field = await this.driver.findElement(find.field("Search products"));
    await replaceText(field, name.split(" ")[0]);
    await clickButton(this.driver, `Add ${name}`, { timeoutMs: 30000 });
  }

  /** Rubs out what an item's quantity field holds and types `qty`. */
  async setQuantity(name, qty) {
    const field = await this.driver.findElement(find.field(`Quantity of ${name}`));
    const now = String(await field.getAttribute("value"));
    await field.sendKeys(webdriver.Key.END, ...Array(now.length).fill(webdriver.Key.BACK_SPACE), String(qty));
    await this.driver.wait(async () => (await field.getAttribute("value")) === String(qty), 5000, `the quantity of ${name} did not become ${qty} (it reads ${await field.getAttribute("value")})`);
  }

  async submit() {
    await clickButton(this.driver, "Submit transfer");
    await waitForLine(this.driver, "Transfer submitted successfully", "the transfer's confirmation");
  }
}

export class TransfersLogPage {
  constructor(driver) {
    this.driver = driver;
  }

  async open(timeoutMs = 30000) {
    await openSection(this.driver, "transferLogs", { timeoutMs });
    await this.driver.wait(until.elementLocated(find.heading("Transfers Log")), timeoutMs, "the transfer log did not show");
    return this;
  }

  /** Opens the newest transfer into `to` once the log shows it (a row is clicked on its first cell). */
  async openTransferTo(to, timeoutMs = 30000) {
    const row = await this.driver.wait(
      async () => (await this.driver.findElements(By.xpath(`//tbody/tr[td[normalize-space()="${to}"]]/td[1]`)))[0] ?? false,
      timeoutMs,
      `no transfer to ${to} in the log`,
    );
    await row.click();
    await this.driver.wait(until.elementLocated(find.heading("Transfer Details")), timeoutMs, "the transfer's detail did not show");
    await waitForLine(this.driver, "Transferred by", "the transfer's detail");
  }

  /**
   * Changes what the open transfer moved of `name` to `qty`, giving `reason`; `beforeSave` runs with
   * the dialog filled in. Answers the dialog's line of stock left at the source.
   */
  async editQuantity(name, qty, reason, beforeSave = async () => {}, { refused } = {}) {
    await clickButton(this.driver, "Edit", { scope: "//*[@role='dialog']" });
    await this.driver.wait(until.elementLocated(find.heading("Edit transfer")), 10000, "the edit dialog did not show");
    const lines = await waitForLine(this.driver, /more available at/, "the stock left at the source");
    const field = await this.driver.findElement(find.field(`Quantity of ${name}`));
    const rubOut = async () => {
      const now = String(await field.getAttribute("value"));
      await field.sendKeys(webdriver.Key.END, ...Array(now.length).fill(webdriver.Key.BACK_SPACE));
    };
    if (refused) {
      // `refused.qty` first: it stays in the box as typed, with `refused.said` beside it.
      await rubOut();
      await typeAsPerson(field, refused.qty);
      await field.sendKeys(webdriver.Key.TAB);
      await waitForLine(this.driver, refused.said, "the quantity's refusal");
      await refused.seen?.(await field.getAttribute("value"));
    }
    await rubOut();
    await field.sendKeys(String(qty));
    const box = await this.driver.findElement(By.xpath("//label[starts-with(normalize-space(), 'Why are you changing this transfer?')]//textarea"));
    await box.sendKeys(reason);
    await beforeSave();
    await clickButton(this.driver, "Save changes");
    await waitForLine(this.driver, "Transfer updated successfully.", "the edit's confirmation");
    return lines;
  }

  /** The figure under a key figure's label ("Total Transfers", "Items Moved"). */
  async figure(label) {
    const lines = await screenLines(this.driver);
    return lines[lines.indexOf(label) + 1];
  }

  /** Deletes the open transfer for one of the ready reasons. */
  async deleteFor(reason) {
    await clickButton(this.driver, "Delete", { scope: "//*[@role='dialog']" });
    await this.driver.wait(until.elementLocated(find.heading("Delete transfer")), 10000, "the deletion dialog did not show");
    await clickButton(this.driver, reason);
    await clickButton(this.driver, "Delete transfer", { scope: "//*[@role='dialog']" });
    await waitForLine(this.driver, "Transfer deleted successfully.", "the deletion's confirmation");
  }
}
