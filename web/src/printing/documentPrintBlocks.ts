// The print document the native printer_print reads, and the small builders the receipt, invoice and
// day-summary documents are written with. Optional fields are left out, never sent as their defaults:
// the native reader's defaults (left, normal, not bold) are the documents' defaults. Pure.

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
  const b: PrintBlock = { type: "text", text: value };
  if (style.align && style.align !== "left") b.align = style.align;
  if (style.bold) b.bold = true;
  if (style.size && style.size !== "normal") b.size = style.size;
  return b;
}

export function row(left: string, right: string, style: RowStyle = {}): PrintBlock {
  const b: PrintBlock = { type: "row", left, right };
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

/** The shop's name and each contact line that is set, centred. */
export function shopHeading(name: string, contacts: (string | null | undefined)[]): PrintBlock[] {
  return [text(name, HEADING), ...contacts.filter(present).map((c) => text(c, CENTER_SMALL))];
}

export const poweredBy = (gap = 12): PrintBlock[] => [space(gap), text(POWERED_BY, CENTER_SMALL)];
