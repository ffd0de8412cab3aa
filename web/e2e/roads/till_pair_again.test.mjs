// A till that sold while its sync could not reach the shop, then was removed by the owner: its lost
// screen says what it still holds, "Pair again" asks first, and once the computer is paired again the
// sales it kept reach the double, each once.
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import { join } from "node:path";
import { after, before, describe, test } from "node:test";
import { waitFor } from "../lib/children.mjs";
import { cashSaleSeed, recordCashSale } from "../lib/cashSales.mjs";
import { Harness, missingForScreens } from "../lib/harness.mjs";
import { localRow } from "../lib/page_rows.mjs";
import { waitForLine } from "../lib/screen.mjs";
import { joinsTill, ownerAddsTill, pairedTill } from "../lib/tills.mjs";
import { DashboardHeader } from "../pages/DashboardHeader.mjs";
import { StaffPickerPage } from "../pages/StaffPins.mjs";
import { TillLostScreen } from "../pages/TillLostScreen.mjs";
import { TillSetupPage } from "../pages/TillSetupPage.mjs";

const missing = missingForScreens();
const CASHIER = { email: "cashier@shop.test", name: "Chidi Eze", pin: "2580" };
const naira = (n) => "₦" + n.toLocaleString("en-NG");

describe("pairing a removed till again", { skip: missing ?? false }, () => {
  /** @type {Harness} */
  let h;
  before(async () => {
    h = await Harness.open("till-pair-again");
  });
  after(async () => {
    await h?.close();
  });

  test("sales made while the sync was cut survive the removal and reach the double once under the new pairing", async () => {
    const { program: till, shopId, deviceId } = await pairedTill(h, "Front till");
    const picker = new StaffPickerPage(till.driver);
    await picker.waitFor();
    const cashierId = await joinsTill(h.double, shopId, deviceId, CASHIER);
    // Heard from the realtime frame, or at the latest from the picker's minute-long refresh.
    await picker.waitForTile(CASHIER.name, "", 90000);
    assert.equal(await picker.signIn(CASHIER.name, CASHIER.pin), null);

    // The shop's connection drops every push: the sales stay on the till.
    await h.double.fault({ route: "push", kind: "drop" });
    const seed = await cashSaleSeed(h.double);
    const sale = { ...seed, owner: { id: cashierId } };
    await waitFor("the products on the till", () => localRow(till, "item_pricing", seed.price.id));
    const first = await recordCashSale(till, sale, [[seed.price, 2]]);
    const second = await recordCashSale(till, sale, [[seed.other, 1]]);
    assert.ok(first.sale_id && second.sale_id, JSON.stringify([first, second]));
    const value = seed.price.selling_price * 2 + seed.other.selling_price;

    // The owner removes the till; when its sync gets through again it hears so.
    const owner = await h.double.signIn({ email: "owner@shop.test" });
    const removed = await fetch(`${h.double.base}/v1/shops/${shopId}/activity/devices/${deviceId}`, {
      method: "DELETE",
      headers: { authorization: `Bearer ${owner.access_token}` },
    });
    assert.equal(removed.status, 200, await removed.text());
    await h.double.clearFaults();
    const lost = await new TillLostScreen(till.driver).waitFor(120000);
    await till.driver.wait(async () => (await lost.unsentLines()).length > 0, 15000, "the lost screen never counted the unsent sales");
    assert.deepEqual(await lost.unsentLines(), ["2 changes not sent yet", `2 sales (${naira(value)})`]);
    await till.screenshot("till-lost-unsent");

    await lost.tryAgain();
    await lost.pairAgain();
    const question = await lost.waitForQuestion();
    assert.deepEqual(question, [
      "Pair this till again?",
      `2 sales (${naira(value)}) haven't reached Brenvik yet. They stay on this computer and are sent once this till is paired again.`,
      "Cancel",
      "Pair again",
    ]);
    await till.screenshot("till-pair-again-question");
    // Cancel leaves everything as it was: still this till, still lost.
    await lost.cancel();
    assert.deepEqual(await lost.question(), []);
    assert.ok(await lost.isShown());
    const kept = await till.driver.executeScript("return localStorage.getItem('brenvik.till');");
    assert.equal(JSON.parse(String(kept)).session.deviceId, deviceId);

    await lost.pairAgain();
    await lost.waitForQuestion();
    await lost.confirmPairAgain();
    const setup = new TillSetupPage(till.driver);
    const code = await setup.readCode(60000);
    await till.screenshot("till-pair-again-setup");
    const { till: added } = await ownerAddsTill(h.double, code, "Front till");
    assert.notEqual(added.id, deviceId);
    await new DashboardHeader(till.driver).waitForShop("Corner Shop", 60000);

    // The new pairing opened the database the old one left, and its sync sent what was there.
    assert.equal(readFileSync(join(till.dataDir, "active_user"), "utf8").trim(), `device-${deviceId}`);
    for (const s of [first, second]) await h.double.waitForRow("sales", s.sale_id, () => true, 60000);
    const { rows: ledger } = await h.double.control("GET", "rows?table=stock_ledger");
    const moves = ledger.filter((r) => r.ref_id === first.sale_id || r.ref_id === second.sale_id).map((r) => [r.ref_id, r.delta]);
    assert.deepEqual(moves.sort(), [[first.sale_id, -2], [second.sale_id, -1]].sort());
    // Nobody has added themselves to the new till yet: its picker says how.
    await waitForLine(till.driver, "Nobody is on this till yet.", "the new till's empty picker", 60000);
    await till.screenshot("till-paired-again");
  });
});
