// Sheets of rows as files: CSV text and Excel workbooks, for every export that leaves as a spreadsheet.
// Pure apart from loading the Excel writer on first use (it is large, so it stays out of the start-up
// bundle). Numbers are written as numbers; text is never read as a formula by the program that opens
// the file: in CSV a text cell that a spreadsheet would evaluate gets a leading apostrophe, in Excel
// text goes into string cells, which are never evaluated, as it stands.
import Papa from "papaparse";

/** One cell: text, a number, or nothing (an empty cell). */
export type SheetCell = string | number | null | undefined;

/**
 * Text a spreadsheet would take for a formula or a command: =, +, -, @, a tab or a carriage return
 * first, after any leading spaces, which spreadsheets skip before they look.
 */
const FORMULA_START = /^ *[=+\-@\t\r]/;

export const XLSX_MIME = "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet";

const finite = (v: SheetCell): SheetCell => (typeof v === "number" && !Number.isFinite(v) ? null : v);

/** UTF-8's byte-order mark: a spreadsheet opened by double-click reads the file as UTF-8 only behind it
 * (without it "Café" reads "CafÃ©"). Readers of CSV, ours among them, take it off. */
const CSV_BOM = "\ufeff";

/**
 * The sheet as CSV text, as a file holds it: the byte-order mark, the headers, then one line per row, CRLF
 * line ends, fields quoted where needed. Written out as UTF-8.
 */
export function toCsv(headers: readonly string[], rows: readonly (readonly SheetCell[])[]): string {
  const data = rows.map((r) => headers.map((_, i) => finite(r[i]) ?? ""));
  // Papa's own formula test stops at a line break, so a cell of two lines would slip through: use ours.
  return CSV_BOM + Papa.unparse({ fields: [...headers], data }, { newline: "\r\n", escapeFormulae: FORMULA_START }) + "\r\n";
}

// Characters an XML document cannot hold at all; a workbook holding one does not open.
const NOT_XML = /[\u0000-\u0008\u000b\u000c\u000e-\u001f\ufffe\uffff]/g;

/** The sheet as the bytes of an .xlsx workbook with one worksheet `sheetName`. */
export async function toXlsx(sheetName: string, headers: readonly string[], rows: readonly (readonly SheetCell[])[]): Promise<Uint8Array> {
  // A CommonJS package: bundlers put it under `default`, Node's loader beside it.
  const mod: typeof import("exceljs") & { default?: typeof import("exceljs") } = await import("exceljs");
  const book = new (mod.default ?? mod).Workbook();
  const sheet = book.addWorksheet(sheetName);
  sheet.addRow([...headers]);
  sheet.getRow(1).font = { bold: true };
  for (const r of rows) {
    const row = sheet.addRow([]);
    headers.forEach((_, i) => {
      const v = finite(r[i]);
      if (v === null || v === undefined) return;
      // A plain value: a string cell for text (never a formula object), a number cell for numbers.
      row.getCell(i + 1).value = typeof v === "number" ? v : v.replace(NOT_XML, "");
    });
  }
  headers.forEach((h, i) => {
    const widest = Math.max(h.length, ...rows.map((r) => String(r[i] ?? "").length));
    sheet.getColumn(i + 1).width = Math.min(60, Math.max(8, widest + 2));
  });
  return new Uint8Array(await book.xlsx.writeBuffer());
}
