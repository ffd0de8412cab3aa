// A run of 20 labels: the owner lines the stickers up with this till's printer (the offset saved for
// the printer; one too far is refused as typed, never stored as another), queues two products found
// by search with 12 and 8 copies (1200 refused as typed first, holding the run back), and prints. The ESC/POS
// emulator receives one job per product, each label 30 mm (240 rows) of a 58 mm head, the first job
// feeding to the sticker's start and the last feeding the strip out to the tear bar. The first printed
// label is kept as a picture to look at beside the screenshot that shows the preview. A failed run
// then says a printer's own cause, and nothing but the plain sentence for a cause not worded for people.
// A product scanned while a search result has the focus joins the queue, and the scanner's Enter
// does not press the focused result again; two codes scanned into the search in a row each queue
// their product and leave nothing in the search.
import assert from "node:assert/strict";
import { existsSync, mkdirSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { after, before, describe, test } from "node:test";
import webdriver from "selenium-webdriver";
import { Harness, missingForScreens, root } from "../lib/harness.mjs";
import { signInThroughDouble } from "../lib/session.mjs";
import { waitFor } from "../lib/children.mjs";
import { jobPicture, printedJobs, startEmulator } from "../lib/printer_jobs.mjs";
import { keyboardScan } from "../lib/scanner.mjs";
import { pngOf } from "../lib/png.mjs";
import { clickButton, clickLocated, markToasts, screenLines, waitForLine, waitForToast } from "../lib/screen.mjs";
import { LabelsPage } from "../pages/LabelsPage.mjs";

const { By, until } = webdriver;

const emulator = process.env.BRENVIK_PRINTER_EMULATOR || join(root, "build/packages/print-transport/printer_emulator");
const missing = missingForScreens() ?? (existsSync(emulator) ? null : `${emulator} is not built`);

/** The ESC J feeds before the first raster and after the last one. */
function feeds(job) {
  let lead = 0, tail = 0, seenRaster = false;
  for (let i = 2; i < job.length; ) {
    if (job[i] === 0x1b && job[i + 1] === 0x4a) {
      if (seenRaster) tail += job[i + 2];
      else lead += job[i + 2];
      i += 3;
    } else if (job[i] === 0x1d && job[i + 1] === 0x76 && job[i + 2] === 0x30) {
      seenRaster = true;
      i += 8 + (job[i + 4] | (job[i + 5] << 8)) * (job[i + 6] | (job[i + 7] << 8));
    } else i++;
  }
  return { lead, tail };
}

describe("labels", { skip: missing ?? false }, () => {
  /** @type {Harness} */
  let h;
  let till;
  let jobsDir;
  let port;

  before(async () => {
    h = await Harness.open("labels");
    jobsDir = join(h.tmp, "label-jobs");
    port = await startEmulator(emulator, "127.0.0.11", 0, jobsDir, join(h.tmp, "label-emulator.log"));
    till = await h.startProgram("till");
    await till.resize(1280, 800);
    await signInThroughDouble(till, h.double);
    await till.driver.executeScript(
      "localStorage.setItem('brenvik_receipt_printer_v1', JSON.stringify({ target: { kind: 'network', address: arguments[0] }, label: 'Label printer', paperMm: 58 }));",
      `127.0.0.11:${port}`,
    );
  });
  after(async () => h?.close());

  test("20 labels of two products print on the emulator, lined up with the stickers", async () => {
    const page = await new LabelsPage(till.driver).open();
    // 5 mm below the tear bar: h = 40 rows of a 240-row label, so the run leads 200 and tails 40 + 240.
    await page.tab("Design");
    // An offset past what the printer keeps stays as typed, refused, and is not stored as some other number.
    await page.setOffset(75);
    await waitForLine(till.driver, "Use a whole number of mm from 0 to 60", "the offset's refusal");
    assert.equal(await page.offset(), "75");
    assert.equal(await till.driver.executeScript("return JSON.parse(localStorage.getItem('brenvik_receipt_printer_v1')).labelOffsetMm ?? null"), null, "no offset stored");
    await till.screenshot("offset-refused");
    // A height past what a label can be: refused beside the box, and the preview draws no label from
    // the height the box held before.
    const height = await page.height();
    await page.setHeight("1234");
    await waitForLine(till.driver, /^Use a whole number of mm from \d+ to \d+$/, "the height's refusal");
    assert.equal(await page.previewCaption(), "—");
    await page.setHeight(height);
    await till.driver.wait(async () => (await page.previewCaption())?.endsWith(` × ${height}mm`), 5000, "the preview back at the height typed");
    await page.setOffset(5);
    await till.driver.wait(async () => (await till.driver.executeScript("return JSON.parse(localStorage.getItem('brenvik_receipt_printer_v1')).labelOffsetMm")) === 5, 5000, "the offset was not saved");
    await till.screenshot("design");

    await page.tab("Items");
    await page.add("Rice", "Rice (small)");
    await page.setCopies("Rice (small)", 12);
    await page.add("Sugar", "Sugar (medium)");
    // Copies past what a run takes stay as typed and refused; the run waits until they are fixed.
    await page.setCopies("Sugar (medium)", 1200);
    await waitForLine(till.driver, "At most 500 copies of one label", "the copies' refusal");
    // Whatever count the button names meanwhile: the copies typed last that read as copies.
    let toasts = await markToasts(till.driver);
    await clickLocated(till.driver, By.xpath("//button[starts-with(normalize-space(), 'Print ') and contains(normalize-space(), ' labels')]"), "no Print button", 10000);
    await waitForToast(till.driver, toasts, "Fix the number marked in red first", "the run held back");
    assert.equal(printedJobs(jobsDir).length, 0, "nothing printed");
    await till.screenshot("copies-refused");
    await page.setCopies("Sugar (medium)", 8);
    // The preview (right of the queue) is to be looked at beside printed-label.png.
    await till.screenshot("queued-with-preview");

    toasts = await markToasts(till.driver);
    await page.print("Print 20 labels");
    await waitForToast(till.driver, toasts, /^20 labels printed$/, "the run's toast");
    const jobs = await waitFor("both jobs", () => {
      const all = printedJobs(jobsDir);
      return all.length >= 2 ? all : null;
    });
    assert.equal(jobs.length, 2, "one job per product");
    const [first, last] = jobs.map(jobPicture);
    assert.deepEqual([first.width, first.height, last.width, last.height], [384, 12 * 240, 384, 8 * 240], "12 and 8 labels of 240 rows on a 384-dot head");
    assert.deepEqual(feeds(jobs[0]), { lead: 200, tail: 0 });
    assert.deepEqual(feeds(jobs[1]), { lead: 0, tail: 280 });
    assert.deepEqual([...jobs[1].subarray(-3)], [0x1d, 0x56, 0x01], "the strip is cut once, at its end");
    const label = first.rows.slice(0, 240);
    assert.ok(label.some((r) => r.some((b) => b !== 0)), "the label has print");
    assert.ok(first.rows.slice(240, 480).every((r, i) => r.equals(label[i])), "every copy is the same label");
    mkdirSync(h.screenshotDir, { recursive: true });
    writeFileSync(join(h.screenshotDir, "printed-label.png"), pngOf(label, 384));
    await till.screenshot("printed");
  });

  // What a failed run says: a printer's own cause, written for people, reaches them; a command's
  // words written for developers (a saved printer the printing commands cannot read) stay in the log.
  test("a failed run tells a printer's own cause, and only the plain sentence for anything else", async () => {
    // Below the ports the system gives out and no test's own: refused, whatever runs beside this (a
    // port looked up and let go may be another test's server's by the time the till connects).
    const closed = 9;
    const page = new LabelsPage(till.driver);
    const cases = [
      ["a printer that refuses the connection", { kind: "network", address: `127.0.0.11:${closed}` }, /^127\.0\.0\.11:\d+ refused the connection\. It may be busy with another till, or it is not a receipt printer\./],
      ["a saved printer the commands cannot read", { kind: "usb", name: "Front", vendorId: -1, productId: null }, /^Something went wrong while printing\. Try again\.$/],
    ];
    for (const [what, target, said] of cases) {
      await till.driver.executeScript(
        "localStorage.setItem('brenvik_receipt_printer_v1', JSON.stringify({ target: arguments[0], label: 'Label printer', paperMm: 58 }));",
        target,
      );
      await page.print("Print 20 labels");
      await waitForLine(till.driver, said, `the toast for ${what}`);
      const lines = await screenLines(till.driver);
      assert.deepEqual(lines.filter((l) => /invalid args|expected u16/.test(l)), [], `${what}: a developer's words on screen`);
      await till.screenshot(`failed-${target.kind}`);
    }
  });

  test("a product scanned while a search result has the focus joins the queue; the result is not pressed again", async () => {
    const rice = await seededCode("Rice (medium)");
    const page = new LabelsPage(till.driver);
    await clickButton(till.driver, "Clear");
    await page.add("Apple", "Apple juice (small)");
    await keyboardScan(h, till, rice);
    await till.driver.wait(until.elementLocated(page.entry("Rice (medium)")), 15000, "the scanned product did not join the queue");
    await till.screenshot("scanned-with-a-result-focused");
    assert.deepEqual(await page.queue(), [["Apple juice (small)", "1"], ["Rice (medium)", "1"]]);
  });

  test("two codes scanned one after the other into the search each queue their product, and leave the search empty", async () => {
    const page = new LabelsPage(till.driver);
    await clickButton(till.driver, "Clear");
    const goods = ["Rice (medium)", "Beans (medium)"];
    const codes = [];
    for (const name of goods) codes.push(await seededCode(name));
    const search = await page.searchField();
    await search.click();
    for (const code of codes) await keyboardScan(h, till, code);
    await till.driver.wait(async () => (await page.queue()).length === 2, 15000).catch(async () => {
      throw new Error(`the queue after two scans: ${JSON.stringify(await page.queue())}; the search reads "${await search.getAttribute("value")}"`);
    });
    await till.screenshot("two-scans-into-search");
    assert.deepEqual(await page.queue(), goods.map((name) => [name, "1"]));
    assert.equal(await search.getAttribute("value"), "", "no code left in the search");
  });

  /** A demo product's barcode, as the shop holds it. */
  async function seededCode(name) {
    const item = (await h.double.control("GET", "rows?table=inventory")).rows.find((r) => r.name === name);
    const code = (await h.double.control("GET", "rows?table=item_barcodes")).rows.find((b) => b.item_id === item?.id && b.deleted_at == null);
    assert.ok(code, `the demo shop has a barcode for ${name}`);
    return code.barcode;
  }
});
