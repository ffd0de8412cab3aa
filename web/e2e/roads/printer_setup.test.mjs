// The owner sets up this till's receipt printer: the printer screen finds the ESC/POS emulator on a
// loopback address, a test page goes to it and its bytes arrive (kept as a picture beside the
// screenshots), and only then the printer is saved; a printer typed in by address that is out of paper
// shows the printer's own message and is not offered for saving.
import assert from "node:assert/strict";
import { existsSync, mkdirSync, readdirSync, readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { after, before, describe, test } from "node:test";
import { startChild, waitFor } from "../lib/children.mjs";
import { Harness, missingForScreens, root } from "../lib/harness.mjs";
import { signInThroughDouble } from "../lib/session.mjs";
import { find } from "../lib/find.mjs";
import { lineOnScreen, waitForLine } from "../lib/screen.mjs";
import { PrinterPage } from "../pages/PrinterPage.mjs";

const emulator = process.env.BRENVIK_PRINTER_EMULATOR || join(root, "build/packages/print-transport/printer_emulator");
const missing = missingForScreens() ?? (existsSync(emulator) ? null : `${emulator} is not built`);

/** No side menu leads to the section yet: the address moves as a link inside the application would. */
const openSection = (driver, tab) =>
  driver.executeScript(`history.pushState(null, '', '/dashboard?tab=${tab}'); dispatchEvent(new PopStateEvent('popstate'));`);

/** The jobs the emulator received that carried bytes, oldest first. */
function printedJobs(dir) {
  return readdirSync(dir)
    .filter((f) => /^job-\d+\.bin$/.test(f))
    .sort((a, b) => Number(a.slice(4, -4)) - Number(b.slice(4, -4)))
    .map((f) => readFileSync(join(dir, f)))
    .filter((b) => b.length > 0);
}

/** The raster bands of a job (GS v 0) stacked into one 1-bit picture, as a PBM file's bytes. */
function jobPicture(job) {
  const rows = [];
  let width = 0;
  for (let i = 0; i + 8 <= job.length; ) {
    if (job[i] === 0x1d && job[i + 1] === 0x76 && job[i + 2] === 0x30) {
      const bpr = job[i + 4] | (job[i + 5] << 8);
      const n = job[i + 6] | (job[i + 7] << 8);
      width = bpr;
      for (let r = 0; r < n; r++) rows.push(job.subarray(i + 8 + r * bpr, i + 8 + (r + 1) * bpr));
      i += 8 + n * bpr;
    } else i++;
  }
  return { width: width * 8, height: rows.length, pbm: Buffer.concat([Buffer.from(`P4\n${width * 8} ${rows.length}\n`), ...rows]) };
}

describe("printer setup", { skip: missing ?? false }, () => {
  /** @type {Harness} */
  let h;
  let till;
  let jobsDir;
  let port;

  before(async () => {
    h = await Harness.open("printer-setup");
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
    till = await h.startProgram("till", { env: { BRENVIK_PRINTER_SCAN: `127.0.0.1:${port}` } });
    await till.driver.manage().window().setRect({ width: 1280, height: 800 }).catch(() => {});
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
    await till.screenshot("paper-out");
    const saved = JSON.parse(String(await till.driver.executeScript("return localStorage.getItem('brenvik_receipt_printer_v1');")));
    assert.equal(saved.label, "127.0.0.9", "the saved printer stays");
  });
});
