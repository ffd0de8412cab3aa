import { describe, expect, it } from "vitest";
import {
  afterKept, chunkSignature, countAsTyped, differenceText, movedSinceCounted, movedText, typedCounts, nextUncounted, planTakes, readCount, scannedLine, STOCK_COUNT_TEXTS, summarise, summaryText,
  visibleLines, type Count, type CountLine, type Counts, type PendingLine, type TakeLine,
} from "../../src/stockCount/stockCountRules";
import { mergeRemovalReasons } from "../../src/stock/removedItemCategoriesRepo";

const line = (key: string, name: string, extra: Partial<CountLine> = {}): CountLine => ({
  key, itemId: key.split("/")[0]!, optionId: key.split("/")[1] ?? null, name, variantName: null, barcode: null, codes: extra.barcode ? [extra.barcode] : [],
  systemQty: 0, imgPath: null, imgBlurhash: null, ...extra,
});
const LINES = [
  line("a", "Apple juice", { barcode: "6001234500011", codes: ["6001234500011", "APPLE-2ND"] }),
  line("b/red", "Shirt", { variantName: "Red", barcode: "SH-RED" }),
  line("b/blue", "Shirt", { variantName: "Blue" }),
  line("c", "Tea"),
];
const pend = (key: string, seen: number, counted: number): PendingLine => ({ line: line(key, key), count: { seen, counted } });

describe("typing and committing", () => {
  const { notWhole, tooLarge, tooLong } = STOCK_COUNT_TEXTS;
  // A typed count is taken as typed or refused with its sentence; it is never cut into another number.
  it.each([
    ["36", { kind: "count", count: 36 }],
    ["0", { kind: "count", count: 0 }],
    ["99999", { kind: "count", count: 99999 }],
    ["100000", { kind: "count", count: 100000 }],
    [" 007 ", { kind: "count", count: 7 }],
    ["", { kind: "blank" }],
    ["  ", { kind: "blank" }],
    ["1500000", { kind: "refused", text: tooLarge }],
    ["100001", { kind: "refused", text: tooLarge }],
    ["0000012", { kind: "refused", text: tooLong }],
    ["12a", { kind: "refused", text: notWhole }],
    ["2.5", { kind: "refused", text: notWhole }],
    ["-3", { kind: "refused", text: notWhole }],
    ["1 000", { kind: "refused", text: notWhole }],
    ["1,500", { kind: "count", count: 1500 }],
    ["1,5", { kind: "refused", text: notWhole }],
  ])("%j reads as %j", (typed, reading) => {
    expect(readCount(typed)).toEqual(reading);
  });

  it("the sentences say the screen's limit", () => {
    expect([tooLarge, tooLong, notWhole]).toEqual(["That's more than 100,000. Check the number", "Use at most 6 digits", "Use a whole number, like 12"]);
  });

  it("the next line is the next uncounted visible one, wrapping around", () => {
    const counts: Counts = { "b/red": { counted: 1, seen: 1 } };
    expect(nextUncounted(LINES, counts, "a")).toBe("b/blue");
    expect(nextUncounted(LINES, { ...counts, "b/blue": { counted: 0, seen: 0 }, c: { counted: 2, seen: 2 } }, "c")).toBe("a");
    expect(nextUncounted(LINES, Object.fromEntries(LINES.map((l) => [l.key, { counted: 0, seen: 0 }])), "a")).toBeNull();
  });
});

describe("views, search and scans", () => {
  const counts: Counts = { a: { counted: 3, seen: 3 } };
  it.each([
    ["todo", "", [], ["b/red", "b/blue", "c"]],
    ["counted", "", [], ["a"]],
    ["todo", "", ["a"], ["a", "b/red", "b/blue", "c"]],
    ["all", "shirt", [], ["b/red", "b/blue"]],
    ["all", "BLU", [], ["b/blue"]],
    ["all", "sh-red", [], ["b/red"]],
    // A barcode matches whole, never in part.
    ["all", "60012", [], []],
  ] as const)("view %s, search %j, sticky %j", (view, search, sticky, keys) => {
    expect(visibleLines(LINES, counts, view, search, new Set(sticky)).map((l) => l.key)).toEqual(keys);
  });

  const opened = (lines: readonly CountLine[], raw: string) => {
    const hit = scannedLine(lines, raw);
    return hit.kind === "line" ? hit.line.key : hit.kind === "shared" ? hit.lines.map((l) => l.key) : null;
  };

  it("a scanned code is cleaned and compared in lower case, by any of a line's codes", () => {
    expect(opened(LINES, " sh-red\u200b\n")).toBe("b/red");
    expect(opened(LINES, "6001-2345-00011")).toBe("a");
    expect(opened(LINES, "apple-2nd")).toBe("a");
    expect(opened(LINES, "nope")).toBeNull();
    expect(visibleLines(LINES, {}, "all", "APPLE-2ND").map((l) => l.key)).toEqual(["a"]);
  });

  it("a code two lines hold opens the one holding it as scanned, else lists both", () => {
    const shared = [
      line("m", "Batteries (medium)", { barcode: "HXC-123" }),
      line("s", "Batteries (small)", { barcode: "hxc-123", codes: ["hxc-123", "BAT-S"] }),
      line("t", "Tea", { barcode: "T-1", codes: ["T-1", "t-1"] }),
    ];
    expect(opened(shared, "HXC-123")).toBe("m");
    expect(opened(shared, "hxc-123\n")).toBe("s");
    expect(opened(shared, "Hxc-123")).toEqual(["m", "s"]);
    expect(opened(shared, "hxc\u2010123")).toEqual(["m", "s"]);
    // One line holding a code in two spellings is still one line.
    expect(opened(shared, "T\u20101")).toBe("t");
  });
});

describe("summary", () => {
  it.each([
    [{}, [], "Nothing counted yet", { counted: 0, toSave: 0, short: 0, over: 0, saved: 0 }],
    [{ a: { counted: 4, seen: 6 }, c: { counted: 2, seen: 2 } }, [], "2 counted · 1 to save", { counted: 2, toSave: 1, short: 1, over: 0, saved: 0 }],
    [{ a: { counted: 8, seen: 6 }, c: { counted: 1, seen: 2 } }, ["a"], "2 counted · 1 to save", { counted: 2, toSave: 1, short: 1, over: 0, saved: 1 }],
    [{ a: { counted: 8, seen: 6 } }, ["a"], "1 counted", { counted: 1, toSave: 0, short: 0, over: 0, saved: 1 }],
  ] as const)("%j saved %j reads %j", (counts, saved, text, figures) => {
    const s = summarise(counts as Counts, new Set(saved));
    expect(s).toEqual(figures);
    expect(summaryText(s)).toBe(text);
  });

  it("a line whose take went unanswered is to save even where its count now matches", () => {
    const counts: Counts = { a: { counted: 7, seen: 7 }, c: { counted: 2, seen: 2 } };
    expect(summaryText(summarise(counts, new Set(), new Set(["a"])))).toBe("2 counted · 1 to save");
  });

  it.each([[6, 6, "Matches"], [8, 6, "2 over"], [4, 6, "2 short"]])("counted %d against %d: %s", (counted, seen, text) => {
    expect(differenceText({ counted, seen })).toBe(text);
  });

  // The difference and the summary stand on the boxes as typed: a count typed and not yet taken is
  // the line's, an emptied box counts nothing, and a refused one gives no figure, never the count the
  // line held before.
  it.each([
    ["nothing typed", undefined, "4 short", "2 counted · 2 to save", 0],
    ["a count typed, not yet taken", "6", "Matches", "2 counted · 1 to save", 0],
    ["a count over", "1,000", "994 over", "2 counted · 2 to save", 0],
    ["emptied", "", null, "1 counted · 1 to save", 0],
    ["refused", "2.5", null, "1 counted · 1 to save", 1],
  ] as const)("the first line's box %s: %j, the rest %j, %d refused", (_, draft, difference, summary, refused) => {
    const counts: Counts = { a: { counted: 2, seen: 6 }, c: { counted: 1, seen: 3 } };
    const c = countAsTyped(counts.a, draft, 6);
    expect(c ? differenceText(c) : null).toBe(difference);
    const typed = typedCounts(counts, new Set(), draft === undefined ? {} : { a: draft }, () => 6);
    expect(summaryText(summarise(typed.counts, typed.saved))).toBe(summary);
    expect(typed.refused).toBe(refused);
  });

  it("a saved line typed over is no longer saved; one whose box holds its own count still is", () => {
    const counts: Counts = { a: { counted: 8, seen: 6 } };
    expect(summarise(typedCounts(counts, new Set(["a"]), { a: "8" }, () => 6).counts, typedCounts(counts, new Set(["a"]), { a: "8" }, () => 6).saved).saved).toBe(1);
    const over = typedCounts(counts, new Set(["a"]), { a: "9" }, () => 6);
    expect(summarise(over.counts, over.saved)).toEqual({ counted: 1, toSave: 1, short: 0, over: 1, saved: 0 });
  });
});

describe("takes", () => {
  const ids = () => {
    let n = 0;
    return () => `id${++n}`;
  };

  it("a signature changes with the key, seen or counted of any line, not with the lines' order", () => {
    const base = [pend("a", 6, 4), pend("c", 1, 2)];
    const sig = chunkSignature(base);
    expect(chunkSignature([...base].reverse())).toBe(sig);
    for (const changed of [[pend("a", 5, 4), pend("c", 1, 2)], [pend("a", 6, 3), pend("c", 1, 2)], [pend("a", 6, 4), pend("d", 1, 2)], [pend("a", 6, 4)]]) {
      expect(chunkSignature(changed)).not.toBe(sig);
    }
  });

  const lines = (n: number, seen = 5) => Array.from({ length: n }, (_, i) => pend(`k${String(i).padStart(4, "0")}`, seen, seen + 1));

  it.each([
    ["2,500 pending lines make three takes", 2500, [1000, 1000, 500]],
    ["exactly one take", 1000, [1000]],
    ["one line", 1, [1]],
  ])("%s", (_name, n, sizes) => {
    const plan = planTakes(lines(n), ids());
    expect(plan.map((c) => c.lines.length)).toEqual(sizes);
    expect(plan.map((c) => c.id)).toEqual(sizes.map((_, i) => `id${i + 1}`));
  });

  it("a count after the kept takes on its line: theirs when they carry it, else measured against what they leave", () => {
    const tl = (seen: number, counted: number): TakeLine => ({ key: "a", itemId: "a", optionId: null, seen, counted });
    const cases: Array<[string, Count, TakeLine[] | undefined, Count | null]> = [
      ["no kept take on the line", { counted: 4, seen: 7 }, undefined, { counted: 4, seen: 7 }],
      ["the count the kept take carries", { counted: 5, seen: 7 }, [tl(7, 5)], null],
      ["counted again after a take of 7 to 5", { counted: 4, seen: 7 }, [tl(7, 5)], { counted: 4, seen: 5 }],
      ["counted again to the record the line shows", { counted: 7, seen: 7 }, [tl(7, 5)], { counted: 7, seen: 5 }],
      // A sale of one since the take went: the recount's record already holds the sale, not the take.
      ["counted again after a sale", { counted: 3, seen: 6 }, [tl(7, 5)], { counted: 3, seen: 4 }],
      ["two kept takes, the second carrying the count", { counted: 4, seen: 7 }, [tl(7, 5), tl(5, 4)], null],
      ["two kept takes, counted again after both", { counted: 3, seen: 7 }, [tl(7, 5), tl(5, 4)], { counted: 3, seen: 4 }],
    ];
    for (const [name, count, kept, want] of cases) expect(afterKept(count, kept), name).toEqual(want);
  });

  it("how far a record moved since its count, as the row says it", () => {
    const cases: Array<[string, Count, boolean, number, number, string | null]> = [
      ["counted at 10, three sold since", { counted: 10, seen: 10 }, false, 7, -3, "\u22123 since counted"],
      ["counted two short, nothing since", { counted: 5, seen: 7 }, false, 7, 0, null],
      ["saved at 4, the record as the save left it", { counted: 4, seen: 5 }, true, 4, 0, null],
      ["saved at 10, a delivery of two since", { counted: 10, seen: 10 }, true, 12, 2, "+2 since counted"],
    ];
    for (const [name, count, saved, record, moved, text] of cases) {
      expect(movedSinceCounted(count, saved, record), name).toBe(moved);
      if (text) expect(movedText(moved), name).toBe(text);
    }
  });
});

describe("removal categories", () => {
  it("one choice per name ignoring case, a system category winning", () => {
    const c = { color: "#ef4444", affectsPnl: true };
    const merged = mergeRemovalReasons([
      { id: "1", name: "Damaged", isSystem: false, ...c },
      { id: "2", name: "count correction", isSystem: false, ...c },
      { id: "3", name: "Count Correction", isSystem: true, ...c },
      { id: "4", name: "damaged ", isSystem: false, ...c },
    ]);
    expect(merged.map((x) => x.id)).toEqual(["1", "3"]);
  });
});
