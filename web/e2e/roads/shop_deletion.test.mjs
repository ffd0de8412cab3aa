// The owner deletes the shop on one computer while a second computer has it open. The second learns
// it from the backend, leaves the shop once its fresh shop list agrees, and says so; the owner then
// restores the shop from the shop switcher's deleted list there and works in it again. A shop the
// second computer remembers but the backend no longer has is forgotten when it starts. Then the owner
// deletes the whole account, is signed out, signs in again within the grace period and restores it
// with its shop.
import assert from "node:assert/strict";
import { after, before, describe, test } from "node:test";
import { nextPrintedCode, printedCodes } from "../lib/doubleOutput.mjs";
import { Harness, missingForScreens } from "../lib/harness.mjs";
import { markToasts, waitForLine, waitForNoLine, waitForToast } from "../lib/screen.mjs";
import { signInThroughDouble } from "../lib/session.mjs";
import { DeleteAccountPage, DeleteShopPage } from "../pages/OwnershipPages.mjs";
import { ShopSwitcher } from "../pages/ShopsPages.mjs";
import { clickButton } from "../lib/screen.mjs";
import { DeviceGatePage } from "../pages/DeviceGatePage.mjs";
import webdriver from "selenium-webdriver";

const { By, until } = webdriver;

const OWNER = "owner@shop.test";
const SHOP = "Corner Shop";

describe("deleting and restoring a shop", { skip: missingForScreens() ?? false }, () => {
  /** @type {Harness} */
  let h;
  let office;
  let counter;

  before(async () => {
    h = await Harness.open("shop-deletion");
    [office, counter] = await Promise.all([h.startProgram("office"), h.startProgram("counter")]);
    for (const p of [office, counter]) await p.resize(1280, 800);
    await signInThroughDouble(office, h.double);
    await signInThroughDouble(counter, h.double);
  });
  after(async () => h?.close());

  test("a shop deleted on one computer leaves the other, which restores it", async () => {
    await waitForLine(counter.driver, SHOP, "the counter's open shop", 60000);

    const page = await new DeleteShopPage(office.driver).open(SHOP);
    await page.typeName("  Corner   Shop ");
    const seen = printedCodes(h, OWNER, "re-authentication").length;
    await page.sendCode();
    await page.typeCode(await nextPrintedCode(h, OWNER, seen, "re-authentication"));
    await office.screenshot("delete-shop-ready");
    const shop = (await h.double.control("GET", "seed")).shops[0];
    // The backend tells both computers of the deletion as it answers. The first two asks for the shop
    // list after it are held, as on a slow line: the counter's, and the office's own on to another
    // shop, during which the office hears of the deletion too. That is its own doing, not news. They
    // are held until the office has been watched for the notice, however late a busy machine asks.
    const lists = await h.double.hold({ route: "rest", method: "GET", path: "/v1/me/shops", times: 2 });
    try {
      const mark = await markToasts(office.driver);
      await page.deleteShop();
      await waitForToast(office.driver, mark, /^Shop deleted\. You can restore it for 30 days\.$/, "the deletion's toast");
      await lists.waitUntilHeld(2);
      await assert.rejects(waitForLine(office.driver, "This shop was deleted", "the notice", 5000), /did not show/, "the office was told of its own deletion");
    } finally {
      await lists.release();
    }
    // The owner has no other shop: the shop switcher, with the deleted shop to restore.
    await new ShopSwitcher(office.driver).waitUntilShown();
    await waitForLine(office.driver, "Deleted", "the deleted shops");
    await waitForLine(office.driver, /^Corner Shop · 30 days left to restore$/, "the deleted shop in the switcher");
    await office.screenshot("switcher-after-delete");

    assert.ok((await h.double.row("shops", shop.id))?.deleted_at, "the shop is deleted on the backend");

    // The counter had the shop open: it is told, with the owner's way back.
    await waitForLine(counter.driver, "This shop was deleted", "the counter's notice", 60000);
    await waitForLine(counter.driver, `You can restore ${SHOP} from your shop list, or choose another shop.`, "the owner's text");
    await counter.screenshot("counter-shop-deleted");

    await clickButton(counter.driver, "Choose a shop");
    const switcher = await new ShopSwitcher(counter.driver).waitUntilShown();
    await waitForLine(counter.driver, /^Corner Shop · 30 days left to restore$/, "the deleted shop with its days left");
    assert.deepEqual(await switcher.shops(), [], "the deleted shop is not offered among the shops to open");
    await counter.screenshot("counter-switcher-deleted");
    // Restoring opens the shop at once.
    const restored = await markToasts(counter.driver);
    await switcher.restore(SHOP);
    await waitForToast(counter.driver, restored, `${SHOP} is back`, "the restore's toast");
    // Leaving the lost shop emptied every holder, the device prompt's "later" too: it asks again.
    await new DeviceGatePage(counter.driver).skipOwnerPrompt();
    await counter.driver.wait(
      async () => (await counter.driver.findElement(By.css("[data-testid='shop-name']")).getText().catch(() => "")) === SHOP,
      60000,
      "the restored shop did not open again",
    );
    assert.equal((await h.double.row("shops", shop.id))?.deleted_at ?? null, null, "the shop is restored on the backend");
    await counter.screenshot("counter-restored");
  });

  test("a remembered shop that no longer exists is forgotten at start-up, with the notice", async () => {
    const { driver } = counter;
    // The shop this computer last opened is one the backend no longer has for the owner (never
    // downloaded here): the start finds it gone.
    const gone = await driver.executeScript(`
      const key = Object.keys(localStorage).find((k) => k.startsWith("last_shop_id_"));
      localStorage.setItem(key, crypto.randomUUID());
      return key;`);
    assert.ok(gone, "the page remembers a last shop");
    await driver.navigate().refresh();
    await waitForLine(driver, "You no longer have access", "the start-up's notice", 60000);
    await waitForLine(driver, "The shop you last opened isn't available any more. Choose a shop to keep working.", "the notice's body");
    assert.equal(await driver.executeScript("return localStorage.getItem(arguments[0])", gone), null, "the gone shop is forgotten");
    await counter.screenshot("startup-shop-gone");

    await clickButton(driver, "Choose a shop");
    const switcher = await new ShopSwitcher(driver).waitUntilShown();
    await waitForNoLine(driver, "You no longer have access", "the notice once a shop is being chosen");
    // The sheet asks the server for a fresh list as it opens: the rows follow "Loading shops".
    await driver.wait(async () => (await switcher.shops()).length > 0, 30000, "the switcher listed no shops");
    const listed = await switcher.shops();
    await counter.screenshot("startup-switcher");
    assert.deepEqual(listed.map((x) => x.name), [SHOP], "the switcher lists the owner's shop");
    await switcher.pick(SHOP);
    await new DeviceGatePage(driver).skipOwnerPrompt();
    await driver.wait(
      async () => (await driver.findElement(By.css("[data-testid='shop-name']")).getText().catch(() => "")) === SHOP,
      60000,
      "the chosen shop did not open",
    );
  });

  test("the account deleted with its shop comes back when the owner signs in within the grace period", async () => {
    const { driver } = counter;
    const shop = (await h.double.control("GET", "seed")).shops[0];
    await h.double.control("POST", "deletion/blockers", { shop_id: shop.id, blockers: [{ code: "payout_pending", message: "A payout is on its way" }] });
    const page = await new DeleteAccountPage(driver).open();
    await waitForLine(driver, "Corner Shop: A payout is on its way", "the shop's blocker, named by shop");
    await waitForLine(driver, "Deleted with your account. To keep it, start a handover in its settings first.", "the shop's fate");
    assert.equal(await page.canDelete(), false, "a blocker holds the deletion back");
    await counter.screenshot("delete-account-blocked");

    await h.double.control("POST", "deletion/blockers", { shop_id: shop.id, blockers: [] });
    await page.open();
    const seen = printedCodes(h, OWNER, "re-authentication").length;
    await page.sendCode();
    await page.typeCode(await nextPrintedCode(h, OWNER, seen, "re-authentication"));
    const mark = await markToasts(driver);
    await page.deleteAccount();
    await waitForToast(driver, mark, "Account deleted. Sign in within 30 days to restore it.", "the deletion's toast");
    await driver.wait(until.urlContains("/signin"), 30000, "the owner was not signed out");
    await counter.screenshot("account-deleted-signed-out");

    await signInThroughDouble(counter, h.double, {}, { gate: "later" });
    await waitForLine(driver, "Your account is being deleted", "the pending deletion overlay", 60000);
    await waitForLine(driver, "It goes for good in 30 days. Restore it to keep using Brenvik with your shops as they were.", "the days left");
    await counter.screenshot("account-pending-deletion");
    await clickButton(driver, "Restore my account");
    // The page loads again with the account back; the device prompt asks as after any sign-in.
    await waitForNoLine(driver, "Your account is being deleted", "the overlay", 60000);
    await new DeviceGatePage(driver).waitFor("Device not registered", 60000);
    await new DeviceGatePage(driver).skipOwnerPrompt();
    await driver.wait(
      async () => (await driver.findElement(By.css("[data-testid='shop-name']")).getText().catch(() => "")) === SHOP,
      60000,
      "the shop did not come back with the account",
    );
    assert.equal((await h.double.row("shops", shop.id))?.deleted_at ?? null, null, "the shop is restored with the account");
    await counter.screenshot("account-restored");
  });
});
