// A first run signs the demo owner in with the code the double printed, after a wrong code three
// ways: wrong, expired, and too many (wrong tries, and codes asked for too often).
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import { after, before, describe, test } from "node:test";
import webdriver from "selenium-webdriver";
import { Harness, missingForScreens } from "../lib/harness.mjs";
import { nextPrintedCode } from "../lib/doubleOutput.mjs";
import { signInThroughDouble, storedTokens } from "../lib/session.mjs";
import { find } from "../lib/find.mjs";
import { markToasts, waitForToast } from "../lib/screen.mjs";
import { DashboardHeader } from "../pages/DashboardHeader.mjs";
import { DeviceGatePage } from "../pages/DeviceGatePage.mjs";
import { ReauthGate } from "../pages/ReauthGate.mjs";
import { SessionExpiredNotice } from "../pages/SessionExpiredNotice.mjs";
import { SideMenu } from "../pages/SideMenu.mjs";
import { SignInScreen } from "../pages/SignInScreen.mjs";
import { SyncOverlay } from "../pages/SyncOverlay.mjs";
import { WalletPage } from "../pages/WalletPages.mjs";
import { chooseNext, installBrowser } from "../lib/fakeBrowser.mjs";

const { until } = webdriver;
const missing = missingForScreens();
const OWNER = "owner@shop.test";
const idClaims = (jwt) => JSON.parse(Buffer.from(jwt.split(".")[1], "base64url").toString("utf8"));
const dashboardShown = (till) => new DashboardHeader(till.driver).waitForAccount();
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
    const resent = await markToasts(till.driver);
    await page.resendCode();
    await waitForToast(till.driver, resent, "New code sent", "the resend's toast");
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
    await dashboardShown(till);
    const tokens = await storedTokens(till);
    assert.ok(tokens?.accessToken && tokens.refreshToken && tokens.idToken, "the tokens are kept in the web view's storage");
    // This computer is new to the shop: the owner carries on without adding it.
    assert.equal(await new DeviceGatePage(till.driver).skipOwnerPrompt(), true, "the owner was not asked to add this computer");
    await till.screenshot("dashboard");

    // A sensitive page asks for a fresh code first: the wallet's payout accounts.
    await (await new WalletPage(till.driver).open()).goToAccounts();
    const gate = await new ReauthGate(till.driver).waitUntilShown();
    await gate.sendCode();
    const reauth = await nextPrintedCode(h, OWNER, 0, "re-authentication");
    await gate.typeCode(wrongOf(reauth));
    await gate.waitForMessage("That code is wrong. Try again.");
    await till.screenshot("reauth-wrong");
    await gate.typeCode(reauth);
    await till.driver.wait(until.elementLocated(find.heading("Payment accounts")), 15000, "the payout page did not open");
    await till.screenshot("reauth-passed");
  });

  test("a session the backend ends shows Session expired over the back office, and Sign in leads to the sign-in page", async () => {
    const till = await h.startProgram("till-expired");
    const answer = await signInThroughDouble(till, h.double);
    await dashboardShown(till);
    // The backend ends the session (as when the account signed out everywhere): both tokens refused.
    for (const token of [answer.access_token, answer.refresh_token]) await h.double.control("POST", "revoke-token", { token });

    // The next thing that asks the backend finds the session gone: what the owner opens, or the
    // program's own call (a push, a heartbeat) when it comes first. The notice is then already up and
    // the menu behind it takes no press, as a person sees.
    const notice = new SessionExpiredNotice(till.driver);
    if (!(await notice.isShown())) {
      try {
        const menu = await (await new SideMenu(till.driver).open()).waitForItem("Wallet");
        await menu.choose("Wallet");
      } catch (e) {
        if (!(await notice.isShown())) throw e;
      }
    }
    assert.deepEqual(await notice.waitUntilShown(), ["Session expired", "Sign in again to keep your data in sync.", "Sign in"]);
    assert.equal(await storedTokens(till), null, "the refused tokens are gone");
    await till.screenshot("session-expired");

    await notice.signIn();
    await new SignInScreen(till.driver).waitUntilShown();
    assert.equal(await notice.isShown(), false);
    await till.screenshot("session-expired-sign-in");
  });

  test("a session the backend ends during the shop's first download shows Session expired, though only the sync asks the backend", async () => {
    const till = await h.startProgram("till-expired-download");
    // The first download is held until the session has ended, so that the sync engine is the only one
    // asking the backend: no screen of the owner's makes a call of its own.
    const download = await h.double.hold({ route: "table" });
    try {
      const answer = await signInThroughDouble(till, h.double);
      assert.equal(await new SyncOverlay(till.driver).waitForFirstDownload(60000), "Setting up your shop");
      for (const token of [answer.access_token, answer.refresh_token]) await h.double.control("POST", "revoke-token", { token });
    } finally {
      await download.release();
    }
    assert.deepEqual(await new SessionExpiredNotice(till.driver).waitUntilShown(), ["Session expired", "Sign in again to keep your data in sync.", "Sign in"]);
    assert.equal(await storedTokens(till), null, "the refused tokens are gone");
    await till.screenshot("session-expired-download");
  });

  test("Continue with Google goes through the system browser; a cancel says so, a choice signs in", async () => {
    const log = installBrowser(h, "till-provider", "cancel");
    const till = await h.startProgram("till-provider");
    const page = await new SignInScreen(till.driver).waitUntilShown(60000);
    await page.switchTo("Sign up");
    await till.driver.wait(until.elementLocated(find.heading("Welcome to Brenvik")), 15000, "the sign-up page did not show");
    for (const label of ["First name", "Last name", "Email"]) await till.driver.findElement(find.field(label));
    // The switch is a client-side move: let the new page be painted before the picture.
    await till.driver.executeAsyncScript("const done = arguments[arguments.length - 1]; requestAnimationFrame(() => requestAnimationFrame(() => done()));");
    await till.screenshot("sign-up");
    await page.switchTo("Sign in");
    await page.waitUntilShown();

    await page.continueWith("Google");
    await page.waitForMessage("Sign-in was cancelled.", 30000);
    await till.screenshot("provider-cancelled");

    chooseNext(h, "till-provider", "manager@shop.test");
    await page.continueWith("Google");
    await dashboardShown(till);
    const tokens = await storedTokens(till);
    assert.equal(idClaims(tokens.idToken).email, "manager@shop.test");
    const exchange = (await h.double.control("GET", "requests")).requests.find((r) => r.path === "/v1/auth/oauth/token");
    assert.match(exchange?.body?.code_verifier ?? "", /^[A-Za-z0-9_-]{43}$/);
    assert.match(readFileSync(log, "utf8"), /redirect http:\/\/localhost:4782[1-3]\/callback\n/);
    await till.screenshot("provider-signed-in");
  });
});
