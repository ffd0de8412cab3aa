// A label design: the roll it prints on, the label's height and the lines printed top to bottom, with
// the four built-in designs every till carries. Pure.
import type { PaperMm, PrintAlign, PrintSize } from "../printing/documentPrintBlocks";
import { readWhole } from "../ui/typedNumbers";

export type LabelField = "name" | "variant" | "price" | "barcode" | "shop" | "date" | "text";

export interface LabelLine {
  id: string;
  field: LabelField;
  size: PrintSize;
  bold: boolean;
  align: PrintAlign;
  /** A prefix before the value, or the whole text of a "text" line. */
  text: string;
  /** Barcode: the digits under the bars. */
  showValue: boolean;
  /** Price: the sale form when the item is on sale; only an explicit false turns it off. */
  showSale: boolean;
}

export interface LabelDesign {
  id: string;
  name: string;
  paperMm: PaperMm;
  heightMm: number;
  cutEach: boolean;
  lines: LabelLine[];
}

export interface LabelSale {
  was: number;
  percentOff?: number | null;
  endsAt?: string | null;
}

export interface LabelItem {
  name: string;
  variant?: string | null;
  price: number;
  barcode?: string | null;
  sale?: LabelSale | null;
}

export interface LabelContext {
  shopName: string;
  currencySymbol: string;
  /** Printed by date lines; now when absent. */
  date?: Date;
}

export const LABEL_HEIGHT_MM = { min: 10, max: 150 } as const;
export const LABEL_COPIES_MAX = 500;
/** The largest sticker offset a printer keeps (`PrinterPrefs.labelOffset`). */
export const LABEL_OFFSET_MAX_MM = 60;

/**
 * The sentences beside the screen's number boxes. A box keeps what was typed: copies, a height or an
 * offset outside what a label takes is refused here rather than cut or held to the nearest one.
 */
export const LABEL_NUMBER_TEXTS = {
  copies: "Use a whole number of copies, like 2",
  noCopies: "Print at least 1 copy",
  tooManyCopies: `At most ${LABEL_COPIES_MAX} copies of one label`,
  height: `Use a whole number of mm from ${LABEL_HEIGHT_MM.min} to ${LABEL_HEIGHT_MM.max}`,
  offset: `Use a whole number of mm from 0 to ${LABEL_OFFSET_MAX_MM}`,
  fixFirst: "Fix the number marked in red first",
} as const;

/** Why typed copies cannot be taken, or null when they can (blank aside: the box shows the held number again). */
export function copiesRefusal(text: string): string | null {
  const r = readWhole(text, { min: 1, max: LABEL_COPIES_MAX });
  if (r.kind === "number" || r.kind === "blank") return null;
  if (r.kind === "below") return LABEL_NUMBER_TEXTS.noCopies;
  if (r.kind === "above") return LABEL_NUMBER_TEXTS.tooManyCopies;
  return LABEL_NUMBER_TEXTS.copies;
}

/** Why a typed label height cannot be taken (blank included: a label has a height), or null. */
export function heightRefusal(text: string): string | null {
  return readWhole(text, LABEL_HEIGHT_MM).kind === "number" ? null : LABEL_NUMBER_TEXTS.height;
}

/** Why a typed sticker offset cannot be kept, or null; blank removes the offset. */
export function offsetRefusal(text: string): string | null {
  const r = readWhole(text, { min: 0, max: LABEL_OFFSET_MAX_MM });
  return r.kind === "number" || r.kind === "blank" ? null : LABEL_NUMBER_TEXTS.offset;
}
export const BARCODE_HEIGHT_DOTS: Record<PrintSize, number> = { small: 32, normal: 48, large: 72, huge: 96 };
export const LABEL_FIELDS: readonly LabelField[] = ["name", "variant", "price", "barcode", "shop", "date", "text"];
export const PRESET_PREFIX = "preset:";

/** A line of `field` with the defaults its field takes, then `overrides`. */
export function labelLine(field: LabelField, id: string, overrides: Partial<Omit<LabelLine, "id" | "field">> = {}): LabelLine {
  return {
    id,
    field,
    size: field === "price" ? "large" : field === "shop" || field === "date" ? "small" : "normal",
    bold: field === "name" || field === "price",
    align: "center",
    text: field === "date" ? "Packed " : "",
    showValue: true,
    showSale: true,
    ...overrides,
  };
}

type LineSpec = [LabelField, Partial<Omit<LabelLine, "id" | "field">>?];

function preset(word: string, name: string, paperMm: PaperMm, heightMm: number, specs: LineSpec[]): LabelDesign {
  const lines = specs.map(([field, over], i) => labelLine(field, String(i + 1), over));
  return deepFreeze({ id: PRESET_PREFIX + word, name, paperMm, heightMm, cutEach: false, lines });
}

function deepFreeze<T>(v: T): T {
  if (v && typeof v === "object") {
    for (const x of Object.values(v)) deepFreeze(x);
    Object.freeze(v);
  }
  return v;
}

const SMALL_PLAIN = { size: "small", bold: false } as const;

export const LABEL_PRESETS: readonly LabelDesign[] = Object.freeze([
  preset("price", "Price tag", 58, 30, [["name"], ["variant", SMALL_PLAIN], ["price"], ["barcode", { size: "small" }]]),
  preset("shelf", "Shelf label", 58, 40, [["shop"], ["name"], ["variant", SMALL_PLAIN], ["price", { size: "huge" }], ["barcode"]]),
  preset("barcode", "Barcode only", 58, 20, [["name", SMALL_PLAIN], ["variant", SMALL_PLAIN], ["barcode", { size: "small" }]]),
  preset("pack", "Pack label", 80, 50, [["shop"], ["name", { size: "large" }], ["variant", { bold: false }], ["price", { size: "huge" }], ["date"], ["barcode"]]),
]);

export const isPreset = (d: Pick<LabelDesign, "id">): boolean => d.id.startsWith(PRESET_PREFIX);

const knownLine = (l: unknown): l is LabelLine => typeof l === "object" && l !== null && LABEL_FIELDS.includes((l as LabelLine).field);

/** A copy the screen may change, without lines it cannot show; the stored object (a preset above all) stays as it is. */
export function copyDesign(d: LabelDesign): LabelDesign {
  return { ...d, lines: d.lines.filter(knownLine).map((l) => ({ ...l })) };
}

/** What every reader of stored designs keeps: the entries whose shape can be printed. */
export function isValidDesign(v: unknown): v is LabelDesign {
  if (typeof v !== "object" || v === null) return false;
  const d = v as Record<string, unknown>;
  return typeof d.id === "string" && typeof d.name === "string" && (d.paperMm === 58 || d.paperMm === 80) && typeof d.heightMm === "number" && Array.isArray(d.lines);
}

/**
 * `v` rounded, or `lo` when that is 0 or not a number, then held within lo..hi: a height of 0 prints
 * at the least height, not as nothing.
 */
export function clampWhole(v: unknown, lo: number, hi: number): number {
  const n = Math.round(Number(v));
  const base = Number.isFinite(n) && n !== 0 ? n : lo;
  return Math.min(hi, Math.max(lo, base));
}

/** What "Save design" stores: a built-in design becomes a new design of the shop's; the preset stays. */
export function designToSave(d: LabelDesign): LabelDesign {
  return isPreset(d) ? { ...copyDesign(d), id: crypto.randomUUID() } : d;
}
