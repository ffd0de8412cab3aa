// The preview lays a label out as the printer it will print on does: the same dot width for every
// design and printer pair, the renderer's own wrapping and bar widths, and the same place on the
// label. The print-core tests draw the cases written here with the renderer's pen and compare them
// with the printed labels dot for dot; PRINT_UPDATE_GOLDEN=1 rewrites them after an intended change.
import { readFileSync, writeFileSync } from "node:fs";
import { resolve } from "node:path";
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import { LABEL_PRESETS, type LabelDesign, type LabelItem } from "../../src/labels/labelDesign";
import { LabelDoc } from "../../src/labels/labelDoc";
import { layOutLabel } from "../../src/labels/labelLayout";
import { labelPreview, previewDocument, PREVIEW_SAMPLE } from "../../src/labels/labelPreview";
import { LabelPrinting } from "../../src/labels/labelPrinting";
import { PrintHost } from "../../src/printing/printHost";
import { PrinterPrefs, setPrinterStorageForTests } from "../../src/printing/printerPrefs";
import { textWidth, wrapText } from "../../src/printing/printText";
import { fakeHost, memoryStorage } from "../printing/fakes";
import { CTX, ON_SALE, PLAIN, printer } from "./labelFixtures";

const [PRICE, SHELF, BARCODE, PACK] = LABEL_PRESETS as readonly LabelDesign[] as [LabelDesign, LabelDesign, LabelDesign, LabelDesign];
const LONG: LabelItem = { name: "Golden Penny Semovita Premium Wheat Meal 10kg", variant: "Family pack, resealable", price: 18999.99, barcode: "6154000110223" };

describe("the width the preview lays a label out on", () => {
  // By hand: a 58 mm head is 384 dots, an 80 mm head 576; a 58 mm roll on an 80 mm head is sent with
  // widthMm 58, which narrows the drawing to 58 × 8 = 464 dots, placed at byte (576 − 464) / 16 = 7.
  it.each([
    ["58mm design, no printer", PRICE, null, 384, 384, 0],
    ["58mm design, 58mm printer", PRICE, 58, 384, 384, 0],
    ["58mm design, 80mm printer", PRICE, 80, 464, 576, 56],
    ["80mm design, no printer", PACK, null, 576, 576, 0],
    ["80mm design, 80mm printer", PACK, 80, 576, 576, 0],
    ["80mm design, 58mm printer (refused): its own roll", PACK, 58, 576, 576, 0],
  ] as const)("%s: %s dots on a %s-dot head at dot %s", (_, design, printerMm, width, paper, dx) => {
    const model = labelPreview(design, null, CTX, printerMm === null ? null : printer(printerMm));
    expect([model.widthDots, model.paperDots, model.dx]).toEqual([width, paper, dx]);
    expect(model.heightDots).toBe(design.heightMm * 8);
  });

  it("wraps a long name where that printer does: two lines on 58mm paper, one on the 58mm label on an 80mm head", () => {
    const lines = (printerMm: 58 | 80) =>
      labelPreview(PRICE, { ...LONG, name: "Golden Penny Semovita Wheat Meal" }, CTX, printer(printerMm)).ops.flatMap((op) =>
        op.kind === "text" && op.bold && op.px === 23 ? [op.text] : [],
      );
    // 404 dots wide in bold at 23 px (print-core's text tests measure the same): over 376, within 456.
    expect(lines(58)).toEqual(["Golden Penny Semovita Wheat", "Meal"]);
    expect(lines(80)).toEqual(["Golden Penny Semovita Wheat Meal"]);
  });

  it("sizes the bars for that printer: the widest of 3, 2 and 1 dots a module that fits the width less 8", () => {
    const bars = (printerMm: 58 | 80, data: string) =>
      labelPreview(BARCODE, { ...PLAIN, barcode: data }, CTX, printer(printerMm)).ops.filter((op) => op.kind === "rect") as { x: number; w: number }[];
    // Code 128 starts and ends with a bar, so the bars span all 11 × characters + 35 modules.
    const span = (printerMm: 58 | 80, data: string) => {
      const r = bars(printerMm, data);
      return r.length === 0 ? 0 : r[r.length - 1]!.x + r[r.length - 1]!.w - r[0]!.x;
    };
    // By hand, room 376 dots on the 58mm head and 456 on the 58mm label on an 80mm head.
    expect(span(58, "12345678")).toBe(3 * 123); // 369 ≤ 376
    expect(span(58, "6154000110223")).toBe(2 * 178); // 534 > 376, 356 ≤ 376
    expect(span(58, "1".repeat(31))).toBe(376); // 1 dot a module exactly fills 376
    expect(span(58, "1234567890")).toBe(2 * 145); // 435 > 376
    expect(span(80, "1234567890")).toBe(3 * 145); // 435 ≤ 456: the 80mm head prints it wider
    expect(span(80, "6154000110223")).toBe(2 * 178); // 534 > 456
    expect(bars(58, "1".repeat(32))).toEqual([]); // 387 modules > 376: only the digits
    expect(span(80, "1".repeat(32))).toBe(387); // at 1 dot on 456
  });
});

describe("the printer's text layout", () => {
  it("measures and wraps as the native layout does at its edges", () => {
    expect(textWidth("", 23, false)).toBe(0);
    expect(textWidth("Привет", 23, false)).toBe(textWidth("??????", 23, false));
    expect(wrapText("", 23, false, 100)).toEqual([""]);
    expect(wrapText("word\n", 23, false, 376)).toEqual(["word", ""]);
    expect(wrapText(" \tone \t two\t ", 23, false, 376)).toEqual(["one two"]);
    const w = textWidth("Sample product", 23, true);
    expect(wrapText("Sample product", 23, true, w)).toEqual(["Sample product"]);
    expect(wrapText("Sample product", 23, true, w - 1)).toEqual(["Sample", "product"]);
    expect(wrapText("WWWW", 46, false, textWidth("WW", 46, false))).toEqual(["WW", "WW"]);
    expect(wrapText("W", 46, false, 1)).toEqual(["W"]);
  });
});

describe("the preview and the run", () => {
  beforeEach(() => setPrinterStorageForTests(memoryStorage()));
  afterEach(() => {
    setPrinterStorageForTests(null);
    PrintHost.configure(null);
  });

  it("lays out exactly the document the run sends", async () => {
    const host = fakeHost();
    PrintHost.configure(host);
    for (const [design, mm] of [[PRICE, 58], [PRICE, 80], [SHELF, 80], [PACK, 80]] as const) {
      PrinterPrefs.set(printer(mm, 7));
      await LabelPrinting.print({ template: design, ctx: CTX, items: [{ item: ON_SALE, copies: 1 }] });
      const sent = JSON.parse((host.print as ReturnType<typeof vi.fn>).mock.lastCall![1] as string);
      expect(labelPreview(design, ON_SALE, CTX, printer(mm, 7))).toMatchObject(layOutLabel(sent));
    }
  });
});

// Every design on every printer that takes it, with the sample, an item on sale with long names and
// the test label: what the print-core tests print and compare with the preview.
const zone = process.env.TZ;
beforeAll(() => {
  process.env.TZ = "UTC";
});
afterAll(() => {
  if (zone === undefined) delete process.env.TZ;
  else process.env.TZ = zone;
});

it("the label preview fixture is what the preview lays out", () => {
  const cases = [];
  for (const design of LABEL_PRESETS) {
    for (const mm of [58, 80] as const) {
      if (design.paperMm > mm) continue;
      const docs = {
        sample: LabelDoc.build(design, PREVIEW_SAMPLE, 1, CTX),
        long: LabelDoc.build(design, { ...LONG, sale: ON_SALE.sale }, 1, CTX),
        test: LabelDoc.test(design, CTX),
      };
      for (const [what, doc] of Object.entries(docs)) {
        const sent = previewDocument(doc, printer(mm));
        cases.push({ name: `${design.id} ${what} on ${mm}mm`, doc: sent, layout: layOutLabel(sent) });
      }
    }
  }
  expect(cases).toHaveLength(21);
  const text = JSON.stringify(cases, null, 1) + "\n";
  const path = resolve(__dirname, "../../../packages/print-core/tests/fixtures/web-label-previews.json");
  if (process.env.PRINT_UPDATE_GOLDEN) writeFileSync(path, text);
  expect(readFileSync(path, "utf8")).toBe(text);
});
