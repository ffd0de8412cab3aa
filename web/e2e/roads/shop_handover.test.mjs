// A shop handed over between two computers: the owner offers it to the manager with an e-mailed code,
// the manager accepts it on their own computer with theirs, and once the waiting period has passed
// (the double's handover clock moved on) the manager owns the shop and the old owner is told so.
import assert from "node:assert/strict";
import { after, before, describe, test } from "node:test";
import { waitFor } from "../lib/children.mjs";
import { nextPrintedCode, printedCodes } from "../lib/doubleOutput.mjs";
import { Harness, missingForScreens } from "../lib/harness.mjs";
import { localRow } from "../lib/page_rows.mjs";
import { signInThroughDouble } from "../lib/session.mjs";
import { DeviceGatePage } from "../pages/DeviceGatePage.mjs";
import { ShopHandoverPage } from "../pages/ShopHandoverPage.mjs";
import { SyncOverlay } from "../pages/SyncOverlay.mjs";

const OWNER_EMAIL = "owner@shop.test";
const MANAGER_EMAIL = "manager@shop.test";

describe("handing a shop over", { skip: missingForScreens() ?? false }, () => {
  /** @type {Harness} */
  let h;
  let owner;
  let manager;
  let shopId;
  let managerId;
  let ownerToken;

  /** The code the double e-mails next to `email`, once `ask` has asked for it. */
  async function emailedCode(email, ask) {
    const seen = printedCodes(h, email, "re-authentication").length;
    await ask();
    return nextPrintedCode(h, email, seen, "re-authentication");
  }

  before(async () => {
    h = await Harness.open("shop-handover");
    [owner, manager] = await Promise.all([h.startProgram("owner"), h.startProgram("manager")]);
    for (const p of [owner, manager]) await p.resize(1280, 800);
  });
  after(async () => {
    await h?.close();
  });

  test("both enter the shop; the manager's computer is let in by the owner", async () => {
    const [ownerAnswer, managerAnswer] = await Promise.all([
      signInThroughDouble(owner, h.double),
      signInThroughDouble(manager, h.double, { email: MANAGER_EMAIL }),
    ]);
    shopId = ownerAnswer.shops[0];
    managerId = managerAnswer.user.id;
    ownerToken = ownerAnswer.access_token;
    // The manager's computer may wait for the owner's approval (a manager who may approve lets it in).
    const gate = new DeviceGatePage(manager.driver);
    if ((await gate.settle()).view === "request") {
      await gate.requestAccess();
      await gate.waitFor("Waiting for approval");
      // The owner trusts the waiting computer from their device settings (driven on its own road).
      const devices = (path, method = "GET") =>
        fetch(`${h.double.base}/v1/shops/${shopId}/settings/devices${path}`, { method, headers: { Authorization: `Bearer ${ownerToken}` } }).then((r) => r.json());
      const waiting = await waitFor("the manager's request", async () =>
        (await devices("")).find((d) => d.user_name === "Bola Adeyemi" && !d.trusted_at) ?? null,
      );
      await devices(`/${waiting.id}/trust`, "PATCH");
      await gate.checkApproval().catch(() => {});
    }
    await gate.waitUntilGone(60000);
    for (const p of [owner, manager]) await new SyncOverlay(p.driver).waitUntilShopIsSetUp(90000);
  });

  test("the owner offers the shop to the manager with the e-mailed code", async () => {
    const screen = await new ShopHandoverPage(owner.driver).open();
    await screen.pick("Bola Adeyemi");
    const code = await emailedCode(OWNER_EMAIL, () => screen.sendCode());
    await screen.typeCode(code);
    await owner.screenshot("01-owner-picks-and-confirms");
    await screen.press("Hand over shop");
    await screen.waitForToast("Offer sent to Bola Adeyemi");
    assert.equal(await screen.waitForLine("Waiting for"), "Waiting for Bola Adeyemi to accept");
    await screen.waitForLine("Nothing changes unless they accept. You can stop it any time.");
    await owner.screenshot("02-owner-offer-sent");
  });

  test("the manager accepts on their own computer; the owner sees when the shop moves", async () => {
    const screen = await new ShopHandoverPage(manager.driver).open({ fromProfile: true });
    await screen.waitForLine("From Amara Okafor");
    await manager.screenshot("03-manager-offer");
    await screen.press("Accept");
    const code = await emailedCode(MANAGER_EMAIL, () => screen.sendCode());
    await screen.typeCode(code);
    await screen.press("Accept");
    await screen.waitForToast("Accepted. The shop becomes yours after a 72-hour wait.");
    assert.match(await screen.waitForLine("Yours on"), /^Yours on \w{3} \d{1,2} \w{3}, \d{2}:\d{2}$/);
    await manager.screenshot("04-manager-accepted");

    const ownerScreen = await new ShopHandoverPage(owner.driver).open();
    assert.match(await ownerScreen.waitForLine("Becomes"), /^Becomes Bola Adeyemi's on /);
    await ownerScreen.waitForLine("You're still the owner until then and can stop it any time before.");
    await owner.screenshot("05-owner-waiting");
  });

  test("after the waiting period the manager owns the shop, and the old owner is told", async () => {
    // The old owner still has the handover screen open: it tells them as soon as the change reaches
    // their till, for a few seconds, while the road may still be busy with the manager's computer.
    // The manager is told as their screen opens again; on a loaded machine the road may look later
    // than the few seconds a toast stays, so both pages note what they say from here on.
    const ownerStill = new ShopHandoverPage(owner.driver);
    await ownerStill.listenForToasts();
    await new ShopHandoverPage(manager.driver).listenForToasts();
    await h.double.control("POST", "shop-transfers/clock");
    for (const p of [manager, owner]) {
      await waitFor("the new owner on the till", async () => (await localRow(p, "shops", shopId))?.owner_id === managerId, 30000);
    }
    const screen = await new ShopHandoverPage(manager.driver).open({ fromProfile: true });
    await screen.waitForSaid("You now own this shop.");
    await screen.waitForLine("Now owned by Bola Adeyemi");
    // As the owner now, the manager could hand the shop on: the people to pick show.
    await manager.driver.wait(async () => (await manager.driver.findElements({ css: 'input[aria-label="Amara Okafor"]' })).length > 0, 30000, "the new owner is not offered the handover");
    await manager.screenshot("06-new-owner");

    await ownerStill.waitForSaid("This shop has a new owner. Your access has been updated.");
    const ownerScreen = await new ShopHandoverPage(owner.driver).open({ fromProfile: true });
    await ownerScreen.waitForLine("Only the shop's owner can do this.");
    await owner.screenshot("07-old-owner");
  });
});
