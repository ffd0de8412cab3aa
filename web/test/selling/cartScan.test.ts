import { describe, expect, it, vi } from "vitest";
import { InStoreBarcode } from "../../src/selling/cartBarcodes";
import { ScanQty, ScannedBarcode, createScanListener, isPossibleBarcode, scanKeyFeed, scanPressGuard, type ScanFeedOptions, type ScanTimers } from "../../src/selling/cartScan";

describe("EAN-13 and in-store codes", () => {
  it.each<[string, boolean]>([
    ["4006381333931", true],
    ["5901234123457", true],
    ["9780306406157", true],
    ["0012345678905", true],
    ["2000000000015", true],
    ["2000000000016", false],
    ["4006381333932", false],
    ["400638133393", false],
    ["40063813339311", false],
    ["400638133393a", false],
    ["", false],
  ])("%s valid: %s", (code, valid) => {
    expect(InStoreBarcode.isValid(code)).toBe(valid);
  });

  it("makes 20 + ten digits + check digit, each one valid", () => {
    expect(InStoreBarcode.make("0000000001")).toBe("2000000000015");
    expect(InStoreBarcode.make("1234567890")).toBe("2012345678903");
    for (let n = 0; n < 200; n++) {
      const code = InStoreBarcode.make();
      expect(code).toMatch(/^20\d{11}$/);
      expect(InStoreBarcode.isValid(code)).toBe(true);
    }
  });

  it("skips codes on the form or in the shop, and gives up after five draws", async () => {
    const draws = ["2000000000015", "2012345678907", "2000000000022"];
    const inUse = vi.fn(async (c: string) => c === "2012345678907");
    expect(await InStoreBarcode.pickFree(["2000000000015 "], inUse, () => draws.shift()!)).toBe("2000000000022");
    const always = vi.fn(async () => true);
    await expect(InStoreBarcode.pickFree([], always)).rejects.toThrow("No free barcode found");
    expect(always).toHaveBeenCalledTimes(5);
  });
});

describe("what a scanner typed", () => {
  it.each<[string, string]>([
    [" 4006381333931\r\n", "4006381333931"],
    ["40063\u200B81333931", "4006381333931"],
    ["4006-3813.3393,1", "4006381333931"],
    ["--ABC-123--", "ABC-123"],
    ["\tSKU_9.", "SKU_9"],
    ["\u0000\u001bAB 12", "AB12"],
    ["", ""],
  ])("cleans %j to %j", (raw, want) => {
    expect(ScannedBarcode.clean(raw)).toBe(want);
  });

  it.each<[string, boolean]>([
    ["12345", false],
    ["123456", true],
    ["ABC-12_x", true],
    ["  ABC-123  ", true],
    ["12345678901234567890", true],
    ["123456789012345678901", false],
    ["ABC 123", false],
    ["ABC.123", false],
  ])("%j may be a barcode: %s", (text, want) => {
    expect(isPossibleBarcode(text)).toBe(want);
  });

  it.each<[string, number | null]>([
    ["3x", 3],
    ["12*", 12],
    ["250X", 250],
    ["4×", 4],
    ["1x", null],
    ["1000x", null],
    ["x3", null],
    ["3", null],
  ])("search text %j asks for %s", (text, want) => {
    expect(ScanQty.parse(text)).toBe(want);
  });
});

describe("bursts against typed text", () => {
  // Keys with the gaps between their stamps in ms, and how long after the key before each is handled
  // (the same unless told); the listener's timer runs on fake time. A scan ended by a pause, not by
  // Enter, shows as "pause:".
  function run(keys: Array<[string, number] | [string, number, number]>, inField = false) {
    vi.useFakeTimers();
    const seen: string[] = [];
    const start = Date.now();
    const listener = createScanListener(
      {
        onScan: (c, how) => seen.push(`${how.byEnter ? "scan" : "pause"}:${c}`),
        onScanQty: (n) => seen.push(`qty:${n}`),
        onClearQty: () => seen.push("clear"),
      },
      undefined,
      () => Date.now() - start,
    );
    let at = 0;
    try {
      for (const [key, gap, handled = gap] of keys) {
        vi.advanceTimersByTime(handled);
        at += gap;
        listener.key(key, at, inField);
      }
      // Long enough for the latest of the late bursts' waits.
      vi.advanceTimersByTime(10000);
    } finally {
      listener.stop();
      vi.useRealTimers();
    }
    return seen;
  }
  // A burst starts after a pause and then runs at the given gap.
  const burst = (text: string, gap = 8) => [...text].map((k, i): [string, number] => [k, i === 0 ? 200 : gap]);

  it("a quick burst ended by Enter or by the pause is a scan", () => {
    expect(run([...burst("4006381333931"), ["Enter", 5]])).toEqual(["scan:4006381333931"]);
    expect(run(burst("ABC-123"))).toEqual(["pause:ABC-123"]);
    expect(run([...burst("400638"), ["Enter", 5], ...burst("500100", 200)])).toEqual(["scan:400638"]);
  });

  it("a scan hands on its keys as they came beside its code: a receipt number keeps its small letters", () => {
    const seen: Array<[string, string]> = [];
    const listener = createScanListener({ onScan: (c, how) => seen.push([c, how.raw]), onScanQty: () => {}, onClearQty: () => {} });
    [..."BV-SAL26MXQWID9F7jn"].forEach((k, i) => listener.key(k, 1000 + i * 8, false));
    listener.key("Enter", 1000 + 19 * 8, false);
    listener.stop();
    expect(seen).toEqual([["BV-SAL26MXQWID9F7JN", "BV-SAL26MXQWID9F7jn"]]);
  });

  it("four quick digits or slow typing are not a scan", () => {
    expect(run([...burst("1234"), ["Enter", 5]])).toEqual([]);
    expect(run(burst("4006381333931", 120))).toEqual([]);
  });

  it("3x typed outside a field sets the next scan's quantity; Escape drops it", () => {
    expect(run([...burst("3x", 150), ...burst("4006381333931")])).toEqual(["qty:3", "pause:4006381333931"]);
    expect(run([["3", 150], ["x", 2500]])).toEqual([]);
    expect(run([...burst("1x", 150)])).toEqual([]);
    expect(run([...burst("3x", 150), ["Escape", 100]])).toEqual(["qty:3", "clear"]);
    // Inside a field the search text carries the quantity instead.
    expect(run(burst("3x", 150), true)).toEqual([]);
  });

  // On a busy computer the page is handed keys late and unevenly: a burst is told by the keys' stamps.
  const handled = (text: string, gap: number, after: number[]) =>
    [...text].map((k, i): [string, number, number] => [k, i === 0 ? 200 : gap, i === 0 ? 200 : after[i % after.length]!]);
  const LATE = [3, 90, 5, 140, 60, 1, 200];
  // A loaded machine as met: keys stamped a scanner's 8 ms apart, handed over 0.5-3 s apart.
  const BUSY = [3, 900, 5, 2400, 60, 1, 3100, 500];
  it.each<[string, Array<[string, number] | [string, number, number]>, string[]]>([
    ["a scan's keys 8 ms apart, handled up to 200 ms apart", [...handled("4006381333931", 8, LATE), ["Enter", 5, 120]], ["scan:4006381333931"]],
    ["a scan's keys 21 ms apart, handled 60 ms apart", [...handled("12345678", 21, [60]), ["Enter", 21, 60]], ["scan:12345678"]],
    ["a scan with no Enter, handled late", handled("ABC-123", 12, LATE), ["pause:ABC-123"]],
    ["a scan's keys handled seconds apart, Enter last", [...handled("0123456789012", 8, BUSY), ["Enter", 8, 2000]], ["scan:0123456789012"]],
    ["a scan with no Enter, handled seconds apart", handled("LL-1000", 8, BUSY), ["pause:LL-1000"]],
    ["a person's keys 150 ms apart, handled in one rush", [...handled("4006381333931", 150, [1]), ["Enter", 150, 1]], []],
    ["a quick code, then Enter 200 ms later handled at once", [...handled("4006381333931", 8, [1]), ["Enter", 200, 1]], ["pause:4006381333931"]],
  ])("%s", (_what, keys, want) => {
    expect(run(keys)).toEqual(want);
    expect(run(keys, true)).toEqual(want);
  });

  // A loaded machine may pause between stamping two of a scanner's keys: the code is never cut.
  const parted = (first: string, pause: number, rest: string, enter = true): Array<[string, number]> => [
    ...burst(first),
    ...[...rest].map((k, i): [string, number] => [k, i === 0 ? pause : 8]),
    ...(enter ? [["Enter", 5] as [string, number]] : []),
  ];
  it.each<[string, Array<[string, number] | [string, number, number]>, string[]]>([
    ["its first keys parted from the rest", parted("TIL", 120, "L-1000"), ["scan:TILL-1000"]],
    ["its first key alone", parted("T", 150, "ILL-1000"), ["scan:TILL-1000"]],
    ["its last keys and Enter parted from a start as long as a code", parted("TILL-10", 100, "00"), ["scan:TILL-1000"]],
    ["with no Enter", parted("TILL-1", 90, "000", false), ["pause:TILL-1000"]],
    ["two pauses", [...parted("2000", 60, "00000", false), ...parted("", 140, "0022")], ["scan:2000000000022"]],
    ["its pieces handled seconds apart", parted("400", 130, "6381333931").map(([k, gap], i): [string, number, number] => [k, gap, i === 0 ? 200 : BUSY[i % BUSY.length]!]), ["scan:4006381333931"]],
  ])("a code parted by a pause of the machine (%s) is one scan", (_what, keys, want) => {
    expect(run(keys)).toEqual(want);
    expect(run(keys, true)).toEqual(want);
  });

  it("quick keys before a short pause never become a code by themselves, nor lead one after a quantity or a longer pause", () => {
    // A quick person's keys, pairs of them, pause as briefly: no piece is a code, so neither is the whole.
    expect(run([...burst("ab"), ["c", 100], ["d", 20], ["e", 100], ["f", 30], ["Enter", 20]])).toEqual([]);
    expect(run([...burst("12"), ["3", 120], ["4", 8], ["5", 120], ["6", 8]])).toEqual([]);
    // "3x" quickly, and a scan as soon as it can come: the quantity, then the code as it was scanned.
    expect(run([...burst("3x"), ...parted("", 140, "4006381333931")])).toEqual(["qty:3", "scan:4006381333931"]);
    expect(run(parted("99", 250, "4006381333931"))).toEqual(["scan:4006381333931"]);
  });

  it("a scan taken before its late keys came is not scanned again by its tail", () => {
    // Six keys on time, then the rest handed over 2 s on, though stamped as the same burst.
    const keys = handled("4006381333931", 8, [1]);
    keys[6] = ["3", 8, 2000];
    expect(run([...keys, ["Enter", 8, 1]])).toEqual(["pause:400638"]);
  });

  // Digits of a finished burst (ended by Enter, or a scan taken) never lead the next "3x" within 2 s.
  it.each<[string, Array<[string, number]>]>([
    ["5, Enter", [...burst("5", 150), ["Enter", 100]]],
    ["12 typed, Enter", [...burst("12", 150), ["Enter", 100]]],
    ["1234 in a burst, Enter", [...burst("1234"), ["Enter", 5]]],
    ["5, then a scan", [...burst("5", 150), ...burst("4006381333931"), ["Enter", 5]]],
  ])("after %s, 3x asks for 3", (_what, before) => {
    const seen = run([...before, ...burst("3x", 150), ...burst("5901234123457"), ["Enter", 5]]);
    expect(seen.filter((s) => s.startsWith("qty:"))).toEqual(["qty:3"]);
    expect(seen.at(-1)).toBe("scan:5901234123457");
  });
});

// The page's clock and timers: free time fires timers when they fall due; busy time holds the page's
// thread, and the timers due meanwhile fire at its end, late, before the key that waited behind it (the
// main loop may dispatch either first).
function pageClock() {
  let t = 1000;
  let seq = 0;
  const due = new Map<number, { at: number; fn: () => void }>();
  const next = (until: number) =>
    [...due.entries()].filter(([, x]) => x.at <= until).sort(([a, x], [b, y]) => x.at - y.at || a - b)[0];
  const timers: ScanTimers = {
    set: (fn, ms) => (due.set(++seq, { at: t + ms, fn }), seq),
    clear: (h) => void due.delete(h as number),
  };
  const runUntil = (end: number, late: boolean) => {
    for (let n = next(end); n; n = next(end)) {
      due.delete(n[0]);
      if (!late) t = Math.max(t, n[1].at);
      n[1].fn();
    }
    t = end;
  };
  return {
    now: () => t,
    timers,
    free: (ms: number) => runUntil(t + ms, false),
    busy: (ms: number) => ((t += ms), runUntil(t, true)),
  };
}

describe("a scanner's keys handed over late", () => {
  type Wait = number | { busy: number };
  /**
   * A scanner's burst stamped 1 ms a key, each key handled after its wait: a number leaves the page
   * free that long, `{ busy }` holds it. What the listener took, and how.
   */
  function handOver(code: string, waits: Wait[], enter = true) {
    const clock = pageClock();
    const seen: string[] = [];
    const listener = createScanListener(
      { onScan: (c, how) => seen.push(`${how.byEnter ? "scan" : "pause"}:${c}`), onScanQty: () => {}, onClearQty: () => {} },
      clock.timers,
      clock.now,
    );
    const keys = [...code, ...(enter ? ["Enter"] : [])];
    const stamped = clock.now();
    keys.forEach((key, i) => {
      const wait = waits[i] ?? 1;
      if (typeof wait === "number") clock.free(wait);
      else clock.busy(wait.busy);
      listener.key(key, stamped + i, false);
    });
    clock.free(20000);
    listener.stop();
    return seen;
  }
  // The first keys on time, then the page kept waiting for the rest: as met at a load of 37 to 39.
  const prompt = (n: number) => Array<Wait>(n).fill(1);

  it.each<[string, string, Wait[], boolean, string[]]>([
    ["five keys on time, the rest 286 to 525 ms on", "1234567890128", [...prompt(5), 286, 525, 1, 300, 1, 1, 410, 1, 525], true, ["scan:1234567890128"]],
    ["a dashed code's last key and Enter 525 ms on", "990-123-458", [...prompt(10), 525, 300], true, ["scan:990123458"]],
    ["a busy page: the timer falls due while keys wait behind it", "4006381333931", [...prompt(6), { busy: 300 }, 1, { busy: 340 }, 1, 1, 1, 1, 1], true, ["scan:4006381333931"]],
    ["a busy page, a code with no Enter", "LL-1000", [...prompt(5), { busy: 320 }, 1], false, ["pause:LL-1000"]],
    ["a busy page between the code and its Enter", "5901234123457", [...prompt(13), { busy: 290 }], true, ["scan:5901234123457"]],
    ["a code with no Enter on a free page is taken after the wait for one", "LL-1000", prompt(7), false, ["pause:LL-1000"]],
  ])("%s: one scan of the whole code", (_what, code, waits, enter, want) => {
    expect(handOver(code, waits, enter)).toEqual(want);
  });
});

describe("keys fed from the window", () => {
  // A fast typist (or WebDriver) types a code-like text at 5 ms a key and presses Enter.
  function typed(target: object | null, fieldsTakeScans: boolean, mods: Partial<KeyboardEvent> = {}) {
    const seen: string[] = [];
    const feed = scanKeyFeed(createScanListener({ onScan: (c) => seen.push(c), onScanQty: () => {}, onClearQty: () => {} }), { fieldsTakeScans });
    [..."4006381333931", "Enter"].forEach((key, n) =>
      feed({ key, timeStamp: n * 5, target: target as EventTarget, ctrlKey: false, metaKey: false, altKey: false, ...mods }),
    );
    return seen;
  }
  const INPUT = { tagName: "INPUT" };
  const TEXTAREA = { tagName: "TEXTAREA" };
  const EDITABLE = { tagName: "DIV", isContentEditable: true };
  const PAGE = { tagName: "BODY", isContentEditable: false };

  it.each([
    ["an input", INPUT],
    ["a text area", TEXTAREA],
    ["editable text", EDITABLE],
  ])("where fields are for typing, fast keys into %s are never a scan", (_l, target) => {
    expect(typed(target, false)).toEqual([]);
  });

  it("keys on the page are a scan either way; a field takes scans only where it may; a held modifier feeds nothing", () => {
    expect(typed(PAGE, false)).toEqual(["4006381333931"]);
    expect(typed(null, false)).toEqual(["4006381333931"]);
    expect(typed(INPUT, true)).toEqual(["4006381333931"]);
    expect(typed(PAGE, true, { ctrlKey: true })).toEqual([]);
    // A tick box is a control, not a field: a scan with one focused is the screen's.
    expect(typed({ tagName: "INPUT", type: "checkbox" }, false)).toEqual(["4006381333931"]);
    // So is a day or time picker: it takes no text, and a scan at one is the screen's.
    for (const type of ["date", "time", "datetime-local", "month"]) expect(typed({ tagName: "INPUT", type }, false)).toEqual(["4006381333931"]);
  });
  // A scanner's keys and Enter 1 ms apart, or a person's Enter alone, at the focused control: what the
  // page let through to the control (its keydown handlers and default action).
  function atControl(target: object, keys: Array<[string, number]>, fieldsTakeScans: boolean | ScanFeedOptions = true) {
    const seen: string[] = [];
    const o = typeof fieldsTakeScans === "boolean" ? { fieldsTakeScans } : fieldsTakeScans;
    const feed = scanKeyFeed(createScanListener({ onScan: (c, how) => seen.push(`scan:${c}${how.fromField ? " from the field" : ""}`), onScanQty: () => {}, onClearQty: () => {} }), o);
    for (const [key, at] of keys) {
      let kept = "";
      feed({
        key, timeStamp: at, target: target as EventTarget, ctrlKey: false, metaKey: false, altKey: false,
        preventDefault: () => void (kept += "default "),
        stopPropagation: () => void (kept += "handlers"),
      });
      if (key === "Enter") seen.push(kept ? `Enter kept from it: ${kept.trim()}` : "Enter reached it");
    }
    return seen;
  }
  const BUTTON = { tagName: "BUTTON" };
  const ROW = { tagName: "TR" };
  const LINK = { tagName: "A" };
  const scanner = (code: string, t0 = 1000): Array<[string, number]> => [...code, "Enter"].map((k, i) => [k, t0 + i]);

  it.each([
    ["a focused button (a tile, a search result)", BUTTON],
    ["a focused row", ROW],
    ["a focused link", LINK],
  ])("a scanner's Enter never reaches %s; its digits are the scan", (_l, target) => {
    expect(atControl(target, scanner("2000000000022"))).toEqual(["scan:2000000000022", "Enter kept from it: default handlers"]);
    expect(atControl(target, scanner("2000000000022"), false)).toEqual(["scan:2000000000022", "Enter kept from it: default handlers"]);
  });

  it("a person's Enter on a focused control reaches it, and so does one after quick keys too short for a code", () => {
    expect(atControl(BUTTON, [["Enter", 1000]])).toEqual(["Enter reached it"]);
    expect(atControl(BUTTON, [...scanner("2000000000022"), ["Enter", 3000]])).toEqual(["scan:2000000000022", "Enter kept from it: default handlers", "Enter reached it"]);
    expect(atControl(BUTTON, scanner("12"))).toEqual(["Enter reached it"]);
  });

  it("a scanner's Enter into a field that takes scans is the scan's; into one that does not, it is the field's", () => {
    expect(atControl(INPUT, scanner("4006381333931"))).toEqual(["scan:4006381333931 from the field", "Enter kept from it: default handlers"]);
    expect(atControl(INPUT, scanner("4006381333931"), false)).toEqual(["Enter reached it"]);
  });

  // A screen's search box (or the sales log's receipt field) says a scanner types into it.
  const SCAN_FIELD = { tagName: "INPUT", getAttribute: (n: string) => (n === "data-takes-scans" ? "" : null) };
  const TAKEN = ["scan:BV-SAL26A1B2C3 from the field", "Enter kept from it: default handlers"];
  it.each<[string, object, ScanFeedOptions, string[]]>([
    ["a search box that takes scans, where other fields are typing", SCAN_FIELD, { fieldsTakeScans: false }, TAKEN],
    ["another field of that screen", INPUT, { fieldsTakeScans: false }, ["Enter reached it"]],
    ["any field of a screen whose fields all take scans", INPUT, { fieldsTakeScans: true }, TAKEN],
    ["the receipt field of a screen that hears only it", SCAN_FIELD, { fieldsTakeScans: false, fieldsOnly: true }, TAKEN],
    ["another field of that screen", INPUT, { fieldsTakeScans: false, fieldsOnly: true }, ["Enter reached it"]],
    ["a button of that screen", BUTTON, { fieldsTakeScans: false, fieldsOnly: true }, ["Enter reached it"]],
    ["the page of that screen", PAGE, { fieldsTakeScans: false, fieldsOnly: true }, ["Enter reached it"]],
  ])("a scanner's code and Enter at %s", (_l, target, o, want) => {
    expect(atControl(target, scanner("BV-SAL26A1B2C3"), o)).toEqual(want);
  });

  /**
   * Keys at `target` while a dialog is over the screen, which closes as soon as the last key is in
   * (a person taps "Add to sale"); then the listener's timers run out. What the screen heard, and
   * what of each Enter reached the dialog's control.
   */
  function withDialog(target: object, keys: Array<[string, number]>, fieldsTakeScans: boolean) {
    vi.useFakeTimers();
    const start = Date.now();
    const seen: string[] = [];
    let open = true;
    const scans = createScanListener(
      { onScan: (c) => seen.push(`scan:${c}`), onScanQty: (n) => seen.push(`qty:${n}`), onClearQty: () => seen.push("clear") },
      undefined,
      () => Date.now() - start,
    );
    const feed = scanKeyFeed(scans, { fieldsTakeScans, dialogOpen: () => open });
    try {
      for (const [key, at] of keys) {
        vi.advanceTimersByTime(Math.max(0, at - (Date.now() - start)));
        let kept = "";
        feed({
          key, timeStamp: at, target: target as EventTarget, ctrlKey: false, metaKey: false, altKey: false,
          preventDefault: () => void (kept += "default "),
          stopPropagation: () => void (kept += "handlers"),
        });
        if (key === "Enter") seen.push(kept ? `Enter kept from it: ${kept.trim()}` : "Enter reached it");
      }
      open = false;
      vi.advanceTimersByTime(10000);
    } finally {
      scans.stop();
      vi.useRealTimers();
    }
    return seen;
  }
  const code = (text: string, enter: boolean, t0 = 1000): Array<[string, number]> => [...text, ...(enter ? ["Enter"] : [])].map((k, i) => [k, t0 + i * 4]);

  it.each([true, false])("a burst typed into a dialog's field is the field's, its Enter too; the screen behind never takes it (fields take scans: %s)", (fieldsTakeScans) => {
    // Quick add's "Barcode" box over the till: keys with no Enter, the dialog closed before the wait for one ran out.
    expect(withDialog(INPUT, code("2000777000033", false), fieldsTakeScans)).toEqual([]);
    expect(withDialog(INPUT, code("２０００７７７００００３３", false), fieldsTakeScans)).toEqual([]);
    expect(withDialog(INPUT, code("2000777000033", true), fieldsTakeScans)).toEqual(["Enter reached it"]);
    expect(withDialog(TEXTAREA, code("MUG-S-01", true), fieldsTakeScans)).toEqual(["Enter reached it"]);
  });

  it("a scan with a dialog's button focused presses nothing and goes to no screen; keys over a dialog set or drop no quantity", () => {
    expect(withDialog(BUTTON, code("2000777000033", true), true)).toEqual(["Enter kept from it: default handlers"]);
    expect(withDialog(PAGE, code("2000777000033", false), false)).toEqual([]);
    expect(withDialog(BUTTON, [["3", 1000], ["x", 1150], ["Escape", 1400]], true)).toEqual([]);
  });
});

describe("a scanner's keys at a focused control", () => {
  /**
   * Each key's keydown and keyup, stamped `gap` ms after the key before, through the guard to a
   * focused control that acts as a button does: a space that reaches its keydown makes it active and
   * presses it at its keyup, an Enter that reaches its keydown presses it. What pressed it.
   */
  function pressesOf(keys: Array<[string, number]>, target: object = { tagName: "BUTTON" }, repeat: string[] = []) {
    const guard = scanPressGuard();
    const pressed: string[] = [];
    let active = false;
    let at = 1000;
    for (const [key, gap] of keys) {
      at += gap;
      for (const type of repeat.includes(key) ? ["keydown", "keydown", "keydown", "keyup"] : ["keydown", "keyup"]) {
        let kept = false;
        const again = type === "keydown" && active && key === " ";
        guard({ type, key, timeStamp: at, target: target as EventTarget, repeat: again, ctrlKey: false, metaKey: false, altKey: false, preventDefault: () => (kept = true), stopPropagation: () => (kept = true) });
        if (kept) continue;
        if (type === "keydown" && key === " ") active = true;
        else if (type === "keydown" && key === "Enter") pressed.push("Enter");
        else if (type === "keyup" && key === " " && active) (active = false), pressed.push("space");
      }
    }
    return pressed;
  }
  /** A scanner's keys 1 ms apart, "⏎" its Enter; a "|" in the text is a pause of `pause` ms the machine made. */
  const scanned = (text: string, pause = 0): Array<[string, number]> =>
    text.split("|").flatMap((piece, n) => [...piece].map((k, i): [string, number] => [k === "⏎" ? "Enter" : k, i === 0 && n > 0 ? pause : 1]));

  it.each<[string, Array<[string, number]>]>([
    ["a code with a space, no Enter", scanned("HXC 123")],
    ["a code with two spaces and Enter", scanned("HXQ 77 1⏎")],
    ["a short code with a space", scanned("HXW 55")],
    ["parted 113 ms before its space", scanned("HXC| 123⏎", 113)],
    ["parted 168 ms before its space", scanned("HXC| 123⏎", 168)],
    ["parted 140 ms inside, its Enter after", scanned("HX|W55⏎", 140)],
    ["parted 168 ms before its Enter", scanned("LL-1000|⏎", 168)],
    ["parted twice, one key between the pauses", scanned("HXC12|3|⏎", 160)],
    ["typed with Shift for its capitals", [["Shift", 1], ["H", 1], ["Shift", 1], ["X", 1], [" ", 1], ["5", 1], ["Enter", 1]]],
  ])("%s: no key of it presses the control", (_what, keys) => {
    expect(pressesOf(keys)).toEqual([]);
    expect(pressesOf(keys, { tagName: "INPUT", type: "checkbox" })).toEqual([]);
    expect(pressesOf(keys, { tagName: "A" })).toEqual([]);
  });

  it.each<[string, Array<[string, number]>, string[]]>([
    ["a person's space", [[" ", 0]], ["space"]],
    ["a person's Enter", [["Enter", 0]], ["Enter"]],
    ["a space 600 ms after a scan", [...scanned("2000000000022⏎"), [" ", 600]], ["space"]],
    ["an Enter 3 s after a scan with no Enter", [...scanned("LL-1000"), ["Enter", 3000]], ["Enter"]],
    ["3x typed, then Enter", [["3", 150], ["x", 150], ["Enter", 150]], ["Enter"]],
    ["Tab to the control right after a scan, then a space", [...scanned("LL-1000"), ["Tab", 40], [" ", 40]], ["space"]],
  ])("%s presses the control", (_what, keys, want) => {
    expect(pressesOf(keys)).toEqual(want);
  });

  it("a space held down presses once at its release; keys aimed at a field or at the page are theirs", () => {
    expect(pressesOf([[" ", 0]], { tagName: "BUTTON" }, [" "])).toEqual(["space"]);
    // A field types the scanner's space and takes its Enter (the screen's scan listener decides); the page has nothing to press.
    expect(pressesOf(scanned("HXC 123⏎"), { tagName: "INPUT", type: "search" })).toEqual(["space", "Enter"]);
    expect(pressesOf(scanned("HXC 123⏎"), { tagName: "BODY" })).toEqual(["space", "Enter"]);
  });
});

describe("a scanner's letters at a focused list", () => {
  const CHOICES = ["All categories", "Drinks", "Hair care", "Household", "Tea", "Toys", "  tools"];
  type Handed = number | { busy: number };
  /**
   * A list focused on "All categories" (its last choice cannot be chosen), and keys at it: each
   * `[key, gap]` stamped `gap` ms after the one before ("⏎" Enter, "⇥" Tab) and handed to the page as
   * stamped, or after `handed` (a number leaves the page free that long, `{ busy }` holds it). Then the
   * page is left free. What the list shows, every change the page heard, and the Enters and spaces that
   * reached the list. A letter that reaches the list chooses as a list does, on its own.
   */
  function atList(keys: Array<[string, number] | [string, number, Handed]>, o: { trusted?: boolean; repeat?: boolean } = {}) {
    const clock = pageClock();
    const guard = scanPressGuard(clock.timers, clock.now);
    const heard: string[] = [];
    const reached: string[] = [];
    const choice = (i: number) => list.options[i]?.text ?? "";
    const list = {
      tagName: "SELECT",
      options: CHOICES.map((text, i) => ({ text, disabled: i === CHOICES.length - 1 })),
      selectedIndex: 0,
      dispatchEvent: (e: Event) => (e.type === "change" && heard.push(choice(list.selectedIndex)), true),
    };
    let at = clock.now();
    for (const [k, gap, handed] of keys) {
      at += gap;
      const h = handed ?? gap;
      if (typeof h === "number") clock.free(h);
      else clock.busy(h.busy);
      const key = k === "⏎" ? "Enter" : k === "⇥" ? "Tab" : k;
      for (const type of ["keydown", "keyup"]) {
        let kept = false;
        guard({
          type, key, timeStamp: at, target: list as unknown as EventTarget, repeat: o.repeat && type === "keydown" && gap > 0 ? true : undefined,
          isTrusted: o.trusted, ctrlKey: false, metaKey: false, altKey: false,
          preventDefault: () => (kept = true), stopPropagation: () => (kept = true),
        });
        if (type !== "keydown" || kept) continue;
        if (key === "Enter" || key === " ") reached.push(key);
        // A letter that reaches the list (one the system gave) takes it to the next choice starting so.
        else if ([...key].length === 1 && o.trusted !== false) {
          const n = list.options.length;
          const i = [...Array(n).keys()].map((k) => (list.selectedIndex + 1 + k) % n)
            .find((j) => !list.options[j]?.disabled && choice(j).trim().toLowerCase().startsWith(key.toLowerCase()));
          if (i !== undefined && i !== list.selectedIndex) (list.selectedIndex = i), heard.push(choice(i));
        }
      }
    }
    clock.free(5000);
    return { shows: choice(list.selectedIndex), heard, reached };
  }
  /** A scanner's keys 1 ms apart; a "|" is a pause of `pause` ms the machine made. */
  const scanned = (text: string, pause = 0): Array<[string, number]> =>
    text.split("|").flatMap((piece, n) => [...piece].map((k, i): [string, number] => [k, i === 0 && n > 0 ? pause : 1]));
  const person = (text: string, gap: number): Array<[string, number]> => [...text].map((k) => [k, gap]);

  it.each<[string, Array<[string, number] | [string, number, Handed]>]>([
    ["a code with letters and Enter", scanned("TILL-1000⏎")],
    ["a code in small letters, no Enter", scanned("hxb-700")],
    ["a code of digits", scanned("2000777000033⏎")],
    ["a code with a space", scanned("HXC 123⏎")],
    ["a code parted 140 ms by the machine", scanned("TI|LL-1000⏎", 140)],
    ["its second key handed over behind a busy page", [["T", 1], ["I", 1, { busy: 300 }], ...scanned("LL-1000⏎")]],
    ["a person's letter, then a scan 2 s on", [["d", 1], ...scanned("TILL-1000⏎").map(([k, g], i): [string, number] => [k, i === 0 ? 2000 : g])]],
  ])("%s: the list keeps its choice and the page hears no change from it", (what, keys) => {
    const seen = atList(keys);
    expect(seen.shows).toBe(what.startsWith("a person's") ? "Drinks" : "All categories");
    expect(seen.heard).toEqual(what.startsWith("a person's") ? ["Drinks"] : []);
    expect(seen.reached).toEqual([]);
  });

  it("a burst's first letter taken on its own while its next key waited on a free page is undone, the page told", () => {
    expect(atList([["T", 1], ["I", 1, 300], ...scanned("LL-1000⏎")])).toEqual({ shows: "All categories", heard: ["Tea", "All categories"], reached: [] });
  });

  it.each<[string, Array<[string, number]>, string, string[]]>([
    ["one letter", person("h", 1), "Hair care", ["Hair care"]],
    ["a capital", person("H", 1), "Hair care", ["Hair care"]],
    ["two letters at a person's pace spell a name's start", person("ho", 150), "Household", ["Hair care", "Household"]],
    ["the first letter again goes round its choices, passing the one that cannot be chosen", person("ttt", 300), "Tea", ["Tea", "Toys", "Tea"]],
    ["a letter after a long pause starts a new word", [["d", 1], ["t", 1500]], "Tea", ["Drinks", "Tea"]],
    ["a letter no choice starts with", person("x", 1), "All categories", []],
    ["a letter then Tab at once", [["h", 1], ["⇥", 20]], "Hair care", ["Hair care"]],
    ["a letter then Enter to open the list", [["t", 1], ["⏎", 200]], "Tea", ["Tea"]],
  ])("a person's %s at the list chooses as the list would", (_what, keys, shows, heard) => {
    const seen = atList(keys);
    expect([seen.shows, seen.heard]).toEqual([shows, heard]);
    expect(seen.reached).toEqual(keys.some(([k]) => k === "⏎") ? ["Enter"] : []);
  });

  it("a letter held down goes round its choices; a key the page made is left to the list", () => {
    expect(atList([["t", 1], ["t", 35], ["t", 35]], { repeat: true })).toMatchObject({ shows: "Tea", heard: ["Tea", "Toys", "Tea"] });
    expect(atList(person("h", 1), { trusted: false })).toMatchObject({ shows: "All categories", heard: [] });
  });
});

describe("a scanner's digits at a focused day picker", () => {
  /**
   * A day picker holding 4 March 2026 and keys at it, each `[key, gap]` stamped `gap` ms after the one
   * before and handed to the page as stamped ("⏎" Enter). A digit that reaches the picker sets the part
   * it shows (here the month, as the picker's own keys do), and the page hears every change. What the
   * picker holds and the changes the page heard.
   */
  function atPicker(keys: Array<[string, number]>) {
    const clock = pageClock();
    const guard = scanPressGuard(clock.timers, clock.now);
    const heard: string[] = [];
    const picker = { tagName: "INPUT", type: "date", value: "2026-03-04", dispatchEvent: (e: Event) => (e.type === "input" && heard.push(picker.value), true) };
    let at = clock.now();
    for (const [k, gap] of keys) {
      at += gap;
      clock.free(gap);
      const key = k === "⏎" ? "Enter" : k;
      for (const type of ["keydown", "keyup"]) {
        let kept = false;
        guard({ type, key, timeStamp: at, target: picker as unknown as EventTarget, ctrlKey: false, metaKey: false, altKey: false, preventDefault: () => (kept = true), stopPropagation: () => (kept = true) });
        if (type === "keydown" && !kept && /^\d$/.test(key)) (picker.value = `2026-0${key === "0" ? 1 : key}-04`), heard.push(picker.value);
      }
    }
    clock.free(5000);
    return { holds: picker.value, heard };
  }
  const scanned = (text: string): Array<[string, number]> => [...text].map((k) => [k, 1]);

  it.each<[string, Array<[string, number]>, string, string[]]>([
    ["a code of digits and Enter", scanned("2000777000033⏎"), "2026-03-04", ["2026-02-04", "2026-03-04"]],
    ["a code with letters", scanned("TILL-1000⏎"), "2026-03-04", []],
    ["a person's digits", [["5", 1], ["6", 300]], "2026-06-04", ["2026-05-04", "2026-06-04"]],
    ["a person's digit, then a scan 2 s on", [["5", 1], ...scanned("2000777000033").map(([k, g], i): [string, number] => [k, i === 0 ? 2000 : g])], "2026-05-04", ["2026-05-04", "2026-02-04", "2026-05-04"]],
  ])("%s at the picker", (_what, keys, holds, heard) => {
    expect(atPicker(keys)).toEqual({ holds, heard });
  });
});
