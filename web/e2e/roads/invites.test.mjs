// A new person joins a shop: they sign up with the e-mailed code, agree to the terms before anything
// else, choose to join an existing shop, accept the owner's invitation and reach the shop.
import assert from "node:assert/strict";
import { after, before, describe, test } from "node:test";
import webdriver from "selenium-webdriver";
import { Harness, missingForScreens } from "../lib/harness.mjs";
import { nextPrintedCode } from "../lib/doubleOutput.mjs";
import { find } from "../lib/find.mjs";
import { InvitesSheet, TermsDialog } from "../pages/AccountPages.mjs";
import { DashboardHeader } from "../pages/DashboardHeader.mjs";
import { DeviceGatePage } from "../pages/DeviceGatePage.mjs";
import { SignInScreen } from "../pages/SignInScreen.mjs";

const { until } = webdriver;
const NEWCOMER = "ngozi@newcomer.test";

describe("invites", { skip: missingForScreens() ?? false }, () => {
  /** @type {Harness} */
  let h;
  before(async () => {
    h = await Harness.open("invites");
  });
  after(async () => {
    await h?.close();
  });

  test("a new person agrees to the terms, accepts the owner's invitation and reaches the shop", async () => {
    const owner = await h.double.signIn({});
    const seed = await h.double.control("GET", "seed");
    const shop = seed.shops[0];
    const roles = (await h.double.control("GET", "rows?table=roles")).rows;
    const manager = roles.find((r) => r.shop_id === shop.id && r.slug === "manager");
    const sent = await fetch(`${h.double.base}/v1/shops/${shop.id}/staff/invites`, {
      method: "POST",
      headers: { Authorization: `Bearer ${owner.access_token}`, "Content-Type": "application/json" },
      body: JSON.stringify({ email: NEWCOMER, role_id: manager.id }),
    });
    assert.equal(sent.status, 200);

    const app = await h.startProgram("newcomer");
    await app.resize(1280, 800);
    const page = await new SignInScreen(app.driver).waitUntilShown(60000);
    await page.switchTo("Sign up");
    await app.driver.wait(until.elementLocated(find.heading("Welcome to Brenvik")), 15000, "the sign-up page did not show");
    for (const [label, value] of [["First name", "Ngozi"], ["Last name", "Eze"]]) await app.driver.findElement(find.field(label)).sendKeys(value);
    await page.continueWithEmail(NEWCOMER);
    await page.enterCode(await nextPrintedCode(h, NEWCOMER, 0));
    await page.continueToDashboard();

    const terms = await new TermsDialog(app.driver).waitFor("Before you start");
    assert.deepEqual(await terms.documents(), ["Terms of Service", "Privacy Policy"]);
    await app.screenshot("01-terms");
    await terms.agree();

    // With no shop yet, the picker asks whether to create one or join one.
    const join = await app.driver.wait(until.elementLocated(find.button("Join an existing shop")), 30000, "the shop picker did not offer joining");
    await app.screenshot("02-no-shop");
    await join.click();
    const invites = await new InvitesSheet(app.driver).waitForShop(shop.name);
    assert.deepEqual(await invites.rows(), [{ shop: shop.name, role: "Manager" }]);
    await app.screenshot("03-invitation");
    await invites.accept(shop.name);

    // The header behind the device gate that follows is inert: read as the page shows it.
    await new DashboardHeader(app.driver).waitForShop(shop.name, 60000);
    // A new member's computer still needs the owner's approval, as every member's does.
    const gate = new DeviceGatePage(app.driver);
    await gate.waitFor("Approval required");
    await app.screenshot("04-approval");
    await gate.requestAccess();
    await gate.waitFor("Waiting for approval");
    const asOwner = (method, path) =>
      fetch(`${h.double.base}/v1/shops/${shop.id}/settings/devices${path}`, { method, headers: { Authorization: `Bearer ${owner.access_token}` } });
    const devices = await (await asOwner("GET", "")).json();
    const mine = (devices.data ?? devices).find((d) => d.user_name === "Ngozi Eze" && !d.trusted_at);
    assert.equal((await asOwner("PATCH", `/${mine.id}/trust`)).status, 200);
    await gate.checkApproval().catch(() => {});
    await gate.waitUntilGone(60000);
    assert.equal(await new DashboardHeader(app.driver).waitForAccount(), "Ngozi Eze");
    await app.screenshot("05-in-the-shop");
    const me = (await h.double.control("GET", "rows?table=users")).rows.find((u) => u.email === NEWCOMER);
    const members = (await h.double.control("GET", "rows?table=shop_members")).rows.filter((m) => m.user_id === me.id);
    assert.deepEqual(members.map((m) => m.shop_id), [shop.id], "the double holds the one new membership");
  });
});
