// The pull repositories in both runtimes: the local database behind the test bridge, and the REST
// API of the backend double with the same rows.
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { bootedDouble } from "../support/boot";
import { control, seedId, startBackend, type DevServer } from "../support/backend";
import { memoryStorage } from "../support/storage";
import { setBridgeForTests } from "../../src/native/bridge";
import { ApiClient } from "../../src/api/client";
import { BrandsPullRepo } from "../../src/catalogue/BrandsPullRepo";
import { WishlistPullRepo } from "../../src/buying/WishlistPullRepo";
import type { NativeDouble } from "../support/nativeDouble";

let dev: DevServer;
let shop: string;
let owner: string;
let item: string | null;

const brands = [
  { id: "brand-b", name: "Zest", description: null },
  { id: "brand-a", name: "Acme", description: "Tools" },
  { id: "brand-x", name: "Gone", description: null, deleted_at: "2026-01-01T00:00:00.000Z" },
];
const lists = () => [
  { id: "list-1", shop_id: shop, created_by: owner, title: "", is_shared: 1, expected_purchase_date: "2026-12-20", updated_at: "2026-12-01T00:00:00.000Z" },
  { id: "list-2", shop_id: shop, created_by: owner, title: "Weekly", is_shared: 0, expected_purchase_date: "2026-12-21", updated_at: "2026-12-05T00:00:00.000Z" },
];
const lines = () => [
  { id: "line-2", wishlist_id: "list-1", shop_id: shop, item_id: item, quantity: 2, added_at: "2026-12-02T00:00:00.000Z" },
  { id: "line-1", wishlist_id: "list-1", shop_id: shop, item_id: item, quantity: 5, added_at: "2026-12-01T00:00:00.000Z" },
  { id: "line-x", wishlist_id: "list-1", shop_id: shop, item_id: item, quantity: 1, deleted_at: "2026-12-03T00:00:00.000Z" },
];

beforeAll(async () => {
  dev = await startBackend();
  shop = await seedId("shop:main");
  owner = await seedId("user:owner");
  const inv = await control(dev, "GET", "/rows?table=inventory");
  item = (inv.rows ?? inv)[0]?.id ?? null;
});
afterAll(async () => {
  await dev?.close();
});

const expectations = {
  brands: [
    { id: "brand-a", name: "Acme", description: "Tools" },
    { id: "brand-b", name: "Zest", description: null },
  ],
  lists: [
    { id: "list-2", title: "Weekly", isShared: false, itemCount: 0, expectedDate: "2026-12-21" },
    { id: "list-1", title: "Untitled List", isShared: true, itemCount: 2, expectedDate: "2026-12-20" },
  ],
};

async function checkBoth() {
  expect(await BrandsPullRepo.getBrands({ shopId: shop })).toEqual(expectations.brands);
  expect(await BrandsPullRepo.getBrandDescription({ id: "brand-a" })).toBe("Tools");
  expect(await BrandsPullRepo.getBrandDescription({ id: "brand-b" })).toBe("");
  expect(await WishlistPullRepo.getLists(shop)).toMatchObject(expectations.lists);
  const detail = await WishlistPullRepo.getDetail(shop, "list-1");
  expect(detail.items.map((i) => [i.id, i.quantity, typeof i.name])).toEqual([
    ["line-1", 5, "string"],
    ["line-2", 2, "string"],
  ]);
  expect(detail.itemCount).toBe(2);
  await expect(WishlistPullRepo.getDetail(shop, "nope")).rejects.toMatchObject({ code: "NOT_FOUND", message: "Restock list not found" });
}

describe("desktop: the local database", () => {
  let d: NativeDouble;
  it("reads brands and restock lists", async () => {
    d = await bootedDouble();
    try {
      const ins = (table: string, row: Record<string, unknown>) =>
        d.db.prepare(`INSERT INTO ${table} (${Object.keys(row).join(", ")}) VALUES (${Object.keys(row).map(() => "?").join(", ")})`).run(...Object.values(row));
      for (const b of brands) ins("item_brands", { ...b, shop_id: shop });
      ins("inventory", { id: item, shop_id: shop, name: "Rice 5kg", created_by: owner });
      for (const l of lists()) ins("purchase_wishlist", l);
      for (const l of lines()) ins("purchase_wishlist_items", l);
      await checkBoth();

      // Lines ready to buy at a location: a product line, a variant line, and one of a deleted product.
      ins("shop_settings", { id: "set-1", shop_id: shop, tax_mode: "exclusive" });
      ins("inventory", { id: "p2", shop_id: shop, name: "Soap", created_by: owner, tax_rate: 7.5, tax_mode: "inclusive" });
      ins("inventory", { id: "p3", shop_id: shop, name: "Old", created_by: owner, deleted_at: "2026-01-01T00:00:00.000Z" });
      ins("item_options", { id: "v1", shop_id: shop, item_id: "p2", name: "Soap 6-pack" });
      ins("item_pricing", { id: "pr1", shop_id: shop, item_id: item, selling_price: 900, cost_price: 700, is_base: 1 });
      ins("item_pricing", { id: "pr2", shop_id: shop, item_id: item, selling_price: 8500, cost_price: 6500, is_base: 0, multiplier: 10 });
      ins("item_pricing", { id: "pr3", shop_id: shop, item_id: "p2", option_id: "v1", selling_price: 3000, cost_price: 2000, is_base: 1 });
      ins("item_barcodes", { id: "bc1", shop_id: shop, item_id: "p2", option_id: "v1", barcode: "6001", is_primary: 1 });
      ins("stock_ledger", { id: "sl1", shop_id: shop, item_id: item, location_id: "loc-1", delta: 12, reason: "purchase", created_by: owner });
      ins("stock_ledger", { id: "sl2", shop_id: shop, item_id: item, location_id: "loc-2", delta: 99, reason: "purchase", created_by: owner });
      ins("purchase_wishlist", { id: "list-3", shop_id: shop, created_by: owner, expected_purchase_date: "2026-12-22" });
      ins("purchase_wishlist_items", { id: "l1", wishlist_id: "list-3", shop_id: shop, item_id: item, quantity: 4, added_at: "2026-12-01T00:00:00.000Z" });
      ins("purchase_wishlist_items", { id: "l2", wishlist_id: "list-3", shop_id: shop, item_id: "p2", option_id: "v1", quantity: 2, added_at: "2026-12-02T00:00:00.000Z" });
      ins("purchase_wishlist_items", { id: "l3", wishlist_id: "list-3", shop_id: shop, item_id: "p3", quantity: 1, added_at: "2026-12-03T00:00:00.000Z" });
      expect(await WishlistPullRepo.getSelectedItems({ shopId: shop, wishlistId: "list-3", locationId: "loc-1" })).toEqual([
        { id: item, type: "product", productId: item, name: "Rice 5kg", productName: "Rice 5kg", price: 900, cost: 700, sku: null,
          availableQty: 12, selectedQty: 4, taxRate: 0, taxMode: "exclusive", hasOtherPrices: true, expiryDate: null },
        { id: "v1", type: "variant", productId: "p2", name: "Soap 6-pack", productName: "Soap", price: 3000, cost: 2000, sku: "6001",
          availableQty: 0, selectedQty: 2, taxRate: 7.5, taxMode: "inclusive", hasOtherPrices: false, expiryDate: null },
      ]);

      d.db.exec("DROP TABLE item_brands");
      await expect(BrandsPullRepo.getBrands({ shopId: shop })).rejects.toMatchObject({ code: "DB_ERROR", message: "Error getting brands" });
    } finally {
      d.close();
    }
  });
});

describe("web: the REST API of the double", () => {
  it("reads the same answers, and wraps failures with the API's message", async () => {
    memoryStorage();
    setBridgeForTests(null);
    const s = await control(dev, "POST", "/dev-sign-in", {});
    ApiClient.configure({ baseUrl: dev.url, getAccessToken: async () => s.access_token });
    await control(dev, "POST", "/changes", {
      shop_id: shop,
      changes: [
        ...brands.map((row) => ({ table: "item_brands", row: { ...row, shop_id: shop } })),
        { table: "purchase_wishlist", row: lists()[0] },
        ...lines().map((row) => ({ table: "purchase_wishlist_items", row })),
      ],
    });
    // The double stamps updated_at itself: the second list is changed later, so it comes first.
    await new Promise((r) => setTimeout(r, 5));
    await control(dev, "POST", "/changes", { shop_id: shop, changes: [{ table: "purchase_wishlist", row: lists()[1] }] });
    await checkBoth();
    const selected = await WishlistPullRepo.getSelectedItems({ shopId: shop, wishlistId: "list-1", locationId: "nowhere" });
    expect(selected.map((l) => [l.type, l.productId, l.selectedQty, l.availableQty])).toEqual([
      ["product", item, 5, 0],
      ["product", item, 2, 0],
    ]);
    await control(dev, "POST", "/faults", { route: "rest", status: 500, message: "database down", times: 1 });
    await expect(WishlistPullRepo.getLists(shop)).rejects.toMatchObject({ code: "DB_ERROR", message: "Failed to load restock lists." });
  });
});
