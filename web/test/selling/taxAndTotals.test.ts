import { describe, expect, it } from "vitest";
import {
  calcExclusiveTax,
  calcSalesTotals,
  DEFAULT_SHOP_TAX_MODE,
  resolveTaxMode,
  saleProfit,
  type TotalsLine,
} from "../../src/selling/taxAndTotals";

// 7.5 % on top of 1,000, plus 2,000 whose tax is already in the price.
const mixed: TotalsLine[] = [
  { lineTotal: 1000, costTotal: 600, taxRate: 7.5, taxMode: "exclusive" },
  { lineTotal: 2000, costTotal: 1500, taxRate: 10, taxMode: "inclusive" },
];

describe("resolveTaxMode", () => {
  it.each([
    ["exclusive", "none", "exclusive"],
    ["none", "exclusive", "none"],
    ["global", "inclusive", "inclusive"],
    ["", "exclusive", "exclusive"],
    [null, "inclusive", "inclusive"],
    // a shop without a mode: the one default, for every caller
    ["global", null, DEFAULT_SHOP_TAX_MODE],
    [undefined, "", DEFAULT_SHOP_TAX_MODE],
    ["global", "global", DEFAULT_SHOP_TAX_MODE],
  ])("line %s, shop %s → %s", (line, shop, want) => {
    expect(resolveTaxMode(line, shop)).toBe(want);
  });

  it("adds no tax for a shop that set no mode", () => {
    expect(DEFAULT_SHOP_TAX_MODE).toBe("none");
  });
});

describe("calcExclusiveTax", () => {
  it.each([
    ["no discount: only the exclusive line", 3000, 0, 75],
    ["a 10 % sale discount takes 10 % off the tax", 3000, 300, 67.5],
    ["nothing sold", 0, 0, 0],
    ["a negative subtotal", -3000, 0, 0],
    ["a discount beyond the subtotal leaves no tax, not a negative one", 3000, 5000, 0],
    ["a negative discount does not raise the tax", 3000, -300, 75],
  ])("%s", (_, subtotal, discount, want) => {
    expect(calcExclusiveTax(mixed, subtotal, discount)).toBe(want);
  });

  it("counts a line without a rate as untaxed", () => {
    expect(calcExclusiveTax([{ lineTotal: 500, taxMode: "exclusive" }], 500, 0)).toBe(0);
  });
});

describe("calcSalesTotals", () => {
  it("totals a mixed sale with a percentage discount and a part payment", () => {
    expect(calcSalesTotals(mixed, { discountPercent: 10, totalDeposit: 1000 })).toEqual({
      subtotal: 3000,
      discount: 300,
      totalWithoutTax: 2700,
      tax: 67.5,
      afterTax: 2767.5,
      grandTotal: 2767.5,
      profit: 600,
      deposit: 1000,
      due: 1767.5,
      balance: 0,
      itemsCount: 2,
    });
  });

  it.each([
    ["a fixed discount wins over a percentage", { discountValue: 100, discountPercent: 50 }, 100],
    ["the percentage applies when the fixed amount is 0", { discountValue: 0, discountPercent: 50 }, 1500],
    ["a fixed discount above the subtotal is cut to it", { discountValue: 5000 }, 3000],
    ["a percentage above 100 is cut to the subtotal", { discountPercent: 150 }, 3000],
    ["a negative amount is no discount", { discountValue: -50, discountPercent: -5 }, 0],
    ["a discount is rounded to cents", { discountPercent: 33.3333 }, 1000],
  ])("%s", (_, options, want) => {
    expect(calcSalesTotals(mixed, options).discount).toBe(want);
  });

  it("gives no discount when the subtotal is negative", () => {
    const totals = calcSalesTotals([{ lineTotal: -200, costTotal: 0 }], { discountValue: 50 });
    expect(totals).toMatchObject({ subtotal: -200, discount: 0, tax: 0, grandTotal: -200, due: 0 });
  });

  it("gives change back as balance when more is paid than the total", () => {
    const totals = calcSalesTotals(mixed, { totalDeposit: 3100 });
    expect(totals).toMatchObject({ grandTotal: 3075, deposit: 3100, due: 0, balance: 25 });
  });

  it("resolves a line's global mode with the shop's", () => {
    const line = { lineTotal: 1000, costTotal: 0, taxRate: 5, taxMode: "global" };
    expect(calcSalesTotals([line], { globalTaxMode: "exclusive" }).tax).toBe(50);
    expect(calcSalesTotals([line], { globalTaxMode: "inclusive" }).tax).toBe(0);
    expect(calcSalesTotals([line]).tax).toBe(0);
  });

  it("rounds each line before adding, and counts every line given", () => {
    const lines = [
      { lineTotal: 0.005, costTotal: 0 },
      { lineTotal: 0.005, costTotal: 0 },
      { lineTotal: 0, costTotal: 0 },
      { lineTotal: Number.NaN, costTotal: 0 },
    ];
    expect(calcSalesTotals(lines)).toMatchObject({ subtotal: 0.02, grandTotal: 0.02, itemsCount: 4 });
  });
});

describe("saleProfit", () => {
  it.each([
    ["unit costs with many decimals round to cents", [{ lineTotal: 1000, costTotal: 6 * 166.6666666667 }], 0, 0],
    ["the sale discount comes off", [{ lineTotal: 100, costTotal: 33.333 }], 10, 56.67],
    ["a negative discount is not added", [{ lineTotal: 100, costTotal: 33.333 }], -10, 66.67],
    ["a loss stays a loss", [{ lineTotal: 100, costTotal: 120.005 }], 0, -20.01],
  ])("%s", (_, lines, discount, want) => {
    expect(saleProfit(lines, discount)).toBe(want);
  });

  it("is the profit the totals report", () => {
    expect(calcSalesTotals(mixed, { discountValue: 123.45 }).profit).toBe(saleProfit(mixed, 123.45));
  });
});
