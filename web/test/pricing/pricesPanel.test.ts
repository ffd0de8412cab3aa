// What the prices panel says for hand-computed tiers: a product sold singly at 1,000 (cost 800) and by
// packs of 6, 12 and 24; costs, margins and profit only for people who may see costs.
import { describe, expect, it } from "vitest";
import { createElement } from "react";
import { renderToStaticMarkup } from "react-dom/server";
import { TierList } from "../../src/pricing/PricesPanel";
import { seesCosts } from "../../src/staff/costRights";
import { ShopRightsActions } from "../../src/staff/shopRights";
import { PriceTierCheck, type PriceTier, type PriceTierValues } from "../../src/pricing/priceTierRules";
import type { Measurement } from "../../src/pricing/pricingApi";
import { changedText, costLine, formValues, pricesView, removeQuestion, tierFormView } from "../../src/pricing/pricesPanelView";

const money = (n: number) => "₦" + n.toFixed(2);
const tier = (over: Partial<PriceTier>): PriceTier => ({
  id: "t", itemId: "item", optionId: null, measurementId: null, measurementName: "", multiplier: 1, costPrice: 0, sellingPrice: 0, isBase: false, ...over,
});
const base = tier({ id: "base", measurementId: "piece", measurementName: "Piece", sellingPrice: 1000, costPrice: 800, isBase: true });
const six = tier({ id: "six", measurementId: "gone", measurementName: "", multiplier: 6, sellingPrice: 6600, costPrice: 7000 });
const carton = tier({ id: "carton", measurementId: "carton", measurementName: "Carton", multiplier: 12, sellingPrice: 11000, costPrice: 9000 });
const crate = tier({ id: "crate", measurementId: "crate", measurementName: "Crate", multiplier: 24, sellingPrice: 24000, costPrice: 0 });
const TIERS = [base, six, carton, crate];
const UNITS: Measurement[] = ["piece", "carton", "crate", "dozen"].map((id) => ({ id, name: id[0]!.toUpperCase() + id.slice(1), isSystem: true }));

describe("the rows", () => {
  it("single item and packs: items, price, price each, the saving against one by one, cost and margin", () => {
    const v = pricesView(TIERS, true, money);
    expect(v.single).toMatchObject({ unit: "Piece", price: "₦1000.00", each: null, versus: null, cost: "Cost ₦800.00 · 20% margin" });
    expect(v.packs.map((r) => [r.unit, r.items, r.price, r.each, r.versus, r.cost])).toEqual([
      // 6,600 ÷ 6 = 1,100 each: dearer than 1,000, and below its cost of 7,000.
      ["Pack", "6 items", "₦6600.00", "₦1100.00 each", "Dearer than buying singly", "Cost ₦7000.00 · selling at a loss"],
      // 11,000 ÷ 12 = 916.67; 1,000 − 916.67 = 83.33; (11,000 − 9,000) ÷ 11,000 = 18.2%.
      ["Carton", "12 items", "₦11000.00", "₦916.67 each", "Saves ₦83.33 each", "Cost ₦9000.00 · 18% margin"],
      // The same price as singly says nothing; no cost to compare gives the bare cost.
      ["Crate", "24 items", "₦24000.00", "₦1000.00 each", null, "Cost ₦0.00"],
    ]);
    expect(v.noPacks).toBeNull();
    expect(v.noSingle).toBeNull();
  });

  it("hides every cost from people who may not see costs", () => {
    const v = pricesView(TIERS, false, money);
    expect([v.single!.cost, ...v.packs.map((r) => r.cost)]).toEqual([null, null, null, null]);
    expect(v.packs[1]!.versus).toBe("Saves ₦83.33 each");
  });

  it("without packs, and without a single price", () => {
    expect(pricesView([base], true, money)).toMatchObject({
      packs: [],
      noPacks: { title: "No pack prices yet", text: "Sell by the carton, crate or dozen? The till charges the pack price when someone buys that many." },
    });
    const noBase = pricesView([carton], true, money);
    expect(noBase.single).toBeNull();
    expect(noBase.noSingle).toBe("This product has no single item price yet. Edit the product to set one.");
    expect(noBase.packs[0]!.versus).toBeNull();
  });

  it.each<[number, number, string]>([
    [1000, 800, "Cost ₦800.00 · 20% margin"],
    [350, 350, "Cost ₦350.00 · 0% margin"],
    [349.99, 350, "Cost ₦350.00 · selling at a loss"],
    [0, 0, "Cost ₦0.00"],
    [0, 50, "Cost ₦50.00 · selling at a loss"],
    [3, 1, "Cost ₦1.00 · 67% margin"],
  ])("price %d, cost %d: %s", (price, cost, text) => expect(costLine(price, cost, money)).toBe(text));

  it("a pack of 3 at 1,000 against 350 singly saves 16.67 each, to the cent", () => {
    const three = tier({ id: "three", measurementName: "Bundle", multiplier: 3, sellingPrice: 1000 });
    expect(pricesView([{ ...base, sellingPrice: 350 }, three], false, money).packs[0]).toMatchObject({ each: "₦333.33 each", versus: "Saves ₦16.67 each" });
  });

  it("asks before removing, naming the unit", () => {
    expect(removeQuestion(carton)).toBe("Remove the Carton price?");
    expect(removeQuestion(six)).toBe("Remove the Pack price?");
  });
});

describe("the form", () => {
  const form = (editing: PriceTier | null, values: PriceTierValues, canSeeCosts = true, tiers = TIERS) =>
    tierFormView({
      editing, tiers, measurements: UNITS, values, canSeeCosts, money,
      check: PriceTierCheck.run(values, { tiers, editing, base, offeredMeasurementIds: UNITS.map((u) => u.id), canSeeCosts }),
    });

  it("a new pack with a blank cost: units left, what buying singly costs, the cost it will use, the summary and profit", () => {
    const v = form(null, { measurementId: "dozen", pack: "12", price: "11,000", cost: "" }, true, [base, crate]);
    expect(v).toEqual({
      title: "New pack price", isBase: false, units: [UNITS[1], UNITS[3]], noUnitLeft: null,
      priceHint: "For the whole pack", singly: "Buying 12 singly costs ₦12000.00.",
      costHint: "What the whole pack costs you", blankCost: "Left blank, we'll use ₦9600.00 (12 × ₦800.00).",
      // 11,000 − 9,600 = 1,400, 12.7% of the price.
      summary: "12 of Dozen for ₦11000.00 · ₦916.67 each", profit: "₦1400.00 profit on each sale · 13%", note: null, submit: "Add",
    });
  });

  it("the single item price: one item, its own hints and the note that it shows everywhere", () => {
    const values = formValues(base, true);
    expect(values).toEqual({ measurementId: "piece", pack: "1", price: "1000", cost: "800" });
    expect(form(base, { ...values, price: "1200" })).toMatchObject({
      title: "Single item price", isBase: true, priceHint: "For one item", singly: null, costHint: "What one costs you",
      summary: "₦1200.00 each", profit: "₦400.00 profit on each sale · 33%",
      note: "This is the product's main price. It shows everywhere the product does.", submit: "Save",
    });
  });

  it("editing a pack without the right to see costs: no cost field, no profit, the pack's unit kept", () => {
    const values = formValues(carton, false);
    expect(values).toEqual({ measurementId: "carton", pack: "12", price: "11000", cost: "" });
    expect(form(carton, { ...values, price: "10500" }, false)).toMatchObject({
      title: "Carton price", units: [UNITS[1]], costHint: null, blankCost: null, profit: null, summary: "12 of Carton for ₦10500.00 · ₦875.00 each",
    });
  });

  it("a pack whose unit is gone keeps showing it by its tier's name", () => {
    expect(form(six, formValues(six, true)).units).toEqual([{ id: "gone", name: "Pack", isSystem: false }]);
  });

  it("says when every unit already has a price", () => {
    const taken = [base, carton, crate, tier({ id: "dz", measurementId: "dozen", measurementName: "Dozen", multiplier: 6, sellingPrice: 5000 })];
    expect(form(null, formValues(null, true), true, taken)).toMatchObject({ units: [], noUnitLeft: "Every unit already has a price here.", summary: null, profit: null });
  });

  it("a price changed on another device is named with the server's figures", () => {
    const now = { ...carton, sellingPrice: 10000 };
    expect(changedText(now, true, money)).toBe("It's now ₦10000.00 for 12 items, cost ₦9000.00 on another device. What you typed is still here: check it, then save again.");
    expect(changedText({ ...base, sellingPrice: 1100 }, false, money)).toBe("It's now ₦1100.00 on another device. What you typed is still here: check it, then save again.");
  });
});

describe("the panel on screen", () => {
  const render = (permissions: Record<string, number>, role = "cashier") => {
    ShopRightsActions.set("shop", { permissions, setup: [], role });
    return renderToStaticMarkup(createElement(TierList, {
      state: { tiers: TIERS, loading: false, loadError: null, busy: false }, variants: [], optionId: null, onVariant: () => {},
      canSeeCosts: seesCosts("shop"), onEdit: () => {}, onRemove: () => {},
    }));
  };

  it("shows costs and margins to people who may read the finances, and to the owner", () => {
    for (const html of [render({ inventory: 15, finances: 1 }), render({}, "owner")]) expect(html).toContain("Cost ₦9,000 · 18% margin");
  });

  it("hides them from everyone else, prices and savings still shown", () => {
    const html = render({ inventory: 15, finances: 0 });
    expect(html).not.toContain("Cost ");
    expect(html).not.toContain("margin");
    for (const text of ["Single item", "Pack prices", "Carton", "12 items", "₦916.67 each", "Saves ₦83.33 each"]) expect(html).toContain(text);
  });
});
