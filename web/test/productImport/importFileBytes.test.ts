// An import file as the person picks it: its bytes are read as UTF-8 or as Windows-1252 (what a
// spreadsheet's plain "CSV (Comma delimited)" writes), the likelier way when both read them whole, and
// the screen names the reading; bytes neither reads are refused.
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
    // Each of these is whole Windows-1252 too, where it reads as "Ã©", "Â£", "â€™", "ðŸ€", "Ã‰Â®"…
    ...[
      "Crème brûlée à la carte", "Sugar £2", "Baker’s “best” bread…", "Rice 🍚", "Family 👨‍👩‍👧", "ÉCLAIR® 200g",
      "Молоко 1L", "Tea 茶叶", "Brașov ţuică", "Ɗan ɗaki ɓera ƙosai", "Café décomposé", "Phở bò", "Smart TV 55″",
    ].map((name): [string, number[], string] => [`"${name}"`, [...utf8(HEADER + name + ",1\r\n")], name]),
    // A byte-order mark says UTF-8 even where the bytes would read likelier as Windows-1252.
    ["bytes after a byte-order mark", [...BOM, ...utf8(HEADER + "NESCAF"), 0xc9, 0xae, ...utf8(",1\r\n")], "NESCAF\u026e"],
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
    // Whole UTF-8 as well, where it reads as an IPA letter, a C1 control, a rare Latin letter, another
    // script or a stray mark against Latin letters: the Windows-1252 text is the likelier.
    ["É and ’ (UTF-8 ɒ)", [0xc9, 0x92], "AÉ’B"],
    ["É and ® (UTF-8 ʮ)", [0xc9, 0xae], "AÉ®B"],
    ["É and ™ (UTF-8 ə)", [0xc9, 0x99], "AÉ™B"],
    ["É and ” (UTF-8 ɔ)", [0xc9, 0x94], "AÉ”B"],
    ["É and … (UTF-8 Ʌ)", [0xc9, 0x85], "AÉ…B"],
    ["É and ° (UTF-8 ɰ)", [0xc9, 0xb0], "AÉ°B"],
    ["É and a no-break space (UTF-8 ɠ)", [0xc9, 0xa0], "AÉ\u00a0B"],
    ["Ê and ™ (UTF-8 ʙ)", [0xca, 0x99], "AÊ™B"],
    ["Â and ’ (UTF-8 a C1 control)", [0xc2, 0x92], "AÂ’B"],
    ["È and ’ (UTF-8 Ȓ)", [0xc8, 0x92], "AÈ’B"],
    ["Ñ and ’ (UTF-8 Cyrillic ђ)", [0xd1, 0x92], "AÑ’B"],
    ["Î and ” (UTF-8 Greek Δ)", [0xce, 0x94], "AÎ”B"],
    ["Ü and ’ (UTF-8 Syriac)", [0xdc, 0x92], "AÜ’B"],
    ["Ø and ’ (UTF-8 an Arabic mark)", [0xd8, 0x92], "AØ’B"],
    ["Ì and ’ (UTF-8 a rare combining mark)", [0xcc, 0x92], "AÌ’B"],
    ["é, ’ and ” (UTF-8 a CJK character)", [0xe9, 0x92, 0x94], "Aé’”B"],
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

  it.each([
    // Whole UTF-8 as well: alone in a file these were read as "ANDRɒS CAKE", "NESCAFɮ Classic 200g".
    ["ANDRÉ’S CAKE", [...utf8("ANDR"), 0xc9, 0x92, ...utf8("S CAKE")], "ANDRÉ’S CAKE"],
    ["NESCAFÉ® Classic 200g", [...utf8("NESCAF"), 0xc9, 0xae, ...utf8(" Classic 200g")], "NESCAFÉ® Classic 200g"],
    ["THÉ° vert", [...utf8("TH"), 0xc9, 0xb0, ...utf8(" vert")], "THÉ° vert"],
  ])("reads %s as Windows-1252, alone or beside Café and Crème €", async (_what, name, text) => {
    expect(await pick([...utf8(HEADER), ...name, ...utf8(",1\r\n")])).toEqual({ error: null, names: [text], encoding: "windows-1252" });
    // Beside bytes that are not UTF-8 at all these were refused as two encodings in one file.
    const beside = [...utf8(HEADER + "Caf"), 0xe9, ...utf8(",1\r\nCr"), 0xe8, ...utf8("me "), 0x80, ...utf8(",2\r\n"), ...name, ...utf8(",3\r\n")];
    expect(await pick(beside)).toEqual({ error: null, names: ["Café", "Crème €", text], encoding: "windows-1252" });
  });

  it("reads a file with UTF-8 beside bytes that are not as Windows-1252, every byte kept", async () => {
    // The UTF-8 "Café" garbles either way; a stray byte read as UTF-8 would be lost for good.
    expect(await pick([...utf8(HEADER + "Café,1\r\nCaf"), 0xe9, ...utf8(",2\r\n")])).toEqual({ error: null, names: ["CafÃ©", "Café"], encoding: "windows-1252" });
  });

  it("reads bytes that are not UTF-8 after a UTF-8 byte-order mark as Windows-1252, the mark taken off", async () => {
    // Left on, the mark would read as "ï»¿" in front of the first header, which then names no column.
    expect(await pick([...BOM, ...named(0xe9)])).toEqual({ error: null, names: ["AéB"], encoding: "windows-1252" });
  });

  it("reads a variants file the same way", async () => {
    await ImportActions.loadFile("variants", new File([new Uint8Array([...utf8("product_id,variant,price\r\nP1,ANDR"), 0xc9, 0x92, ...utf8("S,1\r\n")])], "variants.csv"));
    const v = useImportStore.getState().variants;
    expect([v?.encoding, v?.rows[0]?.cells.name]).toEqual(["windows-1252", "ANDRÉ’S"]);
  });

  const refused: Array<[string, number[]]> = [
    // The five bytes Windows-1252 leaves undefined: some other encoding, or not text at all.
    ...[0x81, 0x8d, 0x8f, 0x90, 0x9d].map((b): [string, number[]] => [`the undefined byte ${b.toString(16)}`, [...named(0xe9), ...named(b).slice(HEADER.length)]]),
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
