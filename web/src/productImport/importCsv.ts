// Reading an import file: the delimiter guessed from its start, the header matched to the columns by
// their other names, the row limit, and every cell cleaned by its column's type. Pure.
import Papa from "papaparse";
import { aliasesOf, columnsOf, limitOf, type FileKind, type ImportColumn } from "./importColumns";
import { decodeImportFile } from "./importEncoding";
import { ImportValues } from "./importValues";

export type Cells = Record<string, string>;

export interface ParsedFile {
  kind: FileKind;
  rows: Cells[];
  /** Headers that name no column, lower-cased. */
  unknown: string[];
  /** Required columns with no header; while any is missing the rows are not checked. */
  missing: ImportColumn[];
}

export type ParseResult = { ok: true; file: ParsedFile } | { ok: false; error: string };

export const UNREADABLE_TEXT = "We couldn't read this file. Save it as CSV (in Excel: File, Save As, CSV) and try again.";
export const rowLimitText = (limit: number, found: number) => `File exceeds ${limit} row limit (${found} rows found).`;

const count = (text: string, ch: string) => text.split(ch).length - 1;

export { WINDOWS_1252_TEXT, type FileEncoding, type FileReading } from "./importEncoding";

export const ImportCsvParser = {
  /** The file's text, how it was read and the other reading that takes it whole; null when it is neither UTF-8 nor Windows-1252. */
  decode: decodeImportFile,

  /** Tab when tabs are at least as many as commas and semicolons, else semicolon when more than commas, else comma. */
  guessDelimiter(text: string): "\t" | ";" | "," {
    const head = text.slice(0, 1000);
    const [tabs, commas, semis] = [count(head, "\t"), count(head, ","), count(head, ";")];
    if (tabs >= commas && tabs >= semis) return "\t";
    return semis > commas ? ";" : ",";
  },

  /**
   * A header as compared with the columns' names: no byte-order mark, lower case, without spaces and
   * the punctuation people put in headers. Currency signs go too: "Selling Price (₦)" is the price.
   */
  normaliseHeader(header: string): string {
    return header.replace(/^\uFEFF/, "").toLowerCase().replace(/[\s_\-.()/#:]|\p{Sc}/gu, "");
  },

  /** The column key a header names, or null. */
  columnFor(kind: FileKind, header: string): string | null {
    const h = ImportCsvParser.normaliseHeader(header);
    if (h === "") return null;
    for (const [key, names] of Object.entries(aliasesOf(kind))) if (names.includes(h)) return key;
    return null;
  },

  parse(kind: FileKind, text: string): ParseResult {
    if (text.includes("\u0000")) return { ok: false, error: UNREADABLE_TEXT };
    let parsed: Papa.ParseResult<string[]>;
    try {
      parsed = Papa.parse<string[]>(text, { delimiter: ImportCsvParser.guessDelimiter(text), skipEmptyLines: "greedy" });
    } catch {
      return { ok: false, error: UNREADABLE_TEXT };
    }
    if (parsed.errors.some((e) => e.type === "Quotes")) return { ok: false, error: UNREADABLE_TEXT };
    const [header, ...body] = parsed.data;
    if (!header || header.every((h) => h.trim() === "")) return { ok: false, error: UNREADABLE_TEXT };
    const limit = limitOf(kind);
    if (body.length > limit) return { ok: false, error: rowLimitText(limit, body.length) };

    const columns = columnsOf(kind);
    const keys = header.map((h) => ImportCsvParser.columnFor(kind, h));
    // A second header naming a column already taken is ignored like an unknown one.
    const taken = new Set<string>();
    const unknown: string[] = [];
    const keyAt = keys.map((k, i) => {
      if (k !== null && !taken.has(k)) {
        taken.add(k);
        return k;
      }
      const h = header[i]!.replace(/^\uFEFF/, "").trim().toLowerCase();
      if (h !== "") unknown.push(h);
      return null;
    });
    const missing = columns.filter((c) => c.required && !taken.has(c.key));
    const types = new Map(columns.map((c) => [c.key, c.type]));
    const rows = body.map((cells) => {
      const row: Cells = {};
      for (const c of columns) row[c.key] = "";
      keyAt.forEach((k, i) => {
        if (k !== null) row[k] = ImportValues.clean(types.get(k)!, cells[i]);
      });
      return row;
    });
    return { ok: true, file: { kind, rows, unknown, missing } };
  },
};
