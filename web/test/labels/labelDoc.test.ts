// Label documents: each built-in design on each printer as the run sends it (kept as the fixtures the
// native run test prints on the emulator), and the rules of heights, copies, sale prices and dates.
import { readFileSync, writeFileSync } from "node:fs";
import { resolve } from "node:path";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { LABEL_PRESETS, labelLine, type LabelDesign } from "../../src/labels/labelDesign";
import { LabelDoc } from "../../src/labels/labelDoc";
import { fitToPrinter } from "../../src/labels/labelPrinting";
import { CTX, ON_SALE, PLAIN, printer } from "./labelFixtures";

const FIXTURES = resolve(__dirname, "../../../packages/printer-commands/tests/labels");

// Dates print in local time: pin the zone for the goldens, and give it back to the worker after.
const zone = process.env.TZ;
beforeAll(() => {
  process.env.TZ = "UTC";
});
afterAll(() => {
  if (zone === undefined) delete process.env.TZ;
  else process.env.TZ = zone;
});

const preset = (word: string) => LABEL_PRESETS.find((p) => p.id === `preset:${word}`)!;
const design = (over: Partial<LabelDesign>): LabelDesign => ({ ...preset("price"), ...over });

// Each built-in design on the printers it fits: the 58 mm ones also on an 80 mm head, one printer
// with a sticker offset. A run of two entries, so the first leads and the last tails.
const RUNS: Array<[string, 58 | 80, number | undefined]> = [
  ["price", 58, undefined],
  ["price", 80, 15],
  ["shelf", 58, 5],
  ["shelf", 80, undefined],
  ["barcode", 58, undefined],
  ["barcode", 80, 15],
  ["pack", 80, 12],
];

describe("the documents a run of each built-in design sends", () => {
  it.each(RUNS)("%s on %s mm (offset %s)", (word, mm, offset) => {
    const p = printer(mm, offset);
    const docs = [
      fitToPrinter(LabelDoc.build(preset(word), ON_SALE, 2, CTX), p, { lead: true, tail: false }),
      fitToPrinter(LabelDoc.build(preset(word), PLAIN, 1, CTX), p, { lead: false, tail: true }),
    ];
    const text = JSON.stringify(docs, null, 1) + "\n";
    const path = resolve(FIXTURES, `${word}-${mm}.json`);
    if (process.env.PRINT_UPDATE_GOLDEN) writeFileSync(path, text);
    expect(readFileSync(path, "utf8")).toBe(text);
  });
});

describe("LabelDoc.build", () => {
  it.each([
    [0, 0, 10, 1],
    [500, 501, 150, 500],
    [29.6, 2.4, 30, 2],
    [Number.NaN, Number.NaN, 10, 1],
    [-5, -3, 10, 1],
  ])("height %s and copies %s print as %s mm and %s", (heightMm, copies, h, c) => {
    const { label } = LabelDoc.build(design({ heightMm }), PLAIN, copies, CTX);
    expect(label).toEqual({ heightMm: h, copies: c, cutEach: false });
  });

  it("prints nothing at all for an empty value: no barcode block and no space before it", () => {
    const doc = LabelDoc.build(preset("price"), { name: "Loose rice", price: 100, barcode: "   " }, 1, CTX);
    expect(doc.blocks).toEqual([
      { type: "text", text: "Loose rice", align: "center", bold: true },
      { type: "text", text: "₦ 100.00", align: "center", bold: true, size: "large" },
    ]);
  });

  it("prints a sale as the struck was-price, the price and the saving, unless the line turns it off", () => {
    const price = [labelLine("price", "1", { align: "left", text: "Now " })];
    expect(LabelDoc.build(design({ lines: price }), ON_SALE, 1, CTX).blocks).toEqual([
      { type: "text", text: "₦ 2,500.00", size: "small", strike: true },
      { type: "text", text: "Now ₦ 2,000.00", bold: true, size: "large" },
      { type: "text", text: "Save 20% · Ends 31 Dec", size: "small" },
    ]);
    const fixed = { ...ON_SALE, price: 2250, sale: { was: 2500 } };
    expect(LabelDoc.build(design({ lines: price }), fixed, 1, CTX).blocks.at(-1)).toEqual({ type: "text", text: "Save ₦ 250.00", size: "small" });
    const off = [{ ...price[0]!, showSale: false }];
    expect(LabelDoc.build(design({ lines: off }), ON_SALE, 1, CTX).blocks).toEqual([{ type: "text", text: "Now ₦ 2,000.00", bold: true, size: "large" }]);
  });

  it("prints the date line as Packed and today's date, and a text line as its own text", () => {
    const lines = [labelLine("date", "1"), labelLine("text", "2", { text: "  Keep cool  " }), labelLine("shop", "3")];
    expect(LabelDoc.build(design({ lines }), PLAIN, 1, CTX).blocks.map((b) => (b.type === "text" ? b.text : b.type))).toEqual([
      "Packed 14 Dec 2026",
      "Keep cool",
      "Adaeze Stores",
    ]);
  });

  it("prints a stored line with a style the printer does not know at its field's defaults, and skips lines it cannot read", () => {
    const stored = [null, { id: "1", field: "logo" }, { id: "2", field: "name", size: "giant", align: "middle", bold: true }, { id: "3", field: "barcode", size: 7 }];
    expect(LabelDoc.build(design({ lines: stored as never }), PLAIN, 1, CTX).blocks).toEqual([
      { type: "text", text: "Sugar cubes", align: "center", bold: true },
      { type: "space", dots: 6 },
      { type: "barcode", data: "12345678", heightDots: 48, showValue: true },
    ]);
  });

  it("gives the test label the sample item between dividers, captioned with roll and clamped height", () => {
    const doc = LabelDoc.test(design({ heightMm: 4 }), CTX);
    expect(doc.label).toEqual({ heightMm: 10, copies: 1, cutEach: false });
    expect(doc.blocks[0]).toEqual({ type: "divider" });
    expect(doc.blocks[1]).toEqual({ type: "text", text: "58mm × 10mm", align: "center", size: "small" });
    expect(doc.blocks).toContainEqual({ type: "barcode", data: "123456789012", heightDots: 32, showValue: true });
    expect(doc.blocks.at(-1)).toEqual({ type: "divider" });
  });
});
