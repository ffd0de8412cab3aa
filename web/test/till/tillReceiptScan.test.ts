import { describe, expect, test } from "vitest";
import { receiptScan, RECEIPT_SCAN_TEXTS } from "../../src/till/tillReceiptScan";

type Find = (text: string) => Promise<string | null>;
const finds = (id: string | null): Find => async () => id;
const fails: Find = async () => {
  throw new Error("offline");
};

const RECEIPT = "BV-SAL26MXMAT6NB17U";

describe("a receipt scanned at the till", () => {
  test.each([
    ["a product's code is looked up as a product", "6001234567890", true, finds("s1"), "product", []],
    ["a receipt of this shop opens its sale", RECEIPT, true, finds("s1"), { opened: "s1" }, ["s1"]],
    ["a receipt with a 'receipt:' prefix too", `receipt:${RECEIPT}`, true, finds("s1"), { opened: "s1" }, ["s1"]],
    ["a receipt nobody knows is not this shop's", RECEIPT, true, finds(null), { say: RECEIPT_SCAN_TEXTS.notHere }, []],
    ["someone who cannot see sales is told so, and nothing is read", RECEIPT, false, fails, { say: RECEIPT_SCAN_TEXTS.noRight }, []],
    ["a failed read asks to check the connection", RECEIPT, true, fails, { say: RECEIPT_SCAN_TEXTS.failed }, []],
  ] as Array<[string, string, boolean, Find, unknown, string[]]>)("%s", async (_name, code, maySeeSales, find, outcome, opened) => {
    const seen: string[] = [];
    expect(await receiptScan(code, { maySeeSales, find, openSale: (id) => seen.push(id) })).toEqual(outcome);
    expect(seen).toEqual(opened);
  });
});
