// A cashier's day at a paired till: a sale recorded in their turn shows in "My day", the summary
// prints on the ESC/POS emulator (its bytes kept as a picture beside the screenshots), and "End shift"
// leaves a handover with a note on the double, which the next person at the till sees once.
import assert from "node:assert/strict";
import { existsSync, mkdirSync, readdirSync, readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { after, before, describe, test } from "node:test";
import webdriver from "selenium-webdriver";
import { startChild, waitFor } from "../lib/children.mjs";
import { Harness, missingForScreens, root } from "../lib/harness.mjs";
import { find } from "../lib/find.mjs";
import { localRow } from "../lib/page_rows.mjs";
import { clickButton, screenLines, waitForLine } from "../lib/screen.mjs";
import { pairedTill } from "../lib/tills.mjs";
import { DashboardHeader } from "../pages/DashboardHeader.mjs";
import { StaffPickerPage } from "../pages/StaffPins.mjs";

const { By, until } = webdriver;
const emulator = process.env.BRENVIK_PRINTER_EMULATOR || join(root, "build/packages/print-transport/printer_emulator");
const missing = missingForScreens() ?? (existsSync(emulator) ? null : `${emulator} is not built`);

const CASHIER = { email: "cashier@shop.test", name: "Chidi Eze", pin: "2580" };
const MANAGER = { email: "manager@shop.test", name: "Bola Adeyemi", pin: "1357" };
const NOTE = "Till roll is running low; the card terminal needs charging.";
const DIALOG = "//*[@role='dialog']";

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

/** No side menu leads to the page yet: the address moves as a link inside the application would. */
const openPage = (driver, path) => driver.executeScript(`history.pushState(null, '', '${path}'); dispatchEvent(new PopStateEvent('popstate'));`);

describe("day summary and shift end", { skip: missing ?? false }, () => {
  /** @type {Harness} */
  let h;
  let till;
  let shopId;
  let deviceId;
  let jobsDir;
  let port;
  let cashierId;
  let managerId;
  /** @type {StaffPickerPage} */
  let picker;

  /** A person sets their PIN and is allowed on this till, as they would from their own device. */
  async function joinsTill(who) {
    const { access_token: token, user } = await h.double.signIn({ email: who.email });
    for (const [path, body] of [["/me", { pin: who.pin }], [`/tills/${deviceId}`, { hours: 0 }]]) {
      const res = await fetch(`${h.double.base}/v1/shops/${shopId}/pins${path}`, {
        method: "PUT",
        headers: { "content-type": "application/json", authorization: `Bearer ${token}` },
        body: JSON.stringify(body),
      });
      assert.equal(res.status, 200, await res.text());
    }
    return user.id;
  }

  before(async () => {
    h = await Harness.open("day-summary");
    jobsDir = join(h.tmp, "printer-jobs");
    mkdirSync(jobsDir, { recursive: true });
    const log = join(h.tmp, "printer-emulator.log");
    startChild(emulator, ["127.0.0.9", "0", jobsDir], { output: log });
    port = await waitFor("the emulator to listen", () => {
      const m = existsSync(log) && /listening 127\.0\.0\.9:(\d+)/.exec(readFileSync(log, "utf8"));
      return m ? m[1] : null;
    });
    ({ program: till, shopId, deviceId } = await pairedTill(h, "Front till"));
    picker = new StaffPickerPage(till.driver);
    cashierId = await joinsTill(CASHIER);
    managerId = await joinsTill(MANAGER);
  });
  after(async () => {
    await h?.close();
  });

  test("a sale in the cashier's turn shows in My day and the summary prints on the receipt printer", async () => {
    await picker.waitFor();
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
    await waitFor("the product on the till", () => localRow(till, "item_pricing", price.id));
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

    await openPage(till.driver, "/dashboard/my-day");
    await till.driver.wait(until.elementLocated(find.heading("My day")), 30000, "My day did not open");
    const naira = (n) => "₦" + n.toLocaleString("en-NG");
    await waitForLine(till.driver, naira(total), "the money taken");
    const lines = await screenLines(till.driver, By.css("main"));
    const after = (label) => lines[lines.indexOf(label) + 1];
    assert.match(lines.find((l) => l.startsWith(CASHIER.name)) ?? "", /^Chidi Eze · \d{1,2} [A-Z][a-z]{2} \d{4}$/);
    assert.deepEqual([after("Cash drawer"), after("Shop bank account")], [naira(total - 200), naira(200)]);
    assert.deepEqual([after("1 sale"), after("Sold on credit"), after("Refunds paid out")], [naira(total), "₦0", "₦0"]);
    await till.screenshot("my-day");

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
    mkdirSync(h.screenshotDir, { recursive: true });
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
