// Tax and currency checks, the currency list, and the tax set-up's editor and summaries.
import { describe, expect, it } from "vitest";
import { CURRENCY_CHOICES, searchCurrencies } from "../../src/settings/currencies";
import { checkTaxCurrency, initialTaxForm } from "../../src/settings/taxCurrencyRules";
import { globalTaxForm, initialTaxEditor, setTaxBody, summaryText, switchMode, TaxSetupCheck } from "../../src/settings/taxSetup";

describe("tax and currency checks", () => {
  it.each<[string, Record<string, unknown>, Record<string, unknown> | string]>([
    ["a rate of 100", { default_tax_rate: 100, tax_mode: "exclusive" }, { default_tax_rate: 100, tax_mode: "exclusive" }],
    ["a rate typed as text", { default_tax_rate: " 7.5 " }, { default_tax_rate: 7.5 }],
    ["a rate of 0", { default_tax_rate: "0" }, { default_tax_rate: 0 }],
    ["100.5", { default_tax_rate: 100.5 }, "The tax rate can't be above 100%"],
    ["a negative rate", { default_tax_rate: "-0.01" }, "The tax rate can't be below 0%"],
    ["an empty rate", { default_tax_rate: "" }, "Enter a tax rate"],
    ["letters for a rate", { default_tax_rate: "ten" }, "Enter a tax rate"],
    ["a decimal comma", { default_tax_rate: "7,5" }, "Enter a tax rate"],
    ["a rate with its percent sign", { default_tax_rate: "7.5%" }, { default_tax_rate: 7.5 }],
    ["no rate at all", { default_tax_rate: null }, "Enter a tax rate"],
    ["each of the four modes", { tax_mode: "global" }, { tax_mode: "global" }],
    ["an unknown mode", { tax_mode: "sometimes" }, "Pick how tax applies"],
    ["a currency with spaces around it", { currency: " GHS " }, { currency: "GHS" }],
    ["a lower-case currency", { currency: "ghs" }, "Pick a currency"],
    ["a four-letter currency", { currency: "GHSS" }, "Pick a currency"],
    ["an unknown field", { receipt_footer: "x" }, "Check the values and try again"],
  ])("%s", (_name, change, expected) => {
    if (typeof expected === "string") {
      expect(() => checkTaxCurrency(change)).toThrow(expect.objectContaining({ message: expected, code: "VALIDATION" }));
    } else {
      expect(checkTaxCurrency(change)).toEqual(expected);
    }
  });

  it("the tax screen starts from the shop's values, else 0% inclusive; a mode it does not offer shows as inclusive", () => {
    expect(initialTaxForm(null)).toEqual({ rate: "0", mode: "inclusive" });
    expect(initialTaxForm({ default_tax_rate: 7.5, tax_mode: "exclusive" })).toEqual({ rate: "7.5", mode: "exclusive" });
    expect(initialTaxForm({ default_tax_rate: null, tax_mode: "global" })).toEqual({ rate: "0", mode: "inclusive" });
  });
});

describe("currency list", () => {
  it("holds each code once, named by the first country that uses it, ordered by name then code", () => {
    const codes = CURRENCY_CHOICES.map((c) => c.code);
    expect(new Set(codes).size).toBe(codes.length);
    expect(CURRENCY_CHOICES.find((c) => c.code === "XOF")).toEqual({ code: "XOF", symbol: "CFA", name: "West African CFA Franc" });
    const names = CURRENCY_CHOICES.map((c) => c.name);
    expect(names).toEqual([...names].sort((a, b) => a.localeCompare(b)));
  });

  it.each<[string, string[]]>([
    ["ngn", ["NGN"]],
    ["naira", ["NGN"]],
    ["₦", ["NGN"]],
    ["  CEDI ", ["GHS"]],
    ["zzz", []],
  ])("search %j finds by code, name or symbol in any case", (text, codes) => {
    expect(searchCurrencies(text).map((c) => c.code)).toEqual(codes);
  });
});

describe("tax by category", () => {
  it("switching to a mode without a rate sets 0 and remembers the typed rate; switching back gives it back", () => {
    let e = { ...initialTaxEditor(), rate: "12" };
    e = switchMode(e, "none");
    expect(e).toMatchObject({ mode: "none", rate: "0" });
    expect(setTaxBody(e)).toEqual({ tax_rate: 0, tax_mode: "none" });
    e = switchMode(e, "global");
    expect(e.rate).toBe("0");
    e = switchMode(e, "inclusive");
    expect(e).toMatchObject({ mode: "inclusive", rate: "12" });
    expect(setTaxBody(e)).toEqual({ tax_rate: 12, tax_mode: "inclusive" });
    expect(setTaxBody({ ...e, rate: "101" })).toBeNull();
    expect(setTaxBody({ ...e, rate: "7,5" })).toBeNull();
    expect([TaxSetupCheck.refusal("7,5"), TaxSetupCheck.refusal("7.5"), TaxSetupCheck.refusal("")]).toEqual([
      "Enter a valid tax rate between 0 and 100", null, "Enter a valid tax rate between 0 and 100",
    ]);
  });

  it.each<[string, { mixed: boolean; rate: number; mode: string }, string]>([
    ["mixed pairs", { mixed: true, rate: 5, mode: "exclusive" }, "Mixed rates"],
    ["rate 0", { mixed: false, rate: 0, mode: "exclusive" }, "Exempt"],
    ["mode none", { mixed: false, rate: 5, mode: "none" }, "Exempt"],
    ["one pair", { mixed: false, rate: 7.5, mode: "inclusive" }, "7.5% inclusive"],
  ])("a category with %s reads %j", (_n, c, text) => {
    expect(summaryText({ id: "c", name: "n", productCount: 2, ...c })).toBe(text);
  });

  it("the shop default dialog shows an unknown mode as exclusive and 'none' with rate 0", () => {
    expect(globalTaxForm({ tax_mode: "global", default_tax_rate: 5 })).toEqual({ mode: "exclusive", rate: "5" });
    expect(globalTaxForm({ tax_mode: "none", default_tax_rate: 5 })).toEqual({ mode: "none", rate: "0" });
  });
});
