// An export's sheet as the bytes of its file. The CSV is UTF-8 behind a byte-order mark, which is how
// a spreadsheet opened by double-click knows it is UTF-8 (without it "Café" reads "CafÃ©"). The PDF is
// a table on A4 landscape pages laid out by a PDF library with a font embedded that holds the names a
// shop has: Latin with its diacritics, dots below and stacked marks, and the naira sign. The standard
// PDF fonts hold only Latin-1, so any other letter came out as "?".

import { existsSync, readFileSync } from "node:fs";
import PDFDocument from "pdfkit";
import { sheetCsv, type Sheet, type SheetCell } from "./exportSheets.js";

/** UTF-8's byte-order mark. */
const BOM = Buffer.from([0xef, 0xbb, 0xbf]);

/** The sheet as a CSV file's bytes. */
export function csvFile(sheet: Sheet): Buffer {
  return Buffer.concat([BOM, Buffer.from(sheetCsv(sheet), "utf8")]);
}

// ---- PDF ------------------------------------------------------------------------------------------

// DejaVu Sans (Debian's fonts-dejavu-core, in scripts/apt/devserver.txt): Latin, Latin Extended
// Additional (Yoruba's and Vietnamese's letters), the combining marks with their placement on a letter,
// and the currency signs.
const FONT_DIR = "/usr/share/fonts/truetype/dejavu";
const FONT_FILES = { regular: "DejaVuSans.ttf", bold: "DejaVuSans-Bold.ttf" } as const;
type Face = keyof typeof FONT_FILES;

const fonts = new Map<Face, Buffer>();
function fontOf(face: Face): Buffer {
  let bytes = fonts.get(face);
  if (!bytes) {
    const file = `${FONT_DIR}/${FONT_FILES[face]}`;
    if (!existsSync(file)) throw new Error(`export PDFs need the font ${file}: install the Debian package fonts-dejavu-core (scripts/setup does)`);
    bytes = readFileSync(file);
    fonts.set(face, bytes);
  }
  return bytes;
}

const PAGE = { width: 842, height: 595, margin: 36 }; // A4 landscape, in points
const SIZE = 8;
const LINE = 13;
const GAP = 8;
const MAX_COLUMN = 220;
const ELLIPSIS = "...";

// Cells are cut between whole characters as a reader sees them, so a combining mark never loses its letter.
const graphemes = new Intl.Segmenter(undefined, { granularity: "grapheme" });

/** A cell's text on one line, composed (NFC) so a letter with its marks takes the font's own glyph where it has one. */
const cellText = (v: SheetCell) =>
  v === null ? "" : typeof v === "number" ? (Number.isFinite(v) ? String(v) : "") : v.replace(/\s+/g, " ").normalize("NFC");

type Doc = InstanceType<typeof PDFDocument>;

/** A PDF of the sheet as a table on A4 landscape pages: the title and a line over it, the header on every page. */
export function sheetPdf(title: string, line: string, sheet: Sheet): Buffer {
  const doc: Doc = new PDFDocument({ size: [PAGE.width, PAGE.height], margin: PAGE.margin, autoFirstPage: false, pdfVersion: "1.4" });
  doc.registerFont("regular", fontOf("regular"));
  doc.registerFont("bold", fontOf("bold"));

  const width = (face: Face, text: string) => doc.font(face).fontSize(SIZE).widthOfString(text);
  /** The text cut with "..." to fit `room` points. */
  const fitted = (face: Face, text: string, room: number) => {
    // A column is as wide as its widest cell plus a gap; taking the gap off again may lose a rounding's worth.
    if (width(face, text) <= room + 0.01) return text;
    const cut = [...graphemes.segment(text)].map((g) => g.segment);
    while (cut.length > 0 && width(face, cut.join("") + ELLIPSIS) > room) cut.pop();
    return cut.join("") + ELLIPSIS;
  };

  const headers = sheet.headers.map((h) => cellText(h));
  const rows = sheet.rows.map((r) => headers.map((_, i) => cellText(r[i] ?? null)));
  // Each column as wide as its longest cell wants (up to a cap), shrunk together to fit the page.
  const want = headers.map((h, i) => Math.min(MAX_COLUMN, Math.max(width("bold", h), ...rows.slice(0, 500).map((r) => width("regular", r[i]!)))) + GAP);
  const room = PAGE.width - 2 * PAGE.margin;
  const total = want.reduce((a, b) => a + b, 0);
  const widths = total <= room ? want : want.map((w) => (w * room) / total);
  const numeric = sheet.headers.map((_, i) => sheet.rows.length > 0 && sheet.rows.every((r) => r[i] === null || typeof r[i] === "number"));

  // `top` is the top of a line's box, from the top of the page.
  const put = (text: string, x: number, top: number, face: Face, size = SIZE) => {
    if (text !== "") doc.font(face).fontSize(size).text(text, x, top, { lineBreak: false });
  };
  const rowAt = (cells: string[], top: number, face: Face) => {
    let x = PAGE.margin;
    cells.forEach((v, i) => {
      const inner = widths[i]! - GAP;
      const s = fitted(face, v, inner);
      put(s, numeric[i] && face === "regular" ? x + inner - width(face, s) : x, top, face);
      x += widths[i]!;
    });
  };

  let top = 0;
  const newPage = (first: boolean) => {
    doc.addPage();
    top = PAGE.margin;
    if (first) {
      put(title.normalize("NFC"), PAGE.margin, top, "bold", 16);
      put(line.normalize("NFC"), PAGE.margin, top + 20, "regular", 9);
      top += 40;
    }
    rowAt(headers, top, "bold");
    const rule = top + LINE - 1;
    doc.moveTo(PAGE.margin, rule).lineTo(PAGE.width - PAGE.margin, rule).lineWidth(0.5).stroke();
    top += LINE + 2;
  };
  newPage(true);
  for (const r of rows) {
    if (top + LINE > PAGE.height - PAGE.margin) newPage(false);
    rowAt(r, top, "regular");
    top += LINE;
  }

  // The document writes itself into its stream as it goes and whole on end(): read it back at once.
  doc.end();
  const parts: Buffer[] = [];
  for (let part: Buffer | null; (part = doc.read() as Buffer | null) !== null; ) parts.push(part);
  return Buffer.concat(parts);
}
