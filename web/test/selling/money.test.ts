import { afterEach, describe, expect, it } from "vitest";
import { formatReceiptMoney, Helpers, percentOf, roundMoney } from "../../src/selling/money";
import { useShopStore } from "../../src/identity/shopStore";

afterEach(() => useShopStore.getState().setCurrency(null));

describe("Helpers.currencyFormat", () => {
  it.each([
    [12500, "NGN", "₦12,500"],
    [12500.5, "NGN", "₦12,500.50"],
    [1234567.891, "NGN", "₦1,234,567.89"],
    [0.1 + 0.2, "NGN", "₦0.30"],
    [0, "NGN", "₦0"],
    [-0, "NGN", "₦0"],
    [999, "GBP", "£999"],
    [1000.25, "EUR", "€1,000.25"],
    // no symbol known: the code itself
    [2500, "XYZ", "XYZ2,500"],
    // not a currency code at all: the stored text, never an exception
    [10, "naira", "naira10"],
    [Number.NaN, "NGN", "₦0"],
  ])("%s %s → %s", (amount, currency, want) => {
    expect(Helpers.currencyFormat(amount, currency)).toBe(want);
  });

  it("uses the selected shop's currency when none is given", () => {
    useShopStore.getState().setCurrency("GBP");
    expect(Helpers.currencyFormat(40)).toBe("£40");
    expect(Helpers.currencyFormat(40, "")).toBe("£40");
  });
});

describe("roundMoney", () => {
  it.each([
    [1.005, 1.01],
    [-1.005, -1.01],
    [-2.345, -2.35],
    [2.675, 2.68],
    [0.1 + 0.2, 0.3],
    [1.0049, 1],
    [12500.5, 12500.5],
    [Number.NaN, 0],
    [Number.POSITIVE_INFINITY, 0],
    [Number.NEGATIVE_INFINITY, 0],
  ])("%s → %s", (value, want) => {
    expect(roundMoney(value)).toBe(want);
  });

  it("never gives a negative zero", () => {
    expect(Object.is(roundMoney(-0.001), 0)).toBe(true);
  });
});

describe("percentOf", () => {
  it.each([
    [2300, 25, 575],
    [1000.01, 50, 500.01],
    [333.33, 33.3, 111],
    [0, 75, 0],
  ])("%s × %s%% → %s", (total, percent, want) => {
    expect(percentOf(total, percent)).toBe(want);
  });
});

describe("formatReceiptMoney", () => {
  it.each([
    ["₦", 12500, "₦ 12,500.00"],
    ["₦", 12500.5, "₦ 12,500.50"],
    ["₦", 1.005, "₦ 1.01"],
    ["₦", 1234567.891, "₦ 1,234,567.89"],
    ["$", -3.5, "−$ 3.50"],
    ["₦", null, "₦ 0.00"],
    ["₦", undefined, "₦ 0.00"],
    ["₦", Number.NaN, "₦ 0.00"],
  ])("%s %s → %s", (currency, amount, want) => {
    expect(formatReceiptMoney(currency, amount)).toBe(want);
  });
});

describe("negative money", () => {
  // The minus sign (U+2212) stands before the currency; an amount written as zero carries no sign.
  it.each([
    [-200.05, "−₦200.05", "−₦ 200.05"],
    [-1500, "−₦1,500", "−₦ 1,500.00"],
    [-0.005, "−₦0.01", "−₦ 0.01"],
    [-0.004, "₦0.00", "₦ 0.00"],
    [-1e-13, "₦0.00", "₦ 0.00"],
    [1e-13, "₦0.00", "₦ 0.00"],
    [0, "₦0", "₦ 0.00"],
  ])("%s → %s on screens, %s on receipts", (amount, screen, receipt) => {
    expect(Helpers.currencyFormat(amount, "NGN")).toBe(screen);
    expect(formatReceiptMoney("₦", amount)).toBe(receipt);
  });
});
