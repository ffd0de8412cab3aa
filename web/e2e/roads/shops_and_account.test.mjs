// "Shops and account", reached from the account menu through the profile: the owner is offered the
// people to hand the shop to and the way to delete the account, which names the shop they own and
// what becomes of it; a manager of the same shop, on their own computer, is offered no handover and
// sees the shop they would leave.
import assert from "node:assert/strict";
import { after, before, describe, test } from "node:test";
import webdriver from "selenium-webdriver";
import { waitFor } from "../lib/children.mjs";
import { find } from "../lib/find.mjs";
import { Harness, missingForScreens } from "../lib/harness.mjs";
import { clickButton, screenLines, waitForLine } from "../lib/screen.mjs";
import { signInThroughDouble } from "../lib/session.mjs";
import { DeviceGatePage } from "../pages/DeviceGatePage.mjs";
import { ProfilePage } from "../pages/ProfilePage.mjs";
import { SyncOverlay } from "../pages/SyncOverlay.mjs";

const { By, until } = webdriver;
const SHOP = "Corner Shop";

/** Account menu, "Profile", then "Handovers and deleting your account", as a person goes there. */
async function openShopsAndAccount(driver) {
  const profile = await new ProfilePage(driver).openFromMenu();
  await profile.openHandoversAndDeletion();
  await driver.wait(until.elementLocated(find.heading("Shops and account")), 30000, "the shops and account screen did not open");
  await driver.findElement(find.heading("Hand over shop"));
}

/** The names offered to take the shop over. */
async function peopleOffered(driver) {
  return driver.executeScript(`return [...document.querySelectorAll('[role=radiogroup][aria-label="New owner"] input')].map((i) => i.getAttribute("aria-label"));`);
}

describe("shops and account", { skip: missingForScreens() ?? false }, () => {
  /** @type {Harness} */
  let h;
  let owner;
  let manager;

  before(async () => {
    h = await Harness.open("shops-and-account");
    [owner, manager] = await Promise.all([h.startProgram("owner"), h.startProgram("manager")]);
    for (const p of [owner, manager]) await p.resize(1280, 800);
  });
  after(async () => h?.close());

  test("the owner is offered the handover and the account's deletion, with the shop it would take", async () => {
    await signInThroughDouble(owner, h.double);
    await new SyncOverlay(owner.driver).waitUntilShopIsSetUp(90000);
    await openShopsAndAccount(owner.driver);
    await owner.driver.wait(async () => (await peopleOffered(owner.driver)).length === 2, 30000, "the shop's people were not offered");
    assert.deepEqual([...(await peopleOffered(owner.driver))].sort(), ["Bola Adeyemi", "Chidi Eze"]);
    await owner.screenshot("01-owner-shops-and-account");

    await clickButton(owner.driver, "Delete account");
    await waitForLine(owner.driver, "Shops you own", "the owned shops");
    const lines = await screenLines(owner.driver, By.css('[data-page="Delete account"]'));
    // The shop, its one fate (no handover runs, so it can only go with the account) and what that means.
    const owned = lines.slice(lines.indexOf("Shops you own") + 1);
    assert.deepEqual(owned.slice(0, 3), [SHOP, "Delete it", "Deleted with your account. To keep it, start a handover in its settings first."]);
    assert.equal(lines.includes("You'll leave"), false, "the owner is a member of no other shop");
    await owner.screenshot("02-owner-delete-account");
  });

  test("a manager of the shop is offered no handover and sees the shop they would leave", async () => {
    const ownerAnswer = await h.double.signIn({});
    const shopId = ownerAnswer.shops[0];
    await signInThroughDouble(manager, h.double, { email: "manager@shop.test" });
    // A new computer of staff waits for the owner's trust (the device settings are driven on their own road).
    const gate = new DeviceGatePage(manager.driver);
    if ((await gate.settle()).view === "request") {
      await gate.requestAccess();
      await gate.waitFor("Waiting for approval");
      const devices = (path, method = "GET") =>
        fetch(`${h.double.base}/v1/shops/${shopId}/settings/devices${path}`, { method, headers: { Authorization: `Bearer ${ownerAnswer.access_token}` } }).then((r) => r.json());
      const waiting = await waitFor("the manager's request", async () => (await devices("")).find((d) => d.user_name === "Bola Adeyemi" && !d.trusted_at) ?? null);
      await devices(`/${waiting.id}/trust`, "PATCH");
      await gate.checkApproval().catch(() => {});
    }
    await gate.waitUntilGone(60000);
    await new SyncOverlay(manager.driver).waitUntilShopIsSetUp(90000);

    await openShopsAndAccount(manager.driver);
    await waitForLine(manager.driver, "Only the shop's owner can do this.", "the manager's handover line");
    assert.deepEqual(await peopleOffered(manager.driver), []);
    await manager.screenshot("03-manager-shops-and-account");

    await clickButton(manager.driver, "Delete account");
    await waitForLine(manager.driver, "You'll leave", "the shops the manager would leave");
    const lines = await screenLines(manager.driver, By.css('[data-page="Delete account"]'));
    assert.equal(lines[lines.indexOf("You'll leave") + 1], SHOP);
    assert.equal(lines.includes("Shops you own"), false);
    await manager.screenshot("04-manager-delete-account");
  });
});
