// The owner's wallet: balances, the next payout held for want of a bank account, the activity with a
// payout's statement; then "Set up account" asks for an e-mailed code, and a bank account is added in
// three steps (a pasted number with spaces kept to its ten digits, the bank's name look-up) and is
// listed as the primary account, which the wallet then shows.
import assert from "node:assert/strict";
import { after, before, describe, test } from "node:test";
import webdriver from "selenium-webdriver";
import { nextPrintedCode } from "../lib/doubleOutput.mjs";
import { find } from "../lib/find.mjs";
import { Harness, missingForScreens } from "../lib/harness.mjs";
import { clickButton, clickText, waitForLine } from "../lib/screen.mjs";
import { signInThroughDouble } from "../lib/session.mjs";
import { ReauthGate } from "../pages/ReauthGate.mjs";

const { until } = webdriver;
const OWNER = "owner@shop.test";
const DIALOG = "//*[@role='dialog']";

describe("wallet and payout accounts", { skip: missingForScreens() ?? false }, () => {
  /** @type {Harness} */
  let h;
  let till;

  before(async () => {
    h = await Harness.open("wallet");
    till = await h.startProgram("till");
    await till.driver.manage().window().setRect({ width: 1280, height: 800 }).catch(() => {});
    await signInThroughDouble(till, h.double);
  });
  after(async () => h?.close());

  test("the wallet, a payout's statement, and a bank account added behind the code check", async () => {
    const { driver } = till;
    await driver.executeScript("history.pushState(null, '', '/dashboard?tab=wallet'); dispatchEvent(new PopStateEvent('popstate'));");
    await driver.wait(until.elementLocated(find.heading("Wallet")), 30000, "the wallet did not open");
    await waitForLine(driver, "Available balance", "the balance");
    await waitForLine(driver, /^₦[\d,.]+ on \w+day \d{1,2} \w+$/, "the next payout's amount and day");
    await waitForLine(driver, "No bank account linked to this wallet", "the missing account");
    await waitForLine(driver, "Clears in 2 days", "the newest order's clearing");
    await waitForLine(driver, "Order settled", "the activity");
    await till.screenshot("wallet");

    // A payout's statement: its orders 30 at a time.
    await clickText(driver, "Payout sent");
    await waitForLine(driver, "Payout 12", "the statement");
    await waitForLine(driver, "35 orders", "the statement's orders");
    await waitForLine(driver, /^#060 fee ₦\d+ ₦[\d,]+$/, "the first order of the statement");
    await till.screenshot("payout-statement");
    await clickButton(driver, "Show 5 more", { scope: DIALOG });
    await waitForLine(driver, /^#094 /, "the last order of the statement");
    // "Download statement" hands the payout to the export sheet.
    await clickButton(driver, "Download statement", { scope: DIALOG });
    await driver.wait(until.elementLocated(find.heading("Export · Payout 12")), 15000, "the export sheet did not open");
    await till.screenshot("statement-export");
    await driver.actions().sendKeys(webdriver.Key.ESCAPE).perform();
    await driver.wait(async () => (await driver.findElements(find.heading("Export · Payout 12"))).length === 0, 10000, "the export sheet stayed open");

    // The payout accounts page asks for a fresh e-mailed code.
    await clickButton(driver, "Set up account");
    const gate = await new ReauthGate(driver).waitUntilShown();
    await gate.sendCode();
    await gate.typeCode(await nextPrintedCode(h, OWNER, 0, "re-authentication"));
    await driver.wait(until.elementLocated(find.heading("Payment accounts")), 15000, "the payout accounts page did not open");
    await waitForLine(driver, "No payment accounts", "the empty list");
    await waitForLine(driver, "Reversed", "a reversed transfer");
    await till.screenshot("payout-accounts-empty");

    await clickButton(driver, "Add your first account");
    await driver.wait(until.elementLocated(find.heading("Select bank")), 10000, "the bank step did not show");
    await driver.findElement(find.field("Search banks")).sendKeys("guaranty");
    await clickButton(driver, "Guaranty Trust Bank", { scope: DIALOG });
    await driver.wait(until.elementLocated(find.heading("Account details")), 10000, "the account step did not show");
    const number = await driver.findElement(find.field("Account number"));
    await number.sendKeys("0123 4567 8912");
    assert.equal(await number.getAttribute("value"), "0123456789", "the number keeps its first ten digits");
    await till.screenshot("add-account-number");
    await clickButton(driver, "Look up account", { scope: DIALOG });
    await driver.wait(until.elementLocated(find.heading("Review & confirm")), 15000, "the review step did not show");
    await waitForLine(driver, "ADA OKAFOR", "the name the bank holds");
    await waitForLine(driver, "Name verified", "the name check");
    await till.screenshot("add-account-review");
    await clickButton(driver, "Add account", { scope: DIALOG });
    await waitForLine(driver, "Bank account added", "the confirmation");
    await waitForLine(driver, "••••6789", "the new account");
    await waitForLine(driver, "Primary account", "the new account as primary");
    await till.screenshot("payout-accounts");

    await clickText(driver, "‹ Wallet");
    await waitForLine(driver, "Guaranty Trust Bank · ••••6789", "the wallet's payout account");
    await till.screenshot("wallet-with-account");
  });
});
