// A barcode scanner on a loaded machine and in boxes meant for numbers. Its keys are stamped a few
// milliseconds apart but handed to the page seconds apart: into the till's focused search field and
// with nothing focused, each burst is one scan, with no "New product" dialog for a part of it and no
// part of it left in the field; so is every one of 20 codes and 20 dashed codes whose first keys come
// at once and the rest 286 to 525 ms late. A code scanned into a stock count's count box (where the
// focus goes after a count's Enter) finds its line and is never a count; one into a cart line's
// quantity box is sold and leaves that quantity alone. A scanner's Enter never presses the button a
// click left focused: the count's view, the till's tile. Two codes scanned into the count's search in
// a row, the first on no line, are two scans: nothing of either is left there. No key of a scan presses
// a focused control: a space inside a code leaves the shared-code chooser's focused choice alone, and
// a code parted by a loaded machine's pause, its Enter too, never toggles the till's focused "On
// sale"; a person's own space or Enter still presses.
import assert from "node:assert/strict";
import { after, before, describe, test } from "node:test";
import webdriver from "selenium-webdriver";
import { tillSql } from "../lib/native.mjs";
import { Harness, missingForScreens } from "../lib/harness.mjs";
import { BUSY_MACHINE, keyboardKeys, keyboardScan, keyboardScanParted, replaceText, retypeAsPerson, scannerBurst } from "../lib/scanner.mjs";
import { markToasts, waitForLine, waitForNoLine, waitForToast } from "../lib/screen.mjs";
import { signInThroughDouble } from "../lib/session.mjs";
import { waitForShopStock } from "../lib/shopStock.mjs";
import { PurchasePage } from "../pages/BuyingPages.mjs";
import { StockCountPage } from "../pages/StockCountPage.mjs";
import { TillPage } from "../pages/TillPage.mjs";

const { By, Key, until } = webdriver;

describe("scanner bursts", { skip: missingForScreens() ?? false }, () => {
  /** @type {Harness} */
  let h;
  let program;
  /** Two stocked products given codes of their own: one with letters and a dash, one of digits. */
  let goods;

  before(async () => {
    h = await Harness.open("scanner-bursts");
    program = await h.startProgram("till");
    await program.resize(1280, 800);
    await signInThroughDouble(program, h.double);
    await waitForShopStock(program, h.double);
  });
  after(async () => h?.close());

  test("a code scanned into the next line's count box, or with a button focused, finds its line; no count is typed or saved", async () => {
    const count = await new StockCountPage(program.driver).open();
    const lines = await count.lines();
    const [first, next] = lines;
    const scanned = lines.slice(2).find((l) => !l.variant && /^[\w-]{6,20}$/.test(l.barcode));
    assert.ok(first && !first.variant && next && !next.variant && scanned, `two products to count, one further on with a barcode: ${JSON.stringify(lines.slice(0, 5))}`);

    // With a view's button focused by a click, a scanner's keys find their line, and its Enter is
    // not the button's.
    const other = lines.slice(2).find((l) => !l.variant && l.name !== scanned.name && /^[\w-]{6,20}$/.test(l.barcode));
    assert.ok(other, "a second product further on with a barcode");
    await program.driver.findElement(By.xpath("//*[@role='tab'][normalize-space()='To count']")).click();
    await keyboardScan(h, program, other.barcode);
    await program.driver.wait(async () => (await count.focusedLine()) === other.name, 15000, "the line of the code scanned with a button focused");
    assert.equal((await count.line(other.name)).counted, "", "no count typed by the scan");

    const { onRecord } = await count.line(first.name);
    await count.count(first.name, onRecord);
    await program.driver.wait(async () => (await count.focusedLine()) === next.name, 10000, "the next line's box focused after Enter");

    await scannerBurst(program.driver, scanned.barcode);
    await program.driver.wait(async () => (await count.focusedLine()) === scanned.name, 10000, "the scanned product's line found");
    assert.equal((await count.line(next.name)).counted, "", "nothing typed into the box the scan came to");
    assert.equal((await count.line(scanned.name)).counted, "", "nor into the found line's");

    // A code that no line has is said so, and is no count either.
    const toasts = await markToasts(program.driver);
    await scannerBurst(program.driver, "0123456789012");
    await waitForToast(program.driver, toasts, "No product with this barcode in this count", "the unknown code's message");
    assert.equal((await count.line(scanned.name)).counted, "");
    await program.screenshot("count-box-scanned");
    assert.doesNotMatch(await count.summary(), /over|short/, "only the one typed count, which matches");

    // Into the search box, where the keys stay however the lines are drawn again as they come: a code
    // no line has leaves the box with its word, so the code scanned next finds its line rather than
    // being added to the first.
    const noLine = "No product with this barcode in this count";
    await waitForNoLine(program.driver, noLine, "the last scan's message", 15000);
    const search = await program.driver.findElement(By.css("input[aria-label='Search or scan']"));
    await search.click();
    await keyboardScan(h, program, "0123456789012");
    await waitForLine(program.driver, noLine, "the message of the code scanned into the search");
    const inSearch = () => program.driver.executeScript(`return document.activeElement?.getAttribute("aria-label") === "Search or scan";`);
    assert.deepEqual([await search.getAttribute("value"), await inSearch()], ["", true], "the search left empty, and still focused");
    await keyboardScan(h, program, other.barcode);
    await program.driver.wait(async () => (await count.focusedLine()) === other.name, 15000).catch(async (e) => {
      throw new Error(`the second code scanned into the search: the search reads "${await search.getAttribute("value")}"`, { cause: e });
    });
    assert.equal(await search.getAttribute("value"), "", "no code left in the search");
    assert.equal((await count.line(other.name)).counted, "", "no count typed by the scans");
  });

  test("keys stamped as a scanner's but handled seconds apart are one scan, into the focused search field and with nothing focused", async () => {
    const rows = await tillSql(program, "query_local", `SELECT i.id, i.name, i.shop_id FROM inventory i
      WHERE i.deleted_at IS NULL AND EXISTS (SELECT 1 FROM stock_balance_lc b WHERE b.item_id = i.id AND b.quantity > 2)
      ORDER BY i.name LIMIT 2`);
    assert.equal(rows.length, 2, "the demo shop has stocked products");
    goods = rows.map((r, i) => ({ ...r, code: ["LL-1000", "4006381333931"][i] }));
    for (const g of goods) {
      await tillSql(program, "execute_local", "INSERT INTO item_barcodes (id, shop_id, item_id, barcode, is_primary) VALUES (:id, :shop, :item, :code, 1)",
        { id: `bc-burst-${g.id}`, shop: g.shop_id, item: g.id, code: g.code });
    }
    const till = await new TillPage(program.driver).open();
    // Nothing opens over the till while a burst comes in: no "New product" for a cut code.
    const noDialog = async (what) =>
      assert.equal((await program.driver.findElements(By.css('[aria-modal="true"]'))).length, 0, `no dialog ${what}`);

    await till.press(Key.F2);
    await till.waitFor(() => program.driver.executeScript(`return document.activeElement?.getAttribute("aria-label") === "Search or scan";`), "the search field focused by F2");
    await scannerBurst(program.driver, goods[0].code, { handledMs: BUSY_MACHINE });
    await till.waitFor(async () => (await till.cartLines()).some((l) => l.name === goods[0].name && l.qty === 1), "the scan into the field in the cart");
    await noDialog("after the scan into the field");
    assert.equal(await till.searchText(), "", "no part of the code left in the field");

    await scannerBurst(program.driver, goods[1].code, { blur: true, enter: false, handledMs: BUSY_MACHINE });
    await till.waitFor(async () => (await till.cartLines()).some((l) => l.name === goods[1].name && l.qty === 1), "the scan with nothing focused in the cart");
    await noDialog("after the scan with nothing focused");
    assert.deepEqual((await till.cartLines()).map((l) => [l.name, l.qty]).sort(), goods.map((g) => [g.name, 1]).sort());
    await program.screenshot("late-bursts-sold");
  });

  test("a code scanned into a cart line's quantity box is sold, and that quantity stays as it was", async () => {
    assert.ok(goods, "the products were sold above");
    const till = new TillPage(program.driver);
    const box = await program.driver.findElement(By.xpath(`//*[@aria-label='Cart']//*[@role='group'][@aria-label=${JSON.stringify(goods[0].name)}]//input[@aria-label='Quantity']`));
    await box.click();
    await scannerBurst(program.driver, goods[1].code);
    await till.waitFor(async () => (await till.cartLines()).some((l) => l.name === goods[1].name && l.qty === 2), "the scanned product sold once more");
    await program.driver.executeScript("document.activeElement && document.activeElement.blur();");
    await program.screenshot("quantity-box-scanned");
    assert.equal((await till.cartLines()).find((l) => l.name === goods[0].name)?.qty, 1, "the box's own line keeps its quantity");
  });

  test("a line's own code scanned into its focused quantity box is one more unit: the box, Charge and the recorded sale agree; 3 typed there first sells 4", async () => {
    assert.ok(goods, "the products were sold above");
    const till = new TillPage(program.driver);
    if ((await till.cartLines()).length > 0) await till.clearCart();
    const g = goods[1];
    await till.scan(g.code);
    await till.waitForLines(1);
    const charged = async () => Number((await till.chargeText()).replace(/[^\d.]/g, ""));
    const price = await charged();
    /** Waits until the line's box reads `qty` and Charge is for that many. */
    const reads = (qty, what) => till.waitFor(async () => (await till.lineReads(g.name))?.box === String(qty) && (await charged()) === qty * price, what);
    const salesBefore = new Set((await tillSql(program, "query_local", "SELECT id FROM sales")).map((r) => r.id));
    try {
      // A click into the box, then a scanner's burst and Enter through the keyboard.
      await till.clickQty(g.name);
      await keyboardScan(h, program, g.code);
      await reads(2, "the box and Charge at the two units scanned");
      assert.ok(await till.qtyBoxFocused(g.name), "the box keeps the focus");
      // 3 typed and not left, then a burst handed over as a loaded machine does.
      await till.typeQtyOnly(g.name, "3");
      await reads(3, "the three typed");
      await scannerBurst(program.driver, g.code, { handledMs: BUSY_MACHINE });
      await reads(4, "the three typed and the one scanned");
      await program.screenshot("own-box-scanned");
      // F12 from the box: the sale goes at what the box shows.
      await till.press(Key.F12);
      await till.waitForPaySheet();
      assert.equal(await charged(), 4 * price, "charged for four");
      await till.payCash(Math.ceil((4 * price + 1) / 1000) * 1000);
      await till.waitForSaleDone();
      const [sale] = await till.waitFor(async () => {
        const rows = await tillSql(program, "query_local", `SELECT s.id, s.total_price,
          (SELECT SUM(i.quantity) FROM sold_items i WHERE i.sales_id = s.id AND i.item_id = :item) AS units FROM sales s`, { item: g.id });
        const fresh = rows.filter((r) => !salesBefore.has(r.id));
        return fresh.length > 0 ? fresh : null;
      }, "the sale recorded on the till");
      assert.deepEqual([Number(sale.units), Number(sale.total_price)], [4, 4 * price], "the recorded sale holds the four units");
    } catch (e) {
      await program.screenshot("failed-own-box-scanned").catch(() => {});
      throw e;
    }
    // The receipt question, where the till has no way set to give one, holds the page until answered.
    if ((await program.driver.findElements(By.xpath("//*[@role='dialog'][.//h2[normalize-space()='Receipt']]"))).length > 0) await till.skipReceipt();
  });

  test("at 800x600, in the cart drawer, a line's own code scanned into its box is held by F8 with the unit scanned", async () => {
    assert.ok(goods, "the products were sold above");
    const till = new TillPage(program.driver);
    await till.waitFor(async () => (await program.driver.findElements(By.xpath("//*[@role='dialog']"))).length === 0, "nothing open over the till");
    if ((await till.cartLines()).length > 0) await till.clearCart();
    const g = goods[0];
    const drawer = By.xpath("//*[@role='dialog'][@aria-label='Cart']");
    await program.resize(800, 600);
    try {
      await till.scan(g.code);
      await till.waitFor(async () => (await program.driver.findElements(By.xpath("//button[starts-with(normalize-space(), 'View cart')]"))).length > 0, "View cart");
      await program.driver.findElement(By.xpath("//button[starts-with(normalize-space(), 'View cart')]")).click();
      await program.driver.wait(until.elementLocated(drawer), 10000, "the cart drawer did not open");
      await till.clickQty(g.name);
      await keyboardScan(h, program, g.code);
      await till.waitFor(async () => (await till.lineReads(g.name))?.box === "2", "the box at the two units scanned");
      await program.screenshot("own-box-scanned-800x600");
      await till.press(Key.F8);
      await waitForLine(program.driver, "Sale suspended", "the held-sale note");
      await till.openHeldSales();
      await till.resumeFirstHeld();
      await till.waitFor(async () => (await till.cartLines()).some((l) => l.name === g.name && l.qty === 2), "the held sale back with both units");
    } catch (e) {
      await program.screenshot("failed-own-box-scanned-800x600").catch(() => {});
      throw e;
    } finally {
      await program.resize(1280, 800);
    }
  });

  test("a tile tapped, then a scan: the scanned product is sold, and the tapped one only by its tap", async () => {
    assert.ok(goods, "the products were sold above");
    const till = new TillPage(program.driver);
    const qty = async (name) => (await till.cartLines()).find((l) => l.name === name)?.qty ?? 0;
    const [tapped, scanned] = [await qty(goods[0].name), await qty(goods[1].name)];
    await till.tap(goods[0].name);
    await till.waitFor(async () => (await qty(goods[0].name)) === tapped + 1, "the tapped tile's product sold once");
    assert.equal(await program.driver.executeScript("return document.activeElement?.getAttribute('aria-label');"), goods[0].name, "the tapped tile has the focus");
    await keyboardScan(h, program, goods[1].code);
    await till.waitFor(async () => (await qty(goods[1].name)) === scanned + 1, "the scanned product sold");
    await program.screenshot("tile-then-scan");
    assert.equal(await qty(goods[0].name), tapped + 1, "the tile was not pressed again by the scanner's Enter");
  });

  test("20 codes and 20 dashed codes into the focused field, their last keys handed over 286 to 525 ms late, are 40 scans", async () => {
    const rows = await tillSql(program, "query_local", `SELECT i.id, i.name, i.shop_id FROM inventory i
      WHERE i.deleted_at IS NULL AND i.id NOT IN (:a, :b) AND EXISTS (SELECT 1 FROM stock_balance_lc b WHERE b.item_id = i.id AND b.quantity > 20)
      ORDER BY i.name LIMIT 2`, { a: goods[0].id, b: goods[1].id });
    assert.equal(rows.length, 2, "two more products with stock for 20");
    const [plain, dashed] = rows.map((r, i) => ({ ...r, code: ["5901234123457", "990123458"][i] }));
    for (const g of [plain, dashed]) {
      await tillSql(program, "execute_local", "INSERT INTO item_barcodes (id, shop_id, item_id, barcode, is_primary) VALUES (:id, :shop, :item, :code, 1)",
        { id: `bc-late-${g.id}`, shop: g.shop_id, item: g.id, code: g.code });
    }
    const till = new TillPage(program.driver);
    await till.press(Key.F2);
    await till.waitFor(() => program.driver.executeScript(`return document.activeElement?.getAttribute("aria-label") === "Search or scan";`), "the search field focused by F2");
    // The first keys handed over at once; the rest late, the page now free, now busy, as a machine at a
    // load of 37 to 39 hands them over. A late key after the fifth, the tenth and the last one.
    const late = (n) => 286 + ((n * 37) % 240);
    const shapes = [
      { code: plain.code, name: plain.name, gaps: (n) => [0, 0, 0, 0, late(n), 0, 0, 0, 0, { busy: late(n + 1) }, 0, 0, late(n + 2)] },
      // Typed with its dashes, as a scanner reads some labels; the till finds it by its digits.
      { code: "990-123-458", name: dashed.name, gaps: (n) => [0, 0, 0, 0, late(n), 0, 0, 0, 0, { busy: late(n + 1) }, late(n + 2)] },
    ];
    for (const { code, name, gaps } of shapes) {
      for (let n = 1; n <= 20; n++) {
        await scannerBurst(program.driver, code, { handledMs: gaps(n) });
        await till.waitFor(async () => (await till.cartLines()).find((l) => l.name === name)?.qty === n, `${code} scanned ${n} times makes ${n}`);
        assert.equal(await till.searchText(), "", `no part of ${code} left in the field after scan ${n}`);
        assert.equal((await program.driver.findElements(By.css('[aria-modal="true"]'))).length, 0, `no dialog after scan ${n} of ${code}`);
      }
    }
    await program.screenshot("late-codes-sold");
    const lines = await till.cartLines();
    assert.deepEqual([plain, dashed].map((g) => lines.find((l) => l.name === g.name)?.qty), [20, 20]);
  });

  test("with the shared-code chooser open and a choice focused by Tab, codes with spaces press nothing; a person's space picks", async () => {
    assert.ok(goods, "the products were sold above");
    const till = new TillPage(program.driver);
    const driver = program.driver;
    const rows = await tillSql(program, "query_local", `SELECT i.id, i.name, i.shop_id FROM inventory i
      WHERE i.deleted_at IS NULL AND i.is_active = 1 AND i.id NOT IN (:a, :b)
        AND EXISTS (SELECT 1 FROM stock_balance_lc b WHERE b.item_id = i.id AND b.quantity > 2)
        AND NOT EXISTS (SELECT 1 FROM item_options o WHERE o.item_id = i.id AND o.deleted_at IS NULL)
      ORDER BY i.name LIMIT 2`, { a: goods[0].id, b: goods[1].id });
    assert.equal(rows.length, 2, "two more stocked products");
    // One code in two spellings, as an older version kept it: neither holds "Hxb-700" as scanned.
    for (const [r, code] of [[rows[0], "HXB-700"], [rows[1], "hxb-700"]]) {
      await tillSql(program, "execute_local", "INSERT INTO item_barcodes (id, shop_id, item_id, barcode, is_primary) VALUES (:id, :shop, :item, :code, 0)",
        { id: `bc-shared-${r.id}`, shop: r.shop_id, item: r.id, code });
    }
    const chooser = By.xpath("//*[@role='dialog'][.//h2[normalize-space()='Which product is it?']]");
    const focused = () => driver.executeScript(`const a = document.activeElement;
      return a?.classList.contains("shared-code-choice") ? a.querySelector("strong")?.innerText.trim() : a?.innerText?.trim() || a?.tagName;`);
    const before = await till.cartLines();
    await till.scan("Hxb-700");
    await driver.wait(until.elementLocated(chooser), 15000, "the chooser for the shared code");
    const choices = await driver.executeScript(`return [...document.querySelectorAll(".shared-code-choice strong")].map((s) => s.innerText.trim());`);
    assert.deepEqual([...choices].sort(), rows.map((r) => r.name).sort(), "both products offered");

    // Tab onto each control of the chooser in turn, and scan a code with spaces at it (no Enter). The
    // next Tab moving on is the sign the scan's keys were handled: the chooser must still be there.
    const stops = [choices[0], choices[1], "Cancel"];
    await keyboardKeys(h, program, "\t");
    await till.waitFor(async () => (await focused()) === stops[0], `"${stops[0]}" focused by Tab`);
    for (const [n, code] of ["HXC 123", "HXQ 77 1", "HXW 55"].entries()) {
      await keyboardScan(h, program, code, { enter: false });
      await keyboardKeys(h, program, "\t");
      const next = stops[(n + 1) % stops.length];
      await till.waitFor(async () => (await driver.findElements(chooser)).length === 1 && (await focused()) === next, `the chooser still open after "${code}" at "${stops[n]}", "${next}" focused by Tab`).catch(async (e) => {
        await program.screenshot("chooser-pressed-by-scan");
        throw new Error(`${e.message}; focused: ${await focused()}; the cart: ${JSON.stringify(await till.cartLines())}`, { cause: e });
      });
    }
    assert.deepEqual(await till.cartLines(), before, "nothing joined the cart from the scans");
    await program.screenshot("chooser-after-scans");

    // A person's own space on the focused choice picks it.
    await keyboardKeys(h, program, " ");
    await till.waitFor(async () => (await driver.findElements(chooser)).length === 0, "the chooser closed by the person's space");
    const had = before.find((l) => l.name === choices[0])?.qty ?? 0;
    await till.waitFor(async () => (await till.cartLines()).some((l) => l.name === choices[0] && l.qty === had + 1), `"${choices[0]}" joined the cart once`);
  });

  test("a code parted by a loaded machine's pause, and its Enter, never toggle the focused \"On sale\"", async () => {
    const till = new TillPage(program.driver);
    const driver = program.driver;
    const onSale = () => driver.findElement(By.xpath("//button[normalize-space()='On sale']"));
    await (await onSale()).click();
    await till.waitFor(async () => (await (await onSale()).getAttribute("aria-pressed")) === "true", '"On sale" pressed by its click');
    const onSaleFocused = () => driver.executeScript(`return document.activeElement?.innerText?.trim() === "On sale";`);
    assert.equal(await onSaleFocused(), true, '"On sale" has the focus after its click');
    // Each code parted by the machine (none long enough to be a code on its own, so that nothing is
    // looked up), then the person's Tab away and Shift+Tab back: once "On sale" has the focus again,
    // the code's keys were handled.
    const parted = [
      { pieces: ["HX12", "\n"], pauseMs: 165 },
      { pieces: ["HX", "W55\n"], pauseMs: 140 },
      { pieces: ["HXQ 7", "7 1\n"], pauseMs: 160 },
      { pieces: ["HXC", " 12 3\n"], pauseMs: 120 },
    ];
    for (const { pieces, pauseMs } of parted) {
      const what = JSON.stringify(pieces.join(` (${pauseMs} ms) `));
      await keyboardScanParted(h, program, pieces, pauseMs);
      await keyboardKeys(h, program, "\t");
      await till.waitFor(async () => !(await onSaleFocused()), `the focus moved on from "On sale" by Tab after ${what}`);
      await keyboardKeys(h, program, "⇤");
      await till.waitFor(onSaleFocused, `"On sale" focused again by Shift+Tab after ${what}`);
      assert.equal(await (await onSale()).getAttribute("aria-pressed"), "true", `"On sale" left pressed by ${what}`);
    }
    await program.screenshot("on-sale-after-parted-scans");
    // A person's own Enter on it still presses it.
    await keyboardKeys(h, program, "\n");
    await till.waitFor(async () => (await (await onSale()).getAttribute("aria-pressed")) === "false", '"On sale" let go by the person\'s Enter');
  });

  test("on the purchase screen a line's own code scanned into its quantity box is one more unit, the box emptied or a 3 typed there first", async () => {
    assert.ok(goods, "the products were given codes above");
    const buy = await new PurchasePage(program.driver).open();
    const g = goods[1];
    await buy.scan(g.code);
    const box = await program.driver.wait(until.elementLocated(By.xpath(`//input[@aria-label=${JSON.stringify(`Quantity of ${g.name}`)}]`)), 15000, "the scanned product in the purchase cart");
    const reads = (qty, what) => program.driver.wait(async () => (await buy.quantityOf(g.name)) === String(qty) && (await buy.totals()).items === String(qty), 15000, what);
    try {
      await reads(1, "one unit scanned");
      await box.click();
      await keyboardScan(h, program, g.code);
      await reads(2, "the box and Items at the two units scanned");
      // Emptied, then scanned into: the burst's first keys are no quantity, and leaving the box shows the line's.
      await replaceText(box, "");
      await scannerBurst(program.driver, g.code, { handledMs: BUSY_MACHINE });
      await box.sendKeys(Key.TAB);
      await reads(3, "the three units once the emptied box is left");
      await retypeAsPerson(box, "3");
      await reads(3, "the three typed");
      await scannerBurst(program.driver, g.code);
      await reads(4, "the three typed and the one scanned");
      await program.screenshot("purchase-own-box-scanned");
    } catch (e) {
      await program.screenshot("failed-purchase-own-box-scanned").catch(() => {});
      throw e;
    }
    await buy.remove(g.name);
  });
});
