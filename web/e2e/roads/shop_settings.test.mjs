// Two computers of one shop: the owner sets the tax, the currency and the opening hours on the first;
// the second, already open on its tax screen, shows the new rate once sync brings it, and its own
// database and hours screen hold the new week and the holiday.
import assert from "node:assert/strict";
import { after, before, describe, test } from "node:test";
import { waitFor } from "../lib/children.mjs";
import { Harness, missingForScreens } from "../lib/harness.mjs";
import { tillSql } from "../lib/native.mjs";
import { clickButton, clickText, waitForLine } from "../lib/screen.mjs";
import { find } from "../lib/find.mjs";
import { DeviceGatePage } from "../pages/DeviceGatePage.mjs";
import webdriver from "selenium-webdriver";
import { signInThroughDouble } from "../lib/session.mjs";
import { openSection } from "../lib/sections.mjs";
import { afterAim, replaceText, retypeAsPerson } from "../lib/scanner.mjs";
import { CurrencyPage, SettingsHub, ShopHoursPage, TaxSettingsPage } from "../pages/ShopSettingsPages.mjs";

const { By } = webdriver;

describe("shop settings", { skip: missingForScreens() ?? false }, () => {
  /** @type {Harness} */
  let h;
  let first;
  let second;

  before(async () => {
    h = await Harness.open("shop_settings");
    [first, second] = await Promise.all([h.startProgram("first"), h.startProgram("second")]);
    for (const p of [first, second]) {
      await p.resize(1280, 800);
      await signInThroughDouble(p, h.double);
    }
  });
  after(async () => h?.close());

  test("the hub shows the owner every group, the destructive card in red", async () => {
    const hub = await new SettingsHub(first.driver).open();
    assert.deepEqual(await hub.groups(), [
      ["Store", ["Receipt Designer", "Tax", "Currency", "Pricing", "Removing items", "Order emails"]],
      ["Hardware", ["Printer", "Customer Display", "Price Checker"]],
      ["Data", ["Storage"]],
      ["Operations", ["Shop Hours", "Trusted Devices"]],
      ["Ownership", ["Hand over shop", "Delete shop"]],
    ]);
    const red = await first.driver.executeScript(
      "return getComputedStyle([...document.querySelectorAll('.settings-hub-card strong')].find((s) => s.innerText.trim() === 'Delete shop')).color;",
    );
    assert.match(String(red), /rgb\(239, 83, 80\)/);
    await first.screenshot("hub");
    await first.driver.executeScript("document.querySelector('.settings-hub-card.is-destructive').scrollIntoView({ block: 'center' });");
    await first.screenshot("hub-ownership");
    await hub.openCard("Tax", "Tax");
  });

  test("a tax rate saved on one computer shows on the other, which was already looking", async () => {
    const watching = await new TaxSettingsPage(second.driver).open();
    assert.equal(await watching.rate(), "0");
    assert.equal(await watching.mode(), "Inclusive");

    const tax = await new TaxSettingsPage(first.driver).open();
    await tax.save("7.5", "Exclusive");
    await first.screenshot("tax");
    const row = await waitFor("the server's settings", async () => {
      const rows = (await h.double.control("GET", "rows?table=shop_settings")).rows;
      return rows.find((r) => r.default_tax_rate === 7.5) ?? null;
    }, 15000);
    assert.equal(row.tax_mode, "exclusive");

    await watching.waitForRate("7.5");
    assert.equal(await watching.mode(), "Exclusive");
    await second.screenshot("second-tax");
  });

  test("the currency list searches by name and saves the pick", async () => {
    const page = await new CurrencyPage(first.driver).open();
    await page.search("cedi");
    assert.deepEqual(await page.entries(), ["GH₵ GHS Ghanaian Cedi"]);
    await first.screenshot("currency");
    await page.pickAndSave("GHS");
    await waitFor("the currency on the server", async () => {
      const rows = (await h.double.control("GET", "rows?table=shop_settings")).rows;
      return rows.some((r) => r.currency === "GHS") || null;
    }, 15000);
  });

  test("opening hours and a holiday set on one computer reach the other's database and screen", async () => {
    const hours = await new ShopHoursPage(first.driver).open();
    await hours.setDay("Mon", "07:30", "19:00");
    await hours.closeDay("Sun");
    await hours.saveWeek();
    await hours.addClosedDay("Christmas Day", "2027-12-25", "2027-12-25");
    assert.deepEqual(await hours.exceptionLines(), ["Christmas Day 25 Dec 2027 Closed"]);
    await first.screenshot("hours");

    const local = await waitFor("the week on the second computer", async () => {
      const rows = await tillSql(second, "query_local", "SELECT day_of_week, opens_at, closes_at, is_closed FROM shop_operating_hours WHERE deleted_at IS NULL ORDER BY day_of_week");
      return rows.length === 2 ? rows : null;
    }, 60000);
    assert.deepEqual(local.map((r) => [r.day_of_week, r.is_closed]), [[0, 1], [1, 0]]);
    assert.equal(local[1].opens_at, "07:30");

    const seen = await new ShopHoursPage(second.driver).open();
    assert.deepEqual(await seen.day("Mon"), { open: true, opens: "07:30", closes: "19:00" });
    assert.deepEqual(await seen.day("Sun"), { open: false, opens: "08:00", closes: "20:00" });
    await second.driver.wait(async () => (await seen.exceptionLines()).length === 1, 10000, "the holiday did not show");
    await second.screenshot("second-hours");
  });

  test("the tax report's configuration sets one rate on a whole category", async () => {
    const { driver } = first;
    await openSection(driver, "taxReport");
    await clickButton(driver, "Tax Configuration", { timeoutMs: 30000 });
    await clickText(driver, "Tax Setup by Category");
    await waitForLine(driver, /^Set rate →$/, "a category in the tax set-up");
    await first.screenshot("tax-setup");
    const name = String(await driver.executeScript("return document.querySelector('[role=dialog] .settings-list strong').textContent;"));
    await clickText(driver, name);
    await clickText(driver, "None");
    await waitForLine(driver, /^No rate applied\.$/, "the note of a mode without a rate");
    await clickText(driver, "Apply to all ");
    await waitForLine(driver, new RegExp(`^Tax updated for "${name}"$`), "the category's tax note");
    await waitForLine(driver, /^Exempt$/, "the category now exempt");
    await clickButton(driver, "Close", { scope: "//*[@role='dialog']" });
    await driver.wait(async () => (await driver.findElements(By.css("[role=dialog]"))).length === 0, 10000, "the tax set-up stayed open");
  });

  test("pricing keeps its markups, rounding and blank cost on this computer", async () => {
    const { driver } = first;
    await new SettingsHub(driver).open().then((hub) => hub.openCard("Pricing", "Pricing"));
    const addMarkup = async (text) => {
      const field = await driver.findElement(find.field("Add a markup, like 1.35 or 35%"));
      await replaceText(field, text);
      await clickButton(driver, "Add", { scope: "//form[contains(@class,'pricing-add')]" });
    };
    await addMarkup("35%");
    await waitForLine(driver, /^×1\.35/, "the new markup");
    await addMarkup("1.35");
    await waitForLine(driver, "That markup is already on the list", "the duplicate's note");
    await addMarkup("12");
    await waitForLine(driver, "Use a number from 1.01 to 10, like 1.35, or a percent like 35%", "the refusal");
    // A person's "1" at the list chooses "10", and "1" again a moment later goes on to "100". Keys
    // typed at once, as WebDriver types a text, would be a scanner's, which never choose; so would a
    // key on the heels of the markup WebDriver typed as fast.
    const rounding = await driver.findElement(By.css("section[aria-label='Rounding'] select"));
    await driver.wait(() => driver.executeScript("const at = window.__brenvikAutomation?.lastKeyAt(); return at == null || performance.now() - at > 450;"), 5000, "a moment since the markup's keys");
    await rounding.sendKeys("1");
    await driver.wait(async () => (await rounding.getAttribute("value")) === "10", 15000, 'the rounding list on "10"');
    await afterAim(driver);
    await rounding.sendKeys("1");
    await waitForLine(driver, "A suggestion of 1,312.40 becomes 1,400", "the rounding example");
    // A blank cost's percent past 99 stays as typed and refused; nothing of it is kept, not even its "15".
    const percent = await driver.findElement(By.css("section[aria-label='Blank cost'] input"));
    await retypeAsPerson(percent, "150");
    await waitForLine(driver, "Use a whole number from 1 to 99", "the percent's refusal");
    assert.equal(await percent.getAttribute("value"), "150");
    await first.screenshot("pricing");

    // Kept on this computer: the page read again shows the same.
    await driver.navigate().refresh();
    await new DeviceGatePage(driver).skipOwnerPrompt();
    await new SettingsHub(driver).open().then((hub) => hub.openCard("Pricing", "Pricing"));
    await waitForLine(driver, /^×1\.35/, "the markup after a reload");
    assert.equal(await driver.findElement(By.css("section[aria-label='Rounding'] select")).getAttribute("value"), "100");
    assert.equal(await driver.findElement(By.css("section[aria-label='Blank cost'] input")).getAttribute("value"), "65", "the percent as it was");
  });
});
