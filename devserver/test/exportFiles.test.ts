// An export's files as a shop's computer reads them: the CSV as a spreadsheet opened by double-click
// takes it (UTF-8 only when the byte-order mark says so), the PDF's table as the poppler tools read it,
// with the names a shop has in it.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { rmSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { after, test } from "node:test";
import { csvFile, sheetPdf } from "../src/rest/exportFiles.js";
import { sheetCsv, type Sheet } from "../src/rest/exportSheets.js";
import { tempDir } from "./helpers.js";

const dir = tempDir("export-files-");
after(() => rmSync(dir, { recursive: true, force: true }));

// [what, the name as typed]
const NAMES: Array<[string, string]> = [
  ["Latin with diacritics", "Café Crème, Müller & Ñandú"],
  ["Yoruba: dots below and a combining grave with no precomposed form", "Ọláńrewájú Adébáyọ̀"],
  ["Yoruba typed decomposed, every mark apart", "O\u0323la\u0301n\u0301rewa\u0301ju\u0301 Ade\u0301ba\u0301yo\u0323\u0300"],
  ["Vietnamese stacked marks", "Nguyễn Thị Ngọc Ánh Phượng"],
  ["Polish, Czech and Turkish letters", "Łódź Żółć, Příliš Ťučňák, Çağrı İşıl"],
  ["a naira amount", "Deposit ₦1,500.50"],
];
const nfc = (s: string) => s.normalize("NFC");

test("a CSV file is UTF-8 behind a byte-order mark, its text as written", () => {
  const sheet: Sheet = { headers: ["Name", "Spent"], rows: NAMES.map(([, name], i) => [name, i + 0.5]) };
  const bytes = csvFile(sheet);
  assert.deepEqual([...bytes.subarray(0, 3)], [0xef, 0xbb, 0xbf]);
  // What follows the mark is the sheet's text, byte for byte UTF-8 ("é" is C3 A9, not Latin-1's E9).
  assert.equal(new TextDecoder("utf-8", { fatal: true }).decode(bytes), sheetCsv(sheet));
  assert.ok(bytes.includes(Buffer.from("Caf\u00e9", "utf8")));
});

/** The PDF written to a file, and what pdftotext reads of it (`-layout`). */
function pdfOf(sheet: Sheet, name: string): { file: string; text: string } {
  const file = join(dir, `${name}.pdf`);
  writeFileSync(file, sheetPdf("Customers", `${sheet.rows.length} rows`, sheet));
  return { file, text: execFileSync("pdftotext", ["-layout", file, "-"], { encoding: "utf8" }) };
}

test("a PDF's table holds the shop's names whole, in a font it embeds, on A4 landscape", () => {
  const { file, text } = pdfOf({ headers: ["Name", "Phone", "Spent"], rows: NAMES.map(([, name], i) => [name, `+23480000000${i}`, 1500.5 + i]) }, "names");
  const lines = nfc(text).split("\n").map((l) => l.trim().replace(/\s+/g, " "));
  for (const [what, name] of NAMES) {
    const i = NAMES.findIndex(([w]) => w === what);
    assert.ok(lines.includes(`${nfc(name)} +23480000000${i} ${1500.5 + i}`), `${what}: ${name}\n${lines.join("\n")}`);
  }
  assert.ok(!text.includes("?"), text);
  // pdffonts: name, type, encoding, emb, sub, uni, object, generation.
  const fonts = execFileSync("pdffonts", [file], { encoding: "utf8" }).trim().split("\n").slice(2);
  assert.ok(fonts.length > 0 && fonts.every((f) => f.split(/\s+/).at(-5) === "yes"), `every font is embedded:\n${fonts.join("\n")}`);
  assert.match(execFileSync("pdfinfo", [file], { encoding: "utf8" }), /Page size:\s+842 x 595 pts \(A4\)/);
});

test("a name too long for its column is cut with '...' between whole letters and stays clear of the next column", () => {
  const long = "Ọláńrewájú Adébáyọ̀ Oluwaseun Nguyễn Thị Ngọc Ánh ".repeat(6).trim();
  const { file, text } = pdfOf({ headers: ["Name", "Phone"], rows: [[long, "+2348000000001"]] }, "long");
  const line = nfc(text).split("\n").map((l) => l.trim().replace(/\s+/g, " ")).find((l) => l.endsWith(" +2348000000001"))!;
  const cut = line.slice(0, -" +2348000000001".length);
  assert.ok(cut.endsWith("...") && cut.length < long.length, line);
  assert.ok(nfc(long).startsWith(cut.slice(0, -3)), `${cut} begins the name`);
  // Where each word sits: the cut name's last word ends before the phone begins.
  const words = [...execFileSync("pdftotext", ["-bbox", file, "-"], { encoding: "utf8" }).matchAll(/<word xMin="([\d.]+)" yMin="[\d.]+" xMax="([\d.]+)"[^>]*>([^<]*)<\/word>/g)];
  const end = words.find((w) => w[3]!.endsWith("..."));
  const phone = words.find((w) => w[3] === "+2348000000001");
  assert.ok(end && phone && Number(end[2]) < Number(phone[1]), JSON.stringify([end?.slice(1), phone?.slice(1)]));
});
