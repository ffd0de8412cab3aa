// A keyboard-wedge scanner's burst as a loaded machine hands it to the page: every key's events are
// made at once before any is sent, so their stamps are a scanner's, a few milliseconds apart, and then
// sent one by one with the page's handling spread out over seconds.
import webdriver from "selenium-webdriver";

/**
 * Sends `code` (and Enter unless `enter` is false) to whatever has the focus at each key, or to the
 * page with nothing focused when `blur`. `handledMs` is the handling gap after each key, in turn: a
 * number leaves the page free for that long, `{ busy: ms }` holds the page's thread that long (a page
 * too busy to run its timers). A key nothing stopped types its character into a focused text box, and
 * an Enter nothing stopped reaches the box's own handlers, as a real key does. Answers when the last
 * key is handled.
 */
export async function scannerBurst(driver, code, { enter = true, blur = false, handledMs = [0] } = {}) {
  const total = [...code].reduce((n, _k, i) => {
    const g = handledMs[i % handledMs.length];
    return n + (typeof g === "number" ? g : g.busy);
  }, 0);
  await driver.manage().setTimeouts({ script: total + 30000 });
  await driver.executeAsyncScript(
    `const [code, enter, blur, gaps, done] = arguments;
     if (blur && document.activeElement) document.activeElement.blur();
     const keys = [...code, ...(enter ? ["Enter"] : [])].map((key) => [key,
       new KeyboardEvent("keydown", { key, bubbles: true, cancelable: true }),
       new KeyboardEvent("keyup", { key, bubbles: true, cancelable: true })]);
     let i = 0;
     const step = () => {
       const [key, down, up] = keys[i];
       const to = blur ? document.body : document.activeElement || document.body;
       const typing = to !== document.body && (to.tagName === "INPUT" || to.tagName === "TEXTAREA");
       if (to.dispatchEvent(down) && typing && key.length === 1) document.execCommand("insertText", false, key);
       to.dispatchEvent(up);
       if (++i >= keys.length) return done();
       const gap = gaps[(i - 1) % gaps.length];
       if (typeof gap === "number") return void setTimeout(step, gap);
       const until = performance.now() + gap.busy;
       while (performance.now() < until);
       setTimeout(step, 0);
     };
     step();`,
    code,
    enter,
    blur,
    handledMs,
  );
}

/** A loaded machine as met: keys stamped a scanner's, handled 0.5 to 3 s apart, the page now free, now busy. */
export const BUSY_MACHINE = [600, { busy: 900 }, 5, 2400, { busy: 500 }, 1, 1500];

/**
 * Types `text` into `field` as a person does. WebDriver types a field's keys as fast as a scanner, and
 * a number box (a quantity, count, price or amount) takes such a burst for a scan, never for the
 * number: there the keys go one by one. Any other field takes them at once.
 */
export async function typeAsPerson(field, text) {
  const [type, mode, digits] = await Promise.all(["type", "inputmode", "data-digits"].map((a) => field.getAttribute(a)));
  if (!(type === "number" || mode === "numeric" || mode === "decimal") || digits === "code") return field.sendKeys(String(text));
  for (const ch of String(text)) {
    await field.sendKeys(ch);
    await new Promise((r) => setTimeout(r, 80));
  }
}

/**
 * Rubs out what `field` holds key by key and types `text` as a person does. WebDriver's clear() sets
 * the box's text past the page's own note of it, and a box that keeps its text as typed (a count
 * refused beside it) then shows that text again under the keys typed next.
 */
export async function retypeAsPerson(field, text) {
  const now = String(await field.getAttribute("value"));
  if (now !== "") await field.sendKeys(webdriver.Key.END, ...Array(now.length).fill(webdriver.Key.BACK_SPACE));
  await typeAsPerson(field, text);
}
