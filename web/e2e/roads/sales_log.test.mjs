// A manager finds a sale made at the till in the sales log by its receipt number, opens its detail and,
// from the row's menu, the sale's receipt dialog, which prints it again: the reprint's bytes reach the
// ESC/POS emulator after the sale's own; the receipt scanned at the till opens the same sale in the
// log, and the row's menu e-mails the receipt through the same dialog. Two receipts scanned into the
// log's receipt field one after the other open one sale, then the other. On a busy machine, a row's
// menu opened while a chosen sale is still being read stays open when the sale's panel arrives.
// The transactions list opens the sale's payment; a filter hides the sale, and the customer's link
// lists it again.
import assert from "node:assert/strict";
import { existsSync } from "node:fs";
import { join } from "node:path";
import { after, before, describe, test } from "node:test";
import webdriver from "selenium-webdriver";
import { waitFor } from "../lib/children.mjs";
import { find } from "../lib/find.mjs";
import { tillSql } from "../lib/native.mjs";
import { Harness, missingForScreens, root } from "../lib/harness.mjs";
import { printedJobs, startEmulator } from "../lib/printer_jobs.mjs";
import { keyboardScan } from "../lib/scanner.mjs";
import { markToasts, screenLines, waitForToast } from "../lib/screen.mjs";
import { signInThroughDouble } from "../lib/session.mjs";
import { waitForShopStock } from "../lib/shopStock.mjs";
import { SalesLogPage, TransactionsPage } from "../pages/SalesLogPage.mjs";
import { TillPage } from "../pages/TillPage.mjs";

const { Key } = webdriver;
const emulator = process.env.BRENVIK_PRINTER_EMULATOR || join(root, "build/packages/print-transport/printer_emulator");
const missing = missingForScreens() ?? (existsSync(emulator) ? null : `${emulator} is not built`);

describe("sales log", { skip: missing ?? false }, () => {
  /** @type {Harness} */
  let h;
  let till;
  let jobsDir;
  let shopId;
  /** The receipt of the sale the first test makes. */
  let firstReceipt;

  before(async () => {
    h = await Harness.open("sales-log");
    jobsDir = join(h.tmp, "printer-jobs");
    const port = await startEmulator(emulator, "127.0.0.12", 0, jobsDir, join(h.tmp, "printer-emulator.log"));
    till = await h.startProgram("till");
    await till.resize(1280, 800);
    await signInThroughDouble(till, h.double);
    await waitForShopStock(till, h.double);
    await till.driver.executeScript(
      "localStorage.setItem('brenvik_receipt_printer_v1', arguments[0]); localStorage.setItem('brenvik_default_receipt_method', 'thermal');",
      JSON.stringify({ target: { kind: "network", address: `127.0.0.12:${port}` }, label: "Counter printer", paperMm: 80 }),
    );
  });
  after(async () => h?.close());

  /**
   * A sale of the product coded LOG-424242 at the till, paid in cash: its receipt number and total,
   * once the till holds the sale's record and is ready for the next.
   */
  async function sellAtTill() {
    const newest = async () =>
      (await tillSql(till, "query_local", "SELECT receipt_no FROM sales WHERE shop_id = :shop ORDER BY created_at DESC LIMIT 1", { shop: shopId }))[0]?.receipt_no ?? null;
    const till_ = new TillPage(till.driver);
    await till_.openFromMenu();
    const before = await newest();
    await till_.scan("LOG-424242");
    await till_.waitForLines(1);
    await till_.press(Key.F12);
    await till_.waitForPaySheet();
    const total = Number((await till_.chargeText()).replace(/[^\d.]/g, ""));
    await till_.payCash(total);
    const receiptNo = await waitFor("the sale's record on the till", async () => {
      const now = await newest();
      return now !== before ? now : null;
    }, 30000);
    await till_.waitForLines(0);
    return { receiptNo, total };
  }

  test("a sale made at the till is found by its receipt number and its receipt printed again", async () => {
    const till_ = new TillPage(till.driver);
    const [good] = await tillSql(till, "query_local", `SELECT i.id, i.shop_id FROM inventory i
      WHERE i.deleted_at IS NULL AND EXISTS (SELECT 1 FROM stock_balance_lc b WHERE b.item_id = i.id AND b.quantity > 2) ORDER BY i.name LIMIT 1`);
    shopId = good.shop_id;
    await tillSql(till, "execute_local", "INSERT INTO item_barcodes (id, shop_id, item_id, barcode, is_primary) VALUES ('bc-log', :shop, :item, 'LOG-424242', 1)",
      { shop: shopId, item: good.id });
    const { receiptNo, total } = await sellAtTill();
    firstReceipt = receiptNo;
    await waitFor("the sale's own receipt", () => (printedJobs(jobsDir).length === 1 ? true : null), 30000);

    const log = await new SalesLogPage(till.driver).open();
    await log.waitForRow(receiptNo);
    await till.screenshot("sales-log");
    await log.findReceipt(receiptNo);
    const panel = await log.waitForSale(receiptNo);
    assert.match(panel, /Customer\s*Walk-in customer/, "the panel names the customer");
    assert.match(panel, /Items · 1\s*1 ×/, "the panel lists the one line");
    await till.screenshot("sale-detail");

    await log.rowMenu(receiptNo, "Receipt");
    const dialog = await log.waitForReceiptDialog();
    assert.match(dialog, /Counter printer/, "the dialog opens on the till's default, the thermal printer");
    await till.screenshot("receipt-dialog");
    await log.printFromReceiptDialog();
    const jobs = await waitFor("the reprint's bytes", () => {
      const all = printedJobs(jobsDir);
      return all.length === 2 ? all : null;
    }, 30000);
    assert.deepEqual([...jobs[1].subarray(0, 2)], [0x1b, 0x40], "the reprint starts by initialising the printer");
    await till.screenshot("reprinted");

    // The same receipt scanned at the till opens the sale in the log.
    await log.closeSale();
    await till_.openFromMenu();
    await till_.scan(receiptNo);
    await new SalesLogPage(till.driver).waitForSale(receiptNo);
    await till.screenshot("scanned-at-till");

    // Its payment is a money movement in the transactions list, whose detail names the sale.
    const txs = await new TransactionsPage(till.driver).open();
    await txs.waitForRowOfType("Sale");
    await till.screenshot("transactions-list");
    assert.match(await txs.openRowOfType("Sale"), /Sale\s*Receipt #\S+ · /, "the payment's detail names its sale");
    await till.screenshot("transactions");

    // From the row's menu the receipt goes out by e-mail.
    await log.open();
    await log.waitForRow(receiptNo);
    await log.rowMenu(receiptNo, "Email receipt");
    assert.match(await log.waitForReceiptDialog(), /Send/, "the dialog opens on its e-mail tab");
    await till.screenshot("email-receipt");
    const mark = await markToasts(till.driver);
    await log.sendReceiptTo("ada@example.com");
    await waitForToast(till.driver, mark, /^Receipt sent to ada@example\.com$/, "the e-mail's message");
    await log.waitForNoDialog();
    const { emails } = await h.double.control("GET", "receipt-emails");
    assert.deepEqual(emails.map((e) => e.email), ["ada@example.com"]);

    // An amount above the sale's total hides it; the customer's "Their sales" link lists it again.
    assert.match(await log.comparisonLabel(), /^vs the previous \d+ days$/);
    // A letter O for a nought is no amount: said beside the box, never read as some other amount.
    await log.typeFilter("Amount from", "1O00");
    await log.waitForMessage("Type an amount, like 1500", "the amount's refusal");
    await till.screenshot("filter-refused");
    await log.typeFilter("Amount from", String(total + 1));
    await log.waitForNoRow(receiptNo);
    await till.screenshot("filtered-by-amount");
    await log.reset();
    const [{ name }] = await tillSql(till, "query_local",
      "SELECT s.customer_id, c.name FROM sales s JOIN customers c ON c.id = s.customer_id WHERE s.receipt_no = :no", { no: receiptNo });
    await log.openForCustomer(name);
    await log.waitForCustomerChip(name);
    await log.waitForRow(receiptNo);
    await till.screenshot("customer-sales");
  });

  test("two receipts scanned one after the other into the receipt field open one sale, then the other", async () => {
    assert.ok(firstReceipt, "the first test made a sale");
    const { receiptNo: second } = await sellAtTill();
    assert.notEqual(second, firstReceipt);
    const log = await new SalesLogPage(till.driver).open();
    await log.waitForRow(second);
    const field = await till.driver.findElement(find.field("Receipt number"));
    await field.click();
    await keyboardScan(h, till, firstReceipt);
    await log.waitForSale(firstReceipt);
    await keyboardScan(h, till, second);
    await log.waitForSale(second).catch(async (e) => {
      throw new Error(`the second receipt scanned: the field reads "${await field.getAttribute("value")}"; the screen says ${JSON.stringify(await screenLines(till.driver))}`, { cause: e });
    });
    await till.screenshot("two-receipts-scanned");
    assert.equal(await field.getAttribute("value"), "", "no receipt number left in the field");
    assert.ok(!(await screenLines(till.driver)).includes("No sale has that receipt number."), "no receipt refused");
  });

  test("a row's menu opened while the chosen sale is still being read stays open when its panel arrives", async () => {
    const { receiptNo } = await sellAtTill();
    const log = await new SalesLogPage(till.driver).open();
    await log.waitForRow(receiptNo);
    // A window the sale's panel reaches below, and the shop's database kept busy as on a loaded machine:
    // the sale is read after the person has gone on to the row's menu.
    await till.resize(1280, 600);
    try {
      await keepDatabaseBusy(till);
      await log.chooseWhileLoading(receiptNo);
      await log.openRowMenu(receiptNo, "Email receipt");
      await log.waitForSale(receiptNo);
      await till.screenshot("menu-over-arrived-sale");
      await log.chooseInMenu("Email receipt");
      assert.match(await log.waitForReceiptDialog(), /Send/, "the dialog opens on its e-mail tab");
    } finally {
      await till.resize(1280, 800).catch(() => {});
    }
  });
});

/** Eight long reads on the till's database, more than it reads at once: what is read next waits a few seconds. */
async function keepDatabaseBusy(program) {
  await program.useWindow("main");
  await program.driver.executeScript(`
    for (let i = 0; i < 8; i++) {
      window.__BRENVIK__.invoke("query_local", { sql: "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < 1500000) SELECT count(*) AS n FROM c", params: {} });
    }
  `);
}
