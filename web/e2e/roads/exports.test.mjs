// The staff report leaves the program three ways: as a PDF the viewer is handed, and as a CSV sheet
// and an Excel workbook written into the Downloads folder, read back here with a member whose name
// reads like a spreadsheet formula and whose phone starts with "+" (text stays text, numbers stay
// numbers). Then an export made by the backend: requested from the sales log, whose filters the
// sheet names as a person reads them, polled until ready, and its download handed to the system
// browser, whose address serves the file over https, its sale to a customer with a Yoruba name read
// back whole from the CSV and the PDF; every CSV starts with UTF-8's byte-order mark. Every list is
// reached from the side menu.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { existsSync, mkdirSync, mkdtempSync, readFileSync, readdirSync, writeFileSync } from "node:fs";
import { request } from "node:https";
import { createRequire } from "node:module";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { after, before, describe, test } from "node:test";
import { recordCashSale, cashSaleSeed } from "../lib/cashSales.mjs";
import { removeOnExit, waitFor } from "../lib/children.mjs";
import { installViewer, openedFiles } from "../lib/fakeViewer.mjs";
import { Harness, missingForScreens } from "../lib/harness.mjs";
import { localRow } from "../lib/page_rows.mjs";
import { signInThroughDouble } from "../lib/session.mjs";
import { DashboardHeader } from "../pages/DashboardHeader.mjs";
import { ExportSheet } from "../pages/ExportSheet.mjs";
import { SideMenu } from "../pages/SideMenu.mjs";
import { StaffPage } from "../pages/StaffPage.mjs";
import { SyncOverlay } from "../pages/SyncOverlay.mjs";

const require = createRequire(import.meta.url);
const Papa = require("papaparse");
const ExcelJS = require("exceljs");

// The PDF is laid out by a headless browser the program starts: on a loaded machine that alone has
// taken more than half a minute.
const PDF_MADE_MS = 120000;
const FORMULA_NAME = '=HYPERLINK("http://127.0.0.1/x","y")';
const PHONE = "+2348012345678";
// A customer named with Yoruba's dots below and marks, one a combining grave with no precomposed form.
const YORUBA_NAME = "Ọláńrewájú Adébáyọ̀";
/** UTF-8's byte-order mark, which a spreadsheet opened by double-click needs to read a CSV as UTF-8. */
const BOM = [0xef, 0xbb, 0xbf];
const onPath = (tool) => (process.env.PATH ?? "").split(":").some((d) => existsSync(join(d, tool)));
const missing = missingForScreens() ?? (["pdftotext", "pdftoppm", "chromium"].find((t) => !onPath(t)) ?? null);

/** The section `label` chosen from the side menu, as a person opens it. */
async function openFromMenu(driver, label) {
  const menu = await new SideMenu(driver).open();
  await menu.waitForItem(label);
  await menu.choose(label);
}

function getHttps(url, ca) {
  return new Promise((resolve, reject) => {
    const req = request(url, { ca }, (res) => {
      const parts = [];
      res.on("data", (d) => parts.push(d));
      res.on("end", () => resolve({ status: res.statusCode, type: String(res.headers["content-type"]), body: Buffer.concat(parts) }));
    });
    req.on("error", reject);
    req.end();
  });
}

/** "Download" on a ready sheet: the address handed to the browser (the newest one ending in `ext`) and its file. */
async function downloadedFrom(driver, viewerLog, mediaDir, sheet, ext) {
  const before = openedFiles(viewerLog).length;
  await sheet.download();
  let link;
  await driver.wait(async () => (link = openedFiles(viewerLog).slice(before).find((l) => l.startsWith("https://") && l.endsWith(ext))), 30000, "the file's address was not handed to the browser");
  const file = await getHttps(link, readFileSync(join(mediaDir, "ca.pem")));
  assert.equal(file.status, 200);
  return { link, ...file };
}

describe("exports", { skip: missing ?? false }, () => {
  /** @type {Harness} */
  let h;
  /** @type {import("../lib/program.mjs").ProgramInstance} */
  let till;
  let viewerLog;
  let downloads;
  let mediaDir;
  let cashierId;

  before(async () => {
    mediaDir = mkdtempSync(join(tmpdir(), "brenvik-export-files-"));
    removeOnExit(mediaDir);
    h = await Harness.open("exports", { doubleArgs: ["--media-dir", mediaDir] });
    viewerLog = installViewer(h, "till", { links: true });
    downloads = join(h.tmp, "till-downloads");
    mkdirSync(downloads, { recursive: true });
    // The desktop's own list of the person's folders names where Downloads is.
    writeFileSync(join(h.tmp, "till", "xdg", "config", "user-dirs.dirs"), `XDG_DOWNLOAD_DIR="${downloads}"\n`);
    const tmp = join(h.tmp, "till-tmp");
    mkdirSync(tmp, { recursive: true });

    const shop = (await h.double.control("GET", "seed")).shops[0];
    const { rows: users } = await h.double.control("GET", "rows?table=users");
    const cashier = users.find((u) => u.email === "cashier@shop.test");
    cashierId = cashier.id;
    await h.double.control("POST", "changes", {
      shop_id: shop.id,
      changes: [{ table: "users", row: { ...cashier, full_name: FORMULA_NAME, phone_number: PHONE } }],
    });

    till = await h.startProgram("till", { env: { TMPDIR: tmp } });
    await till.resize(1280, 800);
    await signInThroughDouble(till, h.double);
    await new DashboardHeader(till.driver).waitForShop(shop.name);
    await new SyncOverlay(till.driver).waitUntilShopIsSetUp(90000);
  });
  after(async () => {
    await h?.close();
  });

  const saved = (ext) => readdirSync(downloads).filter((f) => f.endsWith(ext));
  const downloaded = (sheet, ext) => downloadedFrom(till.driver, viewerLog, mediaDir, sheet, ext);

  test("the staff report as PDF, CSV and Excel", async () => {
    await openFromMenu(till.driver, "Staff");
    const staff = await new StaffPage(till.driver).waitUntilShown();
    assert.ok((await staff.members()).some((l) => l.startsWith(`${FORMULA_NAME} · `)), "the member is listed under the formula-like name");
    await till.screenshot("staff-list");

    await staff.exportAs("PDF");
    let pdf;
    await till.driver.wait(async () => (pdf = openedFiles(viewerLog).map((l) => l.replace(/^file:\/\//, "")).find((l) => l.endsWith(".pdf"))), PDF_MADE_MS, "the report's PDF was not handed to the viewer");
    mkdirSync(h.screenshotDir, { recursive: true });
    execFileSync("pdftoppm", ["-png", "-r", "70", "-f", "1", "-l", "1", "-singlefile", decodeURIComponent(pdf), join(h.screenshotDir, "staff-report")]);
    const text = execFileSync("pdftotext", ["-layout", decodeURIComponent(pdf), "-"], { encoding: "utf8" }).replace(/\s+/g, " ");
    for (const expected of ["Staff Report", "Staff Members", FORMULA_NAME, PHONE]) assert.ok(text.includes(expected), `the report shows ${expected}:\n${text}`);

    await staff.exportAs("CSV");
    await staff.exportAs("Excel");
    assert.equal(saved(".csv").length, 1, `one CSV in Downloads: ${readdirSync(downloads)}`);
    assert.match(saved(".csv")[0], /^brenvik-staff-\d{4}-\d{2}-\d{2}_\d{2}-\d{2}-\d{2}\.csv$/);
    const staffBytes = readFileSync(join(downloads, saved(".csv")[0]));
    assert.deepEqual([...staffBytes.subarray(0, 3)], BOM, "the CSV opens as UTF-8 in a spreadsheet");
    const csv = Papa.parse(staffBytes.toString("utf8").trimEnd(), { newline: "\r\n" }).data;
    assert.deepEqual(csv[0], ["Name", "Role", "Phone", "Email", "Sales (30d)", "Orders (30d)", "Profit (30d)", "Address", "Status"]);
    const line = csv.find((r) => r[3] === "cashier@shop.test");
    assert.equal(line[0], `'${FORMULA_NAME}`, "the name cannot run as a formula");
    assert.equal(line[2], `'${PHONE}`, "the phone stays text");
    assert.ok(/^\d+(\.\d+)?$/.test(line[4]) && /^\d+$/.test(line[5]), `figures stay bare numbers: ${line}`);

    assert.equal(saved(".xlsx").length, 1);
    const book = new ExcelJS.Workbook();
    await book.xlsx.readFile(join(downloads, saved(".xlsx")[0]));
    const sheet = book.getWorksheet("Staff");
    let row;
    sheet.eachRow((r) => { if (r.getCell(4).value === "cashier@shop.test") row = r; });
    assert.ok(row, "the member is in the workbook");
    assert.deepEqual([row.getCell(1).type, row.getCell(1).value], [ExcelJS.ValueType.String, FORMULA_NAME]);
    assert.deepEqual([row.getCell(3).type, row.getCell(3).value], [ExcelJS.ValueType.String, PHONE]);
    assert.equal(row.getCell(5).type, ExcelJS.ValueType.Number);
    assert.equal(row.getCell(6).type, ExcelJS.ValueType.Number);
    await till.screenshot("staff-exported");
  });

  test("an export made by the backend is polled until ready, its CSV and PDF hold the sales with their figures", async () => {
    // Two sales this month: one to a customer, of two products; one of a single product.
    const facts = await cashSaleSeed(h.double);
    const seeded = (await h.double.control("GET", "rows?table=customers")).rows.find((c) => c.name === "Ngozi Balogun");
    const customer = { ...seeded, name: YORUBA_NAME };
    await h.double.control("POST", "changes", { shop_id: seeded.shop_id, changes: [{ table: "customers", row: customer }] });
    await waitFor("the customer's new name on the till", async () => (await localRow(till, "customers", customer.id))?.name === YORUBA_NAME, 60000);
    const sold = [];
    const sales = [
      { lines: [[facts.price, 2], [facts.other, 1]], opts: { customerId: customer.id }, items: 3, total: facts.price.selling_price * 2 + facts.other.selling_price },
      { lines: [[facts.other, 1]], opts: {}, items: 1, total: facts.other.selling_price },
    ];
    for (const { lines, opts } of sales) {
      const r = await recordCashSale(till, facts, lines, opts);
      assert.ok(r.sale_id, JSON.stringify(r));
      sold.push(await h.double.waitForRow("sales", r.sale_id, () => true, 90000));
    }
    const named = async (table, id, column = "name") => (id ? (await h.double.row(table, id))?.[column] ?? "" : "");
    // What each sale's line reads: receipt number, customer, seller, items, total, paid, owing, payment type.
    const expected = [];
    for (const [i, s] of sold.entries()) {
      assert.ok(s.receipt_no, JSON.stringify(s));
      expected.push([s.receipt_no, await named("customers", s.customer_id), await named("users", facts.owner.id, "full_name"), sales[i].items, sales[i].total, sales[i].total, 0, facts.cash.name].map(String));
    }
    assert.equal(expected[0][1], YORUBA_NAME);

    await openFromMenu(till.driver, "Sales log");
    const sheet = new ExportSheet(till.driver);
    const choosing = await sheet.openFromScreen();
    // The log's "Last 30 days" and its channel, as the sheet names them: a day, not an instant.
    assert.ok(choosing.some((l) => /^From: \d{1,2} [A-Z][a-z]{2,3} \d{4}$/.test(l)), `the start reads as a day: ${choosing.join("\n")}`);
    assert.ok(choosing.includes("Channel: All sales"), choosing.join("\n"));
    assert.ok(!choosing.some((l) => /\d{4}-\d{2}-\d{2}T|: all$/.test(l)), `no raw value is shown: ${choosing.join("\n")}`);
    assert.ok(choosing.some((l) => l.startsWith("CSV")), choosing.join("\n"));
    assert.ok(choosing.includes("0 of 5 PDFs today · 0 of 20 this week"), `the quota shows: ${choosing.join("\n")}`);
    await till.screenshot("export-choosing");
    await sheet.choose("CSV");
    const ready = await sheet.make("CSV");
    const name = ready.find((l) => /^brenvik-sales-log-.*\.csv$/.test(l));
    assert.ok(name, `the file is named: ${ready.join("\n")}`);
    await till.screenshot("export-ready");
    const csvFile = await downloaded(sheet, ".csv");
    assert.ok(csvFile.link.endsWith(`/${name}`), csvFile.link);
    assert.equal(csvFile.type, "text/csv");
    assert.deepEqual([...csvFile.body.subarray(0, 3)], BOM, "the CSV opens as UTF-8 in a spreadsheet");
    const [header, ...rows] = Papa.parse(csvFile.body.toString("utf8").trimEnd(), { newline: "\r\n" }).data;
    assert.deepEqual(header, ["Receipt number", "Time", "Customer", "Sold by", "Items", "Total", "Paid", "Owing", "Payment type"]);
    // Every sale's figures, the time aside; money and counts as bare numbers.
    assert.deepEqual(rows.map(([receipt, , ...rest]) => [receipt, ...rest]).sort(), [...expected].sort());
    assert.ok(rows.every((r) => /^\d{4}-\d{2}-\d{2} \d{2}:\d{2}$/.test(r[1])), JSON.stringify(rows));
    await sheet.done();

    // The same sales as a PDF: a table whose lines carry each sale's figures.
    await sheet.openFromScreen();
    const pdfReady = await sheet.make("PDF");
    assert.ok(pdfReady.some((l) => /^brenvik-sales-log-.*\.pdf$/.test(l)), pdfReady.join("\n"));
    const pdfFile = await downloaded(sheet, ".pdf");
    assert.equal(pdfFile.type, "application/pdf");
    const pdfPath = join(h.tmp, "sales.pdf");
    writeFileSync(pdfPath, pdfFile.body);
    execFileSync("pdftoppm", ["-png", "-r", "70", "-f", "1", "-l", "1", "-singlefile", pdfPath, join(h.screenshotDir, "export-sales-pdf")]);
    const pdfLines = execFileSync("pdftotext", ["-layout", pdfPath, "-"], { encoding: "utf8" }).normalize("NFC").split("\n").map((l) => l.trim().replace(/\s+/g, " "));
    assert.equal(pdfLines[0], "Sales");
    for (const [receipt, customerName, by, items, total, paid, owing, method] of expected) {
      const line = pdfLines.find((l) => l.startsWith(`${receipt} `));
      assert.ok(line, `the PDF lists ${receipt}:\n${pdfLines.join("\n")}`);
      const figures = [customerName, by, items, total, paid, owing, method].filter((v) => v !== "").join(" ");
      assert.ok(line.endsWith(figures), `${line} ends with ${figures}`);
    }
    await sheet.done();

    // Other lists offer the same sheet for their own kind.
    await openFromMenu(till.driver, "Transactions");
    const transactions = await sheet.openFromScreen();
    assert.equal(transactions[0], "Export · Transactions");
    await till.screenshot("export-transactions");
    await sheet.close();
  });
});
