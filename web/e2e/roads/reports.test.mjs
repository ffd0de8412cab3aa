// The owner's shop report after a few sales: three sales recorded at this till and an expense booked
// on the server under a category named like markup; the reports screen's money tab shows them, and
// "Save as PDF" hands the viewer a PDF made by the program's html_to_pdf that reads the same figures
// back, the category name as plain text. A picture of its first page is kept beside the screenshots.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { randomUUID } from "node:crypto";
import { existsSync, mkdirSync } from "node:fs";
import { join } from "node:path";
import { after, before, describe, test } from "node:test";
import webdriver from "selenium-webdriver";
import { cashSaleSeed, recordCashSale } from "../lib/cashSales.mjs";
import { waitFor } from "../lib/children.mjs";
import { installViewer, openedFiles } from "../lib/fakeViewer.mjs";
import { Harness, missingForScreens } from "../lib/harness.mjs";
import { localRow } from "../lib/page_rows.mjs";
import { clickButton, markToasts, screenLines, waitForLine, waitForToast } from "../lib/screen.mjs";
import { signInAs } from "../lib/roleRoad.mjs";
import { signInThroughDouble } from "../lib/session.mjs";
import { openSection } from "../lib/sections.mjs";
import { ExportSheet } from "../pages/ExportSheet.mjs";
import { PageFrame } from "../pages/PageFrame.mjs";

const { By } = webdriver;
const naira = (n) => "₦" + n.toLocaleString("en-NG");
const CATEGORY = "Rent & <b>Rates</b>";
// The PDF is laid out by a headless browser the program starts: on a loaded machine that alone has
// taken more than half a minute.
const PDF_MADE_MS = 120000;
const onPath = (tool) => (process.env.PATH ?? "").split(":").some((d) => existsSync(join(d, tool)));
const missing = missingForScreens() ?? (["pdftotext", "pdftoppm", "chromium"].find((t) => !onPath(t)) ?? null);

/** The PDF the viewer was handed last after `Save as PDF`, as its lines of text. */
async function savedPdf(program, log) {
  const before = openedFiles(log).length;
  await clickButton(program.driver, "Save as PDF");
  let pdf;
  await program.driver.wait(async () => (pdf = openedFiles(log).slice(before).map((l) => decodeURIComponent(l.replace(/^file:\/\//, ""))).find((l) => l.endsWith(".pdf"))), PDF_MADE_MS, "the report's PDF was not handed to the viewer");
  return { pdf, text: execFileSync("pdftotext", ["-layout", pdf, "-"], { encoding: "utf8" }).split("\n").map((l) => l.replace(/\s+/g, " ").trim()).filter(Boolean) };
}

describe("reports", { skip: missing ?? false }, () => {
  /** @type {Harness} */
  let h;
  let till;
  let viewerLog;
  let cashierLog;
  before(async () => {
    h = await Harness.open("reports");
    viewerLog = installViewer(h, "till");
    cashierLog = installViewer(h, "cashier");
  });
  after(async () => {
    await h?.close();
  });

  test("three sales and an expense on the money tab, and the same report as a PDF", async () => {
    const sales = await cashSaleSeed(h.double);
    const { owner, price, other } = sales;
    const shop = sales.seed.shops[0];

    // An expense booked today by the back office, under a category whose name reads like markup.
    const category = randomUUID();
    const EXPENSE = 1500;
    await h.double.control("POST", "changes", {
      shop_id: shop.id,
      changes: [
        { table: "expense_categories", row: { id: category, shop_id: shop.id, name: CATEGORY } },
        { table: "expenses", row: { id: randomUUID(), shop_id: shop.id, expense_category_id: category, reason: "December rent", cost: EXPENSE, created_by: owner.id } },
      ],
    });

    const tmp = join(h.tmp, "till-tmp");
    mkdirSync(tmp, { recursive: true });
    till = await h.startProgram("till", { env: { TMPDIR: tmp } });
    await till.resize(1280, 900);
    await signInThroughDouble(till, h.double);
    await new PageFrame(till.driver).waitFor("Overview", 90000);
    await waitFor("the product on the till", () => localRow(till, "item_pricing", price.id), 60000);
    await waitFor("the expense on the till", () => localRow(till, "expense_categories", category), 60000);

    for (const lines of [[[price, 1]], [[price, 2]], [[price, 1], [other, 1]]]) {
      const r = await recordCashSale(till, sales, lines);
      assert.ok(r.sale_id, JSON.stringify(r));
    }
    const revenue = price.selling_price * 4 + other.selling_price;

    await openSection(till.driver, "reports");
    await waitForLine(till.driver, `Revenue ${naira(revenue)}`, "the period's revenue");
    const lines = await screenLines(till.driver, By.css("main"));
    const after = (label) => lines[lines.indexOf(label) + 1];
    assert.equal(after("Money in"), naira(revenue), lines.join("\n"));
    assert.ok(lines.includes(`Paid by customers ${naira(revenue)}`), lines.join("\n"));
    assert.ok(lines.includes(CATEGORY), `the category shows as text:\n${lines.join("\n")}`);
    assert.ok(lines.includes("3 sales · 100%"), lines.join("\n"));
    await till.screenshot("reports-money");

    const mark = await markToasts(till.driver);
    await clickButton(till.driver, "Save as PDF");
    let pdf;
    await till.driver.wait(async () => (pdf = openedFiles(viewerLog).map((l) => decodeURIComponent(l.replace(/^file:\/\//, ""))).find((l) => l.endsWith(".pdf"))), PDF_MADE_MS, "the report's PDF was not handed to the viewer");
    await waitForToast(till.driver, mark, "Shop report opened as a PDF", "the toast");
    mkdirSync(h.screenshotDir, { recursive: true });
    execFileSync("pdftoppm", ["-png", "-r", "70", "-f", "1", "-l", "1", "-singlefile", pdf, join(h.screenshotDir, "shop-report")]);
    const text = execFileSync("pdftotext", ["-layout", pdf, "-"], { encoding: "utf8" })
      .split("\n")
      .map((l) => l.replace(/\s+/g, " ").trim())
      .filter(Boolean);
    const initials = shop.name.trim().split(/\s+/).slice(0, 2).map((w) => w[0].toUpperCase()).join("");
    for (const expected of [
      "Shop Report",
      shop.name,
      initials,
      `Revenue ${naira(revenue)}`,
      `Paid by customers ${naira(revenue)}`,
      `Cash drawer ${naira(revenue)}`,
      `${CATEGORY} ${naira(EXPENSE)}`,
      `Expenses ${naira(EXPENSE)}`,
      `Net profit`,
      "Week by week",
      "What to do",
    ]) {
      assert.ok(text.some((l) => l.includes(expected)), `the PDF shows "${expected}":\n${text.join("\n")}`);
    }
    await till.screenshot("reports-saved");
  });

  // A cashier given the reports, not the finances, and kept to their own sales of the last 24 hours:
  // the report counts their own sale only, and says nothing made from what goods cost, on the screen,
  // in its PDF, nor in the export it offers.
  test("a cashier with the reports right sees their own sales and no profit or cost", async () => {
    const sales = await cashSaleSeed(h.double);
    const shop = sales.seed.shops[0];
    const rows = async (table) => (await h.double.control("GET", `rows?table=${table}`)).rows.filter((r) => !r.deleted_at);
    const cashierUser = (await rows("users")).find((u) => u.email === "cashier@shop.test");
    const cashierRole = (await rows("user_shop_roles")).find((r) => r.user_id === cashierUser.id && r.shop_id === shop.id).role_id;
    const reports = (await rows("role_permissions")).find((p) => p.role_id === cashierRole && p.resource === "reports");
    await h.double.change("role_permissions", { ...reports, actions_mask: 1 }, shop.id);

    // Two sales of today with their cash and a product each: the cashier's and the owner's, each with a profit.
    const walkIn = (await rows("customers")).find((c) => c.shop_id === shop.id && Number(c.is_default) === 1);
    const now = new Date().toISOString();
    const changes = [];
    const PRODUCT = { [cashierUser.id]: "Kola nut pack", [sales.owner.id]: "Palm wine crate" };
    for (const [who, total, profit] of [[cashierUser.id, 700, 300], [sales.owner.id, 9000, 4000]]) {
      const sale = randomUUID();
      const item = randomUUID();
      changes.push(
        { table: "sales", row: { id: sale, shop_id: shop.id, receipt_no: `R-${total}`, quantity: 1, total_price: total, grand_total: total, deposit: total, amount_due: 0, profit, sold_by: who, customer_id: walkIn.id, sales_location_id: sales.location.id, created_at: now } },
        { table: "transactions", row: { id: randomUUID(), shop_id: shop.id, type: "sale", sales_id: sale, amount: total, payment_method_id: sales.cash.id, payment_method_type_id: sales.cash.type_id, created_by: who, created_at: now } },
        { table: "inventory", row: { id: item, shop_id: shop.id, name: PRODUCT[who], is_active: 1, has_options: 0, created_by: sales.owner.id } },
        { table: "sold_items", row: { id: randomUUID(), shop_id: shop.id, sales_id: sale, item_id: item, quantity: 1, total_price: total, total_profit: profit, tax_rate: 0, created_by: who, created_at: now } },
      );
    }
    await h.double.control("POST", "changes", { shop_id: shop.id, changes });

    const tmp = join(h.tmp, "cashier-tmp");
    mkdirSync(tmp, { recursive: true });
    const cashier = await h.startProgram("cashier", { env: { TMPDIR: tmp } });
    await cashier.resize(1024, 768);
    await signInAs(cashier, h.double, "cashier@shop.test");
    await new PageFrame(cashier.driver).waitFor("Overview", 90000);
    // Both sales on the till, so that leaving the owner's out is the report's doing.
    for (const c of [changes[0], changes[4]]) await waitFor(`the sale ${c.row.receipt_no} on the till`, () => localRow(cashier, "sales", c.row.id), 60000);

    await openSection(cashier.driver, "reports");
    // The cash the cashier's own sale brought; the owner's sale is not theirs to count.
    await waitForLine(cashier.driver, "1 sale · 100%", "the cashier's own payments");
    const COST_WORDS = ["Gross profit", "Cost of goods sold", "Net profit", "Margin", "From revenue to profit", "Most profit"];
    const lines = await screenLines(cashier.driver, By.css("main"));
    const said = lines.join("\n");
    assert.deepEqual(lines.slice(lines.indexOf("Cash drawer"), lines.indexOf("Cash drawer") + 3), ["Cash drawer", "1 sale · 100%", naira(700)], said);
    for (const w of COST_WORDS) assert.ok(!said.includes(w), `the cashier's report says "${w}":\n${said}`);
    assert.ok(!said.includes(naira(9700)) && !said.includes(naira(9000)), `the owner's sale is counted:\n${said}`);
    await cashier.screenshot("reports-cashier");

    const { text } = await savedPdf(cashier, cashierLog);
    const printed = text.join("\n");
    assert.ok(printed.includes("Shop Report"), printed);
    for (const w of COST_WORDS) assert.ok(!printed.includes(w), `the cashier's PDF says "${w}":\n${printed}`);
    assert.ok(!printed.includes(naira(9000)), `the owner's sale is in the PDF:\n${printed}`);

    // The business summary holds sales, which the cashier reads: offered, with their own sale alone.
    const sheet = new ExportSheet(cashier.driver);
    const sheetLines = (await sheet.openFromScreen()).join("\n");
    assert.ok(/(^|\s)1 row\b/.test(sheetLines), `the export counts the cashier's own sale only:\n${sheetLines}`);
    await cashier.screenshot("reports-cashier-export");
    await sheet.close();

    // The products tab lists what the cashier sold, not what the owner did.
    await clickButton(cashier.driver, "Products");
    await waitForLine(cashier.driver, PRODUCT[cashierUser.id], "the cashier's own product on the products tab");
    const productLines = (await screenLines(cashier.driver, By.css("main"))).join("\n");
    assert.ok(!productLines.includes(PRODUCT[sales.owner.id]) && !productLines.includes(naira(9000)), `the owner's sale is on the products tab:\n${productLines}`);
    await cashier.screenshot("reports-cashier-products");
  });
});
