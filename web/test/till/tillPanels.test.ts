import { beforeEach, describe, expect, test } from "vitest";
import { useAddSalesUiStore } from "../../src/selling/checkoutStore";
import { resetAllStores } from "../../src/state/resets";
import { typeDiscount } from "../../src/till/CartPanel";
import { SaleDiscountRules } from "../../src/selling/cartDiscount";
import { ProductSelectorActions, useProductSelectorStore } from "../../src/selling/cartStore";
import { TillQtyTyping, emptiedBoxHoldText, useTillQtyTexts } from "../../src/till/tillQtyTyping";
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
  const said = (applying: boolean, type: "percent" | "fixed" = "percent") => SaleDiscountRules.refusal(type, shown(), 2000, money, applying);

  // The text stays exactly as typed; what cannot be a discount is refused beside the field, never
  // stripped or cut into another number ("1.2.3" once applied 1.23).
  test.each([
    ["2.5", 2.5, null, null],
    ["2.", 2, null, null],
    ["0.05", 0.05, null, null],
    ["99.50", 99.5, null, null],
    ["5%", 5, null, null],
    ["100", 100, null, null],
    ["", 0, null, "Enter a discount above 0"],
    ["0", 0, null, "Enter a discount above 0"],
    ["1.2.3", 0, "Type the discount as a number, like 10", "Type the discount as a number, like 10"],
    ["12a", 0, "Type the discount as a number, like 10", "Type the discount as a number, like 10"],
    ["1,000", 1000, "A discount can't be more than 100%", "A discount can't be more than 100%"],
    ["150", 150, "A discount can't be more than 100%", "A discount can't be more than 100%"],
  ])("a percentage typed %j key by key reads %d, said while typing %j and on Apply %j", (keys, value, typing, applying) => {
    for (const key of keys) typeDiscount(shown() + key);
    if (keys === "") typeDiscount("");
    expect(shown()).toBe(keys);
    expect(useAddSalesUiStore.getState().value).toBe(value);
    expect(said(false)).toBe(typing);
    expect(said(true)).toBe(applying);
  });

  test.each([
    ["1,500", null],
    ["2000", null],
    ["2000.50", "A discount can't be more than the sale's ₦2000"],
    ["12.345", "Use at most 2 decimals"],
    ["1,5", "Type the discount as a number, like 10"],
    ["5%", "Type the discount as a number, like 10"],
  ])("an amount typed %j on a sale of 2000 is refused on Apply with %j", (text, refusal) => {
    typeDiscount(text);
    expect(said(true, "fixed")).toBe(refusal);
  });
});

describe("the till's quantity boxes", () => {
  beforeEach(() => {
    resetAllStores();
    ProductSelectorActions.addToCart(row({ id: "rice", qty: 10 }), "SALES");
    ProductSelectorActions.updateProductQty("rice", 1, "SALES");
  });
  const qty = () => useProductSelectorStore.getState().carts.SALES.selectedProductMap.rice!.selectedQty;

  // What is typed stays in the box until it is taken; more than the stock or letters are refused with
  // a sentence and hold the charge back, where they once became the stock or 0 without a word.
  test.each([
    ["7", 7, null],
    ["0", 0, null],
    ["10", 10, null],
    ["", 2, null],
    ["50", 2, "Only 10 in stock"],
    ["5a", 2, "Whole numbers only"],
    ["-1", 2, "Whole numbers only"],
    ["2.5", 2, "Whole numbers only"],
    ["1,5", 2, "Whole numbers only"],
    ["1,500", 2, "Only 10 in stock"],
  ])("%j typed and left: the line holds %d, and charging says %j", (text, held, said) => {
    TillQtyTyping.type("rice", text);
    TillQtyTyping.settle("rice");
    expect(qty()).toBe(held);
    expect(useTillQtyTexts.getState().texts.rice).toBe(said === null ? undefined : text);
    expect(TillQtyTyping.refusal("rice")).toBe(said);
    expect(TillQtyTyping.settleAll()).toBe(said);
  });

  test("a refused box asks for the focus; leaving takes what reads and keeps what is refused; the displays follow what reads", () => {
    ProductSelectorActions.addToCart(row({ id: "salt", name: "Salt", qty: 5 }), "SALES");
    const lines = () => { const c = useProductSelectorStore.getState().carts.SALES; return c.selectedProductIds.map((id) => c.selectedProductMap[id]!); };
    TillQtyTyping.type("rice", "3");
    TillQtyTyping.type("salt", "2.5");
    expect(TillQtyTyping.shownLines(lines()).map((l) => [l.id, l.selectedQty, l.price * l.selectedQty])).toEqual([["rice", 3, 3000], ["salt", 1, 1000]]);
    expect(TillQtyTyping.settleAll()).toBe("Whole numbers only");
    expect(useTillQtyTexts.getState().asked).toBe("salt");
    TillQtyTyping.answered("salt");
    expect(useTillQtyTexts.getState().asked).toBeNull();
    expect(qty()).toBe(3);
    TillQtyTyping.type("rice", "4");
    TillQtyTyping.leave();
    expect(qty()).toBe(4);
    expect(useTillQtyTexts.getState().texts).toEqual({ salt: "2.5" });
    const now = lines();
    expect(TillQtyTyping.shownLines(now)).toBe(now);
  });

  // A scanner's burst into the line's own box: its first keys type, the box is put back as it was, and
  // the scanned unit goes onto the line. What the box then shows is what the line holds and sells.
  test.each<[string, string | undefined, number, string | undefined]>([
    ["nothing typed", undefined, 3, undefined],
    ["3 typed and not left", "3", 4, undefined],
    ["the box emptied", "", 3, undefined],
    ["a quantity the line refuses gives way", "2.5", 3, undefined],
    ["one typed over a line of two", "1", 2, undefined],
  ])("%s, then the line's code scanned into its box", (_what, typed, sells, text) => {
    if (typed !== undefined) TillQtyTyping.type("rice", typed);
    const shown = typed ?? String(qty());
    TillQtyTyping.type("rice", `${shown}40063`);
    TillQtyTyping.putBack("rice", shown);
    expect(useTillQtyTexts.getState().texts.rice).toBe(typed);
    TillQtyTyping.beforeScanAdds("rice");
    ProductSelectorActions.addToCart(row({ id: "rice", qty: 10 }), "SALES");
    expect(useTillQtyTexts.getState().texts.rice).toBe(text);
    expect(qty()).toBe(sells);
    expect(TillQtyTyping.settleAll()).toBeNull();
    expect(qty()).toBe(sells);
  });

  // Charging shows an emptied box's line at its quantity again on the pay sheet before anything is
  // taken; a hold takes the cart at once, so it stops first, the box at the line's quantity again.
  test.each<[string, Record<string, string>, string | null, string | null, Record<string, string>]>([
    ["an emptied box", { rice: "" }, emptiedBoxHoldText(2), "rice", {}],
    ["a refused box says its own sentence first", { rice: "", salt: "2.5" }, "Whole numbers only", "salt", { salt: "2.5" }],
    ["a quantity typed is taken and held", { rice: "4" }, null, null, {}],
  ])("holding with %s", (_what, typed, said, asked, left) => {
    ProductSelectorActions.addToCart(row({ id: "salt", name: "Salt", qty: 5 }), "SALES");
    for (const [id, text] of Object.entries(typed)) TillQtyTyping.type(id, text);
    expect(TillQtyTyping.settleForHold()).toBe(said);
    expect(useTillQtyTexts.getState().asked).toBe(asked);
    expect(useTillQtyTexts.getState().texts).toEqual(left);
    // Asked again with the box as it now shows, the hold goes on.
    if (asked === "rice") expect(TillQtyTyping.settleForHold()).toBeNull();
  });

  test("charging takes a quantity typed and never left; a step gives the box back to the line", () => {
    TillQtyTyping.type("rice", "4");
    expect(TillQtyTyping.settleAll()).toBeNull();
    expect(qty()).toBe(4);
    TillQtyTyping.type("rice", "400");
    TillQtyTyping.drop("rice");
    expect(TillQtyTyping.settleAll()).toBeNull();
    expect(qty()).toBe(4);
  });
});
