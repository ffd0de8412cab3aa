// What the till shows about sync as the backend comes and goes, on one road: the first download, a
// write reaching the server, a server that fails every request (the pill pauses), connections cut
// (the banner says offline and sign-out waits and explains), and the connection back (all sent).
import assert from "node:assert/strict";
import { randomUUID } from "node:crypto";
import { after, before, describe, test } from "node:test";
import { Harness, missingForScreens } from "../lib/harness.mjs";
import { signInThroughDouble } from "../lib/session.mjs";
import { writeThroughPage } from "../lib/page_rows.mjs";
import { DeviceGatePage } from "../pages/DeviceGatePage.mjs";
import { DashboardHeader } from "../pages/DashboardHeader.mjs";
import { HeaderSyncButton } from "../pages/HeaderSyncButton.mjs";
import { PageFrame } from "../pages/PageFrame.mjs";
import { SignInScreen } from "../pages/SignInScreen.mjs";
import { SignOutDialog } from "../pages/SignOutDialog.mjs";
import { SyncOverlay } from "../pages/SyncOverlay.mjs";

describe("sync states", { skip: missingForScreens() ?? false }, () => {
  /** @type {Harness} */
  let h;
  /** @type {import("../lib/program.mjs").ProgramInstance} */
  let till;
  let owner;
  let shop;
  let overlay;
  before(async () => {
    h = await Harness.open("sync-states");
    shop = (await h.double.control("GET", "seed")).shops[0];
  });
  after(async () => {
    await h?.close();
  });

  const customer = (name) => ({ id: randomUUID(), shop_id: shop.id, name, created_by: owner.user.id });

  test("the shop downloads once, then the dashboard names it", async () => {
    // The download is held until its card has been seen and pictured, however long a loaded machine
    // takes between the sign-in and the first look at the screen.
    const download = await h.double.hold({ route: "table" });
    till = await h.startProgram("till");
    await till.resize(1280, 800);
    owner = await signInThroughDouble(till, h.double, {}, { gate: "later" });
    overlay = new SyncOverlay(till.driver);
    // Signed in, the till makes the person's own database before it downloads their shop.
    await new PageFrame(till.driver).waitForAnyPage(90000);
    assert.equal(await overlay.waitForFirstDownload(90000), "Setting up your shop");
    await till.screenshot("first-download");
    await download.release();

    await overlay.waitUntilShopIsSetUp();
    await new DashboardHeader(till.driver).waitForShop(shop.name);
    await new DeviceGatePage(till.driver).skipOwnerPrompt();
    await new PageFrame(till.driver).waitFor("Overview");
    assert.equal(await overlay.banner(), null);
    await till.screenshot("dashboard");
  });

  test("a write made on the page reaches the double", async () => {
    const row = customer("Ada Walk-in");
    await writeThroughPage(till, "customers", row);
    const stored = await h.double.waitForRow("customers", row.id);
    assert.equal(stored.name, "Ada Walk-in");
    assert.equal(stored.shop_id, shop.id);
    await new HeaderSyncButton(till.driver).waitForName("Sync");
    await till.screenshot("write-sent");
  });

  test("a server that fails every request pauses sync; a retry after it recovers sends the write", async () => {
    await h.double.clearFaults();
    const fault = await h.double.fault({ route: "*", kind: "fail", status: 503 });
    const row = customer("Bea Paused");
    await writeThroughPage(till, "customers", row);
    const pill = await overlay.waitForPill("Sync paused · ");
    assert.match(pill, /^Sync paused · (retrying…|retrying in \d+(m( \d+s)?|s))$/);
    assert.equal(await overlay.banner(), null, "a failing server is not offline");
    await till.screenshot("paused");

    await h.double.control("DELETE", `faults/${fault}`);
    await overlay.retryNow().catch(() => {}); // the pill may already be retrying by itself
    await h.double.waitForRow("customers", row.id);
    await overlay.waitUntilNotPaused();
    await till.screenshot("paused-then-sent");
  });

  test("with connections cut the till is offline and sign-out waits and explains; back online it signs out", async () => {
    await h.double.clearFaults();
    await h.double.fault({ route: "*", kind: "drop" });
    await h.double.control("POST", "realtime/drop", { mode: "terminate" });
    const row = customer("Cy Offline");
    await writeThroughPage(till, "customers", row);

    // The banner's count is the engine's, which it publishes only after a push that went through:
    // here it may still read none waiting. The header counts the outbox itself.
    const banner = /^Offline · (1 change waiting to sync|Changes will sync when you reconnect)$/;
    assert.match(await overlay.waitForBanner(), banner);
    const header = new HeaderSyncButton(till.driver);
    await header.waitForName("1 not sent yet");
    const popover = await header.open();
    for (const line of ["1 change not sent yet", "No internet. They'll send as soon as you're back online.", "Send now"])
      assert.ok(popover.includes(line), `${line}\n--- the popover read:\n${popover.join("\n")}`);
    await till.screenshot("offline-popover");
    await header.close();

    // The next push stalls, so the check is seen sending before it learns the till is offline.
    const stall = await h.double.fault({ route: "push", kind: "hang", times: 1, first: true });
    const dialog = new SignOutDialog(till.driver);
    await new DashboardHeader(till.driver).signOut();
    await dialog.waitForTitle("Sending your changes");
    await till.screenshot("sign-out-sending");
    await h.double.control("DELETE", `faults/${stall}`);

    const explained = await dialog.waitForTitle("Connect to sign out");
    assert.ok(
      explained.includes(
        "1 change hasn't reached Brenvik yet, so your team can't see it. Connect to the internet and try again.",
      ),
      explained.join("\n"),
    );
    assert.ok(explained.includes("Try again"), explained.join("\n"));
    // Behind the dialog the dashboard says the same.
    assert.match(await overlay.waitForBanner(), banner);
    await header.waitForName("1 not sent yet");
    await till.screenshot("sign-out-offline");
    assert.equal(await h.double.row("customers", row.id), null, "nothing got through");

    await h.double.clearFaults();
    // Back online, a loaded machine's engine may not have noticed yet when "Try again" is first
    // pressed; the dialog then explains again, and a person presses it again.
    let allSent = null;
    for (let attempt = 1; !allSent; attempt++) {
      await dialog.noteReadings();
      await dialog.tryAgain();
      try {
        allSent = await dialog.waitForTitleShown("All sent", 20000);
      } catch (e) {
        if (attempt >= 3) throw e;
        await dialog.waitForTitle("Connect to sign out");
      }
    }
    assert.deepEqual(allSent, ["All sent", "Signing you out…"]);
    await till.screenshot("sign-out-all-sent");
    await h.double.waitForRow("customers", row.id);
    await new SignInScreen(till.driver).waitUntilShown();
    await till.screenshot("signed-out");
  });
});
