// A first run signs the demo owner in with the code the double printed, after a wrong code three
// ways: wrong, expired, and too many (wrong tries, and codes asked for too often).
import assert from "node:assert/strict";
import { after, before, describe, test } from "node:test";
import { Harness, missingForScreens } from "../lib/harness.mjs";
import { nextPrintedCode } from "../lib/doubleOutput.mjs";
import { storedTokens } from "../lib/session.mjs";
import { find } from "../lib/find.mjs";
import { SignInScreen } from "../pages/SignInScreen.mjs";

const missing = missingForScreens();
const OWNER = "owner@shop.test";
const wrongOf = (code) => String((Number(code) + 1) % 1_000_000).padStart(6, "0");

describe("sign-in", { skip: missing ?? false }, () => {
  /** @type {Harness} */
  let h;
  before(async () => {
    h = await Harness.open("sign-in");
  });
  after(async () => {
    await h?.close();
  });

  test("a first run signs in the demo owner with the printed code and reaches the dashboard", async () => {
    const till = await h.startProgram("till");
    const page = await new SignInScreen(till.driver).waitUntilShown(60000);
    await till.screenshot("sign-in");

    let seen = 0;
    await page.continueWithEmail(OWNER);
    assert.equal(await page.codeSentTo(), "o***r@shop.test");
    const first = await nextPrintedCode(h, OWNER, seen++);
    await till.screenshot("code-step");

    // Wrong: the double gives the next try a new session.
    await page.enterCode(wrongOf(first));
    await page.waitForMessage("That code is wrong. Check it and try again.");
    assert.ok(await page.boxesSayWrong());
    await till.screenshot("code-wrong");

    // Expired.
    await h.double.control("POST", "sign-in/expire-codes");
    await page.enterCode(first);
    await page.waitForMessage("That code has expired or was wrong too often. Send a new one.");
    await till.screenshot("code-expired");

    // Too many wrong tries on a fresh code.
    await page.resendCode();
    await page.waitForMessage("New code sent");
    const second = await nextPrintedCode(h, OWNER, seen++);
    for (let i = 0; i < 3; i++) await page.enterCode(wrongOf(second));
    await page.waitForMessage("That code has expired or was wrong too often. Send a new one.");

    // Too many codes asked for within a minute.
    await h.double.control("POST", "sign-in/settings", { per_minute: 0 });
    await page.resendCode();
    await page.waitForMessage("Too many tries. Wait a minute, then send a new code.");
    await till.screenshot("code-too-many");
    await h.double.control("POST", "sign-in/settings", { per_minute: 5 });

    await page.resendCode();
    const third = await nextPrintedCode(h, OWNER, seen++);
    await page.enterCode(third);
    await till.driver.wait(async () => (await till.driver.findElements(find.button("Sign out"))).length > 0, 30000, "the dashboard did not show");
    const tokens = await storedTokens(till);
    assert.ok(tokens?.accessToken && tokens.refreshToken && tokens.idToken, "the tokens are kept in the web view's storage");
    await till.screenshot("dashboard");
  });
});
