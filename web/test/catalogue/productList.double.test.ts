// The browser runtime's product list, key figures, detail and the till's product lists, read from
// the double over REST.
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { control, seedId, startBackend, type DevServer } from "../support/backend";
import { ApiClient } from "../../src/api/client";
import { ProductListRemoteRepo, productListParams, PRODUCT_COLUMN_VIEW, PRODUCT_LIST_FILTERS } from "../../src/catalogue/productListRepo";
import { ProductExtrasRemoteRepo } from "../../src/catalogue/productExtrasRepo";
import { ProductSelectorRemoteRepo } from "../../src/selling/cartProductsRemote";

let dev: DevServer;
let shop: string;
let main: string;

beforeAll(async () => {
  dev = await startBackend();
  const s = await control(dev, "POST", "/dev-sign-in", {});
  ApiClient.configure({ baseUrl: dev.url, getAccessToken: async () => s.access_token });
  [shop, main] = [await seedId("shop:main"), await seedId("location:main")];
  const row = (table: string, r: Record<string, unknown>) => ({ table, row: { shop_id: shop, ...r } });
  // A tea whose code starts another product's name, and a shirt with variants stocked at a second location.
  await control(dev, "POST", "/changes", {
    shop_id: shop,
    changes: [
      row("shop_locations", { id: "loc-2", name: "Back store" }),
      row("inventory", { id: "tea", name: "Web tea", has_options: 0, is_active: 1 }),
      row("item_pricing", { id: "p-t", item_id: "tea", selling_price: 500, cost_price: 300, is_base: 1, multiplier: 1 }),
      row("item_pricing", { id: "p-t6", item_id: "tea", selling_price: 2700, cost_price: 1800, is_base: 0, multiplier: 6, measurement_id: await seedId("measure:pack") }),
      row("item_barcodes", { id: "bc-t", item_id: "tea", barcode: "WEBTEA77", is_primary: 1 }),
      row("stock_ledger", { id: "lg-t", item_id: "tea", location_id: main, delta: 5, reason: "opening_stock" }),
      row("inventory", { id: "decoy", name: "Webtea77 poster", has_options: 0, is_active: 1 }),
      row("inventory", { id: "shirt", name: "Web shirt", has_options: 1, is_active: 1 }),
      row("item_options", { id: "shirt-s", item_id: "shirt", name: "Small", is_active: 1 }),
      row("item_pricing", { id: "p-s", item_id: "shirt", option_id: "shirt-s", selling_price: 2000, cost_price: 1000, is_base: 1, multiplier: 1 }),
      row("item_pricing", { id: "p-s3", item_id: "shirt", option_id: "shirt-s", selling_price: 5400, cost_price: 3000, is_base: 0, multiplier: 3 }),
      row("item_barcodes", { id: "bc-s", item_id: "shirt", option_id: "shirt-s", barcode: "WEBSHIRT-S", is_primary: 1 }),
      row("stock_ledger", { id: "lg-s", item_id: "shirt", option_id: "shirt-s", location_id: "loc-2", delta: 4, reason: "opening_stock" }),
    ],
  });
});
afterAll(() => dev?.close());

const params = (o: { search?: string; page?: number; location?: string | null }) =>
  productListParams({
    shopId: shop, locationId: o.location ?? null, search: o.search ?? "", filters: PRODUCT_LIST_FILTERS, columns: PRODUCT_COLUMN_VIEW,
    sortKey: "name", sortDir: "asc", page: o.page ?? 1,
  });

describe("the products screen in a browser", () => {
  it("pages of 20 without repeats, a typed barcode's product first, stock at a location", async () => {
    const [p1, p2] = [await ProductListRemoteRepo.getProductList(params({})), await ProductListRemoteRepo.getProductList(params({ page: 2 }))];
    expect([p1.data.length, p1.has_more, p2.data.length]).toEqual([20, true, 20]);
    expect(p1.data.some((r) => p2.data.some((x) => x.id === r.id))).toBe(false);
    const byCode = await ProductListRemoteRepo.getProductList(params({ search: "WEBTEA77" }));
    expect(byCode.data.map((r) => r.id)).toEqual(["tea", "decoy"]);
    expect(byCode.data[0]).toMatchObject({ sku: "WEBTEA77", price: 500, stock: 5, status: "active" });
    const back = await ProductListRemoteRepo.getProductList(params({ location: "loc-2" }));
    expect(back.data.map((r) => [r.id, r.stock, r.price])).toEqual([["shirt", 4, 2000]]);
  });

  it("key figures and a product's detail at a location", async () => {
    expect(await ProductExtrasRemoteRepo.getProductKPIs({ shopId: shop, locationId: "loc-2", categoryId: null, brandId: null, status: "active" })).toEqual({
      totalProducts: 1, totalQty: 4, lowStock: 0, outOfStock: 0, expiringSoon: 0, expired: 0, revenue30d: 0, inventoryValue: 4000,
    });
    const d = await ProductExtrasRemoteRepo.getProductExtraDetails(shop, "shirt", "loc-2");
    expect(d?.variants.map((v) => [v.name, v.sku, v.stock, v.isActive])).toEqual([["Small", "WEBSHIRT-S", 4, true]]);
    expect(d?.stockByLocation).toEqual([{ locationId: "loc-2", locationName: "Back store", quantity: 4 }]);
    await expect(ProductExtrasRemoteRepo.getProductExtraDetails(shop, "nothing", null)).rejects.toThrow(/^Error getting product extra details: /);
  });
});

describe("the till's product lists in a browser", () => {
  it("a page of the till's list: stocked here only, a barcode first, its tiers", async () => {
    const here = await ProductSelectorRemoteRepo.getSalesProducts({ shopId: shop, locationId: "loc-2", kind: "SALES" });
    expect(here.data.map((r) => [r.id, r.qty, r.hasVariants])).toEqual([["shirt", 4, true]]);
    const found = await ProductSelectorRemoteRepo.getSalesProducts({ shopId: shop, locationId: null, kind: "PURCHASES", search: "WEBTEA77" });
    expect(found.data.map((r) => r.id)).toEqual(["tea", "decoy"]);
    expect(found.data[0]!.pricingTiers.map((t) => [t.multiplier, t.selling_price, t.name, t.is_base])).toEqual([[1, 500, "", true], [6, 2700, "Pack", false]]);
    const [a, b] = [
      await ProductSelectorRemoteRepo.getSalesProducts({ shopId: shop, locationId: null, kind: "PURCHASES", page: 1 }),
      await ProductSelectorRemoteRepo.getSalesProducts({ shopId: shop, locationId: null, kind: "PURCHASES", page: 2 }),
    ];
    expect([a.data.length, a.has_more, a.data.some((r) => b.data.some((x) => x.id === r.id))]).toEqual([20, true, false]);
  });

  it("by barcode, variants, a variant's other prices and fresh cart rows", async () => {
    expect(await ProductSelectorRemoteRepo.getProductByBarcode(shop, " WEBSHIRT-S ", "loc-2", "SALES")).toMatchObject({ kind: "variant", row: { id: "shirt-s", productId: "shirt", qty: 4 } });
    expect(await ProductSelectorRemoteRepo.getProductByBarcode(shop, "WEBTEA77", "loc-2", "SALES")).toEqual({ kind: "not_stocked" });
    expect(await ProductSelectorRemoteRepo.getProductByBarcode(shop, "NO/SUCH CODE", null, "PURCHASES")).toEqual({ kind: "none" });
    expect((await ProductSelectorRemoteRepo.getProductVariants(shop, "shirt", "loc-2")).map((v) => [v.name, v.qty, v.price])).toEqual([["Small", 4, 2000]]);
    expect((await ProductSelectorRemoteRepo.getNonBasePrices(shop, "shirt-s", true, "shirt")).map((t) => [t.multiplier, t.selling_price])).toEqual([[3, 5400]]);
    const fresh = await ProductSelectorRemoteRepo.refreshStock(shop, "loc-2", ["tea"], ["shirt-s"]);
    expect([...fresh].map(([id, r]) => [id, r.qty])).toEqual([["tea", 0], ["shirt-s", 4]]);
  });
});
