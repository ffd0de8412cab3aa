// A label document laid out as the printer's renderer lays it out, dot for dot: the width the blocks
// are drawn on, each line of text where the renderer sets it (after its own wrapping), every bar,
// strike and dash as a rectangle, where the content ends, and where it lands on the label. The
// preview draws exactly these; the print-core tests draw them with the renderer's own pen and
// compare the result with the printed label. Label documents hold text, spaces, bar codes and (the
// test label) dividers; rows, QR codes and pictures are never on a label and are not laid out. Pure.
import { drawingWidthDots, paperWidthDots, DOTS_PER_MM } from "../printing/printWidth";
import { TEXT_PX, fontAscent, inkBottom, lineHeight, roundHalfAway, textWidth, wrapText } from "../printing/printText";
import type { PrintBlock } from "../printing/documentPrintBlocks";
import { code128bWidths } from "./code128";
import type { LabelDocument } from "./labelDoc";

export type LayoutOp =
  /** One line of text whose top is row `y`; the pen starts at column `x`. */
  | { kind: "text"; text: string; px: number; bold: boolean; x: number; y: number }
  | { kind: "rect"; x: number; y: number; w: number; h: number };

export interface LabelLayout {
  /** The printed canvas's width: the paper's head. */
  paperDots: number;
  /** The width the content is drawn on (the label's own when it is narrower than the paper). */
  widthDots: number;
  /** The label's height: every label prints exactly this many rows. */
  heightDots: number;
  /** Rows of content down to its last black dot; rows below the label's height are cut off. */
  contentRows: number;
  /** Where the content's top-left corner lands on the printed canvas. */
  dx: number;
  dy: number;
  /** In the content's own dots, from its top-left corner. */
  ops: LayoutOp[];
}

const MARGIN = 4;
const CAPTION_PX = 19;
const CAPTION_ROWS = 26;
const f32 = Math.fround;

class Pen {
  y = 0;
  ops: LayoutOp[] = [];
  /** The row below the last dot drawn so far. */
  end = 0;
  constructor(readonly width: number) {}
  get content() {
    return this.width - 8;
  }

  text(text: string, px: number, bold: boolean, x: number) {
    this.ops.push({ kind: "text", text, px, bold, x, y: this.y });
    const ink = inkBottom(text, px, bold);
    if (ink !== null) this.end = Math.max(this.end, this.y + ink + 1);
  }

  rect(x: number, y: number, w: number, h: number) {
    // Clipped to the canvas's columns as the renderer's fill does; nothing above row 0 prints.
    const x0 = Math.max(x, 0);
    const x1 = Math.min(x + w, this.width);
    const y0 = Math.max(y, 0);
    if (w <= 0 || h <= 0 || x0 >= x1 || y0 >= y + h) return;
    this.ops.push({ kind: "rect", x: x0, y: y0, w: x1 - x0, h: y + h - y0 });
    this.end = Math.max(this.end, y + h);
  }

  caption(data: string) {
    const tw = textWidth(data, CAPTION_PX, false);
    const free = this.content > tw ? this.content - tw : 0;
    this.text(data, CAPTION_PX, false, MARGIN + Math.floor(free / 2));
    this.y += CAPTION_ROWS;
  }
}

function textBlock(pen: Pen, b: Extract<PrintBlock, { type: "text" }>) {
  const px = TEXT_PX[b.size ?? "normal"];
  const bold = b.bold === true;
  const lh = lineHeight(px);
  const thickness = Math.max(roundHalfAway(f32(px / 12)), 2);
  const ascent = fontAscent(px, bold);
  for (const line of wrapText(b.text, px, bold, pen.content)) {
    const lw = textWidth(line, px, bold);
    const free = lw > pen.content ? 0 : pen.content - lw;
    const offset = b.align === "center" ? Math.floor(free / 2) : b.align === "right" ? free : 0;
    pen.text(line, px, bold, MARGIN + offset);
    if (b.strike) {
      const top = roundHalfAway(f32(f32(pen.y + ascent) - f32(f32(0.36) * px)));
      pen.rect(2 + offset, top, lw + 4, thickness);
    }
    pen.y += lh;
  }
}

function dividerBlock(pen: Pen) {
  const end = pen.width - 4;
  for (let x = 4; x < end; x += 10) pen.rect(x, pen.y + 6, Math.min(x + 6, end) - x, 2);
  pen.y += 14;
}

function barcodeBlock(pen: Pen, b: Extract<PrintBlock, { type: "barcode" }>) {
  const h = b.heightDots === undefined ? 64 : Math.min(Math.max(b.heightDots, 16), 400);
  const widths = code128bWidths(b.data);
  const modules = widths ? widths.reduce((n, w) => n + w, 0) : 0;
  const mw = widths ? ([3, 2, 1].find((m) => m * modules <= pen.content) ?? 0) : 0;
  if (mw === 0) {
    pen.caption(b.data);
    return;
  }
  const x0 = Math.floor((pen.width - mw * modules) / 2);
  let at = 0;
  widths!.forEach((w, i) => {
    if (i % 2 === 0) pen.rect(x0 + at * mw, pen.y, w * mw, h);
    at += w;
  });
  if (b.showValue === false) {
    pen.y += h;
    return;
  }
  pen.y += h + 4;
  pen.caption(b.data);
}

/** The label's layout; `doc` as it is sent to the printer (after fitting it to the printer's roll). */
export function layOutLabel(doc: LabelDocument): LabelLayout {
  const paperDots = paperWidthDots(doc.paperMm);
  const pen = new Pen(drawingWidthDots(doc.paperMm, doc.label.widthMm));
  for (const b of doc.blocks) {
    if (b.type === "text") textBlock(pen, b);
    else if (b.type === "space") pen.y += Math.min(b.dots, 400);
    else if (b.type === "divider") dividerBlock(pen);
    else if (b.type === "barcode") barcodeBlock(pen, b);
  }
  const heightDots = doc.label.heightMm * DOTS_PER_MM;
  const rows = Math.min(pen.end, heightDots);
  return {
    paperDots,
    widthDots: pen.width,
    heightDots,
    contentRows: pen.end,
    // Centred to the nearest whole byte, the left gap rounded down to a multiple of 8 dots.
    dx: Math.floor((paperDots - pen.width) / 16) * 8,
    dy: Math.floor((heightDots - rows) / 2),
    ops: pen.ops,
  };
}
