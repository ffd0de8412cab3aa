// The shop designs its receipt: the designer's preview follows the switches and the paper, a save is
// written on the till and reaches the double, and the next receipt the till prints on the ESC/POS
// emulator follows it, still at the printer's own 80 mm width although the design chose 58 mm, and
// with the cashier's name once the design shows it.
import assert from "node:assert/strict";
import { existsSync, mkdirSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { after, before, describe, test } from "node:test";
import { waitFor } from "../lib/children.mjs";
import { invokeNative, tillSql } from "../lib/native.mjs";
import { Harness, missingForScreens, root } from "../lib/harness.mjs";
import { jobPicture, pictureHas, printedJobs, rasterPng, startEmulator } from "../lib/printer_jobs.mjs";
import { signInThroughDouble } from "../lib/session.mjs";
import { waitForShopStock } from "../lib/shopStock.mjs";
import { ReceiptDesignerPage } from "../pages/ReceiptDesignerPage.mjs";
import { TillPage } from "../pages/TillPage.mjs";

const emulator = process.env.BRENVIK_PRINTER_EMULATOR || join(root, "build/packages/print-transport/printer_emulator");
const missing = missingForScreens() ?? (existsSync(emulator) ? null : `${emulator} is not built`);
const FOOTER = "See you again at the shop";
/** The double's owner, who signs in and so sells here. */
const SELLER = "Amara Okafor";

describe("receipt designer", { skip: missing ?? false }, () => {
  /** @type {Harness} */
  let h;
  let till;
  let jobsDir;
  let shopId;
  let code;
  let printer;

  /** Runs `print` and answers the job it sent to the emulator as a picture, kept as `name`.png. */
  async function printed(what, name, print) {
    const before = printedJobs(jobsDir).length;
    await print();
    const jobs = await waitFor(what, () => {
      const now = printedJobs(jobsDir);
      return now.length > before ? now : null;
    }, 30000);
    const raster = jobPicture(jobs.at(-1));
    writeFileSync(join(h.screenshotDir, `${name}.png`), rasterPng(raster));
    return raster;
  }

  /** One receipt row as the till's own renderer prints it on the same printer, to look for on a receipt. */
  const printedRow = (left, right, name) =>
    printed(`the row "${left}"`, name, () =>
      invokeNative(till, "printer_print", { target: printer, doc: JSON.stringify({ paperMm: 80, blocks: [{ type: "row", left, right, size: "small" }] }) }));

  /** Sells one unit of the barcoded product for cash and answers the receipt the emulator kept. */
  const sellAndPrint = (name) =>
    printed("the receipt's bytes", name, async () => {
      const page = await new TillPage(till.driver).open();
      await page.scan(code);
      await page.waitForLines(1);
      await page.pressCharge();
      await page.waitForPaySheet();
      await page.payCash(Number((await page.chargeText()).replace(/[^\d.]/g, "")));
      await page.waitForSaleDone();
    });

  before(async () => {
    h = await Harness.open("receipt-designer");
    mkdirSync(h.screenshotDir, { recursive: true });
    jobsDir = join(h.tmp, "printer-jobs");
    const port = await startEmulator(emulator, "127.0.0.11", 0, jobsDir, join(h.tmp, "printer-emulator.log"));
    printer = { kind: "network", address: `127.0.0.11:${port}` };
    till = await h.startProgram("till");
    await till.resize(1280, 900);
    await signInThroughDouble(till, h.double);
    await waitForShopStock(till, h.double);
    const [item] = await tillSql(till, "query_local", `SELECT i.id, i.shop_id FROM inventory i WHERE i.deleted_at IS NULL
      AND EXISTS (SELECT 1 FROM stock_balance_lc b WHERE b.item_id = i.id AND b.quantity > 3) ORDER BY i.name LIMIT 1`);
    shopId = item.shop_id;
    code = "DESIGN-1001";
    await tillSql(till, "execute_local", "INSERT INTO item_barcodes (id, shop_id, item_id, barcode, is_primary) VALUES (:id, :shop, :item, :code, 1)",
      { id: `bc-${item.id}`, shop: shopId, item: item.id, code });
    await till.driver.executeScript(
      "localStorage.setItem('brenvik_receipt_printer_v1', arguments[0]); localStorage.setItem('brenvik_default_receipt_method', 'thermal');",
      JSON.stringify({ target: printer, label: "Counter", paperMm: 80 }),
    );
  });
  after(async () => h?.close());

  test("a saved design shows on the next printed receipt, at the printer's own width", async () => {
    const first = await sellAndPrint("receipt-before");
    assert.equal(first.width, 576, "an 80 mm receipt is 576 dots wide");

    const designer = await new ReceiptDesignerPage(till.driver).open();
    assert.equal(await designer.previewWidth(), 300, "the 80 mm preview");
    assert.match(await designer.previewText(), /QR/);
    await designer.paper("58mm");
    await till.driver.wait(async () => (await designer.previewWidth()) === 220, 5000, "the preview did not narrow for 58 mm");
    assert.equal(await designer.setSwitch("Show QR code", false), true, "the QR code starts switched on");
    assert.equal(await designer.setSwitch("Show cashier name", true), false, "the cashier's name starts switched off");
    await designer.setText("Thank-you message", FOOTER);
    await designer.method("Thermal");
    const preview = await designer.previewText();
    assert.ok(preview.includes(FOOTER) && !/\bQR\b/.test(preview), preview);
    await till.screenshot("designer");
    await designer.save();
    await till.screenshot("designer-saved");

    const [row] = await tillSql(till, "query_local", "SELECT receipt_config, receipt_footer, default_receipt_method FROM shop_settings WHERE shop_id = :shop AND deleted_at IS NULL", { shop: shopId });
    const saved = JSON.parse(row.receipt_config);
    assert.deepEqual([saved.paper_width, saved.show_qr_code, saved.show_cashier_name, row.receipt_footer, row.default_receipt_method], ["58mm", false, true, FOOTER, "thermal"]);
    await waitFor("the design at the double", async () => {
      const rows = (await h.double.control("GET", "rows?table=shop_settings")).rows.filter((r) => r.shop_id === shopId);
      return rows.length === 1 && rows[0].receipt_footer === FOOTER ? rows : null;
    }, 60000);

    const second = await sellAndPrint("receipt-after");
    assert.equal(second.width, 576, "58 mm in the design leaves the 80 mm printer at 576 dots");
    // The QR code was a large square block at the foot; the new footer is one line as the old one was.
    assert.ok(second.height < first.height - 120, `the receipt without its QR code is shorter: ${first.height} → ${second.height} rows`);

    // The seller's name is printed once the design shows it, and the method paid with either way.
    const cashier = await printedRow("Cashier", SELLER, "row-cashier");
    const payment = await printedRow("Payment", "Cash drawer", "row-payment");
    assert.deepEqual([pictureHas(first, cashier), pictureHas(second, cashier)], [false, true], "the Cashier row only once switched on");
    assert.deepEqual([pictureHas(first, payment), pictureHas(second, payment)], [true, true], "the Payment row on both receipts");
  });
});
