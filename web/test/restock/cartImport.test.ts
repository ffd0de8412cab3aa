import { beforeEach, describe, expect, it } from "vitest";
import { importIntoPurchaseCart, PurchaseCartImport, type CartImportMode } from "../../src/buying/purchaseCartImport";
import type { SelectedItem } from "../../src/buying/WishlistPullRepo";
import { useProductSelectorStore } from "../../src/selling/cartStore";
import { resetAllStores } from "../../src/state/resets";

const item = (id: string, qty: number, expiryDate: string | null = null): SelectedItem => ({
  id, type: "product", productId: id, name: id.toUpperCase(), productName: id.toUpperCase(), price: 500, cost: 300, sku: null,
  availableQty: 0, selectedQty: qty, taxRate: 0, taxMode: "none", hasOtherPrices: false, expiryDate,
});

// The cart holds 2 of "a" (expiring 1 May); the list has 3 of "a" (expiring 9 May) and 1 of "b".
function cartWithA() {
  useProductSelectorStore.setState({ carts: { ...useProductSelectorStore.getState().carts, PURCHASES: { selectedProductIds: [], selectedProductMap: {} } } });
  importIntoPurchaseCart([item("a", 2)], "replace", {});
  return useProductSelectorStore.getState().carts.PURCHASES;
}
const LIST = [item("a", 3, "2027-05-09"), item("b", 1, "2027-06-01")];

describe("importing a list into the purchase cart", () => {
  beforeEach(() => resetAllStores());

  it.each<[CartImportMode, Array<[string, number]>, number, Record<string, string>]>([
    ["merge", [["a", 5], ["b", 1]], 2, { a: "2027-05-09", b: "2027-06-01" }],
    ["replace", [["a", 3], ["b", 1]], 2, { a: "2027-05-09", b: "2027-06-01" }],
    ["skip", [["a", 2], ["b", 1]], 1, { a: "2027-05-01", b: "2027-06-01" }],
  ])("%s", (mode, lines, added, days) => {
    const cart = cartWithA();
    const r = PurchaseCartImport.apply(cart, { a: "2027-05-01" }, LIST, mode);
    expect(r.cart.selectedProductIds.map((id) => [id, r.cart.selectedProductMap[id]!.selectedQty])).toEqual(lines);
    expect(r.added).toBe(added);
    expect(r.expiryDays).toEqual(days);
    expect(r.cart.selectedProductMap.b).toMatchObject({ name: "B", cost: 300, price: 500 });
  });

  it("keeps an expiry day already set when asked to, and counts the toast's items", () => {
    const r = PurchaseCartImport.apply(cartWithA(), { a: "2027-05-01" }, LIST, "merge", true);
    expect(r.expiryDays).toEqual({ a: "2027-05-01", b: "2027-06-01" });
    expect([PurchaseCartImport.addedText(1), PurchaseCartImport.addedText(2)]).toEqual(["1 item added to cart", "2 items added to cart"]);
  });

  it("an empty cart always takes the list as it is, and the store's cart holds the result", () => {
    useProductSelectorStore.setState({ carts: { ...useProductSelectorStore.getState().carts, PURCHASES: { selectedProductIds: [], selectedProductMap: {} } } });
    const r = importIntoPurchaseCart(LIST, "skip", { stale: "2020-01-01" });
    expect(r.expiryDays).toEqual({ a: "2027-05-09", b: "2027-06-01" });
    expect(useProductSelectorStore.getState().carts.PURCHASES.selectedProductIds).toEqual(["a", "b"]);
    expect(useProductSelectorStore.getState().carts.SALES.selectedProductIds).toEqual([]);
  });
});

describe("the cart into a restock list", () => {
  it("adds the cart's quantities to products already on the list and appends the rest, with the cart's expiry days", async () => {
    const { addedToList, cartItems, CartLists } = await import("../../src/buying/cartLists");
    const cart = cartWithA();
    const items = cartItems(cart, { a: "2027-05-01" });
    expect(items).toEqual([{ itemId: "a", optionId: null, quantity: 2, expiryDate: "2027-05-01" }]);
    const list = [
      { id: "1", wishlistId: "w", itemId: "a", optionId: null, quantity: 3, name: null, variantName: null, expiryDate: null },
      { id: "2", wishlistId: "w", itemId: "a", optionId: "v", quantity: 1, name: null, variantName: null, expiryDate: "2027-01-01" },
    ];
    expect(addedToList(list, [...items, { itemId: "c", optionId: null, quantity: 4, expiryDate: null }])).toEqual([
      { itemId: "a", optionId: null, quantity: 5, expiryDate: "2027-05-01" },
      { itemId: "a", optionId: "v", quantity: 1, expiryDate: "2027-01-01" },
      { itemId: "c", optionId: null, quantity: 4, expiryDate: null },
    ]);
    const empty = { selectedProductIds: [], selectedProductMap: {} };
    expect(await CartLists.saveAsNew({ shopId: "s", userId: "u" }, empty, {}, "")).toEqual({ ok: false, message: "Cart is empty" });
    expect(await CartLists.edit({ shopId: "s", userId: "u" }, null, "  ", null)).toEqual({ ok: false, message: "Please enter a list name" });
  });
});
