import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { resetAllStores } from "../../src/state/resets";
import { LineNote, lineAsTyped, linesAsTyped } from "../../src/selling/cartLine";
import { ProductSelectorActions as A, useProductSelectorStore } from "../../src/selling/cartStore";
import { CartDrafts } from "../../src/selling/cartDrafts";
import { cartTotals } from "../../src/selling/cartTotals";
import { SaleDiscountRules, type SaleDiscount } from "../../src/selling/cartDiscount";
import { SelectorCampaigns, type OfferRow } from "../../src/selling/cartOffers";
import { SelectorSortRules } from "../../src/selling/cartSort";
import { HeldStockHelpers } from "../../src/selling/cartHeldStock";
import { FavouritesRules } from "../../src/selling/cartFavourites";
import { VariantSheet } from "../../src/selling/cartVariants";
import type { KeyValue } from "../../src/staff/webStorage";
import type { CartKind, SelectorItem } from "../../src/selling/cartTypes";

const row = (over: Partial<SelectorItem> = {}): SelectorItem => ({
  id: "rice", name: "Rice", price: 1000, cost: 700, priceMin: null, priceMax: null, sku: "2000000000015", hasVariants: false,
  qty: 7, taxRate: 0, taxMode: "none", img_path: null, img_blurhash: null, categoryId: null, stockAlert: 3, hasOtherPrices: true,
  pricingTiers: [
    { id: "t1", multiplier: 1, selling_price: 1000, cost: 700, name: "", is_base: true },
    { id: "t6", multiplier: 6, selling_price: 5400, cost: 3900, name: "Pack of 6", is_base: false },
  ],
  discountType: null, discountValue: null, discountEndsAt: null, dealBuyQty: null, dealFreeQty: null, ...over,
});

const line = (id = "rice", kind: CartKind = "SALES") => useProductSelectorStore.getState().carts[kind].selectedProductMap[id]!;
const lines = (kind: CartKind = "SALES") => {
  const c = useProductSelectorStore.getState().carts[kind];
  return c.selectedProductIds.map((id) => c.selectedProductMap[id]!);
};
const total = (kind: CartKind = "SALES") => cartTotals(lines(kind), { globalTaxMode: "none" }).subtotal;

beforeEach(() => resetAllStores());

describe("quantity, tiers and stock", () => {
  it("five units cost five base prices; the sixth switches to the pack; back to five reverts", () => {
    A.setScanQty(5);
    A.addToCart(row(), "SALES");
    expect([line().selectedQty, line().price, line().selectedPricingId, total()]).toEqual([5, 1000, null, 5000]);
    A.updateProductQty("rice", 1, "SALES");
    expect([line().price, line().cost, line().selectedPricingId, line().selectedPriceMultiplier, line().selectedBulkPrice, total()]).toEqual([900, 650, "t6", 6, 5400, 5400]);
    A.updateProductQty("rice", -1, "SALES");
    expect([line().price, line().cost, line().selectedPricingId, line().selectedPriceMultiplier, total()]).toEqual([1000, 700, null, null, 5000]);
  });

  it.each<[CartKind, string | number, number]>([
    ["SALES", "12", 7],
    ["SALES", 3.9, 3],
    ["SALES", "-4", 0],
    ["SALES", "", 0],
    ["SALES", "abc", 0],
    ["PURCHASES", "12", 12],
  ])("%s: typing %j leaves %i", (kind, typed, want) => {
    A.addToCart(row(), kind);
    A.typeSafeUpdateProductQty("rice", typed, kind);
    expect(line("rice", kind).selectedQty).toBe(want);
    expect(lines(kind)).toHaveLength(1);
  });

  it("a typed 0 keeps the line for nothing; a step to 0 removes it; steps stop at stock", () => {
    A.addToCart(row(), "SALES");
    A.addToCart(row({ id: "beans", name: "Beans", price: 500, pricingTiers: [] }), "SALES");
    A.typeSafeUpdateProductQty("rice", 0, "SALES");
    const t = cartTotals(lines(), { globalTaxMode: "none" });
    expect([lines().length, t.subtotal, t.itemsCount]).toEqual([2, 500, 1]);
    A.updateProductQty("beans", -1, "SALES");
    expect(lines().map((l) => l.id)).toEqual(["rice"]);
    A.typeSafeUpdateProductQty("rice", 6, "SALES");
    A.updateProductQty("rice", 5, "SALES");
    expect(line().selectedQty).toBe(7);
  });

  it("sold-out and held rows stay out at the till; a scan quantity is used once", () => {
    expect(A.addToCart(row({ qty: 0 }), "SALES")).toEqual({ ok: false, message: "Rice is sold out" });
    A.setHoldLookup((item) => (item === "rice" ? { holderFirstName: "Ada", note: "for Mrs Obi" } : null));
    expect(A.addToCart(row(), "SALES").message).toBe("On hold · Ada: for Mrs Obi. This item is on hold and can't be sold.");
    A.setHoldLookup(() => null);
    A.setScanQty(3);
    A.addToCart(row(), "SALES");
    A.addToCart(row(), "SALES");
    expect([line().selectedQty, useProductSelectorStore.getState().scanQty]).toEqual([4, null]);
    // Purchases take stock that is not there yet.
    expect(A.addToCart(row({ qty: 0 }), "PURCHASES").ok).toBe(true);
  });

  it("free units stay within the line, and a pack loses its price when they cut the paid units", () => {
    A.setScanQty(6);
    A.addToCart(row(), "SALES");
    A.setFreeQty("rice", 9, "SALES");
    expect(line().freeQty).toBe(6);
    A.setFreeQty("rice", 1, "SALES");
    expect([line().freeQty, line().price, line().selectedPricingId, total()]).toEqual([1, 1000, null, 5000]);
  });

  it("a hand-chosen pack needs its units and reverts with a message when they drop", () => {
    const plain = row({ pricingTiers: [] });
    A.setScanQty(5);
    A.addToCart(plain, "SALES");
    const pack = row().pricingTiers[1]!;
    expect(A.setSelectedPriceItemData("rice", pack, "SALES")).toEqual({ ok: false, message: "Minimum quantity for this price is 6" });
    A.updateProductQty("rice", 1, "SALES");
    expect(A.setSelectedPriceItemData("rice", pack, "SALES").ok).toBe(true);
    expect([line().price, line().cost, line().selectedBulkPrice, total()]).toEqual([900, 650, 5400, 5400]);
    expect(A.updateProductQty("rice", -1, "SALES").message).toBe("Quantity too low, price reverted to unit price");
    expect([line().price, line().selectedPricingId, total()]).toEqual([1000, null, 5000]);
  });
});

describe("campaign or deal, per line", () => {
  // 10 % off, or buy 2 get 1 free: whichever total is lower.
  const offer = { discountType: "percentage", discountValue: 10, dealBuyQty: 2, dealFreeQty: 1, pricingTiers: [], qty: 50 };
  it.each<[number, number]>([
    [2, 1800],
    [3, 2000],
    [7, 5000],
  ])("%i units cost %i", (units, want) => {
    A.setScanQty(units);
    A.addToCart(row(offer), "SALES");
    expect(total()).toBe(want);
  });

  it("picks the largest discount on the base price and the largest free share, ties to the lower campaign id", () => {
    const o = (campaignId: string, campaignType: string, campaignValue: number | null, more: Partial<OfferRow> = {}): OfferRow => ({
      itemId: "i", campaignId, campaignType, campaignValue, itemType: null, itemValue: null, endsAt: `end-${campaignId}`, buyQty: null, freeQty: null, ...more,
    });
    const rows = [
      o("c3", "percentage", 10),
      o("c2", "fixed", 50, { itemType: "fixed", itemValue: 100 }),
      o("c1", "percentage", 5, { itemValue: 10 }),
      o("c9", "fixed", 5000),
      o("c5", "multibuy", null, { buyQty: 3, freeQty: 1 }),
      o("c4", "multibuy", null, { buyQty: 2, freeQty: 1 }),
      o("c6", "multibuy", null, { buyQty: 4, freeQty: 2 }),
    ];
    // On 1,000: 10 % = 100, 100 fixed = 100, c1's own 10 % = 100, 5,000 fixed is cut to 1,000.
    expect(SelectorCampaigns.choose(rows, 1000)).toEqual({ discountType: "fixed", discountValue: 5000, discountEndsAt: "end-c9", dealBuyQty: 2, dealFreeQty: 1 });
    expect(SelectorCampaigns.choose(rows.filter((r) => r.campaignId !== "c9"), 1000)).toMatchObject({ discountType: "percentage", discountValue: 10, discountEndsAt: "end-c1" });
    expect(SelectorCampaigns.choose([], 1000).discountType).toBeNull();
  });
});

describe("the cart across a restart", () => {
  function memory(): KeyValue & { data: Map<string, string> } {
    const data = new Map<string, string>();
    return { data, getItem: (k) => data.get(k) ?? null, setItem: (k, v) => void data.set(k, v), removeItem: (k) => void data.delete(k) };
  }
  const owner = { userId: "u1", shopId: "s1", kind: "SALES" as const };

  it("writes every change, restores into an empty cart only, and forgets an emptied cart", () => {
    const kv = memory();
    const stop = CartDrafts.watch(owner, kv);
    A.setScanQty(6);
    A.addToCart(row(), "SALES");
    A.setLineNote("rice", "  IMEI 3568 ", "SALES");
    A.addToCart(row({ id: "beans", name: "Beans", pricingTiers: [] }), "SALES");
    stop();
    expect(kv.data.has("cart:u1:s1:SALES")).toBe(true);

    resetAllStores();
    const stop2 = CartDrafts.watch(owner, kv);
    expect(lines().map((l) => [l.id, l.selectedQty, l.lineNote, l.selectedPricingId])).toEqual([["rice", 6, "IMEI 3568", "t6"], ["beans", 1, null, null]]);
    A.clearCart("SALES");
    expect(kv.data.has("cart:u1:s1:SALES")).toBe(false);
    stop2();

    // Another user's draft does not reach this cart, and a cart in use is not overwritten.
    kv.setItem("cart:u2:s1:SALES", "{not json");
    A.addToCart(row({ id: "beans", name: "Beans", pricingTiers: [] }), "SALES");
    CartDrafts.watch({ ...owner, userId: "u2" }, kv)();
    expect(lines().map((l) => l.id)).toEqual(["beans"]);
  });
});

describe("small rules", () => {
  it.each<[string | null, string | null]>([
    ["  hello  ", "hello"],
    ["   ", null],
    [null, null],
    ["a".repeat(600), "a".repeat(500)],
    ["a".repeat(499) + " b", "a".repeat(499)],
    ["😀".repeat(501), "😀".repeat(500)],
  ])("note %#", (text, want) => {
    expect(LineNote.clean(text)).toBe(want);
  });

  // A line's figures follow its box: the typed quantity priced as the line would be (the pack from
  // six), and no figure at all for a box emptied or refused, never one from its first keys ("2" of
  // "2.5") or from the quantity the line held before.
  it.each<[string | undefined, CartKind, number | null]>([
    [undefined, "SALES", 1000],
    ["3", "SALES", 3000],
    ["6", "SALES", 5400],
    ["1,5", "SALES", null],
    ["2.5", "SALES", null],
    ["", "SALES", null],
    ["8", "SALES", null],
    ["8", "PURCHASES", 7400],
    ["2.", "PURCHASES", null],
  ])("a line of one whose box holds %j (%s) totals %j", (text, kind, want) => {
    A.addToCart(row(), kind);
    const typed = lineAsTyped(line("rice", kind), text, kind);
    expect(typed && cartTotals([typed], { globalTaxMode: "none" }).subtotal).toBe(want);
    expect(linesAsTyped(lines(kind), text === undefined ? {} : { rice: text }, kind) === null).toBe(want === null);
  });

  it("the cart's lines stay the same array while no box changes them", () => {
    A.addToCart(row(), "SALES");
    expect(linesAsTyped(lines(), { rice: "1" }, "SALES")).toEqual(lines());
    const held = lines();
    expect(linesAsTyped(held, {}, "SALES")).toBe(held);
  });

  it.each<[string, Parameters<typeof SelectorSortRules.press>, ReturnType<typeof SelectorSortRules.press>]>([
    ["till default flips", [null, "best_selling", "SALES"], { kind: "best_selling", dir: "asc" }],
    ["back to the default is none", [{ kind: "best_selling", dir: "asc" }, "best_selling", "SALES"], null],
    ["another kind starts ascending", [null, "price", "SALES"], { kind: "price", dir: "asc" }],
    ["best-selling starts descending", [{ kind: "price", dir: "asc" }, "best_selling", "PURCHASES"], { kind: "best_selling", dir: "desc" }],
    ["purchases default to name", [null, "name", "PURCHASES"], { kind: "name", dir: "desc" }],
  ])("sort: %s", (_, args, want) => {
    expect(SelectorSortRules.press(...args)).toEqual(want);
  });

  it("sale discount: what applies, what a customer changes, and what it reads", () => {
    expect([SaleDiscountRules.typed("percent", 0), SaleDiscountRules.typed("percent", 101), SaleDiscountRules.typed("fixed", -5)]).toEqual([null, null, null]);
    const typed = SaleDiscountRules.typed("fixed", 500)!;
    const cust = { id: "c1", default_discount: 5 };
    expect(SaleDiscountRules.customerChosen(typed, cust)).toBe(typed);
    const def = SaleDiscountRules.customerChosen(null, cust)!;
    expect([def.type, def.value, SaleDiscountRules.label(def)]).toEqual(["percent", 5, "Customer default"]);
    expect(SaleDiscountRules.customerChosen(def, { id: "c2", default_discount: 0 })).toBeNull();
    const held: SaleDiscount = { type: "fixed", value: 200, source: "held", customerId: "c1" };
    expect(SaleDiscountRules.customerChosen(held, cust)).toBe(held);
    expect(SaleDiscountRules.customerChosen(held, { id: "c2", default_discount: 0 })).toBeNull();
    expect(SaleDiscountRules.chip(typed, (n) => `₦${n}`)).toBe("₦500 off");
    expect(SaleDiscountRules.chip(def, String)).toBe("5% discount");
    expect(SaleDiscountRules.label(SaleDiscountRules.typed("percent", 10, "Bola")!)).toBe("Approved by Bola");
    // The totals take a fixed amount or a percentage.
    A.addToCart(row({ pricingTiers: [], price: 2000 }), "SALES");
    expect(cartTotals(lines(), { globalTaxMode: "none", discount: def }).grandTotal).toBe(1900);
    expect(cartTotals(lines(), { globalTaxMode: "none", discount: typed }).grandTotal).toBe(1500);
  });

  it("held stock texts, and where they show", () => {
    const rows = [
      { itemId: "shirt", optionId: "L", qty: 2, freesAt: "2026-12-13T14:45:00.000Z" },
      { itemId: "shirt", optionId: "S", qty: 1, freesAt: "2026-12-13T14:30:00.000Z" },
      { itemId: "rice", optionId: null, qty: 3, freesAt: null },
    ];
    const tile = HeldStockHelpers.forItem(rows, "shirt")!;
    expect(HeldStockHelpers.text(tile, false, "UTC")).toBe("3 held for online orders · frees 14:30");
    expect(HeldStockHelpers.text(HeldStockHelpers.forLine(rows, "shirt", "L")!, true)).toBe("2 held");
    const rice = HeldStockHelpers.forLine(rows, "rice", null)!;
    expect(HeldStockHelpers.text(rice, false)).toBe("3 held for online orders · frees soon");
    expect(HeldStockHelpers.tip(rice)).toEqual(["Shoppers checking out online", "If they don't pay, these free up in a few minutes. You can still sell them here."]);
    expect(HeldStockHelpers.tip(tile, "UTC")[1]).toBe("If they don't pay, these free up at 14:30. You can still sell them here.");
    expect([HeldStockHelpers.shown("l1", ["l1"]), HeldStockHelpers.shown(null, []), HeldStockHelpers.shown("l2", ["l1"])]).toEqual([true, true, false]);
  });

  it("variant sheet: tabs only for several option types, search by name or barcode ignoring case", () => {
    const v = (id: string, name: string, variantType: string, sku: string | null = null) => row({ id, name, variantType, sku, productId: "shirt" });
    const rows = [v("a", "Small Red", "size", "SH-001"), v("b", "Large", "size"), v("c", "Cotton", "custom", "sh-xyz")];
    expect(VariantSheet.tabs(rows)).toEqual(["size", "custom"]);
    expect(VariantSheet.tabs(rows.slice(0, 2))).toEqual([]);
    expect(VariantSheet.filter(rows, "RED").map((r) => r.id)).toEqual(["a"]);
    expect(VariantSheet.filter(rows, "sh-").map((r) => r.id)).toEqual(["a", "c"]);
    expect(VariantSheet.filter(rows, "", "size").map((r) => r.id)).toEqual(["a", "b"]);
  });

  it("favourites: at most 24, and the strip only without filters", () => {
    const full = Array.from({ length: 24 }, (_, i) => `i${i}`);
    expect(FavouritesRules.toggle(full, "new")).toBeNull();
    expect(FavouritesRules.toggle(full, "i3")).toHaveLength(23);
    const f = { tillCart: true, searchText: " ", selectedCategories: [], selectedBrand: null, onSale: false };
    expect([FavouritesRules.stripShown(f), FavouritesRules.stripShown({ ...f, onSale: true }), FavouritesRules.stripShown({ ...f, tillCart: false })]).toEqual([true, false, false]);
  });
});

afterEach(() => vi.useRealTimers());
