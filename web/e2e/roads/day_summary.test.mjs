// A cashier's day at a paired till: a sale recorded in their turn shows in "My day" (opened from the
// sales log, as a cashier finds it), the summary opens
// as a PDF (read back with pdftotext, its first page kept as a picture) and prints on the ESC/POS
// emulator (its bytes kept as a picture too), and "End shift" leaves a handover with a note on the
// double, which the next person at the till sees once.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { existsSync, mkdirSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { after, before, describe, test } from "node:test";
import webdriver from "selenium-webdriver";
import { waitFor } from "../lib/children.mjs";
import { installViewer, openedFiles } from "../lib/fakeViewer.mjs";
import { Harness, missingForScreens, root } from "../lib/harness.mjs";
import { find } from "../lib/find.mjs";
import { jobPicture, printedJobs, startEmulator } from "../lib/printer_jobs.mjs";
import { clickButton, screenLines, waitForLine } from "../lib/screen.mjs";
import { waitForCatalogue } from "../lib/shopStock.mjs";
import { joinsTill, pairedTill } from "../lib/tills.mjs";
import { DashboardHeader } from "../pages/DashboardHeader.mjs";
import { SalesLogPage } from "../pages/SalesLogPage.mjs";
import { StaffPickerPage } from "../pages/StaffPins.mjs";

const { By, until } = webdriver;
const emulator = process.env.BRENVIK_PRINTER_EMULATOR || join(root, "build/packages/print-transport/printer_emulator");
const onPath = (tool) => (process.env.PATH ?? "").split(":").some((d) => existsSync(join(d, tool)));
const missing =
  missingForScreens() ??
  (existsSync(emulator) ? null : `${emulator} is not built`) ??
  (["pdftotext", "pdftoppm", "chromium"].find((t) => !onPath(t)) ?? null);

const CASHIER = { email: "cashier@shop.test", name: "Chidi Eze", pin: "2580" };
const MANAGER = { email: "manager@shop.test", name: "Bola Adeyemi", pin: "1357" };
const NOTE = "Till roll is running low; the card terminal needs charging.";
const DIALOG = "//*[@role='dialog']";

describe("day summary and shift end", { skip: missing ?? false }, () => {
  /** @type {Harness} */
  let h;
  let till;
  let shopId;
  let deviceId;
  let jobsDir;
  let port;
  let viewerLog;
  let cashierId;
  let managerId;
  /** @type {StaffPickerPage} */
  let picker;

  before(async () => {
    h = await Harness.open("day-summary");
    jobsDir = join(h.tmp, "printer-jobs");
    port = await startEmulator(emulator, "127.0.0.9", 0, jobsDir, join(h.tmp, "printer-emulator.log"));
    viewerLog = installViewer(h, "till");
    const tmp = join(h.tmp, "till-tmp");
    mkdirSync(tmp, { recursive: true });
    ({ program: till, shopId, deviceId } = await pairedTill(h, "Front till", undefined, { env: { TMPDIR: tmp } }));
    picker = new StaffPickerPage(till.driver);
  });
  after(async () => {
    await h?.close();
  });

  test("a sale in the cashier's turn shows in My day, and the summary opens as a PDF and prints on the receipt printer", async () => {
    // People join once the till shows its picker: it hears of them from the backend as they do.
    await picker.waitFor();
    cashierId = await joinsTill(h.double, shopId, deviceId, CASHIER);
    managerId = await joinsTill(h.double, shopId, deviceId, MANAGER);
    await picker.waitForTile(CASHIER.name, "");
    assert.equal(await picker.signIn(CASHIER.name, CASHIER.pin), null);

    // The printer the printer screen saved after its test page (that road tests the screen itself).
    await till.driver.executeScript(
      "localStorage.setItem('brenvik_receipt_printer_v1', arguments[0]);",
      JSON.stringify({ target: { kind: "network", address: `127.0.0.9:${port}` }, label: "127.0.0.9", paperMm: 80 }),
    );

    // A product in stock at a price that splits between cash and a transfer, as the till reads them.
    const rows = async (table) => (await h.double.control("GET", `rows?table=${table}`)).rows;
    const [stock, prices, methods, locations] = await Promise.all(["stock_ledger", "item_pricing", "shop_payment_methods", "shop_locations"].map(rows));
    const price = prices.find((p) => p.is_base === 1 && p.selling_price >= 500 && stock.some((s) => s.item_id === p.item_id && s.delta > 0));
    const cash = methods.find((m) => m.name === "Cash drawer");
    const bank = methods.find((m) => m.name === "Shop bank account");
    // The sale needs the stock and the walk-in customer, which arrive after the products.
    await waitForCatalogue(till, shopId);
    const total = price.selling_price;
    const recorded = await till.driver.executeScript(
      `return window.__brenvikAutomation.recordSale(arguments[0]).then((r) => r, (e) => ({ error: String(e && e.message || e) }));`,
      {
        p_user_id: cashierId, p_customer_id: null, p_location_id: locations[0].id, p_subtotal: total, p_discount: 0, p_tax_amount: 0,
        p_deposit_amount: total, p_due_on: null,
        p_payments: [{ methodId: cash.id, methodTypeId: cash.type_id, amount: total - 200 }, { methodId: bank.id, methodTypeId: bank.type_id, amount: 200 }],
        p_sold_items: [{ p_item_id: price.item_id, p_quantity: 1, p_total_price: total, p_tax_mode_used: "none" }],
      },
    );
    assert.ok(recorded.sale_id, JSON.stringify(recorded));

    await (await new SalesLogPage(till.driver).open()).openMyDay();
    const naira = (n) => "₦" + n.toLocaleString("en-NG");
    await waitForLine(till.driver, naira(total), "the money taken");
    const lines = await screenLines(till.driver, By.css("main"));
    const after = (label) => lines[lines.indexOf(label) + 1];
    assert.match(lines.find((l) => l.startsWith(CASHIER.name)) ?? "", /^Chidi Eze · \d{1,2} [A-Z][a-z]{2} \d{4}$/);
    assert.deepEqual([after("Cash drawer"), after("Shop bank account")], [naira(total - 200), naira(200)]);
    assert.deepEqual([after("1 sale"), after("Sold on credit"), after("Refunds paid out")], [naira(total), "₦0", "₦0"]);
    await till.screenshot("my-day");
    await till.screenshotAtSize("my-day-1024");

    await clickButton(till.driver, "Open PDF");
    const pdf = await waitFor("the summary's PDF in the viewer", () => openedFiles(viewerLog).find((f) => f.endsWith(".pdf")) ?? null, 60000);
    const text = execFileSync("pdftotext", ["-layout", pdf, "-"], { encoding: "utf8" }).split("\n").map((l) => l.replace(/\s+/g, " ").trim());
    for (const t of ["Day summary", "Money taken", `Cash drawer ₦ ${(total - 200).toLocaleString("en-NG")}.00`, `Total taken ₦ ${total.toLocaleString("en-NG")}.00`, "Refunds paid out ₦ 0.00", "Powered by Brenvik"]) {
      assert.ok(text.includes(t) || text.some((l) => l.includes(t)), `the PDF shows "${t}":\n${text.join("\n")}`);
    }
    mkdirSync(h.screenshotDir, { recursive: true });
    execFileSync("pdftoppm", ["-png", "-r", "70", "-f", "1", "-l", "1", "-singlefile", pdf, join(h.screenshotDir, "day-summary-pdf")]);

    await clickButton(till.driver, "Print");
    await waitForLine(till.driver, "Summary printed", "the print's note");
    const [job] = await waitFor("the summary's bytes", () => {
      const jobs = printedJobs(jobsDir);
      return jobs.length ? jobs : null;
    });
    assert.deepEqual([...job.subarray(0, 2)], [0x1b, 0x40], "a job starts by initialising the printer");
    assert.deepEqual([...job.subarray(-4)], [0x1d, 0x56, 0x41, 0x00], "the summary is cut");
    const picture = jobPicture(job);
    assert.equal(picture.width, 576, "an 80 mm page is 576 dots wide");
    assert.ok(picture.height > 300, `the summary has its rows (${picture.height} rows)`);
    writeFileSync(join(h.screenshotDir, "day-summary.pbm"), picture.pbm);
  });

  test("End shift leaves the figures and a note on the double; the next person at the till sees them once", async () => {
    const header = new DashboardHeader(till.driver);
    await header.choose("End shift");
    await waitForLine(till.driver, "Your sales this shift", "the shift's figures");
    await waitForLine(till.driver, "1 sale", "the shift's sales");
    await (await till.driver.findElement(By.xpath(`${DIALOG}//textarea`))).sendKeys(NOTE);
    await till.screenshot("end-shift");
    await clickButton(till.driver, "End shift", { scope: DIALOG });
    await picker.waitFor();

    const { handovers } = await h.double.control("GET", "handovers");
    assert.equal(handovers.length, 1);
    const [left] = handovers;
    assert.deepEqual([left.authorId, left.authorName, left.note, left.salesCount, left.methods.length], [cashierId, CASHIER.name, NOTE, 1, 2]);
    assert.equal(left.collectedTotal, left.salesTotal);

    await picker.waitForTile(MANAGER.name, "");
    assert.equal(await picker.signIn(MANAGER.name, MANAGER.pin), null);
    await till.driver.wait(until.elementLocated(find.heading("Shift notes from Chidi")), 30000, "the handover did not show");
    await waitForLine(till.driver, NOTE, "the cashier's note");
    await waitForLine(till.driver, "1 sale", "the cashier's sales");
    await till.screenshot("handover-waiting");
    await clickButton(till.driver, "Got it", { scope: DIALOG });
    await till.driver.wait(async () => (await till.driver.findElements(find.heading("Shift notes from Chidi"))).length === 0, 10000, "the handover stayed");
    await waitFor("the handover seen", async () => (await h.double.control("GET", "handovers")).handovers[0].seenBy.includes(managerId));
  });
});
