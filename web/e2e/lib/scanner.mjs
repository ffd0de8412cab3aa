// A keyboard-wedge scanner's burst as a loaded machine hands it to the page: every key's events are
// made and stamped as a scanner's, a millisecond apart, before any is sent, and then sent one by one
// with the page's handling spread out over seconds. And a burst of real key presses
// through the X server, which the focused control acts on as it does on a scanner's.
import { execFile } from "node:child_process";
import { once } from "node:events";
import net from "node:net";
import { promisify } from "node:util";
import webdriver from "selenium-webdriver";
import { programPid } from "./children.mjs";

const run = promisify(execFile);

/**
 * A page script's `keys`: for the code the expression `code` gives, and Enter when `enter` is true,
 * each key with its keydown and keyup, stamped as a scanner's keys are, a millisecond apart. A key
 * made in the page takes its stamp when it is made, and a collection in the page, or a loaded machine
 * setting the page aside, between two makes parted a code's stamps by more than a burst's gap (a road
 * saw "TILL-1000" come as "TIL" and "L-1000"): these stamps are set, and sending them late changes none.
 */
export const scannerKeys = (code, enter = "true") => `const keys = (() => {
  const t0 = performance.now();
  return [...${code}, ...(${enter} ? ["Enter"] : [])].map((key, i) => [key, ...["keydown", "keyup"].map((type) => {
    const e = new KeyboardEvent(type, { key, bubbles: true, cancelable: true });
    Object.defineProperty(e, "timeStamp", { value: t0 + i });
    return e;
  })]);
})();`;

/**
 * How soon after a key a person can scan a code at the earliest. WebDriver types a field's text as
 * fast as a scanner, and a scan on its heels (a road reads the screen in a few milliseconds) is
 * within the pause a page lets a scanner's code make, so the page rightly takes both for one code.
 */
const PERSON_AIMS_MS = 300;

/** Waits until a person could have aimed the scanner since the last key the page was handed. */
export async function afterAim(driver) {
  const since = await driver.executeScript("const at = window.__brenvikAutomation?.lastKeyAt(); return at == null ? null : performance.now() - at;");
  if (typeof since === "number" && since < PERSON_AIMS_MS) await new Promise((r) => setTimeout(r, PERSON_AIMS_MS - since));
}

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
  await afterAim(driver);
  await driver.executeAsyncScript(
    `const [code, enter, blur, gaps, done] = arguments;
     if (blur && document.activeElement) document.activeElement.blur();
     ${scannerKeys("code", "enter")}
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
 * Replaces what `field` holds with `text` as a person does: all of it selected, then the keys typed
 * over it at once (`retypeAsPerson` for a number box, whose keys go one by one). WebDriver's clear()
 * empties the box behind the page's back, so a screen drawn again before the keys (a list read again,
 * a figure arriving) puts its own text back and the keys land after it.
 */
export async function replaceText(field, text) {
  await field.sendKeys(webdriver.Key.chord(webdriver.Key.CONTROL, "a"));
  await field.sendKeys(String(text) === "" ? webdriver.Key.BACK_SPACE : String(text));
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

/**
 * A connection to an X server's unix socket that speaks just enough of the protocol to press keys
 * through the XTEST extension: the setup, the extension's opcode, the keyboard map, fake key presses
 * and a round trip that answers once the server has handled everything sent before it.
 */
async function xConnection(display) {
  const socket = net.createConnection(`/tmp/.X11-unix/X${/^:(\d+)/.exec(display)?.[1] ?? "0"}`);
  await once(socket, "connect");
  let buffered = Buffer.alloc(0);
  let waiting = null;
  socket.on("data", (d) => {
    buffered = Buffer.concat([buffered, d]);
    waiting?.();
  });
  /** The next `n` bytes from the server. */
  const read = async (n) => {
    while (buffered.length < n) await new Promise((r) => (waiting = r));
    const out = buffered.subarray(0, n);
    buffered = buffered.subarray(n);
    return out;
  };
  /** The next reply; the events the server sends meanwhile (a key map changing) are passed over. */
  const readReply = async () => {
    for (;;) {
      const head = await read(32);
      if (head[0] === 0) throw new Error(`the X server ${display} refused a request (error ${head[1]})`);
      // A generic event carries more than its head.
      const more = head[0] === 1 || (head[0] & 0x7f) === 35 ? await read(head.readUInt32LE(4) * 4) : Buffer.alloc(0);
      if (head[0] === 1) return Buffer.concat([head, more]);
    }
  };
  // Little-endian, protocol 11.0, no authorization (the road's own Xvfb takes local clients).
  socket.write(Buffer.from([0x6c, 0, 11, 0, 0, 0, 0, 0, 0, 0, 0, 0]));
  const setup = await read(8);
  const rest = await read(setup.readUInt16LE(6) * 4);
  if (setup[0] !== 1) throw new Error(`the X server ${display} refused the connection: ${rest.toString("latin1")}`);
  const [minKey, maxKey] = [rest[26], rest[27]];

  const name = Buffer.from("XTEST");
  const query = Buffer.alloc(8 + 8);
  query.writeUInt8(98, 0);
  query.writeUInt16LE(4, 2);
  query.writeUInt16LE(name.length, 4);
  name.copy(query, 8);
  socket.write(query);
  const ext = await readReply();
  if (!ext[8]) throw new Error(`the X server ${display} has no XTEST`);
  const xtest = ext[9];

  const mapping = Buffer.from([101, 0, 2, 0, minKey, maxKey - minKey + 1, 0, 0]);
  socket.write(mapping);
  const map = await readReply();
  const perKey = map[1];
  const symAt = (k, level) => map.readUInt32LE(32 + (k * perKey + level) * 4);
  /** The keycode that gives `keysym`, and whether Shift is held for it; null when no key does. */
  const keyOf = (keysym) => {
    for (let k = 0; k <= maxKey - minKey; k++) {
      for (let level = 0; level < Math.min(perKey, 2); level++) {
        if (symAt(k, level) === keysym) return { code: minKey + k, shift: level === 1 };
      }
    }
    return null;
  };
  /**
   * Gives `keysym` a key of the map that gives nothing (ChangeKeyboardMapping), on both levels, as a
   * keyboard of another layout has it. The key keeps it: a program still reading an earlier burst
   * reads its keys by the map it has then.
   */
  const bind = (keysym) => {
    for (let k = maxKey - minKey; k >= 0; k--) {
      if (![...Array(perKey).keys()].every((level) => symAt(k, level) === 0)) continue;
      for (let level = 0; level < perKey; level++) map.writeUInt32LE(level < 2 ? keysym : 0, 32 + (k * perKey + level) * 4);
      const req = Buffer.alloc(8 + perKey * 4);
      req.writeUInt8(100, 0);
      req.writeUInt8(1, 1);
      req.writeUInt16LE(2 + perKey, 2);
      req.writeUInt8(minKey + k, 4);
      req.writeUInt8(perKey, 5);
      map.copy(req, 8, 32 + k * perKey * 4, 32 + (k + 1) * perKey * 4);
      return req;
    }
    throw new Error(`no free key on ${display} for the keysym 0x${keysym.toString(16)}`);
  };
  /** A fake key press or release; the server holds it (and what was sent after it) `delayMs` first. */
  const fake = (press, code, delayMs = 0) => {
    const req = Buffer.alloc(36);
    req.writeUInt8(xtest, 0);
    req.writeUInt8(2, 1);
    req.writeUInt16LE(9, 2);
    req.writeUInt8(press ? 2 : 3, 4);
    req.writeUInt8(code, 5);
    req.writeUInt32LE(delayMs, 8);
    return req;
  };
  return {
    /**
     * Presses and lets go of each keysym in turn, all sent in one write; answers once handled. A
     * keysym no key gives is bound to a free key first, and the program told of the new map before
     * the keys come. `pauses` maps a key's place to a pause the server makes before it, as a loaded
     * machine pauses while stamping a scanner's keys.
     */
    async type(keysyms, pauses = new Map()) {
      const binds = [...new Set(keysyms)].filter((keysym) => !keyOf(keysym)).map(bind);
      if (binds.length) {
        socket.write(Buffer.concat([...binds, Buffer.from([43, 0, 1, 0])]));
        await readReply();
      }
      const shift = keyOf(0xffe1).code;
      const reqs = [];
      for (const [i, keysym] of keysyms.entries()) {
        const k = keyOf(keysym);
        const pause = pauses.get(i) ?? 0;
        if (k.shift) reqs.push(fake(true, shift, pause));
        reqs.push(fake(true, k.code, k.shift ? 0 : pause), fake(false, k.code));
        if (k.shift) reqs.push(fake(false, shift));
      }
      // GetInputFocus: its reply comes after everything sent before it was handled.
      socket.write(Buffer.concat([...reqs, Buffer.from([43, 0, 1, 0])]));
      await readReply();
    },
    close: () => socket.destroy(),
  };
}

/**
 * The keysym of a code's character: Latin-1 characters are their own, the rest 0x1000000 + the code
 * point; Return is 0xff0d, Tab 0xff09, and "⇤" Shift+Tab (0xfe20, Tab's shifted level).
 */
const keysymOf = (ch) => {
  if (ch === "\n") return 0xff0d;
  if (ch === "\t") return 0xff09;
  if (ch === "⇤") return 0xfe20;
  const point = ch.codePointAt(0);
  return point <= 0xff ? point : 0x1000000 + point;
};

/**
 * A scanner's burst as the system gives it: the code's key presses and Return (unless `enter` is
 * false: a scanner set to send none) through the road's X server, to whatever has the focus in
 * `program`'s window. They are real presses, so a focused button, tile or link acts on an Enter
 * nothing stopped (a page-made key never presses one). A scanner's keys reach the server together and
 * are stamped within a moment; so are these, sent in one write: a tool that sends each key and waits
 * for the server before the next lets a loaded machine part them by more than a scanner ever does.
 * Any character goes, as a scanner set to another layout types it (full-width digits). With several
 * monitors (Weston nested in the X server) the keys go to the compositor, which hands them to the
 * window it gave the keyboard. Answers once the server has them; the page handles them after.
 */
export async function keyboardScan(harness, program, code, { enter = true } = {}) {
  await afterAim(program.driver);
  await keyboardKeys(harness, program, `${code}${enter ? "\n" : ""}`);
}

/**
 * A scanner's burst as a loaded machine stamps it: `pieces` of one code ("\n" its Return), each
 * after the one before by a pause of `pauseMs` (the X server holds the piece's first key that long),
 * the keys of a piece a moment apart.
 */
export async function keyboardScanParted(harness, program, pieces, pauseMs) {
  await afterAim(program.driver);
  await keyboardKeys(harness, program, pieces.join(""), { pausesBefore: pieces.slice(1).map((_p, i) => [...pieces.slice(0, i + 1).join("")].length), pauseMs });
}

/**
 * Key presses through the road's X server as `keyboardScan` sends them, all in one write: "\t" is
 * Tab, "⇤" Shift+Tab, "\n" Return. A person's keys as a loaded machine stamps them, a moment apart however the
 * person paced them: what a road types into one field and the next, with Tab between. The keys at
 * the places `pausesBefore` (counted in characters) come `pauseMs` after the key before; a place given
 * as `[at, ms]` comes `ms` after it (the first key after a person's last one, or the time they
 * take between two letters).
 */
export async function keyboardKeys(harness, program, text, { pausesBefore = [], pauseMs = 0 } = {}) {
  const weston = harness.display.x ? harness.display : null;
  const display = weston ? weston.x.display : harness.display.display;
  if (!weston) {
    const env = { ...process.env, DISPLAY: display };
    const pid = programPid(program.service.pid);
    const { stdout } = await run("xdotool", ["search", "--onlyvisible", "--pid", String(pid)], { env, timeout: 30000 });
    const window = stdout.trim().split("\n")[0];
    if (!window) throw new Error(`no window of the program ${pid} on ${display}`);
    await run("xdotool", ["windowfocus", "--sync", window], { env, timeout: 30000 });
  }
  const x = await xConnection(display);
  try {
    await x.type([...text].map(keysymOf), new Map(pausesBefore.map((at) => (Array.isArray(at) ? at : [at, pauseMs]))));
  } finally {
    x.close();
  }
}
