import { afterEach, describe, expect, it, vi } from "vitest";
import { NumberBoxScans, numberBoxGuard } from "../../src/selling/numberBoxScans";
import { DIALOG_OVER_SCREEN } from "../../src/selling/cartScan";

// A number box as the page has it: a key not stopped types its character at the end, an Enter not
// stopped commits what the box holds (the stock count's count, the cart's quantity).
function numberBox(value = "", attrs: Record<string, string> = { inputMode: "numeric" }) {
  return { tagName: "INPUT", type: "text", inputMode: "", ...attrs, value, getAttribute: (_n: string): string | null => null, dispatchEvent: (_e: Event) => true };
}

type Box = ReturnType<typeof numberBox>;

// Keys as [key, gap between stamps, handled after (the same unless told)], each at a box of its own
// when `at` says so; the guard's timer on fake time.
function typeKeys(keys: Array<[string, number] | [string, number, number]>, at: (n: number) => Box, taker?: (c: string) => boolean) {
  vi.useFakeTimers();
  const start = Date.now();
  const seen: string[] = [];
  const off = taker ? NumberBoxScans.take(taker) : () => {};
  const guard = numberBoxGuard((t) => seen.push(`say:${t}`), undefined, () => Date.now() - start);
  let stamp = 0;
  try {
    keys.forEach(([key, gap, handled = gap], n) => {
      const box = at(n);
      vi.advanceTimersByTime(handled);
      stamp += gap;
      let stopped = false;
      guard.onKey({ key, timeStamp: stamp, target: box as unknown as EventTarget, ctrlKey: false, metaKey: false, altKey: false, preventDefault: () => (stopped = true), stopPropagation: () => {} });
      if (stopped) return;
      if (key === "Enter") seen.push(`commit:${box.value}`);
      else if (key.length === 1) box.value += key;
    });
    vi.advanceTimersByTime(10000);
  } finally {
    guard.stop();
    off();
    vi.useRealTimers();
  }
  return seen;
}

function drive(keys: Array<[string, number] | [string, number, number]>, o: { value?: string; taker?: (c: string) => boolean; box?: Box } = {}) {
  const box = o.box ?? numberBox(o.value);
  const seen = typeKeys(keys, () => box, o.taker);
  return { seen, value: box.value };
}
const keys = (text: string, gap: number, enter = true, handled?: number[]) => [
  ...[...text].map((k, i): [string, number, number] => [k, i === 0 ? 400 : gap, i === 0 ? 400 : handled ? handled[i % handled.length]! : gap]),
  ...(enter ? [["Enter", gap, gap] as [string, number, number]] : []),
];

describe("a scan into a number box", () => {
  afterEach(() => vi.useRealTimers());
  const finds = (seen: string[]) => (c: string) => (seen.push(`find:${c}`), true);

  it.each<[string, Array<[string, number] | [string, number, number]>, { value?: string; taker?: "finds" | "cannot"; inDialog?: boolean }, string[], string]>([
    ["a scanner's burst and Enter goes to the screen's scans", keys("0123456789012", 8), { taker: "finds" }, ["find:0123456789012"], ""],
    ["the box keeps what it had before the burst", keys("0123456789012", 8), { value: "7", taker: "finds" }, ["find:0123456789012"], "7"],
    ["a burst with no Enter, handled seconds apart", keys("LL-1000", 8, false, [3, 900, 2400, 60]), { taker: "finds" }, ["find:LL-1000"], ""],
    ["with no screen to take it, it is refused with a word", keys("0123456789012", 8), {}, [`say:${NumberBoxScans.refusedText("0123456789012")}`], ""],
    ["a screen that cannot take it now refuses it", keys("4006381333931", 8), { value: "2", taker: "cannot" }, [`say:${NumberBoxScans.refusedText("4006381333931")}`], "2"],
    ["a person's count is typed and committed", keys("12", 150), {}, ["commit:12"], "12"],
    ["a quick person's short burst types as ever", keys("125", 20), { value: "" }, ["commit:125"], "125"],
    ["a price sent in one go is no code", keys("1234.56", 5), { taker: "finds" }, ["commit:1234.56"], "1234.56"],
    ["nor is a long amount with a separator", keys("1500000,50", 5), { taker: "finds" }, ["commit:1500000,50"], "1500000,50"],
    ["five digits in one go are a number", keys("25000", 5), { taker: "finds" }, ["commit:25000"], "25000"],
    ["a short code of letters and digits is a scan", keys("LL-1000", 5), { value: "3", taker: "finds" }, ["find:LL-1000"], "3"],
    ["a scan's tail handed over late types nothing", [...keys("4006381333931", 8, false).slice(0, 6), ["3", 8, 3000], ["9", 8, 1], ["Enter", 8, 1]], { taker: "finds" }, ["find:400638"], ""],
    // The machine paused between stamping two of its keys: the first ones typed as a person's, and are put back.
    ["a code parted by a pause", [...keys("TIL", 8, false), ...keys("L-1000", 8).map(([k, g, h], i): [string, number, number] => (i === 0 ? [k, 120, 120] : [k, g, h]))], { value: "2", taker: "finds" }, ["find:TILL-1000"], "2"],
    ["a box of a dialog over the screen", keys("0123456789012", 8), { taker: "finds", inDialog: true }, [`say:${NumberBoxScans.refusedText("0123456789012")}`], ""],
    ["a box of a dialog, a code with no Enter", keys("LL-1000", 8, false, [3, 900, 2400, 60]), { value: "4", taker: "finds", inDialog: true }, [`say:${NumberBoxScans.refusedText("LL-1000")}`], "4"],
  ])("%s", (_what, k, o, want, value) => {
    const seen: string[] = [];
    const taker = o.taker === "finds" ? finds(seen) : o.taker === "cannot" ? () => false : undefined;
    const box = o.inDialog ? { ...numberBox(o.value), closest: (s: string) => (s === DIALOG_OVER_SCREEN ? {} : null) } : undefined;
    const r = drive(k, { value: o.value, taker, box });
    expect([...seen, ...r.seen]).toEqual(want);
    expect(r.value).toBe(value);
  });

  it("takes number boxes of every kind, and leaves text boxes alone", () => {
    for (const attrs of [{ type: "number" }, { inputMode: "decimal" }, { inputMode: "numeric" }] as Record<string, string>[]) {
      expect(drive(keys("0123456789012", 8), { box: numberBox("", attrs) }).value).toBe("");
    }
    // A code's boxes (an e-mailed code, an account number) take their digits whole, however fast.
    const code = { ...numberBox(""), getAttribute: (n: string) => (n === "data-digits" ? "code" : null) };
    expect(drive(keys("0123456789", 8), { box: code }).seen).toEqual(["commit:0123456789"]);
    expect(drive(keys("0123456789012", 8), { box: numberBox("", { type: "search" }) }).seen).toEqual(["commit:0123456789012"]);
  });
});

describe("keys into one box never change another", () => {
  afterEach(() => vi.useRealTimers());

  // Each run of keys goes to its box ("-" a text field between them), a run's first key `lead` ms
  // after the last key before it and the rest 5 ms apart, as a loaded machine stamps a person's keys
  // or WebDriver sends them; Enter ends a run when it is written as "\n".
  function boxes(runs: Array<[string, string, number]>, values: Record<string, string> = {}) {
    const seen: string[] = [];
    const all: Record<string, Box> = {};
    const keys: Array<[string, number]> = [];
    const at: Box[] = [];
    for (const [name, text, lead] of runs) {
      all[name] ??= name === "-" ? numberBox("", { type: "text" }) : numberBox(values[name] ?? "");
      [...text].forEach((ch, i) => (keys.push([ch === "\n" ? "Enter" : ch, i === 0 ? lead : 5]), at.push(all[name]!)));
    }
    seen.push(...typeKeys(keys, (n) => at[n]!, (c) => (seen.push(`find:${c}`), true)));
    return { seen, values: Object.fromEntries(Object.entries(all).filter(([n]) => n !== "-").map(([n, b]) => [n, b.value])) };
  }

  it.each<[string, Array<[string, string, number]>, Record<string, string>, string[], Record<string, string>]>([
    ["an amount, then another in the next box", [["a", "500", 400], ["b", "5000", 5]], {}, [], { a: "500", b: "5000" }],
    ["two runs as long as a code between them", [["a", "1234", 400], ["b", "56789", 5]], {}, [], { a: "1234", b: "56789" }],
    ["the next box's number committed", [["a", "250", 400], ["b", "1500\n", 5]], { b: "" }, ["commit:1500"], { a: "250", b: "1500" }],
    ["keys into a text field between the boxes", [["a", "500", 400], ["-", "ab", 5], ["b", "5000", 5]], {}, [], { a: "500", b: "5000" }],
    ["a number typed, then a code scanned into the next box", [["a", "12", 400], ["b", "4006381333931\n", 5]], { b: "3" }, ["find:4006381333931"], { a: "12", b: "3" }],
    // A scanner with no Enter, then a person's key into the next box: the code is the scan, the key types.
    ["a code scanned, then a key into the next box", [["a", "LL-1000", 400], ["b", "3", 5]], { a: "2" }, ["find:LL-1000"], { a: "2", b: "3" }],
  ])("%s", (_what, runs, values, want, after) => {
    const r = boxes(runs, values);
    expect(r.seen).toEqual(want);
    expect(r.values).toEqual(after);
  });

  it("a scan's tail handed over after the focus moved to another box is still the scan's", () => {
    // The scan was taken before its last keys came (the page was busy), and finding its line moved
    // the focus to that line's box: the rest of the code and its Enter type nothing there.
    const [a, b] = [numberBox(""), numberBox("")];
    const code = keys("4006381333931", 8, false);
    const seen = typeKeys([...code.slice(0, 6), ["3", 8, 3000], ["9", 8, 1], ["Enter", 8, 1]], (n) => (n < 6 ? a : b), () => true);
    expect(seen).toEqual([]);
    expect([a.value, b.value]).toEqual(["", ""]);
  });
});

describe("the box put back", () => {
  afterEach(() => vi.useRealTimers());

  // What the guard sets into the box, each as its text and whether it is the box put back before the
  // burst (no typing) or keys given back to it (typing).
  it.each<[string, Array<[string, number] | [string, number, number]>, string, Array<[string, boolean]>]>([
    ["a code: put back at its sixth key and as it is taken", keys("4006381333931", 8), "1", [["1", true], ["1", true]]],
    ["a code with no Enter", keys("LL-1000", 8, false, [3, 900, 2400, 60]), "3", [["3", true], ["3", true]]],
    // A long amount is the person's: its keys held back from the sixth on are given back as typing.
    ["a long amount with a separator", keys("1500000,50", 5), "", [["", true], ["1500000", false]]],
  ])("%s", (_what, k, value, want) => {
    const set: Array<[string, boolean]> = [];
    const box = { ...numberBox(value), dispatchEvent: (e: Event) => (set.push([box.value, NumberBoxScans.isPutBack(e)]), true) };
    drive(k, { box, taker: () => true });
    expect(set).toEqual(want);
  });
});
