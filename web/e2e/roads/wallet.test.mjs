// The owner's wallet: balances, the next payout held for want of a bank account, the activity with a
// payout's statement handed to the export sheet; then "Set up account" asks for an e-mailed code, and
// a bank account is added in three steps (a number typed with spaces and one digit too many kept to
// its first ten, the bank's name look-up) and is listed as the primary account, which the wallet shows;
// a second account in another name is held for review and removed again.
import assert from "node:assert/strict";
import { after, before, describe, test } from "node:test";
import { nextPrintedCode } from "../lib/doubleOutput.mjs";
import { Harness, missingForScreens } from "../lib/harness.mjs";
import { waitForLine } from "../lib/screen.mjs";
import { signInThroughDouble } from "../lib/session.mjs";
import { ReauthGate } from "../pages/ReauthGate.mjs";
import { PayoutAccountsPage, WalletPage } from "../pages/WalletPages.mjs";

const OWNER = "owner@shop.test";

describe("wallet and payout accounts", { skip: missingForScreens() ?? false }, () => {
  /** @type {Harness} */
  let h;
  let till;

  before(async () => {
    h = await Harness.open("wallet");
    till = await h.startProgram("till");
    await till.resize(1280, 800);
    await signInThroughDouble(till, h.double);
  });
  after(async () => h?.close());

  test("the wallet, a payout's statement, and a bank account added behind the code check", async () => {
    const { driver } = till;
    const wallet = await new WalletPage(driver).open();
    await waitForLine(driver, /^₦[\d,.]+ on \w+day \d{1,2} \w+$/, "the next payout's amount and day");
    await waitForLine(driver, "No bank account linked to this wallet", "the missing account");
    await waitForLine(driver, "Clears in 2 days", "the newest order's clearing");
    await waitForLine(driver, "Order settled", "the activity");
    await till.screenshot("wallet");

    // A payout's statement: its orders 30 at a time, then the file.
    await wallet.openEntry("Payout sent");
    await waitForLine(driver, "Payout 12", "the statement");
    await waitForLine(driver, "35 orders", "the statement's orders");
    await waitForLine(driver, "You got", "the statement's total");
    await waitForLine(driver, "₦25,000", "what the payout paid");
    await waitForLine(driver, "#060", "the first order of the statement");
    await till.screenshot("payout-statement");
    await wallet.showMoreOrders("Show 5 more");
    await waitForLine(driver, "#094", "the last order of the statement");
    assert.match(await wallet.downloadStatement(), /^Export · Payout (12|statement)$/);
    await waitForLine(driver, "Filters applied", "the export sheet's preview");
    await till.screenshot("statement-export");
    await wallet.dismiss();

    // The payout accounts page asks for a fresh e-mailed code.
    await wallet.goToAccounts();
    const gate = await new ReauthGate(driver).waitUntilShown();
    await gate.sendCode();
    await gate.typeCode(await nextPrintedCode(h, OWNER, 0, "re-authentication"));
    const accounts = await new PayoutAccountsPage(driver).waitUntilShown();
    await waitForLine(driver, "No payment accounts", "the empty list");
    await waitForLine(driver, "Reversed", "a reversed payout transfer");
    await till.screenshot("payout-accounts-empty");

    await accounts.chooseBank("guaranty", "Guaranty Trust Bank");
    assert.equal(await accounts.typeAccountNumber("0123 4567 8912"), "0123456789", "the number keeps its first ten digits");
    await till.screenshot("add-account-number");
    await accounts.lookUp();
    await waitForLine(driver, "ADA OKAFOR", "the name the bank holds");
    await waitForLine(driver, "Name verified", "the name check");
    await till.screenshot("add-account-review");
    await accounts.add();
    await waitForLine(driver, "••••6789", "the new account");
    await waitForLine(driver, "Primary account", "the new account as primary");
    await till.screenshot("payout-accounts");

    // An account in another name is saved but held for review; then removed again.
    await accounts.chooseBank("zenith", "Zenith Bank", "Add account");
    await accounts.typeAccountNumber("5512345678");
    await accounts.lookUp();
    await waitForLine(driver, "Name mismatch", "the failed name check");
    await accounts.add();
    await waitForLine(driver, "Name mismatch — payouts to this account are on hold pending review.", "the held account");
    await till.screenshot("payout-accounts-mismatch");
    await accounts.remove("••••5678");
    await waitForLine(driver, "Primary account", "the first account, still primary");

    await accounts.backToWallet();
    await waitForLine(driver, "Guaranty Trust Bank · ••••6789", "the wallet's payout account");
    await till.screenshot("wallet-with-account");
  });
});
