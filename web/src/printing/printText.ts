// Text as the printer sets it with its built-in typeface: the advance widths of the two faces, the
// measuring and greedy wrapping of the native text layout, and the lowest row a line inks. It follows
// the native code step for step, in the same single-precision arithmetic, so that a line breaks at
// the same word and measures the same dots here as on paper. The faces' numbers are the native
// renderer's own (printFontMetrics.json, written by print-core's print_font_metrics). Pure.
import type { PrintSize } from "./documentPrintBlocks";
import metrics from "./printFontMetrics.json";

export const TEXT_PX: Record<PrintSize, number> = { small: 19, normal: 23, large: 32, huge: 46 };

interface FaceData {
  ascender: number;
  chars: number[];
  advances: number[];
  ink: Record<string, (number | null)[]>;
}

interface Face {
  ascender: number;
  index: Map<number, number>;
  advances: number[];
  ink: Record<string, (number | null)[]>;
}

const f32 = Math.fround;
const UNITS_PER_EM: number = metrics.unitsPerEm;
const QUESTION = 0x3f;

function face(data: FaceData): Face {
  return { ascender: data.ascender, index: new Map(data.chars.map((c, i) => [c, i])), advances: data.advances, ink: data.ink };
}

const FACES = { regular: face(metrics.regular as FaceData), bold: face(metrics.bold as FaceData) };
const faceOf = (bold: boolean): Face => (bold ? FACES.bold : FACES.regular);

/** Half away from zero, as the native layout rounds. */
export const roundHalfAway = (v: number): number => Math.sign(v) * Math.round(Math.abs(v));

/** Code points, as the native side decodes the UTF-8 it is sent; a lone surrogate prints as U+FFFD. */
function codePoints(text: string): number[] {
  return Array.from(text, (c) => {
    const cp = c.codePointAt(0)!;
    return cp >= 0xd800 && cp <= 0xdfff ? 0xfffd : cp;
  });
}

/** The slot of the character actually set: the face's own, else "?". */
function glyphSlot(cp: number, f: Face): number {
  return f.index.get(cp) ?? f.index.get(QUESTION)!;
}

/** ceil(1.32 × px) in single precision: 26, 31, 43, 61. */
export const lineHeight = (px: number): number => Math.ceil(f32(f32(1.32) * px));

/** The face's ascent at px: its ascender × px / units per em. */
export const fontAscent = (px: number, bold: boolean): number => f32(f32(faceOf(bold).ascender) * f32(px / UNITS_PER_EM));

function widthOf(cps: number[], px: number, f: Face): number {
  if (cps.length === 0) return 0;
  const scale = f32(px / UNITS_PER_EM);
  let sum = 0;
  // The built-in faces have no kerning table: a width is the rounded-up float sum of the advances.
  for (const cp of cps) sum = f32(sum + f32(f.advances[glyphSlot(cp, f)]! * scale));
  return Math.max(0, Math.ceil(sum));
}

/** Width in dots of one line of text. */
export const textWidth = (text: string, px: number, bold: boolean): number => widthOf(codePoints(text), px, faceOf(bold));

const WHITE = new Set([0x09, 0x0a, 0x0b, 0x0c, 0x0d, 0x20, 0x85, 0xa0, 0x1680, 0x2028, 0x2029, 0x202f, 0x205f, 0x3000]);
const isWhite = (cp: number) => WHITE.has(cp) || (cp >= 0x2000 && cp <= 0x200a);

/**
 * Lines in order, never empty: paragraphs at "\n", words at white space joined by one space while
 * they fit, a word longer than a line broken between characters. A line fits at exactly `maxWidth`.
 */
export function wrapText(text: string, px: number, bold: boolean, maxWidth: number): string[] {
  const f = faceOf(bold);
  const lines: string[] = [];
  const emit = (line: number[]) => lines.push(String.fromCodePoint(...line));
  const all = codePoints(text);
  const paragraphs: number[][] = [[]];
  for (const cp of all) {
    if (cp === 0x0a) paragraphs.push([]);
    else paragraphs[paragraphs.length - 1]!.push(cp);
  }
  for (const paragraph of paragraphs) {
    let line: number[] = [];
    let i = 0;
    while (i < paragraph.length) {
      while (i < paragraph.length && isWhite(paragraph[i]!)) i++;
      let j = i;
      while (j < paragraph.length && !isWhite(paragraph[j]!)) j++;
      if (j === i) break;
      const word = paragraph.slice(i, j);
      i = j;
      const candidate = line.length === 0 ? word : [...line, 0x20, ...word];
      if (widthOf(candidate, px, f) <= maxWidth) {
        line = candidate;
        continue;
      }
      if (line.length > 0) {
        emit(line);
        line = [];
      }
      for (const c of word) {
        const next = [...line, c];
        if (line.length > 0 && widthOf(next, px, f) > maxWidth) {
          emit(line);
          line = [c];
        } else {
          line = next;
        }
      }
    }
    emit(line);
  }
  return lines;
}

/** The lowest row a line drawn with its top at row 0 inks, or null when it inks nothing (spaces). */
export function inkBottom(text: string, px: number, bold: boolean): number | null {
  const f = faceOf(bold);
  const rows = f.ink[String(px)];
  if (!rows) throw new Error(`no ink rows for ${px} px`);
  let lowest: number | null = null;
  for (const cp of codePoints(text)) {
    const r = rows[glyphSlot(cp, f)];
    if (r !== null && r !== undefined && (lowest === null || r > lowest)) lowest = r;
  }
  return lowest;
}

export const ELLIPSIS = "…";

/**
 * `text` as it prints in at most `maxLines` lines of `maxWidth` dots: unchanged when it fits, else its
 * first lines, the last one ending in "…", joined by line breaks so that the printer breaks them at
 * the same places.
 */
export function clipToLines(text: string, px: number, bold: boolean, maxWidth: number, maxLines: number): string {
  const lines = wrapText(text, px, bold, maxWidth);
  if (lines.length <= maxLines) return text;
  const kept = lines.slice(0, Math.max(1, maxLines));
  const last = Array.from(kept[kept.length - 1]!);
  const ended = () => last.join("").trimEnd() + ELLIPSIS;
  while (last.length > 0 && textWidth(ended(), px, bold) > maxWidth) last.pop();
  kept[kept.length - 1] = ended();
  return kept.join("\n");
}
