// A manager refunds one line of a sale made at the till: the sale is scanned and paid in cash, found in
// the sales log by its receipt number once it has reached the server, and the line taken off in its
// edit; the refund the server records comes back to the till through the change feed, into its
// refunds log and its stock.
import assert from "node:assert/strict";
import webdriver from "selenium-webdriver";
import { after, before, describe, test } from "node:test";
import { waitFor } from "../lib/children.mjs";
import { Harness, missingForScreens } from "../lib/harness.mjs";
import { tillSql } from "../lib/native.mjs";
import { clickButton, waitForLine } from "../lib/screen.mjs";
import { signInThroughDouble } from "../lib/session.mjs";
import { waitForShopStock } from "../lib/shopStock.mjs";
import { SaleChangePage } from "../pages/SaleChangePage.mjs";
import { SalesLogPage } from "../pages/SalesLogPage.mjs";
import { TillPage } from "../pages/TillPage.mjs";

const { By, Key, until } = webdriver;

describe("sale refund", { skip: missingForScreens() ?? false }, () => {
  /** @type {Harness} */
  let h;
  let till;
  let shopId;
  let goods;

  before(async () => {
    h = await Harness.open("sale-refund");
    till = await h.startProgram("till");
    await till.resize(1280, 800);
    await signInThroughDouble(till, h.double);
    await waitForShopStock(till, h.double);
    // Two stocked products get barcodes, as the till holds them.
    const rows = await tillSql(till, "query_local", `SELECT i.id, i.name, i.shop_id FROM inventory i
      WHERE i.deleted_at IS NULL AND EXISTS (SELECT 1 FROM stock_balance_lc b WHERE b.item_id = i.id AND b.quantity > 1)
      ORDER BY i.name LIMIT 2`);
    assert.equal(rows.length, 2, "the demo shop has stocked products");
    shopId = rows[0].shop_id;
    goods = rows.map((r, i) => ({ ...r, code: `REFUND-${2000 + i}` }));
    for (const g of goods) {
      await tillSql(till, "execute_local", "INSERT INTO item_barcodes (id, shop_id, item_id, barcode, is_primary) VALUES (:id, :shop, :item, :code, 1)",
        { id: `bc-${g.id}`, shop: shopId, item: g.id, code: g.code });
    }
  });
  after(async () => h?.close());

  const stockOf = async (itemId) =>
    Number((await tillSql(till, "query_local", "SELECT quantity FROM stock_balance_lc WHERE item_id = :item", { item: itemId }))[0]?.quantity ?? NaN);

  test("one line of a till sale refunded: the server's refund reaches the till's log and stock", async () => {
    const tillPage = new TillPage(till.driver);
    await tillPage.open();
    for (const [i, g] of goods.entries()) {
      await tillPage.scan(g.code);
      await tillPage.waitForLines(i + 1);
    }
    await tillPage.press(Key.F12);
    await tillPage.waitForPaySheet();
    const total = Number((await tillPage.chargeText()).replace(/[^\d.]/g, ""));
    await tillPage.payCash(total);
    // Read as text: the note is drawn again as the sale completes, which a held element would not survive.
    await waitForLine(till.driver, /^(First sale|Sale) done$/, "Sale done");
    // No receipt for this customer: the receipt question holds the page until it is answered.
    await tillPage.skipReceipt();

    const sale = await waitFor("the sale at the double", async () =>
      (await h.double.control("GET", "rows?table=sales")).rows.find((r) => r.shop_id === shopId), 60000);
    const lines = await tillSql(till, "query_local", "SELECT id, item_id, total_price FROM sold_items WHERE sales_id = :sale ORDER BY item_id", { sale: sale.id });
    const refunded = lines.find((l) => l.item_id === goods[1].id);
    const stockBefore = await stockOf(goods[1].id);
    // The edit is refused while anything is unsent: the engine has pushed once the outbox is empty.
    await waitFor("the till's outbox to empty", async () =>
      Number((await tillSql(till, "query_local", "SELECT COUNT(*) AS n FROM sync_outbox WHERE status IN ('pending', 'syncing')"))[0].n) === 0, 60000);

    const page = new SaleChangePage(till.driver);
    await page.openRefunds();
    await till.screenshot("refunds-before");
    // The sale is found in the sales log by its receipt number, and the line taken off in its edit.
    const log = await new SalesLogPage(till.driver).open();
    await log.findReceipt(sale.receipt_no);
    await log.waitForSale(sale.receipt_no);
    await page.editFromLog();
    await page.removeLine(goods[1].name);
    await page.giveReason("Customer returned it");
    assert.match(await page.saveLabel(), /^Save changes · \D*[\d,.]+ back$/);
    await till.screenshot("refund-dialog");
    await page.save();

    const refund = await waitFor("the refund at the double", async () =>
      (await h.double.control("GET", "rows?table=sales_refunds")).rows.find((r) => r.sales_id === sale.id), 30000);
    assert.equal(refund.refund_amount, refunded.total_price);
    // The refunds log shows the refund once the till has pulled it from the server.
    await page.openRefunds();
    const detail = await page.openRefund(sale.receipt_no);
    await till.screenshot("refund-detail");
    assert.ok(detail.includes("Items refunded (1)"), detail.join("\n"));
    assert.ok(detail.some((l) => l.startsWith(goods[1].name)), detail.join("\n"));
    await waitFor("the refunded unit back in the till's stock", async () => (await stockOf(goods[1].id)) === stockBefore + 1, 30000);

    // A refund from before the till's 90 days shows once the chosen range reaches back to it: the
    // server answers for it.
    const ago = (days) => new Date(Date.now() - days * 86_400_000);
    await h.double.control("POST", "changes", {
      shop_id: shopId,
      changes: [
        { table: "sales", row: { id: "old-refunded-sale", shop_id: shopId, receipt_no: "BV-SAL26ROADOLDRF1", total_price: 900, grand_total: 900, deposit: 900, quantity: 1, sold_by: refund.processed_by, customer_id: sale.customer_id, created_at: ago(125).toISOString() } },
        { table: "sales_refunds", row: { id: "old-refund", shop_id: shopId, sales_id: "old-refunded-sale", customer_id: sale.customer_id, location_id: refund.location_id, reason: "Returned after a season", refund_amount: 450, processed_by: refund.processed_by, created_at: ago(120).toISOString() } },
      ],
    });
    await page.closeRefund();
    const day = ago(150);
    await page.showFrom(`${day.getFullYear()}-${String(day.getMonth() + 1).padStart(2, "0")}-${String(day.getDate()).padStart(2, "0")}`);
    await waitForLine(till.driver, /BV-SAL26ROADOLDRF1/, "the refund from before the till's 90 days", 30000);
    await till.screenshot("refunds-older-than-90-days");
    const older = await page.openRefund("BV-SAL26ROADOLDRF1");
    await till.screenshot("refund-older-detail");
    assert.ok(older.includes("BV-SAL26ROADOLDRF1") && older.includes("Returned after a season"), older.join("\n"));
    // The detail is a dialog over the page: closed first, as a person does, before going elsewhere.
    await page.closeRefund();

    // A sale that still owes offers a payment reminder in its detail, due in two weeks by default.
    await h.double.control("POST", "changes", {
      shop_id: shopId,
      changes: [{ table: "sales", row: { id: "owing-sale", shop_id: shopId, receipt_no: "BV-SAL26ROADOWING1", total_price: 900, grand_total: 900, deposit: 300, amount_due: 600, quantity: 1, sold_by: refund.processed_by, customer_id: sale.customer_id, sales_location_id: refund.location_id, created_at: ago(1).toISOString() } }],
    });
    const owing = await new SalesLogPage(till.driver).open();
    await owing.findReceipt("BV-SAL26ROADOWING1");
    const panel = await owing.waitForSale("BV-SAL26ROADOWING1");
    await waitForLine(till.driver, /^Set reminder$/, "the reminder section", 15000);
    await till.driver.executeScript(`document.querySelector("[aria-label='Reminder']").scrollIntoView({ block: "end" });`);
    await till.screenshot("owing-sale-reminder");
    assert.match(String(panel), /Outstanding/);

    // The kept line of the refunded sale gets a note from the sale's detail; the server keeps it.
    const noted = await new SalesLogPage(till.driver).open();
    await noted.findReceipt(sale.receipt_no);
    await noted.waitForSale(sale.receipt_no);
    await waitForLine(till.driver, /^Items · 1$/, "the refunded sale's detail as it is now", 15000);
    // The detail may be drawn again as the sale's rows arrive, taking a click with the button it
    // replaced: the button is pressed again while no dialog has come.
    let pressedAt = 0;
    await till.driver.wait(async () => {
      if ((await till.driver.findElements(By.css("[role='dialog'] textarea"))).length > 0) return true;
      if (Date.now() - pressedAt > 3000) {
        pressedAt = Date.now();
        await clickButton(till.driver, "Add note", { timeoutMs: 3000 }).catch(() => {});
      }
      return false;
    }, 30000, "the note dialog did not open");
    await till.driver.findElement(By.css("[role='dialog'] textarea")).sendKeys("Gift wrapped");
    await clickButton(till.driver, "Save", { scope: "//*[@role='dialog']" });
    await waitForLine(till.driver, /^Note saved$/, "the note's message", 15000);
    await till.screenshot("line-note");
    await waitFor("the note at the double", async () =>
      (await h.double.control("GET", "rows?table=sold_items")).rows.some((r) => r.sales_id === sale.id && r.line_note === "Gift wrapped"), 30000);
  });
});
