// What a spreadsheet program makes of the cells we write: text that looks like a formula stays text,
// numbers stay numbers. The workbook is read back with the Excel library itself.
import ExcelJS from "exceljs";
import Papa from "papaparse";
import { describe, expect, it } from "vitest";
import { toCsv, toXlsx, type SheetCell } from "../../src/exports/spreadsheet";
import { ImportCsvParser } from "../../src/productImport/importCsv";
import { templateCsv } from "../../src/productImport/importColumns";
import { staffCsv } from "../../src/staff/staffExport";

const HEADERS = ["Text", "Number"];
// [written, as the CSV field reads]; the workbook holds the written text itself
const TEXT: Array<[string, string]> = [
  ['=HYPERLINK("x")', `'=HYPERLINK("x")`],
  ["+2348012345678", "'+2348012345678"],
  ["-5", "'-5"],
  ["@a", "'@a"],
  ["\tcmd", "'\tcmd"],
  ["\rcmd", "'\rcmd"],
  ["=1+1\nsecond line", "'=1+1\nsecond line"], // a formula start survives a later line break
  // Spreadsheets skip leading blanks before they look for a formula.
  ["  =1+1", "'  =1+1"],
  [" +2348012345678", "' +2348012345678"],
  ["   -5", "'   -5"],
  [" @SUM(A1)", "' @SUM(A1)"],
  ["  \tcmd", "'  \tcmd"],
  [" \rcmd", "' \rcmd"],
  ["  Ada", "  Ada"],
  ["  1200", "  1200"],
  ["Ada = boss", "Ada = boss"], // only the first character after the blanks counts
  ["", ""],
];
const NUMBERS: SheetCell[] = [-5, 0, 1200.5, 2348012345678];

describe("CSV", () => {
  it("puts an apostrophe before text a spreadsheet would evaluate and leaves numbers bare", () => {
    const rows: SheetCell[][] = [...TEXT.map(([t], i) => [t, NUMBERS[i % NUMBERS.length]!])];
    const csv = toCsv(HEADERS, rows);
    expect(csv.endsWith("\r\n")).toBe(true);
    const parsed = Papa.parse<string[]>(csv.trimEnd(), { newline: "\r\n" }).data;
    expect(parsed[0]).toEqual(HEADERS);
    expect(parsed.slice(1).map((r) => r[0])).toEqual(TEXT.map(([, csvText]) => csvText));
    expect(parsed.slice(1).map((r) => r[1])).toEqual(rows.map((r) => String(r[1])));
    expect(toCsv(["a", "b"], [["-5", -5]])).toBe("\ufeffa,b\r\n\"'-5\",-5\r\n");
  });

  it("leaves absent and non-finite values empty", () => {
    expect(toCsv(["a", "b", "c"], [[null, undefined, Number.NaN], ["x"]])).toBe("\ufeffa,b,c\r\n,,\r\nx,,\r\n");
  });
});

// Every CSV file the program writes, as the bytes that reach the disk (the string written out as UTF-8),
// with a text it holds.
const NAME = "Café Ọláńrewájú Adébáyọ̀";
const CSV_FILES: Array<[string, () => string, string]> = [
  ["a sheet", () => toCsv(["Name", "Spent"], [[NAME, 1.5]]), NAME],
  ["the staff list", () => staffCsv([{ id: "1", fullName: NAME, roleName: "Cashier", isActive: true, roleId: null, totalSales: 1.5 }], true), NAME],
  ["the products import template", () => templateCsv("products"), "name"],
  ["the variants import template", () => templateCsv("variants"), "name"],
];

/** A CSV opened by double-click in a spreadsheet: UTF-8 behind a byte-order mark, the system's Windows-1252 without one. */
function openedBySpreadsheet(bytes: Uint8Array): string[][] {
  const bom = bytes[0] === 0xef && bytes[1] === 0xbb && bytes[2] === 0xbf;
  const text = bom ? new TextDecoder("utf-8", { ignoreBOM: true }).decode(bytes.subarray(3)) : new TextDecoder("windows-1252").decode(bytes);
  return Papa.parse<string[]>(text.trimEnd(), { newline: "\r\n" }).data;
}

describe("CSV files", () => {
  it.each(CSV_FILES)("%s begins with UTF-8's byte-order mark, and a spreadsheet and the import read it as written", (_what, make, held) => {
    const bytes = new TextEncoder().encode(make());
    expect([...bytes.subarray(0, 3)]).toEqual([0xef, 0xbb, 0xbf]);
    expect(bytes[3]).not.toBe(0xef); // one mark
    expect(openedBySpreadsheet(bytes).flat()).toContain(held);
    // The product import reads the files the program writes: the mark is no part of the first header.
    const read = ImportCsvParser.decode(bytes)!;
    expect(read.encoding).toBe("utf-8");
    expect(Papa.parse<string[]>(read.text.replace(/^\ufeff/, "").trimEnd(), { newline: "\r\n" }).data.flat()).toContain(held);
  });
});

describe("Excel", () => {
  it("writes text as string cells as they stand and numbers as number cells", async () => {
    const rows: SheetCell[][] = [...TEXT.map(([t], i) => [t, NUMBERS[i % NUMBERS.length]!]), [null, null], ["bell\u0007", 1]];
    const book = new ExcelJS.Workbook();
    await book.xlsx.load(Buffer.from(await toXlsx("Staff", HEADERS, rows)) as never);
    const sheet = book.getWorksheet("Staff")!;
    expect(sheet.getRow(1).values).toEqual([undefined, ...HEADERS]);
    TEXT.forEach(([text], i) => {
      const [a, b] = [sheet.getCell(i + 2, 1), sheet.getCell(i + 2, 2)];
      expect(a.type, text).toBe(ExcelJS.ValueType.String);
      // XML reads a bare carriage return as a line feed: the cell still starts with a blank, not a formula.
      expect(a.value).toBe(text.replace(/\r/g, "\n"));
      expect(b.type).toBe(ExcelJS.ValueType.Number);
      expect(b.value).toBe(NUMBERS[i % NUMBERS.length]);
    });
    const last = TEXT.length + 2;
    expect(sheet.getCell(last, 1).type).toBe(ExcelJS.ValueType.Null);
    expect(sheet.getCell(last + 1, 1).value).toBe("bell"); // a character XML cannot hold is dropped
    // No cell anywhere is a formula.
    sheet.eachRow((row) => row.eachCell((c) => expect(c.type).not.toBe(ExcelJS.ValueType.Formula)));
  });
});
