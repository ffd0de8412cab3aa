// A change the server refuses because someone else changed the same record while this till's change
// waited, resolved from the conflicts panel both ways: "Keep mine" shows the till's value on the till
// at once and sends it again, "Use server" takes the server's value into the till.
import assert from "node:assert/strict";
import { randomUUID } from "node:crypto";
import { after, before, describe, test } from "node:test";
import { waitFor } from "../lib/children.mjs";
import { Harness, missingForScreens } from "../lib/harness.mjs";
import { openSection } from "../lib/sections.mjs";
import { signInThroughDouble } from "../lib/session.mjs";
import { localRow, writeThroughPage } from "../lib/page_rows.mjs";
import { ConflictsPanel } from "../pages/ConflictsPanel.mjs";
import { CustomersPage } from "../pages/CustomersPage.mjs";
import { DeviceGatePage } from "../pages/DeviceGatePage.mjs";
import { DashboardHeader } from "../pages/DashboardHeader.mjs";
import { HeaderSyncButton } from "../pages/HeaderSyncButton.mjs";
import { PageFrame } from "../pages/PageFrame.mjs";
import { SyncOverlay } from "../pages/SyncOverlay.mjs";

describe("sync conflicts", { skip: missingForScreens() ?? false }, () => {
  /** @type {Harness} */
  let h;
  /** @type {import("../lib/program.mjs").ProgramInstance} */
  let till;
  let owner;
  let shop;
  let overlay;
  let panel;
  before(async () => {
    h = await Harness.open("sync-conflicts");
    shop = (await h.double.control("GET", "seed")).shops[0];
    // The download is held until its card has been seen, however long the sign-in takes: once the card
    // has gone, the till is on the person's own database (a page before the switch of database would
    // write where the engine never looks).
    const download = await h.double.hold({ route: "table" });
    till = await h.startProgram("till");
    await till.resize(1280, 800);
    owner = await signInThroughDouble(till, h.double, {}, { gate: "later" });
    overlay = new SyncOverlay(till.driver);
    panel = new ConflictsPanel(till.driver);
    await new PageFrame(till.driver).waitForAnyPage(90000);
    await overlay.waitForFirstDownload(90000);
    await download.release();
    await overlay.waitUntilShopIsSetUp();
    await new DashboardHeader(till.driver).waitForShop(shop.name);
    await new DeviceGatePage(till.driver).skipOwnerPrompt();
  });
  after(async () => {
    await h?.close();
  });

  /** Waits until the customers list shows `name`. */
  function waitForCustomer(customers, name, timeoutMs) {
    let seen = [];
    return waitFor(`"${name}" in the customers list`, async () => (seen = await customers.names()).includes(name), timeoutMs).catch((e) => {
      throw new Error(`${e.message}; it read ${JSON.stringify(seen)}`);
    });
  }

  /**
   * A customer the till and the server both know as `name`; then, while the till cannot push, the
   * till renames it `mine` and the server `theirs`. Once pushes go through again, the till's change
   * meets a server value it was not based on.
   */
  async function clash(name, mine, theirs) {
    const row = { id: randomUUID(), shop_id: shop.id, name, created_by: owner.user.id };
    await writeThroughPage(till, "customers", row);
    await h.double.waitForRow("customers", row.id);

    const held = await h.double.fault({ route: "push", kind: "fail", status: 503 });
    await writeThroughPage(till, "customers", { ...row, name: mine });
    await overlay.waitForPill("Sync paused · ");
    await h.double.change("customers", { id: row.id, name: theirs }, shop.id);
    await h.double.control("DELETE", `faults/${held}`);
    await overlay.retryNow().catch(() => {}); // the pill may already be retrying by itself
    assert.equal(await overlay.waitForConflictChip(), "1 sync conflict · Review");
    return row.id;
  }

  test("keep mine: the till shows its value at once, and the server gets it", async () => {
    const id = await clash("Dee", "Dee (till)", "Dee (office)");
    await new HeaderSyncButton(till.driver).waitForName("1 refused");
    await till.screenshot("conflict-chip");
    // While the change waits for the person, the office edits the customer again, and with that edit
    // the office's name reaches the till's list.
    await h.double.change("customers", { id, phone: "+2348000000199" }, shop.id);
    await openSection(till.driver, "customers");
    const customers = await new CustomersPage(till.driver).waitFor();
    await waitForCustomer(customers, "Dee (office)", 60000);
    // From here the server takes nothing, so no row it sends back can put the kept name on the screen.
    const held = await h.double.fault({ route: "push", kind: "fail", status: 503 });
    try {
      await overlay.reviewConflicts();
      await panel.waitUntilOpen();
      // Labelled by the server's row; the clashing field side by side.
      await panel.waitForEntry("Dee (office)");
      const lines = await panel.lines();
      assert.ok(lines.includes("Name Dee (till) Dee (office)") || (lines.includes("Dee (till)") && lines.includes("Dee (office)")), lines.join("\n"));
      await till.screenshot("conflicts-panel");

      await panel.keepMine("Dee (office)");
      await panel.waitUntilClosed();
      await overlay.waitForNoConflictChip();
      // The person's choice shows as soon as it is made, not once the server has echoed it.
      await waitForCustomer(customers, "Dee (till)", 15000);
      assert.equal((await localRow(till, "customers", id)).name, "Dee (till)");
      await till.screenshot("kept-mine-on-till");
    } finally {
      await h.double.control("DELETE", `faults/${held}`);
    }
    await overlay.retryNow().catch(() => {}); // the pill may already be retrying by itself
    await h.double.waitForRow("customers", id, (r) => r.name === "Dee (till)");
    assert.equal((await localRow(till, "customers", id)).name, "Dee (till)");
    await new HeaderSyncButton(till.driver).waitForName("Sync");
    await waitForCustomer(customers, "Dee (till)", 15000);
    await till.screenshot("kept-mine");
  });

  test("use server: the till takes the server's value", async () => {
    const id = await clash("Eve", "Eve (till)", "Eve (office)");
    await overlay.reviewConflicts();
    await panel.waitUntilOpen();
    await panel.useServer("Eve (office)");
    await panel.waitUntilClosed();
    await overlay.waitForNoConflictChip();
    await till.driver.wait(async () => (await localRow(till, "customers", id))?.name === "Eve (office)", 15000, "the till kept its own value");
    assert.equal((await h.double.row("customers", id)).name, "Eve (office)");
    await new HeaderSyncButton(till.driver).waitForName("Sync");
    await till.screenshot("used-server");
  });
});
