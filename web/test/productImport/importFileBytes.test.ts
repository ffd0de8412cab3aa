// An import file as the person picks it: its bytes are read as UTF-8 or refused, never guessed at.
import { beforeEach, describe, expect, it } from "vitest";
import { UNREADABLE_TEXT } from "../../src/productImport/importCsv";
import { ImportActions, useImportStore } from "../../src/productImport/importStore";
import { resetAllStores } from "../../src/state/resets";

const utf8 = (text: string) => new TextEncoder().encode(text);
const BOM = [0xef, 0xbb, 0xbf];
const HEADER = "name,price\r\n";

beforeEach(() => resetAllStores());

async function pick(bytes: Uint8Array | number[]) {
  await ImportActions.loadFile("products", new File([new Uint8Array(bytes)], "products.csv", { type: "text/csv" }));
  const s = useImportStore.getState();
  return { error: s.errors.products, names: s.products?.rows.map((r) => r.cells.name) ?? null };
}

describe("reading an import file's bytes", () => {
  it.each([
    // "Café crème" as a spreadsheet saves it in "CSV (Comma delimited)": Windows-1252, é = E9, è = E8.
    ["Windows-1252", [...utf8(HEADER + "Caf"), 0xe9, ...utf8(" cr"), 0xe8, ...utf8("me,1200\r\n")]],
    ["UTF-16 with its byte-order mark", [0xff, 0xfe, ...[..."name,price\r\nTea,1\r\n"].flatMap((c) => [c.charCodeAt(0), 0])]],
    ["a UTF-8 sequence cut short at the end", [...utf8(HEADER + "Tea,1\r\nCaf"), 0xc3]],
    ["an overlong encoding of a slash", [...utf8(HEADER + "A"), 0xc0, 0xaf, ...utf8("B,1\r\n")]],
  ])("refuses %s with the save-as-CSV text and keeps no rows", async (_what, bytes) => {
    expect(await pick(bytes)).toEqual({ error: UNREADABLE_TEXT, names: null });
  });

  it.each([
    ["UTF-8", [...utf8(HEADER + "Café crème,1200\r\n")], ["Café crème"]],
    ["UTF-8 with a byte-order mark", [...BOM, ...utf8(HEADER + "Café crème,1200\r\n")], ["Café crème"]],
    // U+FFFD written on purpose is valid UTF-8: the file says it, so it is read as it stands.
    ["a U+FFFD the file itself holds", [...utf8(HEADER + "Odd \uFFFD sign,5\r\n")], ["Odd \uFFFD sign"]],
  ])("reads %s", async (_what, bytes, names) => {
    expect(await pick(bytes)).toEqual({ error: null, names });
  });

  it("replaces a file read before with the refusal", async () => {
    await pick(utf8(HEADER + "Tea,1\r\n"));
    expect(await pick([...utf8(HEADER), 0xe9, ...utf8(",1\r\n")])).toEqual({ error: UNREADABLE_TEXT, names: null });
    expect(useImportStore.getState().result).toBeNull();
  });
});
