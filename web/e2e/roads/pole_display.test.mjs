// The pole display on a serial line: a socat pseudo-terminal pair stands in for the display, the
// program writes to one end and `cat` keeps what reaches the other. The settings section tests the
// display and saves it; then cart changes handed to the page's feed (as the till screen hands them)
// arrive as exactly the expected bytes after the feed's wait, and their time to the line is measured.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { mkdirSync, readFileSync, statSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { after, before, describe, test } from "node:test";
import { startPoleLine } from "../lib/poleLine.mjs";
import { Harness, missingForScreens } from "../lib/harness.mjs";
import { signInThroughDouble } from "../lib/session.mjs";
import { openSection } from "../lib/sections.mjs";
import { waitForLine } from "../lib/screen.mjs";
import { PoleDisplaySection } from "../pages/PoleDisplaySection.mjs";

function which(cmd) {
  try {
    execFileSync("sh", ["-c", `command -v ${cmd}`], { stdio: "ignore" });
    return true;
  } catch {
    return false;
  }
}
const missing = missingForScreens() ?? (which("socat") ? null : "socat is not installed");

const DEBOUNCE_MS = 150;
const CLEAR = "\x0c";
const BREAK = "\x0d";
const row = (text) => text.padEnd(20, " ");
/** What a 20x2 display with the default clear and line-break bytes receives for two lines. */
const shown = (a, b) => Buffer.from(CLEAR + row(a) + BREAK + row(b), "utf8");

const quantile = (sorted, q) => sorted[Math.min(sorted.length - 1, Math.ceil(q * sorted.length) - 1)];

describe("pole display", { skip: missing ?? false }, () => {
  /** @type {Harness} */
  let h;
  let till;
  let port;
  let received;

  /** Bytes the display has received since `from`. */
  const bytesSince = (from) => readFileSync(received).subarray(from);
  const size = () => statSync(received).size;
  /** Waits until `n` more bytes than `from` have arrived; polls often, to time their arrival. */
  async function arrival(from, n, timeoutMs = 10000) {
    const end = Date.now() + timeoutMs;
    for (;;) {
      if (size() >= from + n) return Date.now();
      if (Date.now() > end) throw new Error(`waited for ${n} bytes, got ${size() - from}: ${JSON.stringify(bytesSince(from).toString())}`);
      await new Promise((resolve) => setTimeout(resolve, 2));
    }
  }
  const cartChanged = (lines, total) =>
    till.driver.executeScript("return window.__brenvikAutomation.poleCartChanged(arguments[0], arguments[1], 'Corner Shop');", lines, total);

  before(async () => {
    h = await Harness.open("pole-display");
    ({ port, received } = await startPoleLine(h.tmp));
    // A pseudo-terminal is no serial port: the program opens it only as a stand-in it is told of.
    till = await h.startProgram("till", { env: { BRENVIK_TEST_SERIAL_PORTS: port } });
    await till.resize(1280, 800);
    await signInThroughDouble(till, h.double);
  });
  after(async () => {
    await h?.close();
  });

  const savePort = (name) =>
    till.driver.executeScript("localStorage.setItem('brenvik_pole_display_config', JSON.stringify({ port_name: arguments[0] }));", name);

  test("a display that is not plugged in fails its test with the reason and what to do", async () => {
    await savePort("/dev/ttyUSB97");
    await openSection(till.driver, "customerDisplay");
    const section = await new PoleDisplaySection(till.driver).waitUntilShown();
    const failure = await section.testFails();
    assert.deepEqual(failure, [
      "/dev/ttyUSB97 isn't connected. Plug the display in, press refresh and pick its port again.",
      "Cannot open /dev/ttyUSB97: No such file or directory",
    ]);
    await till.screenshot("not-plugged-in");
    await openSection(till.driver, "overview");
  });

  test("the settings test the display on the saved port and save it for the till", async () => {
    // The port listing shows serial devices, which a pseudo-terminal is not: the port is one saved before.
    await savePort(port);
    await openSection(till.driver, "customerDisplay");
    const section = await new PoleDisplaySection(till.driver).waitUntilShown();
    const { labels, chosen } = await section.ports();
    assert.equal(labels[0], "Select a port");
    assert.equal(chosen, `${port} (saved)`);
    await section.switchOn();
    // A width the display cannot have stays as typed, refused, and holds Test and Save back.
    const width = await section.setSize("Characters per line", "99");
    await waitForLine(till.driver, "Use a whole number from 10 to 40", "the width's refusal");
    assert.equal(await width.getAttribute("value"), "99");
    assert.deepEqual(await section.buttonsEnabled(), [false, false]);
    await till.screenshot("width-refused");
    await section.setSize("Characters per line", "20");
    assert.deepEqual(await section.buttonsEnabled(), [true, true]);
    await till.screenshot("settings");

    const before = size();
    await section.test();
    await arrival(before, 42);
    assert.deepEqual(bytesSince(before), shown("Brenvik POS", "Test OK"), "the test pattern, cleared first and one line break between");
    await till.screenshot("tested");

    await section.save();
    const stored = JSON.parse(String(await till.driver.executeScript("return localStorage.getItem('brenvik_pole_display_config');")));
    assert.deepEqual(stored, {
      port_name: port,
      baud_rate: 9600,
      line_width: 20,
      line_count: 2,
      clear_command: "0C",
      line_break_command: "0D",
      enabled: true,
    });
  });

  test("the cart reaches the display after the wait, once for a burst, as exact bytes", async () => {
    let from = size();
    // Three scans in one go: one write, of the last item scanned.
    await till.driver.executeScript(`
      const hook = window.__brenvikAutomation;
      hook.poleCartChanged([["a", "Bread", 1]], 2, "Corner Shop");
      hook.poleCartChanged([["a", "Bread", 1], ["b", "Milk 1L", 1]], 3.1, "Corner Shop");
      hook.poleCartChanged([["a", "Bread", 1], ["b", "Milk 1L", 1], ["c", "Extra virgin olive oil 750ml", 2]], 1250.5, "Corner Shop");
    `);
    await arrival(from, 42);
    await new Promise((resolve) => setTimeout(resolve, 3 * DEBOUNCE_MS));
    assert.deepEqual(bytesSince(from), shown("Extra virgin oliv x2", "Total: 1250.5"));

    // The first line's quantity goes up: the last line stays featured, with the new total.
    from = size();
    await cartChanged([["a", "Bread", 4], ["b", "Milk 1L", 1], ["c", "Extra virgin olive oil 750ml", 2]], 1256.5);
    await arrival(from, 42);
    assert.deepEqual(bytesSince(from), shown("Extra virgin oliv x2", "Total: 1256.5"));

    // Each further scan, timed from the hand-over in the page to its last byte on the line.
    const times = [];
    const lines = [["a", "Bread", 1]];
    for (let i = 0; i < 25; i++) {
      lines.push([`n${i}`, `Item ${i}`, 1]);
      from = size();
      const handed = await cartChanged(lines, 2 + i);
      const arrived = await arrival(from, 42);
      assert.deepEqual(bytesSince(from), shown(`Item ${i}`.padEnd(17, " ") + " x1", `Total: ${2 + i}`));
      times.push(arrived - Number(handed));
    }
    times.sort((a, b) => a - b);
    const median = quantile(times, 0.5);
    const p95 = quantile(times, 0.95);
    const report =
      `cart change to the pole display's last byte over ${times.length} changes: ` +
      `median ${median} ms (${(median / DEBOUNCE_MS).toFixed(2)}x the ${DEBOUNCE_MS} ms wait), ` +
      `p95 ${p95} ms (${(p95 / DEBOUNCE_MS).toFixed(2)}x)`;
    console.log(report);
    mkdirSync(h.screenshotDir, { recursive: true });
    writeFileSync(join(h.screenshotDir, "latency.txt"), report + "\n");
    assert.ok(median >= DEBOUNCE_MS, `nothing is written before the wait is over (${median} ms)`);

    // The sale is done: one of the thank-you pairs at once.
    from = size();
    await till.driver.executeScript("window.__brenvikAutomation.poleSaleDone('Corner Shop');");
    await arrival(from, 42);
    const text = bytesSince(from).toString("utf8");
    assert.match(text, /^\x0c.{20}\x0d.{20}$/s);
    assert.ok(
      ["Thank you!", "You're amazing!", "We love you!", "Safe journey!", "Great choice!", "Thanks so much!", "Stay blessed!", "You rock!", "Wonderful!", "Much love!"].includes(text.slice(1, 21).trimEnd()),
      `a thank-you pair: ${JSON.stringify(text)}`,
    );
  });
});
