// Staff at a paired till: a cashier picks their tile and types their PIN, and what the till writes
// then reaches the backend under their turn; the backend's lock after too many wrong PINs; the till
// locking itself when nobody uses it; signing in by PIN while the backend cannot be reached, with the
// copy of the PIN kept for that saved late, as a loaded machine may; and the notice of a person's time
// on the till running out. One paired till serves the whole file, in this order.
import assert from "node:assert/strict";
import { randomUUID } from "node:crypto";
import { after, before, describe, test } from "node:test";
import webdriver from "selenium-webdriver";
import { Harness, missingForScreens } from "../lib/harness.mjs";
import { writeThroughPage } from "../lib/page_rows.mjs";
import { joinsTill as joinsTillAs, pairedTill } from "../lib/tills.mjs";
import { holdNextPinHash } from "../lib/heldHash.mjs";
import { StaffPickerPage } from "../pages/StaffPins.mjs";
import { TillPage } from "../pages/TillPage.mjs";
import { controlsUnder } from "../lib/layout.mjs";
import { noteToasts, timeInSight, waitForLine, waitForToastsRead } from "../lib/screen.mjs";

const CASHIER = { email: "cashier@shop.test", name: "Chidi Eze", pin: "2580" };
const MANAGER = { email: "manager@shop.test", name: "Bola Adeyemi", pin: "1357" };
const OWNER = { email: "owner@shop.test", name: "Amara Okafor", pin: "9753" };
const WRONG = "9146";

describe("staff PINs on a till", { skip: missingForScreens() ?? false }, () => {
  /** @type {Harness} */
  let h;
  /** @type {import("../lib/program.mjs").ProgramInstance} */
  let till;
  let shopId;
  let deviceId;
  /** @type {StaffPickerPage} */
  let picker;

  const joinsTill = (who) => joinsTillAs(h.double, shopId, deviceId, who);

  const turnsOf = async (userId) => (await h.double.control("GET", `turns?shop_id=${shopId}`)).turns.filter((t) => t.seller_id === userId);

  before(async () => {
    h = await Harness.open("staff-pins");
    ({ program: till, shopId, deviceId } = await pairedTill(h, "Front till"));
    picker = new StaffPickerPage(till.driver);
  });
  after(async () => {
    await h?.close();
  });

  test("a cashier signs in by PIN, and a write made then reaches the double under their turn", async () => {
    await picker.waitFor();
    const cashierId = await joinsTill(CASHIER);
    await picker.waitForTile(CASHIER.name, "");
    await till.screenshot("picker");

    await picker.pick(CASHIER.name);
    await till.screenshot("pin-pad");
    assert.equal(await picker.enter(CASHIER.pin), null);
    const [turn] = await turnsOf(cashierId);
    assert.ok(turn, "the double opened a turn for the cashier");

    const row = { id: randomUUID(), shop_id: shopId, name: "Turn Walk-in", created_by: cashierId };
    await writeThroughPage(till, "customers", row);
    await h.double.waitForRow("customers", row.id);
    const { requests } = await h.double.control("GET", "requests");
    const pushed = requests
      .filter((r) => r.method === "POST" && r.path.endsWith("/sync/push"))
      .map((r) => (typeof r.body === "string" ? JSON.parse(r.body) : r.body))
      .find((b) => b.mutations.some((m) => m.row_id === row.id || m.row?.id === row.id));
    assert.ok(pushed, "the push with the row is in the double's log");
    assert.equal(pushed.mutations.find((m) => m.row_id === row.id || m.row?.id === row.id).turn_id, turn.id);
    assert.deepEqual(pushed.turns.map((t) => [t.id, t.seller_id]), [[turn.id, cashierId]]);
  });

  test("the till locks itself after the idle time, and the cashier unlocks it with their PIN", async () => {
    // An auto-lock minute of 3 s, tested every second: the default five "minutes" pass in 15 s.
    await till.driver.executeScript("window.__brenvikAutomation.shortenIdleLock(3000, 1000);");
    await picker.waitFor(60000);
    await picker.waitForTile(CASHIER.name, "");
    await till.screenshot("idle-lock");
    assert.equal(await picker.signIn(CASHIER.name, CASHIER.pin), null);
    // Left alone it locks again, ready for the next person.
    await picker.waitFor(60000);
  });

  test("wrong PINs until the backend locks the PIN: its timed lock shows, and the tile says locked", async () => {
    await joinsTill(MANAGER);
    await picker.waitForTile(MANAGER.name, "");
    await picker.pick(MANAGER.name);
    const lines = [];
    for (let i = 0; i < 5; i++) lines.push(await picker.enter(WRONG));
    assert.deepEqual(lines, [...Array(4).fill("That PIN didn't match."), "Too many wrong PINs. Try again in 15 minutes."]);
    await till.screenshot("pin-locked");
    await picker.back();
    await picker.waitForTile(MANAGER.name, "Locked: too many attempts");
    await till.screenshot("pin-locked-tile");
  });

  test("offline, the cashier signs in with the PIN kept from before; five wrong PINs leave the tile needing internet, however late an online sign-in's copy is saved", async () => {
    // The copy of the PIN an online sign-in keeps for offline use takes a slow hash, which a loaded
    // machine may finish only after the wrong PINs typed offline below: they must still count.
    const copySaved = await holdNextPinHash(till.driver);
    assert.equal(await picker.signIn(CASHIER.name, CASHIER.pin), null);
    await picker.waitFor(60000); // the idle lock, as before

    await h.double.fault({ route: "*", kind: "drop" });
    await h.double.control("POST", "realtime/drop", { mode: "terminate" });
    await picker.waitForTile(CASHIER.name, "");
    await picker.pick(CASHIER.name);
    assert.equal(await picker.enter(CASHIER.pin), null);
    await till.screenshot("offline-signed-in");

    await picker.waitFor(60000);
    await picker.waitForTile(CASHIER.name, "");
    await picker.pick(CASHIER.name);
    const lines = [];
    for (let i = 0; i < 4; i++) lines.push(await picker.enter(WRONG));
    assert.ok(await copySaved(), "the online sign-in hashed a copy of the PIN");
    lines.push(await picker.enter(WRONG));
    assert.deepEqual(lines, Array(5).fill("That PIN didn't match."));
    await till.screenshot("offline-wrong-pin");
    await picker.back();
    await picker.waitForTile(CASHIER.name, "Needs internet");
    await till.screenshot("needs-online");
    await h.double.clearFaults();
  });

  test("five minutes left on the till: the notice stands where toasts do, over no control, and is read for its 15 s beside F8's message", async () => {
    const SOON = "5 minutes left on this till";
    const EMPTY = "Cart is empty — nothing to suspend";
    // A real minute for the idle lock again, and the owner's time on this till ending five minutes and
    // a little after the sign-in, as "Your tills" would leave it later in the hour.
    await till.driver.executeScript("window.__brenvikAutomation.shortenIdleLock(60000, 5000);");
    const ownerId = await joinsTill(OWNER);
    const until = new Date(Date.now() + 5 * 60_000 + 45_000).toISOString();
    await h.double.control("POST", "till-window", { shop_id: shopId, till_id: deviceId, user_id: ownerId, until });
    await picker.waitForTile(OWNER.name, "", 90000);
    await till.resize(800, 600);
    try {
      await noteToasts(till.driver);
      assert.equal(await picker.signIn(OWNER.name, OWNER.pin), null);
      const page = await new TillPage(till.driver).open();
      await waitForLine(till.driver, SOON, "the five-minute notice", 90000);
      const [notice] = await till.driver.findElements(webdriver.By.xpath(`//*[starts-with(normalize-space(), '${SOON}')][not(*[starts-with(normalize-space(), '${SOON}')])]`));
      assert.ok(notice, "the notice's element");
      assert.deepEqual(await controlsUnder(till.driver, notice), [], "what the notice lies over");
      await till.screenshot("time-soon-800x600");
      // The cashier's F8 on the empty cart says so at once; the notice is read before and after it.
      await page.press(webdriver.Key.F8);
      const seen = await waitForToastsRead(till.driver, [SOON, EMPTY], "the notice and F8's message", 60000);
      const shown = new Map(timeInSight(seen).map(([text, ms]) => [text.startsWith(SOON) ? SOON : text, ms]));
      assert.ok(shown.get(SOON) >= 14500 && shown.get(SOON) < 19000, `the notice was in sight ${Math.round(shown.get(SOON))} ms: ${JSON.stringify(seen)}`);
      assert.ok(shown.get(EMPTY) >= 3500 && shown.get(EMPTY) < 7000, `F8's message was in sight ${Math.round(shown.get(EMPTY))} ms: ${JSON.stringify(seen)}`);
    } catch (e) {
      await till.screenshot("failed-time-soon").catch(() => {});
      throw e;
    } finally {
      await till.resize(1280, 800);
    }
  });
});
