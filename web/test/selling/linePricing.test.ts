import { describe, expect, it } from "vitest";
import { BulkPricingHelpers, roundUnitPrice, type PricingTier } from "../../src/selling/bulkPricing";
import { ProductSelectorHelpers as H, type PricedLine } from "../../src/selling/linePricing";

const tier = (multiplier: number, selling_price: number, is_base = false, cost = 0): PricingTier => ({
  id: `t${multiplier}`,
  multiplier,
  selling_price,
  cost,
  name: is_base ? "" : `Pack of ${multiplier}`,
  is_base,
});
// A unit at 1,000; a pack of 6 at 5,400 (900 a unit); a pack of 12 at 9,600 (800 a unit).
const tiers = [tier(1, 1000, true, 600), tier(6, 5400, false, 3000), tier(12, 9600, false, 5400)];

const line = (fields: Partial<PricedLine> = {}): PricedLine => ({
  selectedQty: 1,
  freeQty: 0,
  price: 1000,
  basePrice: 1000,
  cost: 600,
  baseCost: 600,
  ...fields,
});

describe("roundUnitPrice", () => {
  it.each([
    [1000 / 6, 170],
    [900, 900],
    [0.1 * 3 * 100, 30],
    [0.01, 10],
    [0, 0],
    [-5, 0],
    [Number.NaN, 0],
    [Number.POSITIVE_INFINITY, 0],
  ])("%s → %s", (x, want) => {
    expect(roundUnitPrice(x)).toBe(want);
  });
});

describe("BulkPricingHelpers", () => {
  it.each([
    [0, "t1", 1000, "t1"],
    [5, "t1", 1000, "t6"],
    [6, "t6", 900, "t12"],
    [11, "t6", 900, "t12"],
    [12, "t12", 800, undefined],
    [500, "t12", 800, undefined],
  ])("%s units: tier %s at %s a unit, next %s", (qty, active, unit, next) => {
    expect(BulkPricingHelpers.getActiveTier(qty, tiers)?.id).toBe(active);
    expect(BulkPricingHelpers.getEffectiveUnitPrice(qty, tiers)).toBe(unit);
    expect(BulkPricingHelpers.getNextTier(qty, tiers)?.id).toBe(next);
  });

  it("rounds a pack's unit price up to the next 10, never the base price", () => {
    const odd = [tier(1, 1001, true), tier(6, 1000)];
    expect(BulkPricingHelpers.getEffectiveUnitPrice(6, odd)).toBe(170);
    expect(BulkPricingHelpers.getEffectiveUnitPrice(1, odd)).toBe(1001);
  });

  it("finds the base price without a marked base, without tiers, and with a pack of 0", () => {
    expect(BulkPricingHelpers.getBaseTierPrice([tier(6, 6000), tier(12, 9600)])).toBe(1000);
    expect(BulkPricingHelpers.getBaseTierPrice([])).toBe(0);
    expect(BulkPricingHelpers.getBaseTierPrice([tier(0, 750, true)])).toBe(750);
    expect(BulkPricingHelpers.getEffectiveUnitPrice(3, [tier(0, 750, true)])).toBe(750);
    expect(BulkPricingHelpers.getActiveTier(3, [])).toBeUndefined();
  });

  it("prefers the base tier over another tier of the same size", () => {
    const same = [tier(1, 1200), { ...tier(1, 1000, true), id: "base" }];
    expect(BulkPricingHelpers.getActiveTier(1, same)?.id).toBe("base");
  });

  it("has bulk pricing only with more than one tier", () => {
    expect(BulkPricingHelpers.hasBulkPricing([tiers[0]!])).toBe(false);
    expect(BulkPricingHelpers.hasBulkPricing(tiers)).toBe(true);
    expect(BulkPricingHelpers.hasBulkPricing(null)).toBe(false);
  });
});

describe("campaignUnitPrice", () => {
  it.each([
    ["percentage", 10, 900],
    ["fixed", 50, 950],
    ["fixed", 1500, 0],
    ["percentage", 150, 0],
    [null, 10, 1000],
    ["percentage", null, 1000],
    ["", 10, 1000],
  ])("%s %s → %s", (type, value, want) => {
    expect(H.campaignUnitPrice(1000, type, value)).toBe(want);
  });
});

describe("pricedTotal", () => {
  // 8 paid units with the pack of 6 in force: one pack and two loose units at the base price.
  const pack = line({ selectedQty: 8, price: 900, selectedPriceMultiplier: 6, selectedBulkPrice: 5400 });

  it.each([
    ["no campaign", {}, 5400 + 2 * 1000],
    ["a fixed 50 a unit takes 300 off the pack", { discountType: "fixed", discountValue: 50 }, 5100 + 2 * 950],
    ["10 % off pack and loose units", { discountType: "percentage", discountValue: 10 }, 4860 + 2 * 900],
    ["free units leave a whole pack", { freeQty: 2 }, 5400],
    ["a fixed discount above the pack price", { discountType: "fixed", discountValue: 1000 }, 0],
  ])("pack line, %s", (_, fields, want) => {
    expect(H.pricedTotal({ ...pack, ...fields })).toBe(want);
  });

  it.each([
    ["unit price times paid units", line({ selectedQty: 3, freeQty: 1 }), 2000],
    ["campaign on the unit price", line({ selectedQty: 3, discountType: "percentage", discountValue: 10 }), 2700],
    ["more free units than units charge nothing", line({ selectedQty: 2, freeQty: 5 }), 0],
    ["a pack of 0 is no pack", line({ selectedQty: 2, selectedPriceMultiplier: 0, selectedBulkPrice: 5400 }), 2000],
  ])("%s", (_, l, want) => {
    expect(H.pricedTotal(l)).toBe(want);
  });
});

describe("buy 2 get 1 against a campaign", () => {
  const deal = { selectedQty: 7, dealBuyQty: 2, dealFreeQty: 1 };

  it.each([
    // 7 units: 2 deal units, 5 paid = 5,000
    ["10 % off (6,300): the deal is cheaper", line({ ...deal, discountType: "percentage", discountValue: 10 }), 2, 5000],
    ["40 % off (4,200): the campaign is cheaper", line({ ...deal, discountType: "percentage", discountValue: 40 }), 0, 4200],
    ["a tie (7 × 500 = 5 × 700) keeps the campaign", line({ ...deal, price: 700, basePrice: 700, discountType: "fixed", discountValue: 200 }), 0, 3500],
    ["no campaign: the deal", line(deal), 2, 5000],
    ["hand-given free units first: 5 paid give 1 deal unit", line({ ...deal, freeQty: 2 }), 1, 4000],
    ["a deal of 0 free is no deal", line({ ...deal, dealFreeQty: 0 }), 0, 7000],
    ["a deal of 0 to buy is no deal", line({ ...deal, dealBuyQty: 0 }), 0, 7000],
  ])("%s", (_, l, free, total) => {
    expect(H.dealFree(l)).toBe(free);
    expect(H.lineFreeQty(l)).toBe((l.freeQty ?? 0) + free);
    expect(H.calcLineTotal(l)).toBe(total);
  });

  it("re-prices the deal line at the tier of its fewer paid units", () => {
    // 12 units buy the pack of 12 (9,600); buy 3 get 1 frees 3, and 9 paid units fall to the pack of 6.
    const l = H.applyQtyPricing(line({ selectedQty: 12, pricingTiers: tiers, dealBuyQty: 3, dealFreeQty: 1 }));
    expect(H.pricedTotal(l)).toBe(9600);
    const charged = H.chargedLine(l);
    expect(charged).toMatchObject({ freeQty: 3, selectedPriceMultiplier: 6, selectedBulkPrice: 5400 });
    expect(H.calcLineTotal(l)).toBe(5400 + 3 * 1000);
    expect(l.freeQty).toBe(0); // the cart's line itself is left as it was
  });
});

describe("applyQtyPricing", () => {
  it.each([
    ["5 units: the base price", 5, 0, { price: 1000, cost: 600, selectedPricingId: null, selectedPriceMultiplier: null }],
    [
      "the sixth unit switches to the pack",
      6,
      0,
      { price: 900, cost: 500, selectedPricingId: "t6", selectedPricingName: "Pack of 6", selectedPriceMultiplier: 6, selectedBulkPrice: 5400 },
    ],
    ["a free unit leaves 5 paid: back to the base", 6, 1, { price: 1000, freeQty: 1, selectedPricingId: null, selectedBulkPrice: null }],
    ["free units are held to the line's units", 5, 9, { freeQty: 5, price: 1000 }],
    ["negative free units are 0", 6, -2, { freeQty: 0, price: 900 }],
  ])("%s", (_, selectedQty, freeQty, want) => {
    const start = line({ selectedQty, freeQty, pricingTiers: tiers, selectedPricingId: "t12", selectedPriceMultiplier: 12, selectedBulkPrice: 9600 });
    expect(H.applyQtyPricing(start)).toMatchObject(want);
  });

  it("prices a pack of 6 at 1,000 at 170 a unit and keeps the pack price for the total", () => {
    const l = H.applyQtyPricing(line({ selectedQty: 8, pricingTiers: [tier(1, 200, true), tier(6, 1000)] }));
    expect(l).toMatchObject({ price: 170, selectedBulkPrice: 1000, selectedPriceMultiplier: 6 });
    expect(H.pricedTotal(l)).toBe(1000 + 2 * 1000);
  });

  it.each([
    [5, true],
    [1, true],
    [0, false],
    [6, false],
  ])("a hand-chosen pack of 6 without tiers at %s units reverts: %s", (selectedQty, reverts) => {
    const start = line({ selectedQty, price: 900, cost: 500, selectedPricingId: "t6", selectedPriceMultiplier: 6, selectedBulkPrice: 5400 });
    expect(H.qtyPricingReverts(start)).toBe(reverts);
    const after = H.applyQtyPricing(start);
    expect(after.price).toBe(reverts ? 1000 : 900);
    expect(after.selectedPriceMultiplier).toBe(reverts ? null : 6);
    expect(after.cost).toBe(reverts ? 600 : 500);
  });
});
