import { afterEach, describe, expect, it } from "vitest";
import { Helpers } from "../../src/selling/money";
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
