// Reading an import file: the delimiter guessed from its start, the header matched to the columns by
// their other names, the row limit, and every cell cleaned by its column's type. Pure.
import Papa from "papaparse";
import { aliasesOf, columnsOf, limitOf, type FileKind, type ImportColumn } from "./importColumns";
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

/** How a file's bytes were read: UTF-8, or Windows-1252 when they are not UTF-8. */
export type FileEncoding = "utf-8" | "windows-1252";
export const WINDOWS_1252_TEXT = "Read as Windows-1252";

// Fatal: bytes that are not UTF-8 are read as Windows-1252 (what a spreadsheet's plain "CSV (Comma
// delimited)" writes) rather than turned into U+FFFD, which would be stored in product names for good.
// A leading byte-order mark is taken off.
const utf8 = new TextDecoder("utf-8", { fatal: true });
const lenientUtf8 = new TextDecoder("utf-8");

// Windows-1252 is Latin-1 but for 0x80-0x9F, which hold these characters; the five bytes it leaves
// undefined (0x81, 0x8D, 0x8F, 0x90, 0x9D) are null here: a file holding one is in some other encoding
// (or is not text), and reading them as invisible control characters would put those into names. The
// table is ours because some runtimes' "windows-1252" decoder reads these bytes as Latin-1.
const HIGH_1252: readonly (string | null)[] = [..."€\0‚ƒ„…†‡ˆ‰Š‹Œ\0Ž\0\0‘’“”•–—˜™š›œ\0žŸ"].map((c) => (c === "\0" ? null : c));

/** The bytes read as Windows-1252; null when one of them is undefined there. */
function windows1252(bytes: Uint8Array): string | null {
  const out: string[] = [];
  for (const b of bytes) {
    const ch = b >= 0x80 && b < 0xa0 ? HIGH_1252[b - 0x80] : String.fromCharCode(b);
    if (ch == null) return null;
    out.push(ch);
  }
  return out.join("");
}

export const ImportCsvParser = {
  /**
   * The file's text and how it was read, or null when neither UTF-8 nor Windows-1252 reads it: a byte
   * Windows-1252 leaves undefined, or UTF-8 characters beside bytes that are not UTF-8 (two encodings
   * in one file, which either reading would garble). U+FFFD written in the file as valid UTF-8 is kept
   * as it stands. A UTF-16 file reads as text full of NULs, which the parser refuses.
   */
  decode(bytes: Uint8Array): { text: string; encoding: FileEncoding } | null {
    try {
      return { text: utf8.decode(bytes), encoding: "utf-8" };
    } catch {
      // not UTF-8: tried as Windows-1252 below
    }
    // Valid multi-byte sequences read leniently come out as characters past ASCII other than U+FFFD.
    if (/[^\u0000-\u007f\ufffd]/u.test(lenientUtf8.decode(bytes))) return null;
    const text = windows1252(bytes);
    return text === null ? null : { text, encoding: "windows-1252" };
  },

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
