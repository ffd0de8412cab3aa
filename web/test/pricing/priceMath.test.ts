// Golden tables of the price arithmetic: rounding suggested prices, markups typed as text, and the
// figures derived from a cost and a price.
import { describe, expect, it } from "vitest";
import { PriceMath } from "../../src/pricing/priceMath";
import type { RoundStep } from "../../src/pricing/priceMath";

describe("roundSelling", () => {
  it.each<[number, RoundStep, number]>([
    [49.2, "auto", 50],
    [1234, "auto", 1250],
    [10001, "auto", 10100],
    [0.004, "none", 0.01],
    // Exact multiples stay put; binary residue must not push them a step up.
    [1250, "auto", 1250],
    [0.1 + 0.2, "none", 0.3],
    [1.005, "none", 1.01],
    [999.5, "auto", 1000],
    [9999.99, "auto", 10000],
    [12, "10", 20],
    [12, "50", 50],
    [101, "100", 200],
    // Never less than one step.
    [0.5, "auto", 1],
    [3, "100", 100],
    [0, "auto", 0],
    [-5, "10", 0],
  ])("%s at %s is %s", (price, step, out) => {
    expect(PriceMath.roundSelling(price, step)).toBe(out);
  });

  it("answers none for inputs that are not finite", () => {
    expect(PriceMath.roundSelling(Number.NaN, "auto")).toBeNull();
    expect(PriceMath.roundSelling(Infinity, "auto")).toBeNull();
  });
});

describe("parseMarkup", () => {
  it.each<[string, number | null]>([
    ["30%", 1.3],
    [" 30 % ", 1.3],
    ["x2", 2],
    ["×1.35", 1.35],
    ["X1.5", 1.5],
    ["1.234", 1.234],
    ["12.5%", 1.125],
    ["1.01", 1.01],
    ["10", 10],
    ["1", null],
    ["1500%", null],
    ["10.01", null],
    ["1%", 1.01],
    ["0.4%", null],
    ["", null],
    ["abc", null],
    ["-1.5", null],
    ["1.5x", null],
  ])("%j is %s", (text, out) => {
    expect(PriceMath.parseMarkup(text)).toBe(out);
  });
});

describe("derived figures", () => {
  it.each<[string, number | null, number | null]>([
    ["unitCost 1000 / 3", PriceMath.unitCost(1000, 3), 333.3333333333],
    ["unitCost of nothing paid", PriceMath.unitCost(0, 4), 0],
    ["unitCost of a negative total", PriceMath.unitCost(-1, 4), null],
    ["unitCost of no items", PriceMath.unitCost(100, 0), null],
    ["applyMarkup 1000 × 1.3 auto", PriceMath.applyMarkup(1000, 1.3, "auto"), 1300],
    ["applyMarkup 333 × 1.25 auto", PriceMath.applyMarkup(333, 1.25, "auto"), 420],
    ["applyMarkup without a cost", PriceMath.applyMarkup(0, 1.3, "auto"), null],
    ["impliedMarkup", PriceMath.impliedMarkup(800, 1000), 1.25],
    ["impliedMarkup without a cost", PriceMath.impliedMarkup(0, 1000), null],
    ["marginPercent", PriceMath.marginPercent(800, 1000), 20],
    ["marginPercent at a loss", PriceMath.marginPercent(1200, 1000), -20],
    ["marginPercent without a price", PriceMath.marginPercent(800, 0), null],
    ["guessCost", PriceMath.guessCost(1001, 0.65), 650.65],
    ["ratioOf in range", PriceMath.ratioOf(70, 65), 0.7],
    ["ratioOf out of range", PriceMath.ratioOf(100, 65), 0.65],
    ["a NaN cost", PriceMath.marginPercent(Number.NaN, 10), null],
  ])("%s", (_what, got, out) => {
    expect(got).toBe(out);
  });
});
