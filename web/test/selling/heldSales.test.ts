// Held sales: parking the cart, the list of ten, checking lines against today's rows, and what comes
// back on resuming (the pack price only while nothing about the item's prices moved).
import { beforeEach, describe, expect, it } from "vitest";
import { resetAllStores } from "../../src/state/resets";
import type { KeyValue } from "../../src/staff/webStorage";
import type { SaleDiscount } from "../../src/selling/cartDiscount";
import { chooseTier, lineFromRow } from "../../src/selling/cartLine";
import { ProductSelectorActions, useProductSelectorStore } from "../../src/selling/cartStore";
import type { PricingTier, SelectorItem } from "../../src/selling/cartTypes";
import { heldSalesKey, SuspendedCartResume, SuspendedCartRules } from "../../src/selling/heldSalesRules";
import { SuspendedCartFlows, useSuspendedCartsStore, type HeldPlace } from "../../src/selling/heldSalesStore";
import { TillQtyTyping } from "../../src/till/tillQtyTyping";

const place: HeldPlace = { userId: "u1", shopId: "s1", locationId: "l1" };
const PACK: PricingTier = { id: "pack6", multiplier: 6, selling_price: 5400, cost: 4800, name: "Pack of 6", is_base: false };

function row(id: string, price: number, qty: number, extra: Partial<SelectorItem> = {}): SelectorItem {
  return {
    id, name: id, price, cost: price / 2, priceMin: null, priceMax: null, sku: null, hasVariants: false, qty, taxRate: 0, taxMode: "global",
    img_path: null, img_blurhash: null, categoryId: null, stockAlert: 0, hasOtherPrices: false, pricingTiers: [], discountType: null,
    discountValue: null, discountEndsAt: null, dealBuyQty: null, dealFreeQty: null, ...extra,
  };
}

let kv: KeyValue & { m: Map<string, string> };
let rows: Map<string, SelectorItem>;
let checkout: { discount: SaleDiscount | null; customer: { id: string; name: string } | null };

const cartIds = () => useProductSelectorStore.getState().carts.SALES.selectedProductIds;
const line = (id: string) => useProductSelectorStore.getState().carts.SALES.selectedProductMap[id]!;
const held = () => useSuspendedCartsStore.getState();

beforeEach(() => {
  resetAllStores();
  const m = new Map<string, string>();
  kv = { m, getItem: (k) => m.get(k) ?? null, setItem: (k, v) => void m.set(k, v), removeItem: (k) => void m.delete(k) };
  rows = new Map();
  checkout = { discount: null, customer: null };
  SuspendedCartFlows.configure({
    storage: kv,
    rows: async (_s, _l, items, variants) => new Map([...items, ...variants].flatMap((id) => (rows.has(id) ? [[id, rows.get(id)!]] : []))),
    checkout: { read: () => checkout, reset: (start) => void (checkout = { ...start }) },
  });
});

function fill(...items: Array<[SelectorItem, number]>): void {
  for (const [r, qty] of items) {
    ProductSelectorActions.setScanQty(qty);
    ProductSelectorActions.addToCart(r, "SALES");
  }
}

describe("holding a sale", () => {
  it("an empty cart is not held; a full one is parked with its discount and customer and the cart starts again", () => {
    expect(SuspendedCartFlows.suspend(place)).toEqual({ ok: false, message: "Cart is empty — nothing to suspend" });
    fill([row("rice", 1200, 10), 2], [row("salt", 350, 5), 1]);
    checkout = { discount: { type: "percent", value: 5, source: "typed" }, customer: { id: "c1", name: "Ngozi" } };
    expect(SuspendedCartFlows.suspend(place, 1000)).toEqual({ ok: true, message: "Sale suspended" });
    expect(cartIds()).toEqual([]);
    expect(checkout).toEqual({ discount: null, customer: null });
    const stored = JSON.parse(kv.m.get("suspended-carts:u1:s1:l1")!);
    expect(stored).toHaveLength(1);
    expect(stored[0]).toMatchObject({ suspendedAt: 1000, shopId: "s1", locationId: "l1", customer: { id: "c1" }, discount: { value: 5 } });
    expect(stored[0].items.map((i: Record<string, unknown>) => [i.id, i.suspendedQty, i.availableQtyAtSuspension])).toEqual([["rice", 2, 10], ["salt", 1, 5]]);
    expect(stored[0].items[0]).not.toHaveProperty("selectedQty");
  });

  // The till joins its quantity boxes: a held sale takes what they show, and a refused one holds nothing.
  it.each([
    ["3", true, "Sale suspended", [], [["rice", 3]]],
    ["2.5", false, "Whole numbers only", ["rice"], []],
    ["11", false, "Only 10 in stock", ["rice"], []],
  ])("%j typed into the box and never left: held %s, saying %j", (text, ok, message, left, stored) => {
    SuspendedCartFlows.configure({ checkout: { read: () => checkout, reset: (start) => void (checkout = { ...start }), settle: TillQtyTyping.settleAll } });
    fill([row("rice", 1200, 10), 1]);
    TillQtyTyping.type("rice", text);
    expect(SuspendedCartFlows.suspend(place)).toEqual({ ok, message });
    expect(cartIds()).toEqual(left);
    const kept = JSON.parse(kv.m.get("suspended-carts:u1:s1:l1") ?? "[]");
    expect(kept.flatMap((c: { items: Array<{ id: string; suspendedQty: number }> }) => c.items.map((i) => [i.id, i.suspendedQty]))).toEqual(stored);
  });

  it("an eleventh held sale pushes out the oldest", () => {
    for (let i = 1; i <= 11; i++) {
      fill([row(`item${i}`, 100, 5), 1]);
      SuspendedCartFlows.suspend(place, i);
    }
    SuspendedCartFlows.load(place);
    expect(held().carts.map((c) => c.suspendedAt)).toEqual([11, 10, 9, 8, 7, 6, 5, 4, 3, 2]);
    // Another user, shop or location sees none of them.
    SuspendedCartFlows.load({ ...place, locationId: "l2" });
    expect(held().carts).toEqual([]);
  });
});

describe("opening and resuming a held sale", () => {
  async function holdAndOpen(...items: Array<[SelectorItem, number]>): Promise<string> {
    fill(...items);
    SuspendedCartFlows.suspend(place);
    const id = JSON.parse(kv.m.get(heldSalesKey("u1", "s1", "l1"))!)[0].id as string;
    await SuspendedCartFlows.select(place, id);
    return id;
  }

  it("marks gone, reduced and repriced lines; resuming skips and trims them", async () => {
    rows.set("rice", row("rice", 1200, 1)).set("salt", row("salt", 400, 9)).set("oil", row("oil", 900, 4));
    await holdAndOpen([row("rice", 1200, 10), 3], [row("salt", 350, 9), 2], [row("gone", 50, 9), 1], [row("oil", 900, 4), 2]);
    const cart = held().selectedCart!;
    expect(cart.isStale).toBe(true);
    expect(cart.items.map((i) => [i.id, i.isUnavailable, i.qtyReduced, i.priceChanged])).toEqual([
      ["rice", false, true, false], ["salt", false, false, true], ["gone", true, false, false], ["oil", false, false, false],
    ]);
    expect(SuspendedCartFlows.resume(place)).toEqual({ ok: true, message: "1 item removed — no longer available" });
    expect(cartIds()).toEqual(["rice", "salt", "oil"]);
    expect([line("rice").selectedQty, line("salt").selectedQty, line("salt").price]).toEqual([1, 2, 400]);
    expect(kv.m.has(heldSalesKey("u1", "s1", "l1"))).toBe(false);
  });

  it("a held sale whose only item was deleted resumes nothing and leaves the list", async () => {
    await holdAndOpen([row("gone", 50, 9), 1]);
    expect(SuspendedCartFlows.resume(place)).toEqual({ ok: false, message: "No available items to resume in this cart" });
    expect(cartIds()).toEqual([]);
    SuspendedCartFlows.load(place);
    expect(held().carts).toEqual([]);
  });

  it("brings the customer back with the discount marked as the held one for that customer", async () => {
    rows.set("rice", row("rice", 1200, 10));
    checkout = { discount: { type: "fixed", value: 100, source: "typed" }, customer: { id: "c1", name: "Ngozi" } };
    await holdAndOpen([row("rice", 1200, 10), 1]);
    expect(SuspendedCartFlows.resume(place).message).toBe("Sale resumed");
    expect(checkout).toEqual({ customer: { id: "c1", name: "Ngozi" }, discount: { type: "fixed", value: 100, source: "held", customerId: "c1" } });
  });

  it("a failed read says so and leaves the held sale in the list", async () => {
    fill([row("rice", 1200, 10), 1]);
    SuspendedCartFlows.suspend(place);
    SuspendedCartFlows.configure({ rows: async () => Promise.reject(new Error("disk")) });
    SuspendedCartFlows.load(place);
    expect(await SuspendedCartFlows.select(place, held().carts[0]!.id)).toEqual({ ok: false, message: "Could not load cart details. Please try again." });
    SuspendedCartFlows.load(place);
    expect(held().carts).toHaveLength(1);
  });
});

describe("a held pack price", () => {
  // Six units sold at the pack price of 5,400 (900 a unit) against a base price of 1,000.
  const packLine = () => {
    const l = lineFromRow(row("soda", 1000, 20, { pricingTiers: [] }), 6, "SALES");
    const chosen = chooseTier(l, PACK);
    if ("error" in chosen) throw new Error(chosen.error);
    return SuspendedCartRules.toItem(chosen.line);
  };
  it.each([
    ["no tiers now, base price unchanged: keeps the pack", [], 1000, 900, "pack6"],
    ["tiers now exist: priced from them", [{ ...PACK, id: "pack6b" }, { ...PACK, id: "base", multiplier: 1, selling_price: 1000, is_base: true }], 1000, 900, "pack6b"],
    ["base price changed: the new base price", [], 1100, 1100, null],
  ] as const)("%s", (_what, tiers, basePrice, unit, tierId) => {
    const item = SuspendedCartRules.verify(packLine(), row("soda", basePrice, 20, { pricingTiers: [...tiers] }));
    const back = SuspendedCartResume.toLine(item)!;
    expect([back.price, back.selectedPricingId]).toEqual([unit, tierId]);
  });
});
