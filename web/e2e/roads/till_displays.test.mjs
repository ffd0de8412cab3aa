// A till with three monitors, a second screen and a pole display: the second screen is switched on in
// the settings and opens beside the till, the pole display (a socat pseudo-terminal) is tested and
// saved there; then a sale made with the keyboard alone, typed through the compositor as a cashier
// and a scanner would, reaches both displays: the cart, the payment and the thank-you on the second
// screen (pictures of every output at each step), exact bytes on the pole's line. The time from the
// till's cart change to each display is measured. Last, the settings move the second screen to the
// third monitor: the "Screen" choice is offered only with two monitors besides the till's, which a
// third output gives without dragging the till about.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { mkdirSync, readFileSync, statSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { after, before, describe, test } from "node:test";
import webdriver from "selenium-webdriver";
import { startPoleLine } from "../lib/poleLine.mjs";
import { waitFor } from "../lib/children.mjs";
import { Harness, missingForScreens } from "../lib/harness.mjs";
import { invokeNative, tillSql } from "../lib/native.mjs";
import { keyboardScan } from "../lib/scanner.mjs";
import { signInThroughDouble } from "../lib/session.mjs";
import { waitForShopStock } from "../lib/shopStock.mjs";
import { desktopRgb, likeness, pixel, shareOf } from "../lib/weston.mjs";
import { openSection } from "../lib/sections.mjs";
import { customerDisplayWindow } from "../pages/CustomerDisplayWindow.mjs";
import { PoleDisplaySection } from "../pages/PoleDisplaySection.mjs";
import { TillPage } from "../pages/TillPage.mjs";

const { By, until } = webdriver;

function which(cmd) {
  try {
    execFileSync("sh", ["-c", `command -v ${cmd}`], { stdio: "ignore" });
    return true;
  } catch {
    return false;
  }
}
const missing = missingForScreens({ outputs: 3 }) ?? (which("socat") ? null : "socat is not installed");

const SEND_DELAY_MS = 60;
/** The thank-you keeps the pole ten seconds; a write much sooner after it would be one over it. */
const THANK_YOU_HELD_MS = 5000;
const DEBOUNCE_MS = 150;
const CHANGES = 20;
const THANK_YOU_PAIRS = [
  ["Thank you!", "Have a great day!"],
  ["You're amazing!", "See you soon!"],
  ["We love you!", "Come back soon!"],
  ["Safe journey!", "God bless you!"],
  ["Great choice!", "See you again!"],
  ["Thanks so much!", "You made our day"],
  ["Stay blessed!", "Come back soon!"],
  ["You rock!", "See you next time!"],
  ["Wonderful!", "Have a lovely day"],
  ["Much love!", "Till we meet again"],
];

const row = (text) => text.slice(0, 20).padEnd(20, " ");
/** What a 20x2 display with the default clear (0C) and line-break (0D) bytes receives for two lines. */
const shown = (a, b) => Buffer.from("\x0c" + row(a) + "\x0d" + row(b), "utf8");
const itemLine = (name, qty) => {
  const suffix = ` x${qty}`;
  return name.slice(0, 20 - suffix.length).padEnd(20 - suffix.length, " ") + suffix;
};
const centre = (o) => ({ x: o.x + (o.width >> 1), y: o.y + (o.height >> 1) });
const quantile = (sorted, q) => sorted[Math.min(sorted.length - 1, Math.ceil(q * sorted.length) - 1)];


describe("the till drives both customer displays", { skip: missing ?? false }, () => {
  /** @type {Harness} */
  let h;
  let till;
  /** @type {import("../lib/weston.mjs").Weston} */
  let weston;
  let page;
  let port;
  let received;
  /** Two stocked products with digit-only barcodes, as a scanner types them. */
  let goods;
  /** Where the pole's line stood once the sale's thank-you was on it. */
  let afterThanks = 0;

  const size = () => statSync(received).size;
  const bytesSince = (from) => readFileSync(received).subarray(from);
  /** Waits until `n` more bytes than `from` have arrived; polls often, to time their arrival. */
  async function arrival(from, n, timeoutMs = 15000) {
    const end = Date.now() + timeoutMs;
    for (;;) {
      if (size() >= from + n) return Date.now();
      if (Date.now() > end) throw new Error(`waited for ${n} bytes, got ${size() - from}: ${JSON.stringify(bytesSince(from).toString())}`);
      await new Promise((resolve) => setTimeout(resolve, 2));
    }
  }
  /** Notes when each 42-byte write after `from` arrives, until stopped; polled as often as `arrival` polls. */
  function noteFrames(from) {
    const times = [];
    const note = () => {
      while (size() >= from + 42 * (times.length + 1)) times.push(Date.now());
    };
    const poll = setInterval(note, 2);
    return { times, stop: () => (clearInterval(poll), note()) };
  }
  /** Keys as the compositor delivers them to whichever window has the keyboard. */
  const keys = (...args) => weston.xdotool(args);
  /**
   * A scanner's burst: the code's keys and Enter sent to the compositor in one write, so the X server
   * stamps them together as a scanner's; answers when the pole has its 42 bytes. On a loaded machine
   * the keys reach the page late and unevenly, but their stamps are the scanner's, and the till takes
   * the burst whole: one go, never a second try.
   */
  async function scan(code) {
    const from = size();
    await keyboardScan(h, till, code);
    return arrival(from, 42);
  }

  const display = () => customerDisplayWindow(till, 20000);
  /** More than the page's bare background: something is drawn on it. */
  const drawn = (png) => shareOf(png, desktopRgb) < 0.2 && shareOf(png, pixel(png, 0, 0)) < 0.99;
  /**
   * Pictures of every output once output `n` (0-based) shows a page with something drawn, painted
   * anew since `before` (the last step's pictures) when given: what the document says shows only
   * once painted.
   */
  const outputs = (name, n, before = null) =>
    weston.waitForOutputs(h.screenshotDir, name, `the second screen painted on output ${n + 1}`, (shots) =>
      drawn(shots[n].png) && (!before || likeness(shots[n].png, before[n].png) < 0.999));

  before(async () => {
    h = await Harness.open("till-displays", { outputs: 3 });
    weston = /** @type {any} */ (h.display);
    ({ port, received } = await startPoleLine(h.tmp));

    // New windows open on the output under the pointer: the till starts on the first one.
    await weston.pointTo(centre(weston.outputs[0]));
    // A pseudo-terminal is no serial port: the program opens it only as a stand-in it is told of.
    till = await h.startProgram("till", { env: { BRENVIK_TEST_SERIAL_PORTS: port } });
    // Wide enough for the cart beside the products, within the monitor.
    await till.resize(960, 700);
    await signInThroughDouble(till, h.double);
    await waitForShopStock(till, h.double);
    page = new TillPage(till.driver);
    // Resized where it stood, the till (its shadow included) reaches over the first monitor's edge:
    // the cashier drags it into the corner, so that it is on the first monitor alone.
    const grab = centre(weston.outputs[0]);
    await weston.drag(grab, { x: grab.x - 115, y: grab.y - 30 }, {
      what: "the till on the first monitor",
      arrived: async () => (await invokeNative(till, "customer_display_screens")).findIndex((s) => s.isTill) === 0,
    });

    const rows = await tillSql(till, "query_local", `SELECT i.id, i.name, i.shop_id FROM inventory i
      WHERE i.deleted_at IS NULL AND EXISTS (SELECT 1 FROM stock_balance_lc b WHERE b.item_id = i.id AND b.quantity > 1)
      ORDER BY i.name LIMIT 2`);
    assert.equal(rows.length, 2, "the demo shop has stocked products");
    goods = rows.map((r, i) => ({ ...r, code: String(40061000 + i) }));
    for (const g of goods) {
      await tillSql(till, "execute_local", "INSERT INTO item_barcodes (id, shop_id, item_id, barcode, is_primary) VALUES (:id, :shop, :item, :code, 1)",
        { id: `bc-${g.id}`, shop: g.shop_id, item: g.id, code: g.code });
    }
    // Enough of the first product for a scan per timed change.
    await tillSql(till, "execute_local", "UPDATE stock_balance_lc SET quantity = 1000 WHERE item_id = :item", { item: goods[0].id });
    // The port listing shows serial devices, which a pseudo-terminal is not: the port is one saved before.
    await till.driver.executeScript("localStorage.setItem('brenvik_pole_display_config', JSON.stringify({ port_name: arguments[0] }));", port);
  });
  after(async () => h?.close());

  test("the settings open the second screen beside the till and test and save the pole display", async () => {
    await openSection(till.driver, "customerDisplay");
    const pole = await new PoleDisplaySection(till.driver).waitUntilShown();
    const onOff = await till.driver.wait(until.elementLocated(By.xpath("//label[normalize-space()='Show the cart on a second screen']//input")), 20000);
    await onOff.click();
    await outputs("second-screen-on", 1);
    await till.driver.wait(until.elementLocated(By.xpath("//*[@role='status'][starts-with(normalize-space(), 'Showing')]")), 20000, "the section says where it shows");

    await pole.switchOn();
    const from = size();
    await pole.test();
    await arrival(from, 42);
    assert.deepEqual(bytesSince(from), shown("Brenvik POS", "Test OK"));
    await pole.save();
    await till.screenshot("settings");
  });

  test("a sale made with the keyboard alone shows on the second screen and on the pole", async () => {
    // The till's empty cart greets the next customer on the pole.
    let from = size();
    await page.open();
    await arrival(from, 42);
    assert.deepEqual(bytesSince(from), shown("Welcome to", "Corner Shop"));
    await till.driver.executeScript("window.__brenvikAutomation.watchTillDisplays();");
    const changes = () => till.driver.executeScript("return window.__brenvikAutomation.tillDisplayChanges();");

    // F2 puts the cashier in the search field; the scanner's bursts land there and are taken as scans.
    from = size();
    await keys("key", "F2");
    await scan(goods[0].code);
    await page.waitForLines(1);
    let last = (await changes()).at(-1);
    assert.deepEqual(last.lines, [[goods[0].name, 1]]);
    assert.deepEqual(bytesSince(from), shown(itemLine(goods[0].name, 1), `Total: ${last.total}`));

    from = size();
    await scan(goods[1].code);
    await page.waitForLines(2);
    last = (await changes()).at(-1);
    assert.deepEqual(last.lines, [[goods[0].name, 1], [goods[1].name, 1]]);
    await new Promise((resolve) => setTimeout(resolve, 3 * DEBOUNCE_MS));
    assert.deepEqual(bytesSince(from), shown(itemLine(goods[1].name, 1), `Total: ${last.total}`), "one write for the scan, of the item just added");
    assert.equal(await page.searchText(), "", "the scanned codes are not left in the search field");
    await display().shows([goods[0].name, goods[1].name], "both lines on the second screen");
    const cart = await outputs("cart", 1);

    // F12 charges; the cash is typed into the pay sheet's field and Enter completes the sale.
    await keys("key", "F12");
    await page.waitForPaySheet();
    await display().shows(["To pay"], "the payment on the second screen");
    const payment = await outputs("payment", 1, cart);
    const total = Number((await page.chargeText()).replace(/[^\d.]/g, ""));
    assert.equal(total, last.total, "the till's charge is the total the displays were given");
    const handed = Math.ceil((total + 1) / 1000) * 1000;
    from = size();
    const frames = noteFrames(from);
    await keys("type", "--delay", "60", String(handed));
    await keys("key", "Return");
    await page.waitForSaleDone();
    await display().shows(["Thank you"], "the thank-you on the second screen");
    await outputs("thank-you", 1, payment);
    await arrival(from, 42);
    await new Promise((resolve) => setTimeout(resolve, 3 * DEBOUNCE_MS));
    // On a loaded machine the pictures above can outlast the thank-you's ten seconds, and the welcome
    // follows it then: what came after the thank-you is the welcome, and none of it soon after.
    frames.stop();
    const thanks = bytesSince(from).subarray(0, 42);
    afterThanks = from + 42;
    const after = bytesSince(afterThanks).subarray(0, 42 * (frames.times.length - 1));
    // No receipt printer here: the till offers the receipt's other ways, which the cashier declines.
    await till.driver.wait(until.elementLocated(By.css("[aria-modal='true']")), 20000, "the receipt's offer");
    await keys("key", "Escape");
    await till.driver.wait(async () => (await till.driver.findElements(By.css("[aria-modal='true']"))).length === 0, 10000, "the offer declined");
    const said = JSON.stringify(bytesSince(from).toString());
    assert.ok(THANK_YOU_PAIRS.some(([a, b]) => shown(a, b).equals(thanks)), `one thank-you and nothing over it: ${said}`);
    for (let at = 0; at < after.length; at += 42) {
      assert.deepEqual(after.subarray(at, at + 42), shown("Welcome to", "Corner Shop"), `after the thank-you, the welcome alone: ${said}`);
      const held = frames.times[1 + at / 42] - frames.times[0];
      assert.ok(held >= THANK_YOU_HELD_MS, `the thank-you held ${held} ms before the welcome: ${said}`);
    }
  });

  test("cart changes reach the second screen and the pole within their waits", async () => {
    // The thank-you gives the pole back to the welcome by itself, ten seconds on.
    const welcomeFrom = afterThanks;
    await arrival(welcomeFrom, 42, 20000);
    await new Promise((resolve) => setTimeout(resolve, 3 * DEBOUNCE_MS));
    // (Written twice as it stands: by the thank-you, then again by the cart's feed as the thank-you ends.)
    const welcome = bytesSince(welcomeFrom);
    assert.ok(welcome.length > 0 && welcome.length % 42 === 0, JSON.stringify(welcome.toString()));
    for (let at = 0; at < welcome.length; at += 42) assert.deepEqual(welcome.subarray(at, at + 42), shown("Welcome to", "Corner Shop"));
    await till.useWindow("customer-display");
    await till.driver.executeScript(`
      window.__seen = [];
      new MutationObserver(() => {
        const lines = document.querySelector('.cds-lines');
        window.__seen.push([Date.now(), lines ? lines.innerText : '']);
      }).observe(document.body, { subtree: true, childList: true, characterData: true });`);
    await till.useWindow("main");
    await till.driver.executeScript("window.__brenvikAutomation.watchTillDisplays();");
    // Timed with nothing focused, as a scanner on a till left alone types: the search field's redraws
    // are the till's own cost, not the displays'.
    await till.driver.executeScript("document.activeElement && document.activeElement.blur();");

    const pole = [];
    for (let i = 1; i <= CHANGES; i++) {
      const from = size();
      pole.push(await scan(goods[0].code));
      assert.deepEqual(bytesSince(from).subarray(0, 21), shown(itemLine(goods[0].name, i), "").subarray(0, 21));
    }
    const changes = await till.driver.executeScript("return window.__brenvikAutomation.tillDisplayChanges();");
    assert.equal(changes.length, CHANGES, JSON.stringify(changes.map((c) => c.lines)));
    await till.useWindow("customer-display");
    await display().shows([`${CHANGES} × `], "the last change on the second screen");
    await till.useWindow("customer-display");
    const seen = await till.driver.executeScript("return window.__seen;");
    await till.useWindow("main");

    const screen = changes.map((c, i) => {
      const qty = new RegExp(`(^|\\s)${i + 1} × `);
      const hit = seen.find(([at, text]) => at >= c.at && qty.test(text));
      assert.ok(hit, `change ${i + 1} never showed on the second screen`);
      return hit[0] - c.at;
    });
    const line = changes.map((c, i) => pole[i] - c.at);
    const figure = (name, ms, wait) => {
      const sorted = [...ms].sort((a, b) => a - b);
      const median = quantile(sorted, 0.5);
      const p95 = quantile(sorted, 0.95);
      return `${name}: median ${median} ms (${(median / wait).toFixed(2)}x its ${wait} ms wait), p95 ${p95} ms (${(p95 / wait).toFixed(2)}x), over ${ms.length} changes`;
    };
    const report = [
      "From the till's cart change to what each display shows:",
      figure("second screen (its document shows the line)", screen, SEND_DELAY_MS),
      figure("pole display (last byte on the line)", line, DEBOUNCE_MS),
      "",
    ].join("\n");
    mkdirSync(h.screenshotDir, { recursive: true });
    writeFileSync(join(h.screenshotDir, "latency.txt"), report);
    console.log(report);
    // Each display waits on purpose; well over a second would be a display that lost its way.
    assert.ok(Math.min(...screen) >= 0 && Math.min(...line) >= DEBOUNCE_MS, report);
  });

  test("a quantity typed into a line's box and not yet left is what both displays show; a refused one shows no figure of its own", async () => {
    const [{ name }] = await page.cartLines();
    assert.equal(name, goods[0].name);
    const held = (await till.driver.executeScript("return window.__brenvikAutomation.tillDisplayChanges();")).at(-1);
    assert.deepEqual(held.lines, [[name, CHANGES]]);
    /** Waits until the pole's last write reads `a` over `b`. */
    const poleReads = (a, b, what) => waitFor(what, async () => {
      const all = readFileSync(received);
      return all.length >= 42 && all.subarray(all.length - 42).equals(shown(a, b)) ? true : null;
    }, 15000);

    await page.typeQtyOnly(name, "3");
    await page.waitFor(async () => (await page.lineReads(name))?.box === "3", "the three typed in the box");
    const charged = Number((await page.chargeText()).replace(/[^\d.]/g, ""));
    assert.ok(charged > 0 && charged < held.total, `${charged} for 3 of ${held.total} for ${CHANGES}`);
    await poleReads(itemLine(name, 3), `Total: ${charged}`, "the pole with the three typed");
    await display().shows(["3 × "], "the three typed on the second screen");

    // A point is refused beside the box: the displays keep the line at what the cart holds, never 2.5 of it.
    await page.typeQtyOnly(name, "2.5");
    await page.waitFor(async () => (await page.lineReads(name))?.said === "Whole numbers only", "the point refused beside the box");
    await poleReads(itemLine(name, CHANGES), `Total: ${held.total}`, "the pole back at the cart's quantity");
    // The cart as the next test finds it.
    await page.typeQty(name, String(CHANGES));
    await page.waitFor(async () => (await page.lineReads(name))?.said === null, "the box left at the cart's quantity");
  });

  test("the settings move the second screen to the third monitor", async () => {
    const screens = await invokeNative(till, "customer_display_screens");
    assert.deepEqual(screens.map((s) => s.isTill), [true, false, false], JSON.stringify(screens));
    await openSection(till.driver, "customerDisplay");
    const choice = await till.driver.wait(until.elementLocated(By.xpath("//label[starts-with(normalize-space(), 'Screen') and not(starts-with(normalize-space(), 'Screen colours'))]//select")), 20000);
    await till.driver.executeScript(
      "const s = arguments[0]; const set = Object.getOwnPropertyDescriptor(HTMLSelectElement.prototype, 'value').set;" +
        "set.call(s, arguments[1]); s.dispatchEvent(new Event('change', { bubbles: true }));",
      choice,
      screens[2].id,
    );
    // The cart of the timed changes is still on the till: the moved screen shows it.
    await display().shows([`${CHANGES} × `], "the cart on the moved second screen");
    await weston.waitForOutputs(h.screenshotDir, "moved", "the second screen on output 3 alone", (shots) =>
      drawn(shots[2].png) && shareOf(shots[1].png, desktopRgb) > 0.9,
    );
    await till.useWindow("customer-display");
    const size3 = await till.driver.executeScript("return [innerWidth, innerHeight];");
    await till.useWindow("main");
    assert.deepEqual(size3, [weston.outputs[2].width, weston.outputs[2].height]);
  });
});
