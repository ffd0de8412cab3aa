// The customer display's page at its own address in the real program: it asks for a snapshot until
// one arrives through the window shell's events, draws the cart, the payment and the thank-you, and
// starts none of the till's start-up (no session, no database boot, no page hook).
import assert from "node:assert/strict";
import { after, before, describe, test } from "node:test";
import { settled } from "../lib/find.mjs";
import { Harness, missingForScreens } from "../lib/harness.mjs";
import { PageFrame } from "../pages/PageFrame.mjs";
import { holdsThroughPageTime, waitForLine } from "../lib/screen.mjs";

const missing = missingForScreens();

const base = {
  shop: { name: "Ada's Groceries", logoKey: null, message: "Welcome" },
  customerName: null,
  lines: [
    { id: "rice", name: "Rice 5kg", detail: "2 × ₦4,500", total: "₦9,000", note: null, imgPath: null },
    { id: "milk", name: "Milk", detail: "2 × ₦180", total: "₦360", note: "10% off · 1 free", imgPath: null },
  ],
  latestId: "milk",
  summary: { count: 2, subtotal: "₦9,360", savings: "₦240", tax: null, total: "₦9,360" },
  pay: null,
  thanks: null,
  slides: [],
  showcase: [],
  promoTiles: [],
  slideSeconds: 8,
  theme: "dark",
};

/** What the till's feed does: an event from the shell, here sent by the page itself to every window. */
const send = (driver, snapshot) =>
  driver.executeScript("return window.__BRENVIK__.emit('customer-display://snapshot', arguments[0]).then(() => true)", snapshot);

describe("customer display page", { skip: missing ?? false }, () => {
  /** @type {Harness} */
  let h;
  before(async () => {
    h = await Harness.open("customer-display");
  });
  after(async () => {
    await h?.close();
  });

  test("asks until a snapshot comes, then shows the cart, the payment and the thank-you", async () => {
    const till = await h.startProgram("till");
    const { driver } = till;
    await till.resize(1280, 800);
    // The till's own start ends first, as it may still be moving between pages.
    await new PageFrame(driver).waitForAnyPage(60000);
    await driver.executeScript("location.assign('/customer-display')"); // deep link: the display page at its own route is what this road tests
    await driver.wait(settled(async () => (await driver.executeScript("return location.pathname")) === "/customer-display"), 30000);
    await driver.wait(settled(async () => (await driver.executeScript("return document.querySelector('.customer-screen') !== null")) === true), 30000);
    // Count the page's requests for a snapshot as the till would hear them.
    await driver.executeScript(
      "window.__asks = 0; return window.__BRENVIK__.listen('customer-display://ready', () => { window.__asks += 1; }).then(() => true)",
    );
    await driver.wait(async () => (await driver.executeScript("return window.__asks")) >= 2, 10000, "the page stopped asking for a snapshot");
    const started = await driver.executeScript(
      "return { boot: typeof window.__BRENVIK_BOOT_MS__, hook: typeof window.__brenvikAutomation }",
    );
    assert.deepEqual(started, { boot: "undefined", hook: "undefined" }, "the display page ran the till's start-up");

    await send(driver, { ...base, phase: "cart", promoTiles: [{ id: "c:oil", offer: "10% off", promoName: "Weekend deal", item: { id: "oil", name: "Palm oil", imgPath: null, was: "₦900", now: "₦810" } }] });
    await waitForLine(driver, /^Just added$/i, "the cart");
    const asksThen = await driver.executeScript("return window.__asks");
    await till.screenshot("cart");

    await send(driver, {
      ...base,
      phase: "pay",
      pay: { total: "₦9,360", method: "Cash", paid: null, left: null, given: "₦10,000", change: "₦640", transfer: null },
    });
    await waitForLine(driver, /^To pay$/i, "the payment");
    await till.screenshot("pay");

    await send(driver, { ...base, phase: "thanks", lines: [], latestId: null, thanks: { total: "₦9,360", change: "₦640" } });
    await waitForLine(driver, /^Thank you$/i, "the thank-you");
    const text = await driver.executeScript("return document.body.innerText");
    assert.match(text, /You paid ₦9,360/);
    assert.match(text, /See you again at Ada's Groceries/);
    await till.screenshot("thanks");
    // How long a snapshot takes from the shell's event to the drawn page, beside a bare event's round trip
    // through the same shell (no drawing) and the till's 60 ms send delay.
    const timing = await driver.executeAsyncScript(
      `const [snap, runs, done] = arguments;
       const b = window.__BRENVIK__;
       const pct = (xs, p) => { const s = [...xs].sort((x, y) => x - y); return s[Math.min(s.length - 1, Math.floor(s.length * p))]; };
       (async () => {
         const drawn = [], bare = [];
         let heard = null;
         await b.listen("bench://echo", () => heard && heard());
         for (let i = 0; i < runs; i++) {
           let t = performance.now();
           await new Promise((r) => { heard = r; b.emit("bench://echo", i); });
           bare.push(performance.now() - t);
           const total = "₦" + (1000 + i);
           t = performance.now();
           await b.emit("customer-display://snapshot", { ...snap, summary: { ...snap.summary, total } });
           while (!document.body.innerText.includes(total)) await new Promise((r) => requestAnimationFrame(r));
           drawn.push(performance.now() - t);
         }
         done({ drawnMedian: pct(drawn, 0.5), drawnP95: pct(drawn, 0.95), bareMedian: pct(bare, 0.5), bareP95: pct(bare, 0.95) });
       })();`,
      { ...base, phase: "cart" },
      40,
    );
    const f = (n) => n.toFixed(1);
    console.log(
      `customer display: snapshot event to drawn page median ${f(timing.drawnMedian)} ms, p95 ${f(timing.drawnP95)} ms; ` +
        `bare event round trip median ${f(timing.bareMedian)} ms, p95 ${f(timing.bareP95)} ms; ratio median ${f(timing.drawnMedian / timing.bareMedian)}x, ` +
        `p95 ${f(timing.drawnP95 / timing.bareP95)}x; the till's send delay 60 ms (drawn p95 + 60 ms = ${f(timing.drawnP95 + 60)} ms)`,
    );

    // Asking stopped with the first snapshot (one in flight at most): watched for two of its rounds
    // of asking on the page's own clock, however late a loaded machine runs them.
    await holdsThroughPageTime(driver, 4500, async () =>
      assert.ok((await driver.executeScript("return window.__asks")) <= asksThen + 1, "the page kept asking after a snapshot came"));
  });
});
