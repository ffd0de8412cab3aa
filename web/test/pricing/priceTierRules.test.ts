// The price tier form's rules over a product sold singly at 100 (cost 80) and by the crate of 24:
// each field's error, the warnings, the preview and what is sent.
import { describe, expect, it } from "vitest";
import { PriceTierAgree, PriceTierCheck, type PriceTier, type PriceTierContext, type PriceTierValues } from "../../src/pricing/priceTierRules";

const tier = (over: Partial<PriceTier>): PriceTier => ({
  id: "t", itemId: "item-1", optionId: null, measurementId: null, measurementName: "", multiplier: 1, costPrice: 0, sellingPrice: 0, isBase: false, ...over,
});
const base = tier({ id: "base", measurementId: "piece", measurementName: "Piece", costPrice: 80, sellingPrice: 100, isBase: true });
const crate = tier({ id: "crate", measurementId: "crate", measurementName: "Crate", multiplier: 24, costPrice: 1900, sellingPrice: 2200 });
const nameless = tier({ id: "old", measurementId: "gone", measurementName: "", multiplier: 6, costPrice: 450, sellingPrice: 560 });

const ctx = (over: Partial<PriceTierContext> = {}): PriceTierContext => ({
  tiers: [base, crate, nameless],
  editing: null,
  base,
  offeredMeasurementIds: ["piece", "crate", "carton", "dozen"],
  canSeeCosts: true,
  ...over,
});
const carton: PriceTierValues = { measurementId: "carton", pack: "12", price: "1100", cost: "" };
const run = (v: Partial<PriceTierValues>, c: Partial<PriceTierContext> = {}) => PriceTierCheck.run({ ...carton, ...v }, ctx(c));

describe("a new pack price", () => {
  it.each<[string, Partial<PriceTierValues>, string, string]>([
    ["no unit", { measurementId: null }, "measurementId", "Pick what you sell it in, like Carton or Crate"],
    ["a unit no longer offered", { measurementId: "gone" }, "measurementId", "That unit isn't available any more. Pick another"],
    ["the single item's unit", { measurementId: "piece" }, "measurementId", "That's how the single item is sold. Pick the pack's unit, like Carton"],
    ["a unit another pack uses", { measurementId: "crate" }, "measurementId", "You already have a price for that unit. Edit that one instead"],
    ["no pack size", { pack: " " }, "pack", "Enter how many single items are in it"],
    ["a fraction", { pack: "2.5" }, "pack", "Use a whole number, like 24"],
    ["a negative size", { pack: "-3" }, "pack", "Use a whole number, like 24"],
    ["one item", { pack: "1" }, "pack", "A pack holds at least 2. For one item, change the single item price"],
    ["too many", { pack: "10001" }, "pack", "That's more than 10,000. Check the number"],
    ["the crate's size", { pack: "24" }, "pack", "Your Crate price already covers 24. Use a different number"],
    ["a size of a pack whose unit is gone", { pack: "6" }, "pack", "Your other price already covers 6. Use a different number"],
    ["no price", { price: "" }, "price", "Enter the price for the whole pack"],
    ["three decimals", { price: "1100.505" }, "price", "Price must be a number, like 1500 or 1500.50"],
    ["a negative price", { price: "-1100" }, "price", "Price must be a number, like 1500 or 1500.50"],
    ["a price too high", { price: "100000001" }, "price", "That price looks too high. Check for an extra zero"],
    ["a free pack", { price: "0" }, "price", "A pack needs a price above 0"],
    ["a cost that is no number", { cost: "abc" }, "cost", "Cost must be a number, like 250 or 250.25"],
    ["a cost too high", { cost: "100,000,001" }, "cost", "That cost looks too high. Check for an extra zero"],
  ])("refuses %s", (_what, values, field, message) => {
    const check = run(values);
    expect(check.errors).toEqual({ [field]: message });
    expect(check.send).toBeNull();
  });

  it("reads typed figures with commas, spaces and the naira sign, and fills a blank cost from the single cost", () => {
    const check = run({ pack: "1,000", price: "₦ 90,000.50" });
    expect(check.errors).toEqual({});
    expect(check.send).toEqual({ kind: "create", measurementId: "carton", multiplier: 1000, price: 90000.5, cost: 80000 });
  });

  it("a pack no cheaper than buying singly is still sent, with a warning", () => {
    const check = run({ price: "1200", cost: "960" });
    expect(check.warnings).toEqual(["That's no cheaper than buying them one by one. Packs usually cost a little less"]);
    expect(check.preview).toEqual({ each: 100, savingEach: 0, cost: 960, suggestedCost: 960, profit: 240, marginPercent: 20 });
    expect(check.send).toMatchObject({ kind: "create", price: 1200, cost: 960 });
  });

  it.each<[string, Partial<PriceTierValues>, Partial<PriceTierContext>, string[], number]>([
    ["below the pack's cost", { price: "900", cost: "1000" }, {}, ["That's below the pack's cost, so you lose money on each one sold"], 1000],
    ["a blank cost without a single cost", { cost: "" }, { base: { ...base, costPrice: 0 } }, ["No cost, so its profit shows as the full price"], 0],
    ["costs hidden: the suggested cost, whatever was typed", { cost: "5" }, { canSeeCosts: false }, [], 960],
  ])("%s", (_what, values, c, warnings, cost) => {
    const check = run(values, c);
    expect(check.warnings).toEqual(warnings);
    expect(check.send).toMatchObject({ kind: "create", cost });
  });
});

describe("editing a tier", () => {
  it("the single item price keeps one item and its unit, warns at 0, and sends no size", () => {
    const check = run({ measurementId: null, pack: "", price: "0", cost: "80" }, { editing: base });
    expect(check.errors).toEqual({});
    expect(check.warnings).toEqual(["A price of 0 sells it for free"]);
    expect(check.send).toEqual({ kind: "update", id: "base", price: 0, cost: 80, multiplier: null });
    expect(run({ measurementId: null, pack: "", price: "", cost: "80" }, { editing: base }).errors).toEqual({ price: "Enter the selling price" });
    expect(run({ measurementId: null, pack: "", price: "70", cost: "80" }, { editing: base }).warnings).toEqual(["That's below cost, so you lose money on each one"]);
  });

  it.each<[string, Partial<PriceTierValues>, Partial<PriceTierContext>, object | null]>([
    ["nothing changed", { price: "2200", cost: "1900" }, {}, null],
    ["a change under half a cent", { price: "2200", cost: "1900.004" }, {}, null],
    ["the cost only", { price: "2200", cost: "1850" }, {}, { kind: "update", id: "crate", price: 2200, cost: 1850, multiplier: null }],
    ["the size", { pack: "30", price: "2200", cost: "1900" }, {}, { kind: "update", id: "crate", price: 2200, cost: 1900, multiplier: 30 }],
    ["costs hidden: the cost stays as it was", { price: "2100", cost: "1" }, { canSeeCosts: false }, { kind: "update", id: "crate", price: 2100, cost: 1900, multiplier: null }],
  ])("sends %s", (_what, values, c, send) => {
    const check = run({ measurementId: "crate", pack: "24", ...values }, { editing: crate, ...c });
    expect(check.errors).toEqual({});
    expect(check.send).toEqual(send);
  });
});

describe("agreeing with what was sent", () => {
  it("names each figure the server holds differently", () => {
    const sent = { kind: "create", measurementId: "carton", multiplier: 12, price: 1100, cost: 960 } as const;
    const held = tier({ measurementId: "carton", multiplier: 12, sellingPrice: 1100.004, costPrice: 960 });
    expect(PriceTierAgree.agrees(held, sent)).toBe(true);
    expect(PriceTierAgree.agrees({ ...held, measurementId: "dozen" }, sent)).toBe(false);
    expect(PriceTierAgree.differences({ ...held, sellingPrice: 1000, costPrice: 900, multiplier: 10 }, sent)).toEqual([
      "a price of ₦1,000",
      "a cost of ₦900",
      "10 items in the pack",
    ]);
  });
});
