// A cashier's day at the till: products scanned in a keystroke burst, charged with F12 and with the
// "Charge" button, paid in cash with change; the sale reaches the backend double and its receipt's
// bytes arrive at the ESC/POS emulator (kept as a picture); a printer out of paper says so while the
// sale is still recorded once; a held sale is resumed; a removal needs a manager's PIN; the product
// tiles' pictures come from the media cache after one download each; toasts raised together (held-stock
// notices, a refusal and F8's message) are each read in turn for their own time; a quantity past the
// stock or with a point or comma, a discount past 100% and an amount with a point too many stay as
// typed and are refused, never cut, and the totals show no figure while a quantity is refused; codes
// scanned with the Category list focused are sold and leave it on "All categories", where a person's
// own letters still choose.
import assert from "node:assert/strict";
import { existsSync, mkdirSync, mkdtempSync, readFileSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { after, before, describe, test } from "node:test";
import webdriver from "selenium-webdriver";
import { removeOnExit, waitFor } from "../lib/children.mjs";
import { tillSql } from "../lib/native.mjs";
import { Harness, missingForScreens, root } from "../lib/harness.mjs";
import { mediaHits } from "../lib/mediaCdn.mjs";
import { jobPicture, printedJobs, rasterPng, startEmulator } from "../lib/printer_jobs.mjs";
import { signInThroughDouble } from "../lib/session.mjs";
import { waitForShopStock } from "../lib/shopStock.mjs";
import { TillPage } from "../pages/TillPage.mjs";
import { keyboardKeys, keyboardScan, retypeAsPerson } from "../lib/scanner.mjs";
import { DashboardHeader } from "../pages/DashboardHeader.mjs";
import { StaffPickerPage } from "../pages/StaffPins.mjs";
import { find } from "../lib/find.mjs";
import { clickButton, clickLocated, holdsThroughPageTime, lineOnScreen, noteToasts, screenLines, timeInSight, waitForLine, waitForToastsRead } from "../lib/screen.mjs";
import { controlsUnderToasts, notSeenWhole } from "../lib/layout.mjs";
import { PaymentsPage } from "../pages/PaymentsPage.mjs";
import { SideMenu } from "../pages/SideMenu.mjs";

const { By, Key } = webdriver;

const emulator = process.env.BRENVIK_PRINTER_EMULATOR || join(root, "build/packages/print-transport/printer_emulator");
const missing = missingForScreens() ?? (existsSync(emulator) ? null : `${emulator} is not built`);
const PRINTER_KEY = "brenvik_receipt_printer_v1";

describe("till checkout", { skip: missing ?? false }, () => {
  /** @type {Harness} */
  let h;
  let till;
  let page;
  let jobsDir;
  let port;
  let mediaDir;
  let shopId;
  /** Three stocked products with their barcodes and prices. */
  let goods;
  const salesAtDouble = async () => (await h.double.control("GET", "rows?table=sales")).rows.filter((r) => r.shop_id === shopId);
  const printerAt = (host) =>
    till.driver.executeScript(`localStorage.setItem(arguments[0], arguments[1]);`, PRINTER_KEY,
      JSON.stringify({ target: { kind: "network", address: `${host}:${port}` }, label: host, paperMm: 80 }));

  before(async () => {
    mediaDir = mkdtempSync(join(tmpdir(), "brenvik-till-cdn-"));
    removeOnExit(mediaDir);
    h = await Harness.open("till-checkout", { doubleArgs: ["--media-dir", mediaDir] });
    jobsDir = join(h.tmp, "printer-jobs");
    port = await startEmulator(emulator, "127.0.0.9", 0, jobsDir, join(h.tmp, "printer-emulator.log"));
    // A second printer on the same port, out of paper.
    await startEmulator(emulator, "127.0.0.10", port, join(h.tmp, "empty-jobs"), join(h.tmp, "printer-emulator-empty.log"), "paperOut");

    till = await h.startProgram("till", {
      env: { BRENVIK_MEDIA_BASE: readFileSync(join(mediaDir, "media-base"), "utf8"), BRENVIK_TEST_HOOKS: "1", BRENVIK_TEST_CA_FILE: join(mediaDir, "ca.pem") },
    });
    await till.resize(1280, 800);
    await signInThroughDouble(till, h.double);
    await waitForShopStock(till, h.double);
    page = new TillPage(till.driver);

    // The shop's first three stocked products by name get barcodes and pictures, as the till holds them.
    const rows = await tillSql(till, "query_local", `SELECT i.id, i.name, i.shop_id FROM inventory i
      WHERE i.deleted_at IS NULL AND EXISTS (SELECT 1 FROM stock_balance_lc b WHERE b.item_id = i.id AND b.quantity > 1)
      ORDER BY i.name LIMIT 3`);
    assert.equal(rows.length, 3, "the demo shop has stocked products");
    shopId = rows[0].shop_id;
    goods = rows.map((r, i) => ({ ...r, code: `TILL-${1000 + i}`, picture: `shops/demo/products/${r.id}/images/m${i}` }));
    for (const g of goods) {
      await tillSql(till, "execute_local", "INSERT INTO item_barcodes (id, shop_id, item_id, barcode, is_primary) VALUES (:id, :shop, :item, :code, 1)",
        { id: `bc-${g.id}`, shop: shopId, item: g.id, code: g.code });
      await tillSql(till, "execute_local", "INSERT INTO product_assets (id, shop_id, item_id, type, base_path, is_primary, position) VALUES (:id, :shop, :item, 'image', :path, 1, 0)",
        { id: `pa-${g.id}`, shop: shopId, item: g.id, path: g.picture });
    }
    await till.driver.executeScript("localStorage.setItem('brenvik_default_receipt_method', 'thermal');");
    await printerAt("127.0.0.9");
    await page.open();
  });
  after(async () => h?.close());

  const WHOLE = "Whole numbers only";
  /** The Charge button's figure. */
  const charged = async () => Number((await page.chargeText()).replace(/[^\d.]/g, ""));

  test("two scanned products charged with F12 and paid in cash with change: Sale done, at the double, receipt printed", async () => {
    await page.scan(goods[0].code);
    await page.waitForLines(1);
    await page.scan(goods[1].code);
    await page.waitForLines(2);
    assert.deepEqual((await page.cartLines()).map((l) => [l.name, l.qty]), [[goods[0].name, 1], [goods[1].name, 1]]);
    await till.screenshot("cart");

    const before = (await salesAtDouble()).length;
    await page.press(Key.F12);
    await page.waitForPaySheet();
    await till.screenshot("pay-sheet");
    const total = Number((await page.chargeText()).replace(/[^\d.]/g, ""));
    const handed = Math.ceil((total + 1) / 1000) * 1000;
    await page.notePaySheet();
    await page.payCash(handed);
    const done = await page.waitForSaleDone();
    assert.match(done[0], /^(First sale|Sale) done$/, "the demo shop's first sale says so");
    assert.match(done.join(" "), new RegExp(`Give change \\D*${(handed - total).toLocaleString("en-NG")}`));
    // The cart is emptied as the sale is saved, before Sale done: every reading of the sheet meanwhile
    // is still the sale's own two items, amount due and change.
    const naira = (n) => `₦${n.toLocaleString("en-NG")}`;
    const saving = (await page.paySheetReadings()).filter((t) => t.endsWith("Saving…"));
    assert.ok(saving.length > 0, "the sheet was read while the sale saved");
    for (const t of saving) assert.match(t, new RegExp(`^Charge 2 items .*Amount due ${naira(total)} .*Change ${naira(handed - total)} Saving…$`), "the sheet while saving");
    await till.screenshot("sale-done");
    await page.waitForLines(0);

    const sales = await waitFor("the sale at the double", async () => {
      const now = await salesAtDouble();
      return now.length === before + 1 ? now : null;
    }, 60000);
    const sale = sales.find((s) => Number(s.total_price) === total || Number(s.grand_total) === total);
    assert.ok(sale, `a sale of ${total} reached the double: ${JSON.stringify(sales.map((s) => s.total_price))}`);

    const [job] = await waitFor("the receipt's bytes", () => {
      const jobs = printedJobs(jobsDir);
      return jobs.length ? jobs : null;
    }, 30000);
    assert.deepEqual([...job.subarray(0, 2)], [0x1b, 0x40], "a job starts by initialising the printer");
    const raster = jobPicture(job);
    assert.equal(raster.width, 576, "an 80 mm receipt is 576 dots wide");
    assert.ok(raster.height > 300, `the receipt has its lines (${raster.height} rows)`);
    mkdirSync(h.screenshotDir, { recursive: true });
    writeFileSync(join(h.screenshotDir, "receipt.png"), rasterPng(raster));
  });

  test("at 800x600 the change to give is in sight while the receipt question is open, and after it closes", async () => {
    const RECEIPT = "//*[@role='dialog'][.//h2[normalize-space()='Receipt']]";
    /** The change line a person reads: shown whole, nothing over it; null while it is not. */
    const changeSeen = async (text) => {
      for (const el of await till.driver.findElements(By.xpath(`//*[normalize-space()=${JSON.stringify(text)}]`))) {
        if ((await notSeenWhole(till.driver, el)).length === 0) return el;
      }
      return null;
    };
    // No default way to give receipts: the till asks after the sale.
    await till.driver.executeScript("localStorage.removeItem('brenvik_default_receipt_method');");
    await till.resize(800, 600);
    try {
      // The cart is a drawer at this width: its button says what it holds, a scan with it open joins
      // it, and F12 charges it.
      await page.scan(goods[0].code);
      let cartText = "";
      const viewCartSays = (items) => page.waitFor(async () => {
        const [button] = await till.driver.findElements(By.xpath("//button[starts-with(normalize-space(), 'View cart')]"));
        cartText = button ? String(await till.driver.executeScript("return arguments[0].innerText;", button)) : "";
        return new RegExp(`(^|\\D)${items}\\b`).test(cartText);
      }, `View cart with ${items}`);
      await viewCartSays("1 item");
      await clickLocated(till.driver, By.xpath("//button[starts-with(normalize-space(), 'View cart')]"), "View cart could not be clicked");
      await till.driver.wait(webdriver.until.elementLocated(By.xpath("//*[@role='dialog'][@aria-label='Cart']")), 10000, "the cart drawer did not open");
      await page.scan(goods[0].code);
      await page.waitFor(async () => (await page.cartLines())[0]?.qty === 2, "the product scanned with the drawer open in its line");
      await till.screenshot("cart-drawer-scanned-800");
      await clickButton(till.driver, "Close cart");
      await viewCartSays("1 item"); // one line, of two
      const total = Number(cartText.replace(/^[\s\S]*item\s+/, "").replace(/[^\d.]/g, ""));
      assert.ok(total > 0, `the cart's total in ${JSON.stringify(cartText)}`);
      await page.press(Key.F12);
      await page.waitForPaySheet();
      const handed = Math.ceil((total + 1) / 1000) * 1000;
      await page.payCash(handed);
      const change = `Give change ₦${(handed - total).toLocaleString("en-NG")}`;
      await till.driver.wait(webdriver.until.elementLocated(By.xpath(RECEIPT)), 20000, "the receipt question");
      await page.waitFor(() => changeSeen(change), `"${change}" in sight with the question open`, 10000);
      await till.screenshot("receipt-question-800");
      // Past the note's own seven seconds, the cashier still deciding how to give the receipt.
      await holdsThroughPageTime(till.driver, 8000, async () => assert.ok(await changeSeen(change), `"${change}" still in sight with the question open`));
      await page.skipReceipt();
      await till.driver.wait(async () => (await till.driver.findElements(By.xpath(RECEIPT))).length === 0, 10000, "the question stayed");
      assert.ok(await changeSeen(change), `"${change}" still in sight once the question has closed`);
      await till.screenshot("receipt-question-closed-800");
    } catch (e) {
      await till.screenshot("failed-change-800").catch(() => {});
      throw e;
    } finally {
      await till.driver.executeScript("localStorage.setItem('brenvik_default_receipt_method', 'thermal');");
      await till.resize(1280, 800);
    }
  });

  test("with the printer out of paper the sale made with Charge says why and is recorded once", async () => {
    await printerAt("127.0.0.10");
    const before = (await salesAtDouble()).length;
    await page.scan(goods[2].code);
    await page.waitForLines(1);
    await page.pressCharge();
    await page.waitForPaySheet();
    const total = Number((await page.chargeText()).replace(/[^\d.]/g, ""));
    await page.payCash(total);
    await page.waitForSaleDone();
    await page.waitForMessage(/^The printer is out of paper\./, "the out-of-paper message");
    await till.screenshot("paper-out");
    await waitFor("the sale at the double", async () => ((await salesAtDouble()).length > before ? true : null), 60000);
    const local = await tillSql(till, "query_local", "SELECT COUNT(*) AS n FROM sales WHERE shop_id = :shop", { shop: shopId });
    assert.equal((await salesAtDouble()).length, before + 1, "one sale at the double");
    assert.equal(Number(local[0].n), before + 1, "one sale on the till");
    await printerAt("127.0.0.9");
  });

  test("a sale held with F8 comes back from Held sales", async () => {
    await page.scan(goods[0].code);
    await page.scan(goods[0].code);
    await page.waitFor(async () => (await page.cartLines())[0]?.qty === 2, "two units in the cart");
    await page.press(Key.F8);
    await page.waitForMessage("Sale suspended", "the held-sale note");
    await page.waitForLines(0);
    await page.openHeldSales();
    const [entry] = await page.heldSales();
    assert.match(entry, /^1 item Just now \D*\d/, entry);
    await till.screenshot("held-sales");
    await page.resumeFirstHeld();
    await page.waitForLines(1);
    assert.deepEqual((await page.cartLines()).map((l) => [l.name, l.qty]), [[goods[0].name, 2]]);
    // An empty cart has nothing to hold.
    await page.openMore();
    await till.driver.findElement(webdriver.By.xpath("//*[@role='menuitem'][normalize-space()='Clear cart']")).click();
    await page.waitForLines(0);
    await page.press(Key.F8);
    await page.waitForMessage("Cart is empty — nothing to suspend", "the empty-cart message");
  });

  test("F8 and the menu's Hold sale hold what a quantity box shows, typed and never left; a refused box holds nothing and puts the cashier at it", async () => {
    await page.waitForLines(0);
    await page.scan(goods[0].code);
    await page.waitForLines(1);
    const price = await charged();
    const [{ name }] = await page.cartLines();
    /** The held sale's entry read, then resumed: the quantity and the charge it comes back with. */
    const resumed = async (qty) => {
      await page.waitForMessage("Sale suspended", "the held-sale note");
      await page.waitForLines(0);
      await page.openHeldSales();
      const entries = await page.heldSales();
      assert.equal(entries.length, 1, JSON.stringify(entries));
      assert.equal(Number(entries[0].replace(/^.*Just now/, "").replace(/[^\d.]/g, "")), qty * price, entries[0]);
      await page.resumeFirstHeld();
      await page.waitForLines(1);
      assert.deepEqual((await page.cartLines()).map((l) => [l.name, l.qty]), [[name, qty]]);
      assert.equal(await charged(), qty * price);
    };
    /** A hold refused by the box: said, the cashier put at the box, the line as it was, nothing held. */
    const refusedAtBox = async (how) => {
      await page.waitFor(async () => (await page.toastShows(WHOLE)) && (await page.qtyBoxFocused(name)), `${how} refused with the box's words, the focus on the box`);
      assert.deepEqual(await page.lineReads(name), { box: "2.5", total: "—", said: WHOLE }, how);
      await page.openHeldSales();
      assert.deepEqual(await page.heldSales(), [], `${how} held nothing`);
      await page.closeHeldSales();
      // The same words again would only renew the message in sight: the next refusal is read once it has gone.
      await page.waitFor(async () => !(await page.toastShows(WHOLE)), "the refusal read and gone");
    };
    try {
      // Typed over the box, never left, then F8: the three the box and Charge show are held, not one.
      await page.typeQtyOnly(name, "3");
      await page.waitFor(async () => (await charged()) === 3 * price, "the charge for the three units typed");
      await page.press(Key.F8);
      await resumed(3);

      await page.typeQtyOnly(name, "2.5");
      await page.waitFor(async () => (await page.lineReads(name))?.said === WHOLE, "the point refused beside the box");
      await page.press(Key.F8);
      await refusedAtBox("F8");
      await till.screenshot("hold-refused-by-box");
      await page.holdFromMenu();
      await refusedAtBox("the menu's Hold sale");

      await page.typeQtyOnly(name, "2");
      await page.holdFromMenu();
      await resumed(2);
    } catch (e) {
      await till.screenshot("failed-hold-typed").catch(() => {});
      throw e;
    }
    await page.clearCart();
  });

  test("an emptied quantity box holds back F8 as Charge shows it first: the box back at the line's quantity, said, nothing held until asked again; the menu's Hold sale holds what the box shows once left", async () => {
    await page.waitForLines(0);
    await page.scan(goods[0].code);
    await page.waitForLines(1);
    const price = await charged();
    const [{ name }] = await page.cartLines();
    const SAID = "The quantity box was empty: it shows 1 again. Hold the sale again to keep 1.";
    /** The box emptied and never left, as Ctrl+A and Backspace leave it: Total and Charge with no figure. */
    const empty = async () => {
      await page.typeQtyOnly(name, "");
      await page.waitFor(async () => (await page.lineReads(name))?.box === "" && (await page.chargeText()) === "Charge —", "the emptied box, Charge with no figure");
    };
    /** Said, the cashier at the box showing one unit again, the sale still in the cart and nothing held. */
    const heldBack = async (how) => {
      await page.waitFor(async () => (await page.toastShows(SAID)) && (await page.qtyBoxFocused(name)), `${how} held back with a word, the focus on the box`);
      assert.deepEqual({ ...(await page.lineReads(name)), total: null }, { box: "1", total: null, said: null }, how);
      assert.equal(await charged(), price, `${how}: Charge for the one unit the box shows`);
      await page.openHeldSales();
      assert.deepEqual(await page.heldSales(), [], `${how} held nothing`);
      await page.closeHeldSales();
      await page.waitFor(async () => !(await page.toastShows(SAID)), "the word read and gone");
    };
    /** Held: the cart empties, and the held sale comes back with the one unit. */
    const held = async (how) => {
      await page.waitForMessage("Sale suspended", `the held-sale note after ${how}`);
      await page.waitForLines(0);
      await page.openHeldSales();
      await page.resumeFirstHeld();
      await page.waitForLines(1);
      assert.deepEqual((await page.cartLines()).map((l) => [l.name, l.qty]), [[name, 1]], how);
    };
    try {
      await empty();
      await page.press(Key.F8);
      await heldBack("F8");
      await till.screenshot("hold-emptied-box");
      // Asked again with the box as it shows: held at that quantity.
      await page.press(Key.F8);
      await held("F8 again");
      // The menu is reached by leaving the box, which shows the line's quantity again before the menu opens.
      await empty();
      await page.openMore();
      await page.waitFor(async () => (await page.lineReads(name))?.box === "1" && (await charged()) === price, "the box left for the menu at one unit, Charge for it");
      await till.driver.findElement(By.xpath("//*[@role='menuitem'][span[normalize-space()='Hold sale']]")).click();
      await held("the menu's Hold sale");
    } catch (e) {
      await till.screenshot("failed-hold-emptied").catch(() => {});
      throw e;
    }
    await page.clearCart();
  });

  test("a quantity typed and not yet left goes with the cashier who leaves the till: taken when it reads, kept as typed and refused when not", async () => {
    const menu = new SideMenu(till.driver);
    /** To Products by the side menu and back to Sales, the menu shut again. */
    const awayAndBack = async () => {
      await (await menu.open()).choose("Products");
      await menu.choose("Sales");
      await page.waitUntilShown();
      await menu.close();
      await page.waitForLines(1);
    };
    await page.waitForLines(0);
    await page.scan(goods[0].code);
    await page.waitForLines(1);
    const price = await charged();
    const [{ name }] = await page.cartLines();
    try {
      await page.typeQtyOnly(name, "3");
      await awayAndBack();
      assert.deepEqual({ ...(await page.lineReads(name)), total: null }, { box: "3", total: null, said: null });
      assert.equal(await charged(), 3 * price);
      // Refused, the box keeps what was typed and says so again; the cart holds the three it had.
      await page.typeQtyOnly(name, "2.5");
      await awayAndBack();
      assert.deepEqual(await page.lineReads(name), { box: "2.5", total: "—", said: WHOLE });
      await till.screenshot("refused-box-after-leaving");
      await page.typeQty(name, "");
      await page.waitFor(async () => (await page.lineReads(name))?.box === "3", "the empty box showing the cart's three again");
    } catch (e) {
      await till.screenshot("failed-leave-typed").catch(() => {});
      throw e;
    }
    await page.clearCart();
  });

  test("at 800x600 F8 holds the cart drawer's cart as its box shows it; with the drawer shut a refused box opens it, at the box", async () => {
    const drawer = By.xpath("//*[@role='dialog'][@aria-label='Cart']");
    const openDrawer = async () => {
      await clickLocated(till.driver, By.xpath("//button[starts-with(normalize-space(), 'View cart')]"), "View cart could not be clicked");
      await till.driver.wait(webdriver.until.elementLocated(drawer), 10000, "the cart drawer did not open");
    };
    await page.waitForLines(0);
    await till.resize(800, 600);
    try {
      await page.scan(goods[0].code);
      await page.waitFor(async () => (await lineOnScreen(till.driver, /^View cart/)) !== null, "View cart");
      await openDrawer();
      await page.waitForLines(1);
      const price = await charged();
      const [{ name }] = await page.cartLines();
      await page.typeQtyOnly(name, "3");
      await page.waitFor(async () => (await charged()) === 3 * price, "the charge for the three units typed");
      await page.press(Key.F8);
      await page.waitForMessage("Sale suspended", "the held-sale note with the drawer open");
      await page.waitForLines(0);
      await till.screenshot("drawer-held-800x600");
      await page.openHeldSales();
      await page.resumeFirstHeld();
      await page.waitForLines(1);
      assert.deepEqual((await page.cartLines()).map((l) => [l.name, l.qty]), [[name, 3]]);

      // Left refused and the drawer shut: F8 opens it at the box and its words, and holds nothing.
      await page.typeQtyOnly(name, "2.5");
      await page.waitFor(async () => (await page.lineReads(name))?.said === WHOLE, "the point refused beside the box");
      await clickButton(till.driver, "Close cart");
      await till.driver.wait(async () => (await till.driver.findElements(drawer)).length === 0, 10000, "the drawer stayed open");
      await page.waitFor(async () => {
        const [button] = await till.driver.findElements(By.xpath("//button[starts-with(normalize-space(), 'View cart')]"));
        return button ? /—/.test(String(await till.driver.executeScript("return arguments[0].innerText;", button))) : false;
      }, "View cart with no figure while the box is refused");
      await page.press(Key.F8);
      await page.waitFor(async () => (await page.toastShows(WHOLE)) && (await page.qtyBoxFocused(name)), "F8 refused with the box's words, the drawer open at the box");
      assert.deepEqual(await page.lineReads(name), { box: "2.5", total: "—", said: WHOLE });
      await till.screenshot("drawer-hold-refused-800x600");
      await page.typeQty(name, "1");
      await page.waitFor(async () => (await charged()) === price, "one unit again");
      // A cleared cart starts the sale again, the drawer shut.
      await page.openMore();
      await till.driver.findElement(By.xpath("//*[@role='menuitem'][normalize-space()='Clear cart']")).click();
      await till.driver.wait(async () => (await till.driver.findElements(drawer)).length === 0, 10000, "the drawer stayed open");
    } catch (e) {
      await till.screenshot("failed-drawer-hold").catch(() => {});
      throw e;
    } finally {
      await till.resize(1280, 800);
    }
  });

  test("a toast covers none of the till's controls at 1280x800, 1024x768 and 800x600, over the pay sheet too; a tap on it takes it down and adds nothing", async () => {
    const EMPTY = "Cart is empty — nothing to suspend";
    const itemsShown = () => lineOnScreen(till.driver, /^\d+ items?$/);
    const stocked = await tillSql(till, "query_local", "SELECT rowid AS rid, quantity FROM stock_balance_lc WHERE item_id = :item", { item: goods[2].id });
    try {
      for (const [width, height] of [[1280, 800], [1024, 768], [800, 600]]) {
        const size = `${width}x${height}`;
        await till.resize(width, height);
        await page.waitFor(async () => (await itemsShown()) === "0 items", `the empty cart at ${size}`);
        await page.press(Key.F8);
        await page.waitForMessage(EMPTY, `the empty-cart message at ${size}`);
        assert.deepEqual(await controlsUnderToasts(till.driver), [], `what the message lies over at ${size}`);
        await till.screenshot(`toast-${size}`);
        // A tap on the message is its own: it goes at once, and the tile or button under where it stood is not pressed.
        await page.tapToast(EMPTY);
        await page.waitFor(async () => (await lineOnScreen(till.driver, EMPTY)) === null, `the message taken down by the tap at ${size}`, 2000);
        assert.equal(await itemsShown(), "0 items", `the cart after the tap at ${size}`);
      }

      // At 800x600 the pay sheet reaches up to the header: a sale refused while it is open says why beside it, not over it.
      await page.scan(goods[2].code);
      await page.waitFor(async () => (await itemsShown()) === "1 item", "one line in the cart");
      await page.press(Key.F12);
      await page.waitForPaySheet();
      await tillSql(till, "execute_local", "UPDATE stock_balance_lc SET quantity = 0 WHERE item_id = :item", { item: goods[2].id });
      await clickButton(till.driver, "Complete sale");
      const refused = await page.waitForMessage(/^Insufficient stock/, "the refusal");
      assert.deepEqual(await controlsUnderToasts(till.driver), [], "what the refusal lies over with the pay sheet open");
      await till.screenshot("toast-over-pay-sheet-800x600");
      await page.tapToast(refused);
      await page.waitFor(async () => (await lineOnScreen(till.driver, /^Insufficient stock/)) === null, "the refusal taken down by the tap", 2000);
      assert.ok((await page.paySheetLines()).length > 0, "the pay sheet stays open under a tap on the message");
      await page.closePaySheet();
    } catch (e) {
      await till.screenshot("failed-toasts").catch(() => {});
      throw e;
    } finally {
      if ((await page.paySheetLines().catch(() => [])).length > 0) await page.closePaySheet().catch(() => {});
      for (const b of stocked) await tillSql(till, "execute_local", "UPDATE stock_balance_lc SET quantity = :q WHERE rowid = :rid", { q: b.quantity, rid: b.rid }).catch(() => {});
      await till.resize(1280, 800);
    }
    await page.waitForLines(1);
    await page.openMore();
    await till.driver.findElement(webdriver.By.xpath("//*[@role='menuitem'][normalize-space()='Clear cart']")).click();
    await page.waitForLines(0);
  });

  test("two held-stock notices raised together are read in turn, each for its 8 s, the first naming the one waiting", async () => {
    // Two stocked products besides the road's three, each with two units held for online buyers.
    const [a, b, c] = goods.map((g) => g.id);
    const pair = await tillSql(till, "query_local", `SELECT i.id, i.name, b.quantity AS qty, b.location_id AS place,
        (SELECT x.barcode FROM item_barcodes x WHERE x.item_id = i.id AND x.is_primary = 1 AND x.deleted_at IS NULL LIMIT 1) AS code
      FROM inventory i JOIN stock_balance_lc b ON b.item_id = i.id AND b.option_id IS NULL
      WHERE i.deleted_at IS NULL AND b.quantity BETWEEN 2 AND 9 AND i.id NOT IN (:a, :b, :c)
        AND EXISTS (SELECT 1 FROM item_barcodes x WHERE x.item_id = i.id AND x.is_primary = 1 AND x.deleted_at IS NULL)
      ORDER BY i.name LIMIT 2`, { a, b, c });
    assert.equal(pair.length, 2, "two more stocked products with barcodes");
    const { rows: places } = await h.double.control("GET", "rows?table=shop_locations");
    const place = places.find((p) => p.id === pair[0].place);
    const frees = new Date(Date.now() + 30 * 60_000).toISOString();
    await h.double.control("POST", "changes", {
      shop_id: shopId,
      changes: [
        { table: "shop_locations", row: { ...place, is_public: 1 } },
        ...pair.map((p, i) => ({ table: "held_stock", row: { id: `hold-toasts-${i}`, shop_id: shopId, item_id: p.id, option_id: null, qty: 2, frees_at: frees } })),
      ],
    });
    await waitFor("the holds and the public location on this computer", async () =>
      (await tillSql(till, "query_local", `SELECT (SELECT COUNT(*) FROM held_stock WHERE id LIKE 'hold-toasts-%')
        + (SELECT is_public FROM shop_locations WHERE id = :place) AS n`, { place: place.id }))[0].n === 3 || null, 60000);

    try {
      // All of each product's stock: its count typed for the next scan, then its barcode scanned.
      const search = await till.driver.findElement(By.css("input[aria-label='Search or scan']"));
      for (const p of pair) {
        await till.driver.executeScript("document.activeElement && document.activeElement.blur();");
        await till.driver.actions().sendKeys(`${p.qty}x`).perform();
        await page.waitFor(async () => (await search.getAttribute("placeholder")) === `Scan to add ${p.qty}`, `the count ${p.qty} for the next scan`);
        await page.scan(p.code);
        await page.waitFor(async () => (await page.cartLines()).some((l) => l.name === p.name && l.qty === p.qty), `${p.qty} of ${p.name} in the cart`);
      }
      const total = Number((await page.chargeText()).replace(/[^\d.]/g, ""));
      await noteToasts(till.driver);
      await page.press(Key.F12);
      await page.waitForPaySheet();
      await page.payCash(total);
      await page.waitForSaleDone();
      const notices = pair.map((p) => `2 of ${p.name} were held for an online order`);
      await waitForLine(till.driver, /^\d+ of .* held for an online order/, "a held notice");
      await till.screenshot("held-notices-1280x800");
      const held = await waitForToastsRead(till.driver, notices, "both held notices", 45000);
      // In the order the lines were sold, the first with the second waiting beside it, each about its 8 s.
      assert.equal(held[0].more, "1 more", `the first notice names the one waiting: ${JSON.stringify(held)}`);
      const inSight = timeInSight(held);
      assert.deepEqual(inSight.map(([text]) => notices.findIndex((w) => text.startsWith(w))), [0, 1], JSON.stringify(held));
      for (const [text, ms] of inSight) assert.ok(ms >= 7500 && ms < 12000, `"${text}" was in sight ${Math.round(ms)} ms`);
    } catch (e) {
      await till.screenshot("failed-held-notices").catch(() => {});
      throw e;
    } finally {
      await h.double.control("POST", "changes", {
        shop_id: shopId,
        changes: [{ table: "shop_locations", row: place }, ...pair.map((_, i) => ({ table: "held_stock", operation: "delete", id: `hold-toasts-${i}` }))],
      });
    }
  });

  test("at 800x600 a receipt of another shop scanned, then F8 on the empty cart a moment later: both are read, each for its time", async () => {
    const NOT_HERE = "That receipt isn't from this shop.";
    const EMPTY = "Cart is empty — nothing to suspend";
    await page.waitForLines(0);
    await till.resize(800, 600);
    try {
      await noteToasts(till.driver);
      await page.scan("BV-SAL26NOTTHISSHOP1");
      await waitForLine(till.driver, NOT_HERE, "the refusal");
      await page.press(Key.F8);
      await page.waitFor(async () => (await lineOnScreen(till.driver, "1 more")) !== null, "a message waiting");
      assert.deepEqual(await controlsUnderToasts(till.driver), [], "what the message lies over with one waiting");
      await till.screenshot("refusal-and-f8-800x600");
      const said = await waitForToastsRead(till.driver, [NOT_HERE, EMPTY], "the refusal and F8's message", 30000);
      const shown = timeInSight(said);
      assert.deepEqual(shown.map(([text]) => text), [NOT_HERE, EMPTY], JSON.stringify(said));
      for (const [text, ms] of shown) assert.ok(ms >= 3500 && ms < 7000, `"${text}" was in sight ${Math.round(ms)} ms: ${JSON.stringify(said)}`);
    } catch (e) {
      await till.screenshot("failed-refusal-and-f8").catch(() => {});
      throw e;
    } finally {
      await till.resize(1280, 800);
    }
  });

  test("three scans of one product into the focused search field make one line of 3, the field left empty after each", async () => {
    await page.press(Key.F2);
    await page.waitFor(() => till.driver.executeScript(`return document.activeElement?.getAttribute("aria-label") === "Search or scan";`), "the search field focused by F2");
    for (let n = 1; n <= 3; n++) {
      await page.scanIntoSearch(goods[0].code);
      await page.waitFor(async () => (await page.cartLines())[0]?.qty === n, `${n} of ${goods[0].name} in the cart`);
      // Well past the field's own search pause, the scanned code stays out of it.
      await holdsThroughPageTime(till.driver, 2500, async () => assert.equal(await page.searchText(), "", `the search field after scan ${n}`));
    }
    assert.deepEqual((await page.cartLines()).map((l) => [l.name, l.qty]), [[goods[0].name, 3]]);
    assert.equal(await lineOnScreen(till.driver, "Nothing found"), null, "the tiles are not filtered by the code");
    await till.screenshot("scanned-into-search");
    await page.openMore();
    await till.driver.findElement(webdriver.By.xpath("//*[@role='menuitem'][normalize-space()='Clear cart']")).click();
    await page.waitForLines(0);
  });

  test("digits ended with Enter never lead the next quantity: 5, Enter, then 2x makes the next scan 2 units, not 52", async () => {
    await till.driver.executeScript("document.activeElement && document.activeElement.blur();");
    await till.driver.actions().sendKeys("5", Key.ENTER, "2x").perform();
    const search = await till.driver.findElement(By.css("input[aria-label='Search or scan']"));
    const asked = await page.waitFor(async () => {
      const text = await search.getAttribute("placeholder");
      return text.startsWith("Scan to add") ? text : false;
    }, "the quantity for the next scan");
    assert.equal(asked, "Scan to add 2");
    await page.scan(goods[0].code);
    await page.waitFor(async () => (await page.cartLines()).length === 1, "the scanned line");
    assert.deepEqual((await page.cartLines()).map((l) => [l.name, l.qty]), [[goods[0].name, 2]]);
    await page.openMore();
    await till.driver.findElement(webdriver.By.xpath("//*[@role='menuitem'][normalize-space()='Clear cart']")).click();
    await page.waitForLines(0);
  });

  test("six scans with the Category list focused by Tab are sold and leave it on \"All categories\"; a person's letters there still choose", async () => {
    const driver = till.driver;
    const category = () => driver.executeScript(`return document.querySelector("select[aria-label='Category']")?.selectedOptions[0]?.text ?? null;`);
    const categoryFocused = () => driver.executeScript(`return document.activeElement?.getAttribute("aria-label") === "Category";`);
    const tiles = () => driver.executeScript(`return [...document.querySelectorAll(".till-tile")].map((t) => t.getAttribute("aria-label")).join("|");`);
    if ((await page.cartLines()).length > 0) await page.clearCart();
    assert.equal(await category(), "All categories");
    const everything = await page.waitFor(async () => (await tiles()) || false, "the till's products");
    // The codes start with "T", and so does a category ("Toiletries").
    const names = await driver.executeScript(`return [...document.querySelector("select[aria-label='Category']").options].map((o) => o.text);`);
    assert.ok(names.some((n) => /^t/i.test(n)), `a category the codes' first letter starts: ${names}`);
    await page.press(Key.F2);
    await page.waitFor(() => driver.executeScript(`return document.activeElement?.getAttribute("aria-label") === "Search or scan";`), "the search field focused by F2");
    await keyboardKeys(h, till, "\t");
    await page.waitFor(categoryFocused, "the Category list focused by Tab");

    const sold = new Map();
    for (const g of [...goods, ...goods]) {
      await keyboardScan(h, till, g.code);
      sold.set(g.name, (sold.get(g.name) ?? 0) + 1);
      await page.waitFor(async () => (await page.cartLines()).find((l) => l.name === g.name)?.qty === sold.get(g.name), `${g.code} scanned at the Category list sold ${g.name} (${sold.get(g.name)})`);
      assert.equal(await category(), "All categories", `the Category list after ${g.code}`);
      assert.equal(await categoryFocused(), true, `the Category list keeps the focus after ${g.code}`);
      await page.waitFor(async () => (await tiles()) === everything, `the till's products unfiltered after ${g.code}`);
    }
    assert.deepEqual((await page.cartLines()).map((l) => [l.name, l.qty]), goods.map((g) => [g.name, 2]));
    await till.screenshot("scanned-at-category");

    // A person's own letters at the list, a moment after their last key: one chooses, two at a
    // person's pace spell a name's start.
    const choose = async (letters, want) => {
      await keyboardKeys(h, till, letters, { pausesBefore: [[0, 1100], ...[...letters].slice(1).map((_l, i) => [i + 1, 200])] });
      await page.waitFor(async () => (await category()) === want, `"${letters}" typed at the Category list chose "${want}"`);
    };
    await choose("t", names.find((n) => /^t/i.test(n)));
    await page.waitFor(async () => (await tiles()) !== everything, "the till's products filtered by the category chosen");
    const dr = names.find((n) => /^dr/i.test(n));
    if (dr) await choose("dr", dr);
    await choose("a", "All categories");
    await page.waitFor(async () => (await tiles()) === everything, "the till's products unfiltered again");
    await till.driver.executeScript("document.activeElement && document.activeElement.blur();");
    await page.clearCart();
  });

  test("the tiles' pictures come from the media cache after one download each", async () => {
    const base = readFileSync(join(mediaDir, "media-base"), "utf8");
    const ca = readFileSync(join(mediaDir, "ca.pem"));
    for (const g of goods) {
      await page.searchFor(g.name);
      await page.waitFor(async () => {
        const tile = (await page.tilePictures()).find((t) => t.name === g.name);
        return tile?.loaded && tile.src.startsWith("brenvik-media:") ? tile : false;
      }, `${g.name}'s picture from the media cache`, 30000);
    }
    await till.screenshot("pictures");
    const hits = await mediaHits(base, ca);
    for (const g of goods) assert.equal(hits[`/${g.picture}/small.webp`], 1, `${g.picture} downloaded once: ${JSON.stringify(hits)}`);
    await page.searchFor("");

    // The divider dragged far right stops at 72 % of the width for the products.
    const divider = await till.driver.findElement(webdriver.By.css("[role='separator']"));
    await till.driver.actions().move({ origin: divider }).press().move({ x: 1270, y: 400 }).release().perform();
    await page.waitFor(async () => (await divider.getAttribute("aria-valuenow")) === "72", "the split to stop at 72 %", 10000);

    // On a narrow window the cart is a drawer behind a floating "View cart" with the count and total.
    await page.scan(goods[0].code);
    await page.waitForLines(1);
    await till.resize(820, 760);
    const viewCart = await till.driver.wait(webdriver.until.elementLocated(webdriver.By.xpath("//button[starts-with(normalize-space(), 'View cart')]")), 10000, "no View cart");
    assert.match(String(await till.driver.executeScript("return arguments[0].innerText;", viewCart)), /View cart\s+1 item\s+\D*\d/);
    await till.screenshot("narrow");
    await viewCart.click();
    await page.waitForLines(1);
    await till.screenshot("narrow-drawer");
    await till.driver.findElement(find.button("Close cart")).click();
    await till.resize(1280, 800);
    await page.openMore();
    await till.driver.findElement(webdriver.By.xpath("//*[@role='menuitem'][normalize-space()='Clear cart']")).click();
    await page.waitForLines(0);
  });

  test("a transfer taken before a unit came off is more than the total: named on the sheet, removed, then the sale records the total", async () => {
    const naira = (n) => "₦" + n.toLocaleString("en-NG", { maximumFractionDigits: 2 });
    await page.scan(goods[0].code);
    await page.scan(goods[0].code);
    await page.waitFor(async () => (await page.cartLines())[0]?.qty === 2, "two units in the cart");
    const two = Number((await page.chargeText()).replace(/[^\d.]/g, ""));
    const one = two / 2;
    assert.ok(Number.isInteger(one) && one >= 2, `a whole unit price: ${one}`);
    const transfer = one + Math.floor(one / 2); // more than one unit, less than two
    await page.pressCharge();
    await page.waitForPaySheet();
    await page.payPart("Transfer", transfer);
    await page.waitFor(async () => (await page.paySheetLines()).includes(`${naira(transfer)} paid of ${naira(two)}`), "the part payment");
    await page.closePaySheet();

    await page.takeOneOff(goods[0].name);
    await page.waitFor(async () => (await page.cartLines())[0]?.qty === 1, "one unit left");
    await page.pressCharge();
    await page.waitForPaySheet();
    const surplus = `${naira(transfer - one)} more than the total was paid by Shop bank account. Remove that payment and take what's left.`;
    await page.waitFor(async () => (await page.paySheetLines()).includes(surplus), "the surplus named on the sheet");
    assert.ok((await page.paySheetLines()).includes(`${naira(transfer)} paid of ${naira(one)}`));
    assert.deepEqual(await page.payButton(), { label: "Only cash can be more than what's due", enabled: false });
    await till.screenshot("transfer-over-total");
    await page.press(Key.ENTER); // Enter does not complete it either
    assert.equal((await tillSql(till, "query_local", "SELECT COUNT(*) AS n FROM sales WHERE deposit > total_price + tax_amount - discount"))[0].n, 0);

    await clickButton(till.driver, "Remove payment");
    await clickButton(till.driver, "Transfer", { scope: "//section[contains(@class,'pay-sheet')]" });
    await page.waitFor(async () => (await page.payButton()).label === "Complete sale", "Complete sale");
    await clickButton(till.driver, "Complete sale");
    const done = await page.waitForSaleDone();
    assert.ok(!done.join(" ").includes("Give change"), done.join(" | "));
    const [sale] = await tillSql(till, "query_local", "SELECT id, deposit, amount_due FROM sales WHERE shop_id = :shop ORDER BY created_at DESC LIMIT 1", { shop: shopId });
    assert.deepEqual([sale.deposit, sale.amount_due], [one, 0]);
    const paid = await tillSql(till, "query_local", "SELECT amount FROM transactions WHERE sales_id = :id", { id: sale.id });
    assert.deepEqual(paid.map((t) => t.amount), [one]);
    await waitFor("the sale at the double", async () => (await h.double.control("GET", "rows?table=sales")).rows.find((r) => r.id === sale.id) ?? null, 60000);
  });

  test("a fractional discount typed key by key is applied as typed; a quantity, a discount and an amount past what they can be stay as typed, refused", async () => {
    await page.scan(goods[1].code);
    await page.waitForLines(1);
    const price = Number((await page.chargeText()).replace(/[^\d.]/g, ""));
    const [line] = await page.cartLines();

    // More than the shelf holds: the box keeps it and says so, and the sale waits for it to be fixed.
    await page.typeQty(line.name, "999999");
    await page.waitForMessage(/^Only \d+ in stock$/, "the quantity's refusal");
    assert.deepEqual((await page.cartLines()).map((l) => l.qty), [999999], "the box still holds what was typed");
    await page.press(Key.F12);
    // Said a second time, by the toast over the header.
    await page.waitFor(async () => (await screenLines(till.driver)).filter((l) => /^Only \d+ in stock$/.test(l)).length === 2, "the charge held back with the same words");
    assert.equal((await till.driver.findElements(By.css("section.pay-sheet"))).length, 0, "no pay sheet for a quantity the box does not show");
    await till.screenshot("quantity-refused");
    await page.typeQty(line.name, "1");
    await page.waitFor(async () => (await page.lineShows(/^Only \d+ in stock$/)) === null, "the refusal gone once fixed");
    assert.equal(Number((await page.chargeText()).replace(/[^\d.]/g, "")), price);

    // A point or a comma is a key like any other: "2.5" stays in the box, refused beside it, and no
    // figure is worked out from it (it once sold 25); "1,500" is fifteen hundred, never 1500 made
    // from a swallowed comma. A quantity typed and not yet left counts at once.
    await page.typeQtyOnly(line.name, "2");
    await page.waitFor(async () => (await charged()) === price * 2, "the charge for the two units typed, before the box is left");
    await page.typeQty(line.name, "2.5");
    await page.waitFor(async () => (await page.lineReads(line.name))?.said === "Whole numbers only", "the point refused beside the box");
    assert.deepEqual(await page.lineReads(line.name), { box: "2.5", total: "—", said: "Whole numbers only" });
    assert.equal(await page.totalText(), "—");
    assert.equal(await page.chargeText(), "Charge —");
    await page.press(Key.F12);
    await page.waitFor(async () => (await screenLines(till.driver)).filter((l) => l === "Whole numbers only").length === 2, "the charge held back with the same words");
    assert.equal((await till.driver.findElements(By.css("section.pay-sheet"))).length, 0, "no pay sheet while the box holds 2.5");
    await till.screenshot("quantity-point-refused");
    await page.typeQty(line.name, "1,500");
    await page.waitFor(async () => /^Only \d+ in stock$/.test((await page.lineReads(line.name))?.said ?? ""), "1,500 read as fifteen hundred, past the stock");
    assert.deepEqual({ ...(await page.lineReads(line.name)), said: null }, { box: "1,500", total: "—", said: null });
    assert.equal(await page.chargeText(), "Charge —");
    await page.typeQty(line.name, "1");
    await page.waitFor(async () => (await charged()) === price, "the charge back to one unit once fixed");
    assert.equal((await page.lineReads(line.name)).said, null);

    await clickButton(till.driver, "Add discount");
    const field = await till.driver.findElement(By.css("input[aria-label='Discount']"));
    await retypeAsPerson(field, "150");
    await page.waitForMessage("A discount can't be more than 100%", "the discount's refusal");
    assert.equal(await field.getAttribute("value"), "150");
    await retypeAsPerson(field, "2.5");
    assert.equal(await field.getAttribute("value"), "2.5");
    await clickButton(till.driver, "Apply");
    await page.waitForMessage("2.5% discount", "the discount chip");
    await page.waitForMessage("Discount (2.5%)", "the discount row");
    const total = Math.round(price * 97.5) / 100;
    assert.equal(Number((await page.chargeText()).replace(/[^\d.]/g, "")), total);
    await till.screenshot("fractional-discount");

    // An amount with a point too many is no amount: kept as typed, said so, and nothing can be paid with it.
    await page.pressCharge();
    await page.waitForPaySheet();
    const amount = await page.typeAmount("1.500.50");
    await page.waitForMessage("Type the amount as a number, like 1500 or 1500.50", "the amount's refusal");
    assert.equal(await amount.getAttribute("value"), "1.500.50");
    assert.deepEqual(await page.payButton(), { label: "Enter an amount", enabled: false });
    await till.screenshot("amount-refused");
    await page.closePaySheet();
    await page.openMore();
    await till.driver.findElement(By.xpath("//*[@role='menuitem'][normalize-space()='Clear cart']")).click();
    await page.waitForLines(0);
  });

  test("four card accounts: the payments screen's POS filter lists them with an older pos account; at the till Card searches them, Enter picks, Enter completes", async () => {
    // The back office's side: three more card terminals for the owner, and an account of an older "pos" type.
    const seed = await h.double.control("GET", "seed");
    const owner = seed.users.find((u) => u.email === "owner@shop.test").id;
    const types = (await h.double.control("GET", "rows?table=payment_method_types")).rows;
    const cardType = types.find((t) => t.code === "card_pos");
    assert.ok(cardType, "the double seeds the card type as card_pos");
    await h.double.change("payment_method_types", { id: "pt-old-pos", code: "pos", label: "POS" }, shopId);
    const accounts = [
      { id: "pm-monie", name: "Moniepoint", type_id: cardType.id, terminal_id: "MP-77" },
      { id: "pm-zenith", name: "Zenith card", type_id: cardType.id, bank_code: "057", acct_no: "0123456789" },
      { id: "pm-opay", name: "Opay", type_id: cardType.id, terminal_id: "OP-1" },
      { id: "pm-old", name: "Old POS", type_id: "pt-old-pos", terminal_id: "OLD-1" },
    ];
    for (const a of accounts) {
      await h.double.change("shop_payment_methods", { shop_id: shopId, is_active: 1, is_default: 0, ...a }, shopId);
      await h.double.change("member_payment_methods", { id: `mpm-${a.id}`, shop_id: shopId, user_id: owner, method_id: a.id, is_default: 0, is_active: 1 }, shopId);
    }
    await waitFor("the new accounts on the till", async () =>
      (await tillSql(till, "query_local", "SELECT COUNT(*) AS n FROM member_payment_methods WHERE id LIKE 'mpm-pm-%'"))[0].n === 4, 60000);

    await (await new SideMenu(till.driver).open()).choose("Payments");
    const payments = await new PaymentsPage(till.driver).waitUntilShown();
    await payments.filterType("POS");
    await page.waitFor(async () => (await payments.rows()).length === 5, "five POS accounts");
    assert.deepEqual((await payments.rows()).map((r) => r[0].split("\n")[0]), ["Card terminal", "Moniepoint", "Old POS", "Opay", "Zenith card"]);
    await till.screenshot("payments-pos-filter");

    // The till, from the side menu: one product charged by card, the account found by its name.
    await (await new SideMenu(till.driver).open()).choose("Sales");
    await page.waitUntilShown();
    await page.scan(goods[2].code);
    await page.waitForLines(1);
    const total = Number((await page.chargeText()).replace(/[^\d.]/g, ""));
    await page.pressCharge();
    await page.waitForPaySheet();
    await clickButton(till.driver, "Card", { scope: "//section[contains(@class,'pay-sheet')]" });
    assert.deepEqual(await page.accountChoices(), ["Card terminal TERM-0001", "Moniepoint MP-77", "Opay OP-1", "Zenith card •••• 6789"]);
    await till.screenshot("card-accounts-list");
    await page.searchAccounts("visa");
    await page.waitFor(async () => (await page.paySheetLines()).includes("No accounts match"), "no match for visa");
    await page.searchAccounts("monie");
    await page.waitFor(async () => (await page.accountChoices()).length === 1, "only Moniepoint left");
    await page.press(Key.ENTER);
    await page.waitFor(async () => (await page.chosenAccount()) === "Moniepoint MP-77", "Moniepoint chosen");
    await till.screenshotAtSize("card-accounts-1024");
    // The amount field has the focus now: Enter presses "Complete sale" and the card pays the total.
    await page.press(Key.ENTER);
    await page.waitForSaleDone();
    const [sale] = await tillSql(till, "query_local", "SELECT id, deposit FROM sales WHERE shop_id = :shop ORDER BY created_at DESC LIMIT 1", { shop: shopId });
    assert.equal(sale.deposit, total);
    const paid = await tillSql(till, "query_local", "SELECT payment_method_id, amount FROM transactions WHERE sales_id = :id", { id: sale.id });
    assert.deepEqual(paid.map((t) => [t.payment_method_id, t.amount]), [["pm-monie", total]]);
    await waitFor("the card payment at the double", async () =>
      (await h.double.control("GET", "rows?table=transactions")).rows.find((t) => t.sales_id === sale.id && t.payment_method_id === "pm-monie") ?? null, 60000);
  });

  test("taking a cashier's last unit off a line needs a manager's PIN, checked at the double", async () => {
    // The owner asks for a manager's PIN on removals; the owner, the cashier and the manager have PINs.
    const api = async (who, method, path, body) => {
      const { access_token: token } = await h.double.signIn(who);
      const res = await fetch(`${h.double.base}/v1/shops/${shopId}/pins${path}`, {
        method, headers: { "content-type": "application/json", authorization: `Bearer ${token}` }, body: JSON.stringify(body),
      });
      assert.equal(res.status, 200, await res.text());
    };
    await api({}, "PUT", "/settings", { voidsNeedPin: true });
    await api({}, "PUT", "/me", { pin: "9753" });
    await api({ email: "cashier@shop.test" }, "PUT", "/me", { pin: "2468" });
    await api({ email: "manager@shop.test" }, "PUT", "/me", { pin: "1357" });

    // The owner makes this computer a shared device and the cashier signs in with their PIN.
    const header = new DashboardHeader(till.driver);
    await header.openAccountMenu();
    await header.choose("Use as shared device");
    await till.driver.wait(webdriver.until.elementLocated(find.heading("Use as shared device?")), 5000);
    await till.driver.findElement(find.button("Turn on")).click();
    const picker = await new StaffPickerPage(till.driver).waitFor();
    assert.equal(await picker.signIn("Chidi Eze", "2468"), null);
    await page.open();

    await page.scan(goods[1].code);
    await page.waitForLines(1);
    await page.binLine(goods[1].name);
    await page.waitFor(async () => (await till.driver.findElements(find.heading("Manager approval"))).length > 0, "the manager approval");
    assert.equal((await page.cartLines()).length, 1, "the line stays until a manager approves");
    await till.screenshot("manager-approval");
    await page.approveAs("Bola Adeyemi", "1357");
    await page.waitForLines(0);
    const { requests } = await h.double.control("GET", "requests");
    const approvals = requests.filter((r) => r.method === "POST" && r.path.endsWith("/pins/approvals"));
    assert.equal(approvals.length, 1, "one approval asked of the double");
    assert.equal(approvals[0].status ?? 200, 200);
  });
});
