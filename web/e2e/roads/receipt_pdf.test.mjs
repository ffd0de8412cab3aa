// A recorded sale in the till's own database becomes a receipt PDF, and what its customer owes an
// invoice PDF, both made by the program's html_to_pdf: the PDFs read back with pdftotext, pictures of
// their pages kept beside the screenshots, and a product named like markup shows as that text.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { existsSync, mkdirSync } from "node:fs";
import { join } from "node:path";
import { after, before, describe, test } from "node:test";
import { Harness, missingForScreens } from "../lib/harness.mjs";
import { installViewer, openedFiles } from "../lib/fakeViewer.mjs";
import { writeThroughPage } from "../lib/page_rows.mjs";
import { signInThroughDouble } from "../lib/session.mjs";
import { DashboardHeader } from "../pages/DashboardHeader.mjs";
import { DeviceGatePage } from "../pages/DeviceGatePage.mjs";
import { PageFrame } from "../pages/PageFrame.mjs";
import { SyncOverlay } from "../pages/SyncOverlay.mjs";

const HOSTILE = "<img src=x onerror=alert(1)>";
const onPath = (tool) => (process.env.PATH ?? "").split(":").some((d) => existsSync(join(d, tool)));
const missing = missingForScreens() ?? (["pdftotext", "pdftoppm", "chromium"].find((t) => !onPath(t)) ?? null);

/** Fails unless each expected text stands on one of the PDF's lines. */
function expectOnLines(lines, expected, what) {
  for (const text of expected) assert.ok(lines.some((l) => l.includes(text)), `${what} shows "${text}":\n${lines.join("\n")}`);
}

/** The PDF's text, each line with its runs of blanks made one. */
function pdfLines(pdf) {
  return execFileSync("pdftotext", ["-layout", pdf, "-"], { encoding: "utf8" })
    .split("\n")
    .map((l) => l.replace(/\s+/g, " ").trim())
    .filter(Boolean);
}

describe("receipt and invoice PDFs", { skip: missing ?? false }, () => {
  /** @type {Harness} */
  let h;
  /** @type {import("../lib/program.mjs").ProgramInstance} */
  let till;
  let viewerLog;
  let shop;
  let owner;

  before(async () => {
    h = await Harness.open("receipt-pdf");
    shop = (await h.double.control("GET", "seed")).shops[0];
    viewerLog = installViewer(h, "till");
    const tmp = join(h.tmp, "till-tmp");
    mkdirSync(tmp, { recursive: true });
    // The download is held until its card has been seen, however long the sign-in takes: once the card
    // has gone, the till is on the person's own database and writes there.
    const download = await h.double.hold({ route: "table" });
    till = await h.startProgram("till", { env: { TMPDIR: tmp } });
    await till.driver.manage().setTimeouts({ script: 180000 });
    owner = await signInThroughDouble(till, h.double, {}, { gate: "later" });
    const overlay = new SyncOverlay(till.driver);
    await new PageFrame(till.driver).waitForAnyPage(90000);
    await overlay.waitForFirstDownload(90000);
    await download.release();
    await overlay.waitUntilShopIsSetUp(90000);
    await new DashboardHeader(till.driver).waitForShop(shop.name);
    await new DeviceGatePage(till.driver).skipOwnerPrompt();
  });
  after(async () => {
    await h?.close();
  });

  /** Asks the page for a document and returns the PDF the viewer was handed. */
  async function pdfThroughPage(hook, id) {
    await till.useWindow("main");
    const answer = await till.driver.executeScript(
      `return window.__brenvikAutomation[arguments[0]](arguments[1]).then((path) => ({ path }), (e) => ({ error: String(e && e.message || e) }));`,
      hook,
      id,
    );
    assert.equal(answer.error, undefined, `${hook}: ${answer.error}`);
    assert.match(answer.path, /brenvik_receipt_\d+\.pdf$/, "a PDF was made, not the HTML fallback");
    // The viewer is launched, not waited for: its note comes a moment later.
    await till.driver.wait(async () => openedFiles(viewerLog).includes(answer.path), 30000, "the PDF was handed to the viewer");
    return answer.path;
  }

  const write = (table, row) => writeThroughPage(till, table, row);

  /** Pictures of the PDF's first page, for a person to look at. */
  function picture(pdf, name) {
    mkdirSync(h.screenshotDir, { recursive: true });
    execFileSync("pdftoppm", ["-png", "-r", "70", "-f", "1", "-l", "1", "-singlefile", pdf, join(h.screenshotDir, name)]);
  }

  test("a recorded sale's receipt and its customer's invoice", async () => {
    const { rows: methods } = await h.double.control("GET", "rows?table=shop_payment_methods");
    const method = (name) => methods.find((m) => m.shop_id === shop.id && m.name === name).id;
    const by = owner.user.id;
    const yesterday = new Date(Date.now() - 86_400_000).toISOString().slice(0, 10);
    const at = (m) => new Date(Date.now() - (10 - m) * 60_000).toISOString();

    await write("customers", { id: "cust-pdf", shop_id: shop.id, name: "Ada <Obi> & Sons", phone: "0803 000 0000", created_by: by });
    await write("inventory", { id: "item-hostile", shop_id: shop.id, name: HOSTILE, created_by: by });
    await write("inventory", { id: "item-rice", shop_id: shop.id, name: "Rice 5kg", created_by: by });
    const line = (id, m, row) => ({ id, sales_id: "sale-pdf", shop_id: shop.id, created_by: by, total_profit: 0, created_at: at(m), ...row });
    await write("sold_items", line("line-1", 1, { item_id: "item-rice", quantity: 3, free_qty: 1, total_price: 1000, line_note: "Gift wrap" }));
    await write("sold_items", line("line-2", 2, { item_id: "item-hostile", quantity: 2, total_price: 3000, tax_rate: 7.5, tax_mode_used: "exclusive" }));
    const pay = (id, m, name, amount) => ({ id, shop_id: shop.id, type: "sale", payment_method_id: method(name), payment_method_type_id: methods.find((x) => x.name === name).type_id, sales_id: "sale-pdf", amount, created_by: by, created_at: at(m) });
    await write("transactions", pay("tx-1", 3, "Card terminal", 2500));
    await write("transactions", pay("tx-2", 4, "Shop bank account", 300));
    await write("reminders", { id: "rem-pdf", shop_id: shop.id, sale_id: "sale-pdf", type: "sale", due_on: yesterday, remind_on: yesterday });
    await write("sales", {
      id: "sale-pdf", shop_id: shop.id, receipt_no: "R-0042", customer_id: "cust-pdf", sold_by: by, quantity: 5,
      total_price: 4000, discount: 100, tax_amount: 219.38, grand_total: 4119.38, deposit: 2800, profit: 0, created_at: at(5),
    });

    const receipt = await pdfThroughPage("receiptPdf", "sale-pdf");
    picture(receipt, "receipt");
    expectOnLines(pdfLines(receipt), [
      "Receipt #R-0042",
      "₦ 4,119.38",
      "₦ 1,319.38 due",
      "Ada <Obi> & Sons",
      "Rice 5kg ₦ 1,000.00",
      "2 × ₦ 500.00 · +1 free",
      "Gift wrap",
      `${HOSTILE} ₦ 3,000.00`,
      "2 × ₦ 1,500.00",
      "Subtotal ₦ 4,000.00",
      "Discount − ₦ 100.00",
      "You saved ₦ 500.00",
      "Tax ₦ 219.38",
      "Card terminal ₦ 2,500.00",
      "Shop bank account ₦ 300.00",
      "Balance due ₦ 1,319.38",
      "Powered by Brenvik",
    ], "the receipt");

    const invoice = await pdfThroughPage("invoicePdf", "cust-pdf");
    picture(invoice, "invoice");
    expectOnLines(pdfLines(invoice), [
      "Invoice",
      "Amount due",
      "Ada <Obi> & Sons · 0803 000 0000 · As at",
      "Receipt #R-0042",
      "Was due",
      HOSTILE,
      "Total ₦ 4,119.38",
      "Paid",
      "Card terminal ₦ 2,500.00",
      "Balance ₦ 1,319.38",
      "Pay to",
      "0123456789",
      "1 unpaid sale ₦ 4,119.38",
      "Paid so far − ₦ 2,800.00",
      "Amount due ₦ 1,319.38",
    ], "the invoice");
  });
});
