// An import file as the person picks it: its bytes are read as UTF-8, else as Windows-1252 (what a
// spreadsheet's plain "CSV (Comma delimited)" writes) with a note saying so, else refused.
import { beforeEach, describe, expect, it } from "vitest";
import { UNREADABLE_TEXT } from "../../src/productImport/importCsv";
import { ImportActions, useImportStore } from "../../src/productImport/importStore";
import { resetAllStores } from "../../src/state/resets";

const utf8 = (text: string) => new TextEncoder().encode(text);
const BOM = [0xef, 0xbb, 0xbf];
const HEADER = "name,price\r\n";
/** A one-product file whose name holds `bytes` between "A" and "B". */
const named = (...bytes: number[]) => [...utf8(HEADER + "A"), ...bytes, ...utf8("B,1\r\n")];

beforeEach(() => resetAllStores());

async function pick(bytes: Uint8Array | number[]) {
  await ImportActions.loadFile("products", new File([new Uint8Array(bytes)], "products.csv", { type: "text/csv" }));
  const s = useImportStore.getState();
  return { error: s.errors.products, names: s.products?.rows.map((r) => r.cells.name) ?? null, encoding: s.products?.encoding ?? null };
}

describe("reading an import file's bytes", () => {
  it.each([
    ["UTF-8", [...utf8(HEADER + "Café crème,1200\r\n")], "Café crème"],
    ["UTF-8 with a byte-order mark", [...BOM, ...utf8(HEADER + "Café crème,1200\r\n")], "Café crème"],
    // U+FFFD written on purpose is valid UTF-8: the file says it, so it is read as it stands.
    ["a U+FFFD the file itself holds", [...utf8(HEADER + "Odd \uFFFD sign,5\r\n")], "Odd \uFFFD sign"],
  ])("reads %s as UTF-8", async (_what, bytes, name) => {
    expect(await pick(bytes)).toEqual({ error: null, names: [name], encoding: "utf-8" });
  });

  it.each([
    ["the euro sign", [0x80], "A€B"],
    ["curly double quotes", [0x93, 0x78, 0x94], "A\u201cx\u201dB"],
    ["curly single quotes", [0x91, 0x78, 0x92], "A\u2018x\u2019B"],
    ["an en dash and an ellipsis", [0x96, 0x85], "A\u2013\u2026B"],
    ["é, è, ñ and ü", [0xe9, 0xe8, 0xf1, 0xfc], "AéèñüB"],
    ["a no-break space and a pound sign", [0xa0, 0xa3], "A\u00a0£B"],
    ["the trade mark sign", [0x99], "A™B"],
    // Not UTF-8 and nothing in it is: every byte has its Windows-1252 character, so nothing is lost.
    ["a UTF-8 sequence cut short", [0xc3], "AÃB"],
    ["an overlong encoding of a slash", [0xc0, 0xaf], "AÀ¯B"],
  ])("reads %s as Windows-1252", async (_what, bytes, name) => {
    expect(await pick(named(...bytes))).toEqual({ error: null, names: [name], encoding: "windows-1252" });
  });

  it("reads the sheet a spreadsheet saves as CSV (Comma delimited)", async () => {
    const bytes = [...utf8("Item;Price ("), 0x80, ...utf8(")\r\nCaf"), 0xe9, ...utf8(" cr"), 0xe8, ...utf8("me;1200\r\n")];
    // The header "Price (€)" still names the price once read as Windows-1252.
    const s = await pick(bytes);
    expect(s).toEqual({ error: null, names: ["Café crème"], encoding: "windows-1252" });
    expect(useImportStore.getState().products?.rows[0]?.cells.sp).toBe("1200");
  });

  const refused: Array<[string, number[]]> = [
    // The five bytes Windows-1252 leaves undefined: some other encoding, or not text at all.
    ...[0x81, 0x8d, 0x8f, 0x90, 0x9d].map((b): [string, number[]] => [`the undefined byte ${b.toString(16)}`, [...named(0xe9), ...named(b).slice(HEADER.length)]]),
    // Valid UTF-8 beside a stray byte: reading either way would garble half the names.
    ["UTF-8 characters beside a Windows-1252 byte", [...utf8(HEADER + "Café,1\r\nCaf"), 0xe9, ...utf8(",2\r\n")]],
    ["UTF-16 with its byte-order mark", [0xff, 0xfe, ...[..."name,price\r\nTea,1\r\n"].flatMap((c) => [c.charCodeAt(0), 0])]],
  ];
  it.each(refused)("refuses %s with the save-as-CSV text and keeps no rows", async (_what, bytes) => {
    expect(await pick(bytes)).toEqual({ error: UNREADABLE_TEXT, names: null, encoding: null });
  });

  it("replaces a file read before with the refusal", async () => {
    await pick(utf8(HEADER + "Tea,1\r\n"));
    expect(await pick(named(0x81))).toEqual({ error: UNREADABLE_TEXT, names: null, encoding: null });
    expect(useImportStore.getState().result).toBeNull();
  });
});
