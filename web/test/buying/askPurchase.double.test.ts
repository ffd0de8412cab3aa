// A purchase started from an approved please-buy request: the cart filled from the server's answer,
// and the supplier the request named taken as the till's own shop database lists it.
import { afterAll, beforeAll, beforeEach, describe, expect, it } from "vitest";
import { ApiClient } from "../../src/api/client";
import { listedAskSupplier, startPurchaseFromAsk, type AskSupplier } from "../../src/buying/askPurchase";
import { importIntoPurchaseCart } from "../../src/buying/purchaseCartImport";
import type { SelectedItem } from "../../src/buying/WishlistPullRepo";
import { useProductSelectorStore } from "../../src/selling/cartStore";
import { resetAllStores } from "../../src/state/resets";
import { control, seedId, startBackend, type DevServer } from "../support/backend";
import { bootedDouble } from "../support/boot";
import { downloadTables, shopApi } from "../support/doubleShop";
import type { NativeDouble } from "../support/nativeDouble";

const CLOSED = "5c100000-0000-4000-8000-0000000000c1";
let dev: DevServer;
let d: NativeDouble;
let SHOP: string, OWNER: string, CASHIER: string, LOCATION: string, RICE: string, OIL: string, WHOLESALE: string, GENERAL: string;
let owner = "";
let cashier = "";

beforeAll(async () => {
  dev = await startBackend();
  [SHOP, OWNER, CASHIER, LOCATION, RICE, OIL, WHOLESALE, GENERAL] = (await Promise.all(
    ["shop:main", "user:owner", "user:cashier", "location:main", "item:1", "item:2", "supplier:wholesale", "supplier:general"].map(seedId),
  )) as string[] as [string, string, string, string, string, string, string, string];
  // A supplier the shop no longer buys from.
  await control(dev, "POST", "/changes", {
    shop_id: SHOP, changes: [{ table: "suppliers", row: { id: CLOSED, shop_id: SHOP, name: "Closed Traders", is_active: 0, is_default: 0 } }],
  });
  owner = (await control(dev, "POST", "/dev-sign-in", {})).access_token;
  cashier = (await control(dev, "POST", "/dev-sign-in", { user_id: CASHIER })).access_token;
  d = await bootedDouble();
  await downloadTables(shopApi(() => dev, () => SHOP, () => owner), ["suppliers"]);
});
afterAll(async () => {
  d?.close();
  await dev?.close();
});
beforeEach(() => {
  resetAllStores();
  ApiClient.configure({ baseUrl: dev.url, getAccessToken: async () => owner });
});

/** A please-buy request the cashier sends to the owner, who approves it. */
async function approvedAsk(payload: Record<string, unknown>): Promise<string> {
  const post = async (token: string, path: string, body: unknown) => {
    const res = await fetch(`${dev.url}/v1/shops/${SHOP}/asks${path}`, {
      method: "POST", headers: { Authorization: `Bearer ${token}`, "Content-Type": "application/json" }, body: JSON.stringify(body),
    });
    const text = await res.text();
    expect(res.ok, text).toBe(true);
    return JSON.parse(text);
  };
  const sent = await post(cashier, "", { kind: "purchase_request", to: OWNER, payload });
  const id = String(sent.ask?.id ?? sent.id);
  await post(owner, `/${id}/done`, {});
  return id;
}

const held = (id: string): SelectedItem => ({
  id, type: "product", productId: id, name: "held", productName: "held", price: 1, cost: 1, sku: null,
  availableQty: 0, selectedQty: 2, taxRate: 0, taxMode: "none", hasOtherPrices: false, expiryDate: null,
});
const cartLines = () => {
  const c = useProductSelectorStore.getState().carts.PURCHASES;
  return c.selectedProductIds.map((id) => [id, c.selectedProductMap[id]!.selectedQty]);
};

describe("a purchase from an approved request", () => {
  it("adds only products not already in the cart, keeps an expiry day set, and names the request's supplier", async () => {
    importIntoPurchaseCart([held(RICE)], "replace", {});
    const ask = await approvedAsk({
      supplierId: WHOLESALE,
      items: [{ itemId: RICE, optionId: null, qty: 6, expiry: "2027-02-01" }, { itemId: OIL, optionId: null, qty: 3, expiry: "2027-03-01" }],
    });
    const r = await startPurchaseFromAsk(SHOP, ask, LOCATION, { [RICE]: "2027-01-15" });
    expect(cartLines()).toEqual([[RICE, 2], [OIL, 3]]);
    expect([r.added, r.expiryDays]).toEqual([1, { [RICE]: "2027-01-15", [OIL]: "2027-03-01" }]);
    expect(await listedAskSupplier(SHOP, r.supplier)).toMatchObject({ id: WHOLESALE, name: "Adebayo Wholesale", isDefault: false });
  });

  it("takes the named supplier only as the shop's database lists it", async () => {
    // The inactive supplier is on the till, so only its state keeps it out.
    expect(d.db.prepare("SELECT is_active FROM suppliers WHERE id = ?").get(CLOSED)).toEqual({ is_active: 0 });
    const named = (id: string | null, name: string): AskSupplier => ({ id, name, phone: "", email: "" });
    const cases: Array<[AskSupplier | null, unknown]> = [
      [named(GENERAL, "General supplier"), { id: GENERAL, isDefault: true }],
      [named(CLOSED, "Closed Traders"), null],
      [named(null, "Market stall"), null],
      [named("removed-supplier", "Adebayo Wholesale"), null],
      [null, null],
    ];
    for (const [asked, want] of cases) {
      const got = await listedAskSupplier(SHOP, asked);
      if (want === null) expect(got, asked?.name).toBeNull();
      else expect(got, asked?.name).toMatchObject(want as object);
    }
  });

  it("an open request fills nothing and says why", async () => {
    const res = await fetch(`${dev.url}/v1/shops/${SHOP}/asks`, {
      method: "POST", headers: { Authorization: `Bearer ${cashier}`, "Content-Type": "application/json" },
      body: JSON.stringify({ kind: "purchase_request", to: OWNER, payload: { items: [{ itemId: OIL, optionId: null, qty: 1 }] } }),
    });
    const sent = await res.json();
    await expect(startPurchaseFromAsk(SHOP, String(sent.ask?.id ?? sent.id), LOCATION, {})).rejects.toMatchObject({ message: expect.stringContaining("Failed to get selected items") });
    expect(cartLines()).toEqual([]);
  });
});
