// A design and one item as the print document of a label run: the blocks each line prints, the label's
// height, copies and cutting. What fits the document to a printer (roll width, offset, lead and tail)
// is the sender's. Pure.
import { formatReceiptMoney } from "../selling/money";
import { stripBidiControls } from "../printing/bidiControls";
import { NAME_LINES, divider, space, type PaperMm, type PrintAlign, type PrintBlock, type PrintSize } from "../printing/documentPrintBlocks";
import { TEXT_PX, clipToLines } from "../printing/printText";
import { paperWidthDots } from "../printing/printWidth";
import {
  BARCODE_HEIGHT_DOTS,
  LABEL_COPIES_MAX,
  LABEL_FIELDS,
  LABEL_HEIGHT_MM,
  clampWhole,
  labelLine,
  type LabelContext,
  type LabelDesign,
  type LabelItem,
  type LabelLine,
} from "./labelDesign";
import { BarcodeForm } from "../products/barcodeForm";

export interface LabelPart {
  heightMm: number;
  copies: number;
  cutEach: boolean;
  widthMm?: number;
  offsetMm?: number;
  lead?: boolean;
  tail?: boolean;
}

export interface LabelDocument {
  paperMm: PaperMm;
  label: LabelPart;
  blocks: PrintBlock[];
}

export const SAMPLE_TEST_ITEM: Readonly<LabelItem> = Object.freeze({ name: "Sample product", variant: "Large", price: 1234.5, barcode: "123456789012" });

const LONG_DATE = new Intl.DateTimeFormat("en-GB", { day: "2-digit", month: "short", year: "numeric" });
const SHORT_DATE = new Intl.DateTimeFormat("en-GB", { day: "numeric", month: "short" });

function styled(value: string, size: PrintSize, bold: boolean, align: PrintAlign, strike = false): PrintBlock {
  const b: PrintBlock = { type: "text", text: stripBidiControls(value) };
  if (align !== "left") b.align = align;
  if (bold) b.bold = true;
  if (size !== "normal") b.size = size;
  if (strike) b.strike = true;
  return b;
}

const trimmed = (v: unknown) => (typeof v === "string" ? v.trim() : "");

/** What the printer's Code 128 can draw: the printable ASCII characters. */
const CODE_128 = /^[\x20-\x7e]+$/;

/**
 * A label carries the code as its product holds it: where an older version left one code on two
 * products in two spellings, a scan of the label finds its own product only by its own spelling. A
 * spelling the bars cannot carry (letters of another script, full-width digits) prints in its
 * compared form, which a scan still looks up as the same code.
 */
function printedCode(stored: string): string {
  const spelt = stored.trim();
  return CODE_128.test(spelt) ? spelt : BarcodeForm.normal(stored);
}

function valueOf(line: LabelLine, item: LabelItem, ctx: LabelContext): string {
  switch (line.field) {
    case "shop":
      return ctx.shopName ?? "";
    case "name":
      return item.name ?? "";
    case "variant":
      return item.variant ?? "";
    case "price":
      return formatReceiptMoney(ctx.currencySymbol, item.price);
    case "barcode":
      return typeof item.barcode === "string" ? printedCode(item.barcode) : "";
    case "date":
      return LONG_DATE.format(ctx.date ?? new Date());
    case "text":
      return trimmed(line.text);
  }
}

function saleBlocks(line: LabelLine, item: LabelItem, ctx: LabelContext, priceText: string): PrintBlock[] {
  const sale = item.sale!;
  const money = (v: number) => formatReceiptMoney(ctx.currencySymbol, v);
  let saving = typeof sale.percentOff === "number" && Number.isFinite(sale.percentOff) ? `Save ${Math.round(sale.percentOff)}%` : `Save ${money(sale.was - item.price)}`;
  const ends = sale.endsAt ? new Date(sale.endsAt) : null;
  if (ends && Number.isFinite(ends.getTime())) saving += ` · Ends ${SHORT_DATE.format(ends)}`;
  return [
    styled(money(sale.was), "small", false, line.align, true),
    styled(priceText, line.size, line.bold, line.align),
    styled(saving, "small", false, line.align),
  ];
}

const SIZES: readonly unknown[] = ["small", "normal", "large", "huge"];
const ALIGNS: readonly unknown[] = ["left", "center", "right"];

/**
 * A stored line as it can be printed: designs come from other tills and from this web view's storage,
 * and a size or alignment the printer does not know would make it refuse the whole document. Unknown
 * fields are skipped; unknown styles take the field's defaults.
 */
function printable(raw: unknown): LabelLine | null {
  if (typeof raw !== "object" || raw === null) return null;
  const line = raw as LabelLine;
  if (!LABEL_FIELDS.includes(line.field)) return null;
  const defaults = labelLine(line.field, String(line.id));
  return {
    ...line,
    size: SIZES.includes(line.size) ? line.size : defaults.size,
    align: ALIGNS.includes(line.align) ? line.align : defaults.align,
    text: typeof line.text === "string" ? line.text : defaults.text,
  };
}

/** Lines that hold a name (the product's, its variant's, the shop's) print in at most NAME_LINES lines. */
const NAMES: readonly string[] = ["name", "variant", "shop"];

function lineBlocks(raw: unknown, item: LabelItem, ctx: LabelContext, paperMm: PaperMm): PrintBlock[] {
  const line = printable(raw);
  if (!line) return [];
  const value = valueOf(line, item, ctx);
  if (value === "") return [];
  if (line.field === "barcode") {
    return [space(6), { type: "barcode", data: value, heightDots: BARCODE_HEIGHT_DOTS[line.size], showValue: line.showValue !== false }];
  }
  const shown = line.field === "text" ? value : line.text + value;
  if (line.field === "price" && item.sale && line.showSale !== false) return saleBlocks(line, item, ctx, shown);
  const bold = line.bold === true;
  const fitted = NAMES.includes(line.field)
    ? clipToLines(stripBidiControls(shown), TEXT_PX[line.size], bold, paperWidthDots(paperMm) - 8, NAME_LINES)
    : shown;
  return [styled(fitted, line.size, bold, line.align)];
}

export const LabelDoc = {
  /** The document of `copies` labels of `item`; copies and height held to what a printer takes. */
  build(design: LabelDesign, item: LabelItem, copies: number, ctx: LabelContext): LabelDocument {
    return {
      paperMm: design.paperMm,
      label: {
        heightMm: clampWhole(design.heightMm, LABEL_HEIGHT_MM.min, LABEL_HEIGHT_MM.max),
        copies: clampWhole(copies, 1, LABEL_COPIES_MAX),
        cutEach: design.cutEach === true,
      },
      blocks: design.lines.flatMap((line) => lineBlocks(line, item, ctx, design.paperMm)),
    };
  },

  /** One label of the sample item between dividers, captioned with the roll and the height. */
  test(design: LabelDesign, ctx: LabelContext): LabelDocument {
    const doc = LabelDoc.build(design, SAMPLE_TEST_ITEM, 1, ctx);
    const caption = styled(`${design.paperMm}mm × ${doc.label.heightMm}mm`, "small", false, "center");
    return { ...doc, blocks: [divider(), caption, ...doc.blocks, divider()] };
  },
};
