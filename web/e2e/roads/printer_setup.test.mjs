// The owner sets up this till's receipt printer: the printer screen finds the ESC/POS emulator on a
// loopback address, a test page goes to it and its bytes arrive (kept as a picture beside the
// screenshots), and only then the printer is saved; a printer typed in by address that is out of paper
// shows the printer's own message and is not offered for saving; a receipt printed on the saved printer
// carries the shop's logo, fetched from the double's media CDN. The till's other settings screen here,
// "Removing items", saves the shop's switch to the double.
import assert from "node:assert/strict";
import { existsSync, mkdirSync, mkdtempSync, readFileSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { after, before, describe, test } from "node:test";
import webdriver from "selenium-webdriver";
import { removeOnExit, startChild, waitFor } from "../lib/children.mjs";
import { Harness, missingForScreens, root } from "../lib/harness.mjs";
import { signInThroughDouble } from "../lib/session.mjs";
import { find } from "../lib/find.mjs";
import { jobPicture, printedJobs } from "../lib/printer_jobs.mjs";
import { lineOnScreen, waitForLine } from "../lib/screen.mjs";
import { openSection } from "../lib/sections.mjs";
import { PrinterPage } from "../pages/PrinterPage.mjs";

const { until } = webdriver;

const emulator = process.env.BRENVIK_PRINTER_EMULATOR || join(root, "build/packages/print-transport/printer_emulator");
const missing = missingForScreens() ?? (existsSync(emulator) ? null : `${emulator} is not built`);

// The double's CDN paints a logo in one colour taken from its path: this one is dark, so it prints as
// a nearly solid square.
const LOGO = "shops/demo/logo";

/** The first run of rows with ink: its box and how much of the box is inked. */
function firstInkedBand({ rows }) {
  const inked = (row) => row.some((b) => b !== 0);
  const top = rows.findIndex(inked);
  let bottom = top;
  while (bottom < rows.length && inked(rows[bottom])) bottom++;
  let left = Infinity, right = -1, dots = 0;
  for (const row of rows.slice(top, bottom)) {
    for (let x = 0; x < row.length * 8; x++) {
      if (row[x >> 3] & (0x80 >> (x & 7))) {
        left = Math.min(left, x);
        right = Math.max(right, x);
        dots++;
      }
    }
  }
  return { top, height: bottom - top, left, width: right - left + 1, fill: dots / ((right - left + 1) * (bottom - top)) };
}

describe("printer setup", { skip: missing ?? false }, () => {
  /** @type {Harness} */
  let h;
  let till;
  let jobsDir;
  let port;

  let mediaDir;

  before(async () => {
    mediaDir = mkdtempSync(join(tmpdir(), "brenvik-media-cdn-"));
    removeOnExit(mediaDir);
    h = await Harness.open("printer-setup", { doubleArgs: ["--media-dir", mediaDir] });
    const shop = (await h.double.control("GET", "seed")).shops[0];
    await h.double.change("shops", { ...(await h.double.row("shops", shop.id)), logo_key: LOGO }, shop.id);
    jobsDir = join(h.tmp, "printer-jobs");
    mkdirSync(jobsDir, { recursive: true });
    const log = join(h.tmp, "printer-emulator.log");
    startChild(emulator, ["127.0.0.9", "0", jobsDir], { output: log });
    port = await waitFor("the emulator to listen", () => {
      const m = existsSync(log) && /listening 127\.0\.0\.9:(\d+)/.exec(readFileSync(log, "utf8"));
      return m ? m[1] : null;
    });
    // A second printer on the same port, out of paper, for the address typed in by hand.
    const emptyLog = join(h.tmp, "printer-emulator-empty.log");
    mkdirSync(join(h.tmp, "empty-jobs"));
    startChild(emulator, ["127.0.0.10", port, join(h.tmp, "empty-jobs"), "paperOut"], { output: emptyLog });
    await waitFor("the empty printer to listen", () => existsSync(emptyLog) && readFileSync(emptyLog, "utf8").includes("listening"));
    // The till scans 127.0.0.0/24 on the emulator's port as if it stood at 127.0.0.1.
    till = await h.startProgram("till", {
      env: {
        BRENVIK_PRINTER_SCAN: `127.0.0.1:${port}`,
        BRENVIK_MEDIA_BASE: readFileSync(join(mediaDir, "media-base"), "utf8"),
        BRENVIK_TEST_HOOKS: "1",
        BRENVIK_TEST_CA_FILE: join(mediaDir, "ca.pem"),
      },
    });
    await till.resize(1280, 800);
    await signInThroughDouble(till, h.double);
  });
  after(async () => {
    await h?.close();
  });

  test("finds the emulator, test-prints on it and saves it only after the test page", async () => {
    await openSection(till.driver, "printerSetup");
    const page = await new PrinterPage(till.driver).waitUntilShown();
    const note = await page.findPrinter("127.0.0.9");
    assert.match(note, /Receipt printer/);
    await till.screenshot("found");
    await page.pick("127.0.0.9");
    const stored = () => till.driver.executeScript("return localStorage.getItem('brenvik_receipt_printer_v1');");
    assert.equal(await stored(), null, "nothing is saved before a test page printed");

    await page.testPrint();
    const [job] = await waitFor("the test page's bytes", () => {
      const jobs = printedJobs(jobsDir);
      return jobs.length ? jobs : null;
    });
    assert.deepEqual([...job.subarray(0, 2)], [0x1b, 0x40], "a job starts by initialising the printer");
    assert.deepEqual([...job.subarray(-4)], [0x1d, 0x56, 0x41, 0x00], "the test page is cut");
    const picture = jobPicture(job);
    assert.equal(picture.width, 576, "an 80 mm page is 576 dots wide");
    assert.ok(picture.height > 300, `the test page has its lines, QR code and barcode (${picture.height} rows)`);
    mkdirSync(h.screenshotDir, { recursive: true });
    writeFileSync(join(h.screenshotDir, "test-page.pbm"), picture.pbm);
    await till.screenshot("tested");

    await page.save();
    assert.deepEqual(JSON.parse(String(await stored())), {
      target: { kind: "network", address: `127.0.0.9:${port}` },
      label: "127.0.0.9",
      paperMm: 80,
    });
    await till.screenshot("saved");
  });

  test("a printer typed in by address that is out of paper shows why and cannot be saved", async () => {
    const page = new PrinterPage(till.driver);
    await page.useAddress(`127.0.0.10:${port}`);
    await page.driver.findElement(find.button("Test print", "//*[@aria-label='Selected']")).click();
    await waitForLine(till.driver, /^The printer is out of paper\.$/, "the out-of-paper message");
    assert.equal(await lineOnScreen(till.driver, /^Yes, save printer$/), null, "nothing to save after a failed test");
    assert.equal(await lineOnScreen(till.driver, /^Printer saved$/), null, "the earlier save's note does not stand over the failure");
    await till.screenshot("paper-out");
    const saved = JSON.parse(String(await till.driver.executeScript("return localStorage.getItem('brenvik_receipt_printer_v1');")));
    assert.equal(saved.label, "127.0.0.9", "the saved printer stays");
  });

  test("a printer that refuses the connection says so in a sentence, without the system's words", async () => {
    const page = new PrinterPage(till.driver);
    await page.driver.findElement(find.button("Cancel", "//*[@aria-label='Selected']")).click();
    // Nothing listens on this loopback address: the connection is refused at once.
    await page.useAddress(`127.0.0.11:${port}`);
    await page.driver.findElement(find.button("Test print", "//*[@aria-label='Selected']")).click();
    const refused = new RegExp(`^127\\.0\\.0\\.11:${port} refused the connection\\. It may be busy with another till, or it is not a receipt printer\\.$`);
    await waitForLine(till.driver, refused, "the refused-connection sentence");
    assert.equal(await lineOnScreen(till.driver, /os error|Connection refused \(/), null, "the system's own words stay in the log");
    await till.screenshot("refused");
  });

  test("a receipt printed on the saved printer carries the shop's logo", async () => {
    const before = printedJobs(jobsDir).length;
    const receipt = {
      shop_name: "Logo test shop", receipt_no: "R-LOGO", date: new Date().toISOString(), cashier_name: "Maja", payment_method: "Cash",
      currency: "₦", items: [{ name: "Rice 5kg", quantity: 1, price: 1000, total: 1000 }],
      subtotal: 1000, discount: 0, tax: 0, total: 1000, deposit: 1000, amount_due: 0,
    };
    const answer = await till.driver.executeScript(
      "return window.__brenvikAutomation.printReceipt(arguments[0]).then(() => ({}), (e) => ({ error: String(e && e.message || e) }));",
      receipt,
    );
    assert.equal(answer.error, undefined, answer.error);
    const job = await waitFor("the receipt's bytes", () => printedJobs(jobsDir)[before] ?? null);
    const picture = jobPicture(job);
    mkdirSync(h.screenshotDir, { recursive: true });
    writeFileSync(join(h.screenshotDir, "receipt-with-logo.pbm"), picture.pbm);
    // On 80 mm paper the logo is 30 % of the 576 dots, square like the CDN's picture and centred; its
    // dark colour dithers to a nearly solid block above the shop's name.
    const logo = firstInkedBand(picture);
    assert.ok(Math.abs(logo.width - 173) <= 3, `the logo is 30 % of the width: ${JSON.stringify(logo)}`);
    assert.ok(Math.abs(logo.height - logo.width) <= 3, `the logo is square: ${JSON.stringify(logo)}`);
    assert.ok(Math.abs(logo.left + logo.width / 2 - picture.width / 2) <= 3, `the logo is centred: ${JSON.stringify(logo)}`);
    assert.ok(logo.fill > 0.7, `the logo is dark: ${JSON.stringify(logo)}`);
  });

  test("the Removing items settings save the shop's switch", async () => {
    await openSection(till.driver, "tillApprovals");
    await till.driver.wait(until.elementLocated(find.heading("Removing items")), 30000, "the settings page did not show");
    const toggle = await till.driver.wait(until.elementLocated(find.role("switch")), 10000);
    await till.driver.wait(async () => (await toggle.isEnabled()) && !(await toggle.isSelected()), 15000, "the switch is off and may be changed");
    await toggle.click();
    const body = await waitFor("the switch saved on the double", async () => {
      const { requests } = await h.double.control("GET", "requests");
      const put = requests.find((r) => r.method === "PUT" && r.path.endsWith("/pins/settings"));
      return put ? (typeof put.body === "string" ? JSON.parse(put.body) : put.body) : null;
    });
    assert.deepEqual(body, { voidsNeedPin: true });
    assert.equal(await toggle.isSelected(), true);
    await till.screenshot("removing-items");
  });
});
