import { describe, expect, it } from "vitest";
import { ReceiptText, Reminders, costOfPaidUnits, makeReceiptNo, secureRandom } from "../../src/selling/recordRules";

describe("receipt numbers", () => {
  const at = new Date(2026, 11, 13, 12, 0, 0); // its time in base 36: MXLSKG00
  it.each([
    ["SAL", 0.123456, "BV-SAL26MXLSKG004fz"],
    ["PUR", 0.123456, "BV-PUR26MXLSKG004fz"],
    ["SAL", 0.5, "BV-SAL26MXLSKG00i"], // a short expansion gives fewer than three
  ] as const)("%s with random %s makes %s", (kind, random, want) => {
    expect(makeReceiptNo(kind, at, () => random)).toBe(want);
  });

  it("made numbers read as receipt numbers, and the random part varies", () => {
    const made = new Set(Array.from({ length: 50 }, () => makeReceiptNo("SAL")));
    for (const no of made) expect(ReceiptText.looksLikeReceipt(no)).toBe(true);
    expect(made.size).toBeGreaterThan(1);
    for (let i = 0; i < 100; i++) expect(secureRandom()).toBeGreaterThanOrEqual(0);
  });

  it.each([
    ["BV-SAL26MIXQ2K0Wq7z", true, "BV-SAL26MIXQ2K0Wq7z"],
    ["  Receipt:bv-sal26mixq2k0wq7z ", true, "bv-sal26mixq2k0wq7z"],
    ["receipt: BV-SAL26MIXQ2K", true, "BV-SAL26MIXQ2K"],
    ["BV-SAL123456", true, "BV-SAL123456"],
    ["BV-SAL12345", false, "BV-SAL12345"], // five after the prefix
    [`BV-SAL${"A".repeat(41)}`, false, `BV-SAL${"A".repeat(41)}`],
    ["BV-PUR26MIXQ2K0W", false, "BV-PUR26MIXQ2K0W"],
    ["BV-SAL26MIX Q2K0W", false, "BV-SAL26MIX Q2K0W"],
    ["xBV-SAL26MIXQ2K0W", false, "xBV-SAL26MIXQ2K0W"],
  ])("%j: looks like one %s, number %j", (text, looks, number) => {
    expect(ReceiptText.looksLikeReceipt(text)).toBe(looks);
    expect(ReceiptText.number(text)).toBe(number);
  });
});

describe("due and reminder days", () => {
  it.each([
    ["a chosen day stays", "2027-01-05", 500, new Date(2026, 11, 13), "2027-01-05"],
    ["paid in full", null, 0, new Date(2026, 11, 13), null],
    ["overpaid", null, -20, new Date(2026, 11, 13), null],
    ["owing less than half a cent", null, 0.004, new Date(2026, 11, 13), null],
    ["500 owing: 14 days on", null, 500, new Date(2026, 11, 13, 23, 59), "2026-12-27"],
    ["across a month end", null, 1, new Date(2026, 0, 20), "2026-02-03"],
  ])("%s", (_label, chosen, owed, now, want) => {
    expect(Reminders.dueOn(chosen, owed, now)).toBe(want);
  });

  it.each([
    ["2026-12-27", "2026-12-26"],
    ["2026-03-01", "2026-02-28"],
    ["2028-03-01", "2028-02-29"],
    ["2027-01-01", "2026-12-31"],
  ])("reminded on the day before %s", (due, want) => {
    expect(Reminders.remindOn(due)).toBe(want);
  });
});

describe("cost of paid units", () => {
  it.each([
    ["no batches: all at the base cost", 3, [], 2.5, 7.5],
    ["no batches and no base price", 3, [], 0, 0],
    ["a batch without a cost is costed at the base", 6, [{ cost: null, qty_remaining: 4 }, { cost: 10, qty_remaining: 1 }], 3, 4 * 3 + 10 + 3],
    ["batches cover more than needed", 2, [{ cost: 4, qty_remaining: 1 }, { cost: 6, qty_remaining: 9 }], 100, 10],
    ["only free units", 0, [{ cost: 4, qty_remaining: 1 }], 100, 0],
  ])("%s", (_label, units, batches, base, want) => {
    expect(costOfPaidUnits(units, batches, base)).toBe(want);
  });
});
