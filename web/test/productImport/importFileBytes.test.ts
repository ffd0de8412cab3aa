// An import file as the person picks it: its bytes are read as UTF-8 or as Windows-1252 (what a
// spreadsheet's plain "CSV (Comma delimited)" writes), as UTF-8 when both read them whole unless the
// Windows-1252 reading is plainly the shop's text, and the screen names the reading and lets the person
// switch to the other; bytes neither reads are refused.
import { beforeEach, describe, expect, it } from "vitest";
import { UNREADABLE_TEXT } from "../../src/productImport/importCsv";
import { ImportActions, useImportStore } from "../../src/productImport/importStore";
import { resetAllStores } from "../../src/state/resets";

const utf8 = (text: string) => new TextEncoder().encode(text);
const HIGH_1252 = "€\0‚ƒ„…†‡ˆ‰Š‹Œ\0Ž\0\0‘’“”•–—˜™š›œ\0žŸ";
/** `text` as a spreadsheet's "CSV (Comma delimited)" writes it. */
const windows1252 = (text: string) =>
  [...text].map((ch) => {
    const high = HIGH_1252.indexOf(ch);
    if (high >= 0) return 0x80 + high;
    if (ch.charCodeAt(0) > 0xff) throw new Error(`${ch} is not in Windows-1252`);
    return ch.charCodeAt(0);
  });
const NBSP = "\u00a0";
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
/** The reading the preview offers to switch to, if any. */
const offered = () => useImportStore.getState().products?.readings?.other.encoding ?? null;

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
      // Akan, Ga and Ewe's open vowels and hooked letters, schwa, the modifier apostrophe, Pinyin, CJK
      // beside Latin letters; each was read as Windows-1252 ("KÉ›lÉ›wele", "QÉ™hvÉ™", "iPhoneå£³").
      "Kɔkɔ", "Banku na ɛmɔ", "Kɛlɛwele", "Eʋe ƒe nuɖuɖu", "Ɔkɔm", "Qəhvə", "Ngʼombe", "Guǒzhī", "iPhone壳", "USB线Type-C",
      // Capitals of Turkish, Vietnamese and French in words in capitals.
      "ÇİLEKLİ", "KEDİ", "CƠM TẤM", "CŒUR",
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
  ])("reads %s as Windows-1252", async (_what, bytes, name) => {
    expect(await pick(named(...bytes))).toEqual({ error: null, names: [name], encoding: "windows-1252" });
  });

  // The same bytes in both kinds of file: the letters around them decide.
  it.each([
    ["C9 94", "Kɔkɔ", "ROSÉ” WINE"],
    ["C9 99", "Qəhvə", "CAFÉ™ BLEND"],
    ["C9 9B", "Kɛlɛwele", "VALÉ› 2"],
    ["C5 92", "CŒUR", "SMÅ’S KAKOR"],
    ["C5 AE", "DŮM", "BLÅ®"],
    ["C7 92", "Guǒzhī", "FELIÇ’S"],
    ["C4 99", "Ręcznik", "CAFÄ™ BLEND"],
    ["C5 A0", "ŠKODA", "PURÅ\u00a0200G"],
  ])("reads %s as UTF-8 in %s and as Windows-1252 in %s", async (bytes, asUtf8, as1252) => {
    const pair = bytes.split(" ").map((b) => parseInt(b, 16));
    const [u, w] = [[...utf8(asUtf8)], windows1252(as1252)];
    expect([u, w].map((b) => b.some((_, i) => b[i] === pair[0] && b[i + 1] === pair[1]))).toEqual([true, true]);
    expect(await pick([...utf8(HEADER), ...u, ...utf8(",1\r\n")])).toEqual({ error: null, names: [asUtf8], encoding: "utf-8" });
    expect(offered()).toBe("windows-1252");
    expect(await pick([...utf8(HEADER), ...w, ...utf8(",1\r\n")])).toEqual({ error: null, names: [as1252], encoding: "windows-1252" });
    expect(offered()).toBe("utf-8");
  });

  // One name, one accented capital before a mark, each file whole UTF-8 too. Where the UTF-8 reading
  // is itself a common letter or sign fitting its place, the file stays UTF-8 and the preview offers
  // Windows-1252.
  const CAPITALS = [..."ÂÃÄÅÆÇÈÉÊËÌÍÎÏÑÒÓÔÕÖØÙÚÛÜÝ"];
  const STAYS_UTF8: Record<string, string[]> = {
    "’": ["Ã"], // Ò
    "®": ["Â"], // ®
    "™": ["Ã"], // Ù
    "”": ["Ã", "Æ"], // Ô, Ɣ
    "…": ["Ã"], // Å
    "°": ["Â", "Ä"], // °, İ
    [NBSP]: ["Â", "Æ"], // a no-break space, Ơ
  };
  it.each([
    ["’", "’", (c: string) => `SM${c}’S KAKOR`],
    ["®", "®", (c: string) => `BL${c}® 500G`],
    ["™", "™", (c: string) => `CAF${c}™ BLEND`],
    ["”", "”", (c: string) => `ROS${c}” WINE`],
    ["…", "…", (c: string) => `SOUFFL${c}… 6 PCS`],
    ["°", "°", (c: string) => `TH${c}° 2`],
    ["a no-break space", NBSP, (c: string) => `PUR${c}${NBSP}200G`],
  ])("reads an accented capital before %s as Windows-1252", async (_what, mark, name) => {
    const read: string[] = [];
    for (const c of CAPITALS) {
      const p = await pick([...utf8(HEADER), ...windows1252(name(c)), ...utf8(",1\r\n")]);
      read.push(`${c} ${p.encoding} ${p.names?.[0] === name(c) ? "as written" : p.names?.[0]} offers ${offered()}`);
    }
    expect(read).toEqual(CAPITALS.map((c) => {
      const stays = STAYS_UTF8[mark]!.includes(c);
      return `${c} ${stays ? "utf-8" : "windows-1252"} ${stays ? new TextDecoder().decode(new Uint8Array(windows1252(name(c)))) : "as written"} offers ${stays ? "windows-1252" : "utf-8"}`;
    }));
  });

  it("switches a file both readings take whole to the other reading and back", async () => {
    const bytes = [...utf8(HEADER), ...windows1252("SMÃ’S KAKOR"), ...utf8(",1\r\n")];
    expect(await pick(bytes)).toEqual({ error: null, names: ["SMÒS KAKOR"], encoding: "utf-8" });
    await ImportActions.switchReading("products");
    expect(useImportStore.getState().products).toMatchObject({ name: "products.csv", encoding: "windows-1252", rows: [{ cells: { name: "SMÃ’S KAKOR", sp: "1" } }] });
    expect(offered()).toBe("utf-8");
    await ImportActions.switchReading("products");
    expect(useImportStore.getState().products).toMatchObject({ encoding: "utf-8", rows: [{ cells: { name: "SMÒS KAKOR" } }] });
  });

  it.each([
    ["ASCII, the same both ways", [...utf8(HEADER + "Tea,1\r\n")]],
    ["UTF-8 behind a byte-order mark", [...BOM, ...utf8(HEADER + "Café,1\r\n")]],
    ["bytes that are not UTF-8", named(0xe9)],
    ["UTF-8 holding a byte Windows-1252 leaves undefined", [...utf8(HEADER + "Ŋutifafa,1\r\n")].concat([...utf8("Ł,1\r\n")])],
  ])("offers no other reading for %s", async (_what, bytes) => {
    expect((await pick(bytes)).error).toBeNull();
    expect(offered()).toBeNull();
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

describe("a file chosen over another", () => {
  const first = HEADER + "Café crème €,1500\r\nTea,900\r\n";
  const second = HEADER + "Rice,300\r\nBeans,400\r\nSalt,50\r\n";
  const load = (text: string) => ImportActions.loadFile("products", new File([text], "products.csv"));
  const rows = () => useImportStore.getState().products!.rows;

  it("has rows of its own, so an edit meant for the first file's row is not stored on the second's", async () => {
    await load(first);
    const firstKeys = rows().map((r) => r.key);
    await load(second);
    expect(rows().map((r) => r.key).filter((k) => firstKeys.includes(k))).toEqual([]);
    // A box of the first file's table, typed into as the second file loads.
    ImportActions.editCell(firstKeys[0]!, "name", "Café crème € (fixed)");
    expect(rows().map((r) => r.cells.name)).toEqual(["Rice", "Beans", "Salt"]);
    ImportActions.editCell(rows()[0]!.key, "name", "Jasmine rice");
    expect(rows().map((r) => r.cells.name)).toEqual(["Jasmine rice", "Beans", "Salt"]);
    expect(useImportStore.getState().result?.merged.map((m) => m.row.cells.name)).toEqual(["Jasmine rice", "Beans", "Salt"]);
  });

  it("has rows of its own when it is the same file chosen again after an edit", async () => {
    await load(first);
    const before = rows().map((r) => r.key);
    ImportActions.editCell(before[0]!, "name", "Café");
    await load(first);
    // The file's own values again, in rows the table draws anew rather than the edited row's box.
    expect(rows().map((r) => [before.includes(r.key), r.cells.name])).toEqual([[false, "Café crème €"], [false, "Tea"]]);
  });
});
