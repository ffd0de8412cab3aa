// The print document the native printer_print reads, and the small builders the receipt, invoice and
// day-summary documents are written with. Optional fields are left out, never sent as their defaults:
// the native reader's defaults (left, normal, not bold) are the documents' defaults. Every text goes
// out without direction controls, and names (of products, people, the shop) print in at most
// NAME_LINES lines, so a name the server kept at any length cannot run the paper out. Pure.
import { stripBidiControls } from "./bidiControls";
import { TEXT_PX, clipToLines, textWidth } from "./printText";
import { paperWidthDots } from "./printWidth";

export type PrintAlign = "left" | "center" | "right";
export type PrintSize = "small" | "normal" | "large" | "huge";
export type PaperMm = 58 | 80;

export type PrintBlock =
  | { type: "text"; text: string; align?: PrintAlign; bold?: boolean; size?: PrintSize; strike?: boolean }
  | { type: "row"; left: string; right: string; bold?: boolean; size?: PrintSize }
  | { type: "divider" }
  | { type: "space"; dots: number }
  | { type: "qr"; data: string }
  | { type: "barcode"; data: string; heightDots?: number; showValue?: boolean }
  | { type: "image"; base64: string; widthPct: number };

/** `cut` and `label` are never set: paper is cut after the document, and it is a receipt, not a label run. */
export interface PrintDoc {
  paperMm: PaperMm;
  blocks: PrintBlock[];
}

export interface TextStyle {
  align?: PrintAlign;
  bold?: boolean;
  size?: PrintSize;
}

export interface RowStyle {
  bold?: boolean;
  size?: PrintSize;
}

export const POWERED_BY = "Powered by Brenvik";

/** A text block with only the style fields that differ from the defaults. */
export function text(value: string, style: TextStyle = {}): PrintBlock {
  const b: PrintBlock = { type: "text", text: stripBidiControls(value) };
  if (style.align && style.align !== "left") b.align = style.align;
  if (style.bold) b.bold = true;
  if (style.size && style.size !== "normal") b.size = style.size;
  return b;
}

export function row(left: string, right: string, style: RowStyle = {}): PrintBlock {
  const b: PrintBlock = { type: "row", left: stripBidiControls(left), right: stripBidiControls(right) };
  if (style.bold) b.bold = true;
  if (style.size && style.size !== "normal") b.size = style.size;
  return b;
}

export const divider = (): PrintBlock => ({ type: "divider" });
export const space = (dots: number): PrintBlock => ({ type: "space", dots });

export const SMALL: RowStyle = { size: "small" };
export const CENTER_SMALL: TextStyle = { align: "center", size: "small" };
export const HEADING: TextStyle = { align: "center", bold: true, size: "large" };

/** Non-empty after trimming: a blank shop field is not printed as an empty line. */
export const present = (v: string | null | undefined): v is string => typeof v === "string" && v.trim() !== "";

/** Lines a printed name may take. */
export const NAME_LINES = 2;

const MARGINS_DOTS = 8;
/** The native row layout: the right text shares the line up to two thirds of it, 14 dots kept free. */
const ROW_GAP_DOTS = 14;

const pxOf = (size: PrintSize | undefined) => TEXT_PX[size ?? "normal"];

/** A text block holding a name: at most NAME_LINES lines across the paper. */
export function nameText(value: string, style: TextStyle, paperMm: PaperMm): PrintBlock {
  const width = paperWidthDots(paperMm) - MARGINS_DOTS;
  return text(clipToLines(stripBidiControls(value), pxOf(style.size), style.bold === true, width, NAME_LINES), style);
}

/** A row whose left text is a name: at most NAME_LINES lines in the room its right text leaves. */
export function nameRow(left: string, right: string, style: RowStyle, paperMm: PaperMm): PrintBlock {
  const content = paperWidthDots(paperMm) - MARGINS_DOTS;
  const px = pxOf(style.size);
  const bold = style.bold === true;
  const rw = textWidth(stripBidiControls(right), px, bold);
  // A right text too wide to share a line goes under the left one, which then has the whole line.
  const room = rw > Math.floor((2 * content) / 3) ? content : content - ROW_GAP_DOTS - rw;
  return row(clipToLines(stripBidiControls(left), px, bold, room, NAME_LINES), right, style);
}

/** A row whose right text is a name: kept to the one line it prints on, beside its left text. */
export function rowOfName(left: string, right: string, style: RowStyle, paperMm: PaperMm): PrintBlock {
  const content = paperWidthDots(paperMm) - MARGINS_DOTS;
  const fits = clipToLines(stripBidiControls(right), pxOf(style.size), style.bold === true, Math.floor((2 * content) / 3), 1);
  return row(left, fits, style);
}

/** The shop's name and each contact line that is set, centred. */
export function shopHeading(name: string, contacts: (string | null | undefined)[], paperMm: PaperMm): PrintBlock[] {
  return [nameText(name, HEADING, paperMm), ...contacts.filter(present).map((c) => text(c, CENTER_SMALL))];
}

export const poweredBy = (gap = 12): PrintBlock[] => [space(gap), text(POWERED_BY, CENTER_SMALL)];
