import { beforeEach, describe, expect, test } from "vitest";
import { useAddSalesUiStore } from "../../src/selling/checkoutStore";
import { resetAllStores } from "../../src/state/resets";
import { typeDiscount } from "../../src/till/CartPanel";
import { lineFromRow } from "../../src/selling/cartLine";
import { benchRow } from "../../src/selling/checkoutAutomation";
import type { SelectorItem } from "../../src/selling/cartTypes";
import { itemDetailRows } from "../../src/till/ItemDetails";
import { campaignTag, tileStock } from "../../src/till/tillText";

const money = (n: number) => `₦${n}`;
const row = (p: Partial<SelectorItem>): SelectorItem => ({ ...benchRow("rice", 1000), name: "Rice", qty: 12, ...p });
const packs = [
  { id: "base", multiplier: 1, selling_price: 1000, cost: 800, name: "", is_base: 1 },
  { id: "six", multiplier: 6, selling_price: 5400, cost: 4800, name: "", is_base: 0 },
];

describe("till panels", () => {
  test.each([
    [{ hasVariants: true, qty: 0 }, "Variants"],
    [{ qty: 7 }, "7 left"],
    [{ qty: 0 }, "Out of stock"],
    [{ qty: -2 }, "Out of stock"],
  ])("a tile with %o reads %s", (p, text) => {
    expect(tileStock(row(p))).toBe(text);
  });

  test("the campaign tag names the offer the line's price actually uses", () => {
    expect(campaignTag(lineFromRow(row({ discountType: "percentage", discountValue: 12.6 }), 1, "SALES"), money)).toBe("13% off");
    expect(campaignTag(lineFromRow(row({ discountType: "fixed", discountValue: 150 }), 1, "SALES"), money)).toBe("₦150 off");
    // A buy-2-get-1 deal is cheaper than 10 % off at three units: the line uses the deal, no tag.
    const both = row({ discountType: "percentage", discountValue: 10, dealBuyQty: 2, dealFreeQty: 1 });
    expect(campaignTag(lineFromRow(both, 3, "SALES"), money)).toBeNull();
    expect(campaignTag(lineFromRow(row({}), 1, "SALES"), money)).toBeNull();
  });

  test("item details: the pack tier in force, free units, offers, tax, and cost only for those who see finances", () => {
    const line = { ...lineFromRow(row({ sku: "6001", pricingTiers: packs, taxRate: 7.5, taxMode: "exclusive", discountType: "percentage", discountValue: 5, dealBuyQty: 2, dealFreeQty: 1 }), 6, "SALES"), freeQty: 1 };
    const rows = itemDetailRows(line, money, false, "none");
    expect(rows).toEqual([
      ["Barcode", "6001"],
      ["Price", "₦1000 each"],
      ["Selling at", "Pack of 6 · ₦900 each"],
      ["Pack of 6", "₦5400"],
      ["In stock", "12"],
      ["In this cart", "6 (1 free)"],
      ["On sale", "5% off"],
      ["Deal", "Buy 2, get 1 free"],
      ["Tax", "7.5% added"],
    ]);
    expect(itemDetailRows(line, money, true, "none").at(-1)).toEqual(["Cost", "₦0 each"]);
  });
});

describe("the sale discount field", () => {
  beforeEach(() => resetAllStores());
  /** What the field draws: each keystroke hands the field's text plus the key to its change handler. */
  const shown = () => useAddSalesUiStore.getState().discountText;

  test.each([
    ["2.5", "2.5", 2.5],
    ["2.", "2.", 2],
    ["0.05", "0.05", 0.05],
    ["99.50", "99.50", 99.5],
    ["1,000", "1,000", 1000],
    ["1.2.3", "1.23", 1.23],
    ["5%", "5", 5],
    ["", "", 0],
  ])("typing %j key by key shows %j and applies %d", (keys, text, value) => {
    for (const key of keys) typeDiscount(shown() + key);
    if (keys === "") typeDiscount("");
    expect(shown()).toBe(text);
    expect(useAddSalesUiStore.getState().value).toBe(value);
  });
});
