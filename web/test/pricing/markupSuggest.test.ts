// Markup chips, the note on a typed price, the cost-change suggestion, the guessed cost and the unit
// cost calculator, with their texts as the screens show them.
import { describe, expect, it } from "vitest";
import { MarkupSuggest } from "../../src/pricing/markupSuggest";
import { PricingView } from "../../src/pricing/pricingView";
import { DEFAULT_PRICING_SETTINGS, type PricingSettings } from "../../src/pricing/pricingSettings";

const settings = (over: Partial<PricingSettings> = {}): PricingSettings => ({ ...DEFAULT_PRICING_SETTINGS, ...over });
const tied = (value: number, supplierId: string) => ({ id: `m-${value}`, value, supplierId, supplierName: "Dangote" });

describe("markup chips", () => {
  it("offer the list ascending at the shop's round step", () => {
    expect(MarkupSuggest.chips(1000, settings()).map((c) => c.label)).toEqual(["×1.20 · ₦1,200", "×1.30 · ₦1,300", "×1.40 · ₦1,400", "×1.50 · ₦1,500"]);
    expect(MarkupSuggest.chips(333, settings({ roundStep: "none" })).map((c) => c.price)).toEqual([399.6, 432.9, 466.2, 499.5]);
  });

  it("put the supplier's markup first, then the last used, never one twice, at most four", () => {
    const s = settings({ markups: [...DEFAULT_PRICING_SETTINGS.markups, tied(1.8, "sup-1")], lastMarkup: 1.8 });
    expect(MarkupSuggest.chips(100, s, "sup-1").map((c) => c.markup)).toEqual([1.8, 1.2, 1.3, 1.4]);
    expect(MarkupSuggest.chips(100, settings({ lastMarkup: 1.4 })).map((c) => c.markup)).toEqual([1.4, 1.2, 1.3, 1.5]);
    expect(MarkupSuggest.chips(100, s, "another").map((c) => c.markup)).toEqual([1.8, 1.2, 1.3, 1.4]);
  });

  it("need a cost above 0", () => {
    expect(MarkupSuggest.chips(0, settings())).toEqual([]);
  });

  it.each<[string, number, number, string | null]>([
    ["below cost", 1000, 900, "Below cost"],
    ["a chip's price", 1000, 1300, "23% margin"],
    ["any other price", 1000, 1250, "×1.25 · 20% margin"],
    ["no price typed", 1000, 0, null],
  ])("the note for %s", (_what, cost, price, note) => {
    expect(MarkupSuggest.priceNote(cost, price, MarkupSuggest.chips(cost, settings()))).toBe(note);
  });
});

describe("cost-change suggestion", () => {
  it.each<[string, [number, number, number, number], string | null]>([
    ["a dearer cost keeps the markup", [800, 1000, 880, 1000], "Cost up 10% · new price ₦1,100?"],
    ["a cheaper cost", [1000, 1500, 900, 1500], "Cost down 10% · new price ₦1,350?"],
    ["the suggestion is the price already", [800, 1000, 880, 1100], null],
    ["a change that rounds to 0%", [1000, 1300, 1004, 1000], null],
    ["no old price", [800, 0, 880, 1000], null],
    ["the same cost", [800, 1000, 800, 900], null],
  ])("%s", (_what, [oldCost, oldPrice, newCost, current], label) => {
    expect(MarkupSuggest.costChange(oldCost, oldPrice, newCost, current, { roundStep: "auto" })?.label ?? null).toBe(label);
  });
});

describe("guessed cost and the unit cost calculator", () => {
  it("fills a blank or zero cost from the price, keeps a typed one", () => {
    const guess = PricingView.costGuess(1000, null, 65);
    expect(guess).toMatchObject({ auto: true, cost: 650, label: "Auto · 65% of price · ₦650" });
    expect(guess.shares.map((s) => s.label)).toEqual(["50% · ₦500", "60% · ₦600", "65% · ₦650", "70% · ₦700", "75% · ₦750", "80% · ₦800"]);
    expect(PricingView.costGuess(1000, 0, 70)).toMatchObject({ auto: true, cost: 700 });
    expect(PricingView.costGuess(1000, 420, 70)).toMatchObject({ auto: false, cost: 420 });
    // A percent out of range falls back to the default share.
    expect(PricingView.costGuess(1000, null, 0)).toMatchObject({ cost: 650, label: "Auto · 65% of price · ₦650" });
    const blank = PricingView.costGuess(null, null, 65);
    expect([blank.label, blank.cost, blank.shares[0]!.label]).toEqual(["Auto · 65% of price", null, "50%"]);
  });

  it.each<[number | null, number | null, string, string]>([
    [1200, 12, "₦1,200 for 12 units · ₦100 each", "Use ₦100"],
    [1000, 3, "₦1,000 for 3 units · ₦333.33 each", "Use ₦333.33"],
    [500, 1, "₦500 for 1 unit · ₦500 each", "Use ₦500"],
    [500, 2.5, "Enter what you paid and how many", "Use cost"],
    [null, 4, "Enter what you paid and how many", "Use cost"],
    [500, 0, "Enter what you paid and how many", "Use cost"],
  ])("%s paid for %s", (total, qty, text, fill) => {
    const calc = PricingView.calculator(total, qty);
    expect([calc.text, calc.fillLabel]).toEqual([text, fill]);
  });
});
