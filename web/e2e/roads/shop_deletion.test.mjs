// The owner deletes the shop on one computer while a second computer has it open. The second learns
// it from the backend, leaves the shop once its fresh shop list agrees, and says so; the owner then
// restores the shop from the chooser there and works in it again.
import assert from "node:assert/strict";
import { after, before, describe, test } from "node:test";
import { nextPrintedCode, printedCodes } from "../lib/doubleOutput.mjs";
import { Harness, missingForScreens } from "../lib/harness.mjs";
import { waitForLine } from "../lib/screen.mjs";
import { signInThroughDouble } from "../lib/session.mjs";
import { DeleteShopPage, ShopChooser } from "../pages/OwnershipPages.mjs";
import { clickButton } from "../lib/screen.mjs";
import { DeviceGatePage } from "../pages/DeviceGatePage.mjs";
import webdriver from "selenium-webdriver";

const { By } = webdriver;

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
    for (const p of [office, counter]) await p.driver.manage().window().setRect({ width: 1280, height: 800 }).catch(() => {});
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
    await page.deleteShop();
    await waitForLine(office.driver, /^Shop deleted\. You can restore it for 30 days\.$/, "the deletion's toast");
    // The owner has no other shop: the chooser, with the deleted shop to restore.
    await new ShopChooser(office.driver).waitUntilShown();
    await waitForLine(office.driver, "Deleted", "the deleted shops");
    await office.screenshot("chooser-after-delete");

    const shop = (await h.double.control("GET", "seed")).shops[0];
    assert.ok((await h.double.row("shops", shop.id))?.deleted_at, "the shop is deleted on the backend");

    // The counter had the shop open: it is told, with the owner's way back.
    await waitForLine(counter.driver, "This shop was deleted", "the counter's notice", 60000);
    await waitForLine(counter.driver, `You can restore ${SHOP} from your shop list, or choose another shop.`, "the owner's text");
    await counter.screenshot("counter-shop-deleted");

    await clickButton(counter.driver, "Choose a shop");
    const chooser = await new ShopChooser(counter.driver).waitUntilShown();
    await waitForLine(counter.driver, /^Corner Shop · 30 days left$/, "the deleted shop with its days left");
    await counter.screenshot("counter-chooser-deleted");
    await chooser.restore(SHOP);
    await chooser.open(SHOP);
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
});
