// A new person on a first run: the sign-in screen's Terms of Service and Privacy Policy open the
// published documents in the system browser (https only), then "Sign up" leads to the account form;
// the code the double printed verifies the new account, which stops on "All set!" until "Continue to
// dashboard"; the terms are agreed to, a first shop is made from the picker, and the overview opens.
import assert from "node:assert/strict";
import { after, before, describe, test } from "node:test";
import webdriver from "selenium-webdriver";
import { waitFor } from "../lib/children.mjs";
import { nextPrintedCode } from "../lib/doubleOutput.mjs";
import { installViewer, openedFiles } from "../lib/fakeViewer.mjs";
import { find } from "../lib/find.mjs";
import { Harness, missingForScreens } from "../lib/harness.mjs";
import { holdsThroughPageTime } from "../lib/screen.mjs";
import { storedTokens } from "../lib/session.mjs";
import { TermsDialog } from "../pages/AccountPages.mjs";
import { DashboardHeader } from "../pages/DashboardHeader.mjs";
import { DeviceGatePage } from "../pages/DeviceGatePage.mjs";
import { PageFrame } from "../pages/PageFrame.mjs";
import { ShopForm } from "../pages/ShopsPages.mjs";
import { SignInScreen } from "../pages/SignInScreen.mjs";

const { By, until } = webdriver;
const NEWCOMER = "adaeze@newshop.test";
const SHOP = "Adaeze Provisions";

describe("sign-up", { skip: missingForScreens() ?? false }, () => {
  /** @type {Harness} */
  let h;
  let browserLog;
  before(async () => {
    h = await Harness.open("sign-up");
    browserLog = installViewer(h, "newcomer", { links: true });
  });
  after(async () => {
    await h?.close();
  });

  test("the legal links open the system browser; a new person signs up through to the dashboard", async () => {
    const app = await h.startProgram("newcomer");
    await app.resize(1280, 800);
    const page = await new SignInScreen(app.driver).waitUntilShown(60000);

    const links = () => openedFiles(browserLog);
    await page.openLegal("Terms of Service");
    await waitFor("the terms in the system browser", async () => links().length === 1, 20000);
    await page.openLegal("Privacy Policy");
    await waitFor("the privacy policy in the system browser", async () => links().length === 2, 20000);
    assert.deepEqual(links(), ["https://brenvik.test/legal/terms", "https://brenvik.test/legal/privacy"]);
    // The program stayed on the sign-in screen: no page of its own stands for the documents.
    await page.waitUntilShown(5000);
    assert.equal((await app.driver.findElements(find.heading("Page not found."))).length, 0);

    await page.switchTo("Sign up");
    await app.driver.wait(until.elementLocated(find.heading("Welcome to Brenvik")), 15000, "the sign-up page did not show");
    await page.typeNames("Adaeze", "Okafor");
    await app.screenshot("01-sign-up");
    await page.continueWithEmail(NEWCOMER);
    await page.enterCode(await nextPrintedCode(h, NEWCOMER, 0));

    await app.driver.wait(until.elementLocated(find.heading("All set!")), 15000, "the verified step did not show");
    // It waits for the person: nothing is signed in behind it yet, watched on the page's own clock.
    await holdsThroughPageTime(app.driver, 1500, async () => {
      assert.equal((await app.driver.findElements(find.heading("All set!"))).length, 1, "the verified step went on by itself");
      assert.equal(await storedTokens(app), null, "the session started before Continue to dashboard");
    });
    await app.screenshot("02-all-set");
    await app.resize(1024, 768);
    await app.screenshot("02-all-set-1024");
    assert.deepEqual(await page.continueToDashboard(), ["Your account is verified and ready to use.", "Welcome to Brenvik!"]);

    const terms = await new TermsDialog(app.driver).waitFor("Before you start", 90000);
    await terms.agree();
    // No shop yet: the picker offers to create one or join one; the owner creates one.
    const create = await app.driver.wait(until.elementLocated(By.xpath("//button[strong[normalize-space()='Create a Shop']]")), 30000, "the picker did not offer a new shop");
    await app.screenshot("03-no-shop-1024");
    await create.click();
    const form = await new ShopForm(app.driver).waitFor();
    await form.fill("Shop Name", SHOP);
    const made = Date.now();
    await form.submit();

    // The owner skips adding this computer; the page loads again on the new shop shortly after it
    // is made, and the skip holds through that.
    await new DashboardHeader(app.driver).waitForShop(SHOP, 90000);
    const gate = new DeviceGatePage(app.driver);
    await gate.skipOwnerPrompt();
    assert.equal((await gate.settleAfterReload(made)).view, "none", "the device gate asked again once the page loaded on the new shop");
    await new PageFrame(app.driver).waitFor("Overview", 60000);
    assert.equal(await new DashboardHeader(app.driver).waitForAccount(), "Adaeze Okafor");
    const tokens = await storedTokens(app);
    assert.ok(tokens?.accessToken && tokens.refreshToken, "the tokens are kept once the person carried on");
    await app.resize(1280, 800);
    await app.screenshot("04-dashboard");

    const { rows: users } = await h.double.control("GET", "rows?table=users");
    const me = users.find((u) => u.email === NEWCOMER);
    assert.equal(me?.full_name, "Adaeze Okafor");
    const { rows: shops } = await h.double.control("GET", "rows?table=shops");
    assert.deepEqual(shops.filter((s) => s.owner_id === me.id).map((s) => s.name), [SHOP]);
    assert.equal((await app.driver.findElements(By.css("[role=dialog]"))).length, 0, "a dialog still stands over the dashboard");
  });
});
