// The products screen's list statement over the real local schema: ranks, filters, sorts and paging.
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { bootedDouble } from "../support/boot";
import type { NativeDouble } from "../support/nativeDouble";
import { ProductKpisDbRepo, ProductListDbRepo, productListParams, PRODUCT_COLUMN_VIEW, PRODUCT_LIST_FILTERS, stockStatus, type ProductListFilters } from "../../src/catalogue/productListRepo";
import type { ProductListParams } from "../../src/catalogue/productListSql";

const SHOP = "s1";
const NOW = Date.parse("2026-12-13T12:00:00.000Z");
const ago = (days: number) => new Date(NOW - days * 86_400_000).toISOString();

let d: NativeDouble;
beforeAll(async () => {
  d = await bootedDouble();
  const ins = (table: string, row: Record<string, unknown>) =>
    d.db.prepare(`INSERT INTO ${table} (${Object.keys(row).join(", ")}) VALUES (${Object.keys(row).map(() => "?").join(", ")})`).run(...Object.values(row));
  const item = (id: string, name: string, created: number, extra: Record<string, unknown> = {}) =>
    ins("inventory", { id, name, shop_id: SHOP, created_by: "u1", created_at: ago(created), ...extra });
  const price = (id: string, itemId: string, sell: number, cost: number, option: string | null = null) =>
    ins("item_pricing", { id, shop_id: SHOP, item_id: itemId, option_id: option, selling_price: sell, cost_price: cost, is_base: 1, multiplier: 1 });
  const stock = (itemId: string, loc: string, qty: number, option: string | null = null) =>
    ins("stock_balance_lc", { shop_id: SHOP, item_id: itemId, option_id: option, location_id: loc, quantity: qty });

  item("tea", "Green tea", 40, { low_stock_alert: 2, brand_id: "b1" });
  price("tea-p", "tea", 100, 60);
  stock("tea", "loc1", 5);
  ins("item_barcodes", { id: "bc-tea", shop_id: SHOP, item_id: "tea", barcode: "12345678", is_primary: 1 });
  // Its barcode and name both start with the tea's barcode, so the text alone would rank it first.
  item("pot", "Teapot 12345678 12345678", 3, { low_stock_alert: 10 });
  price("pot-p", "pot", 900, 500);
  stock("pot", "loc1", 4);
  ins("item_barcodes", { id: "bc-pot", shop_id: SHOP, item_id: "pot", barcode: "123456789", is_primary: 1 });

  item("shirt", "Shirt", 10, { has_options: 1 });
  ins("item_options", { id: "shirt-s", shop_id: SHOP, item_id: "shirt", name: "S" });
  ins("item_options", { id: "shirt-l", shop_id: SHOP, item_id: "shirt", name: "L" });
  price("shirt-ps", "shirt", 200, 100, "shirt-s");
  price("shirt-pl", "shirt", 400, 200, "shirt-l");
  stock("shirt", "loc1", 0, "shirt-s");
  ins("item_categories", { id: "c-old", shop_id: SHOP, name: "Old", created_at: ago(50) });
  ins("item_categories", { id: "c-wear", shop_id: SHOP, name: "Wear", created_at: ago(50) });
  ins("item_category_lists", { id: "l1", shop_id: SHOP, item_id: "shirt", category_id: "c-old", created_at: ago(9) });
  ins("item_category_lists", { id: "l2", shop_id: SHOP, item_id: "shirt", category_id: "c-wear", created_at: ago(8) });

  // One variant without a price row; stocked only at the second location, below zero.
  item("mug", "Mug", 0, { has_options: 1, tax_mode: "global" });
  ins("item_options", { id: "mug-1", shop_id: SHOP, item_id: "mug", name: "One" });
  stock("mug", "loc2", -1, "mug-1");

  item("old", "Old stock", 60, { is_active: 0 });
  item("gone", "Gone tea", 1, { deleted_at: ago(1) });
  item("other", "Other shop tea", 1, { shop_id: "s2" });

  ins("stock_batches", { id: "sb1", batch_source: "purchase", source_ledger_id: "led", shop_id: SHOP, item_id: "tea", location_id: "loc1", qty_initial: 2, qty_remaining: 2, expiry_date: ago(-10).slice(0, 10), created_by: "u1" });
  ins("stock_batches", { id: "sb2", batch_source: "purchase", source_ledger_id: "led", shop_id: SHOP, item_id: "pot", location_id: "loc1", qty_initial: 1, qty_remaining: 1, expiry_date: ago(1).slice(0, 10), created_by: "u1" });
  ins("stock_batches", { id: "sb3", batch_source: "purchase", source_ledger_id: "led", shop_id: SHOP, item_id: "pot", location_id: "loc1", qty_initial: 1, qty_remaining: 0, expiry_date: ago(-5).slice(0, 10), created_by: "u1" });
  ins("items_summary", { id: "is1", shop_id: SHOP, location_id: "loc1", item_id: "tea", total_qty_sold: 10, total_sales_amount: 1000, profit: 400 });
  ins("items_summary", { id: "is2", shop_id: SHOP, location_id: "loc2", item_id: "tea", total_qty_sold: 1, total_sales_amount: 100, profit: 40 });
  ins("item_daily_summary", { id: "ds1", shop_id: SHOP, location_id: "loc1", item_id: "shirt", date: ago(3).slice(0, 10), qty_sold: 2, sales_amount: 600, profit: 300 });
  ins("item_daily_summary", { id: "ds2", shop_id: SHOP, location_id: "loc1", item_id: "tea", date: ago(45).slice(0, 10), qty_sold: 9, sales_amount: 900, profit: 90 });
});
afterAll(() => d.close());

const ask = (o: { search?: string; filters?: Partial<ProductListFilters>; sortKey?: string; sortDir?: "asc" | "desc"; location?: string | null; page?: number; limit?: number | null; raw?: Partial<ProductListParams> }) => ({
  ...productListParams({
    shopId: SHOP, locationId: o.location ?? null, search: o.search ?? "", filters: { ...PRODUCT_LIST_FILTERS, ...o.filters },
    columns: PRODUCT_COLUMN_VIEW, sortKey: o.sortKey ?? "createdAt", sortDir: o.sortDir ?? "desc", page: o.page ?? 1, limit: o.limit,
  }),
  ...o.raw,
});
const ids = async (a: ProductListParams) => (await ProductListDbRepo.getProductList(a, NOW)).data.map((r) => r.id);

describe("the product list statement", () => {
  it.each([
    ["default: active, newest first", ask({}), ["mug", "pot", "shirt", "tea"]],
    ["exact barcode first, though the text ranks the other higher", ask({ search: "12345678" }), ["tea", "pot"]],
    ["a barcode the text misses still leads", ask({ raw: { p_search: "mug", p_barcode: "12345678" } }), ["tea", "mug"]],
    ["a name prefix", ask({ search: "te" }), ["pot", "tea"].sort()],
    ["archived", ask({ filters: { status: "archived" } }), ["old"]],
    ["one location: only products with a balance row there", ask({ location: "loc1" }), ["pot", "shirt", "tea"]],
    ["in stock", ask({ filters: { stockFilter: "in-stock" } }), ["pot", "tea"]],
    ["low stock: above 0 and at most the alert", ask({ filters: { stockFilter: "low-stock" } }), ["pot"]],
    ["out of stock: none, 0 or below", ask({ filters: { stockFilter: "out-of-stock" } }), ["mug", "shirt"]],
    ["has variants", ask({ filters: { variants: "has" } }), ["mug", "shirt"]],
    ["no variants", ask({ filters: { variants: "no" } }), ["pot", "tea"]],
    ["no sales in 30 days", ask({ filters: { performance: "no-sales" } }), ["mug", "pot", "tea"]],
    ["created in the last 7 days", ask({ filters: { createdDateKey: "last-7d" } }), ["mug", "pot"]],
    ["price range on the variants' average", ask({ filters: { priceRange: { min: 150, max: 300 } } }), ["shirt"]],
    ["any of the chosen categories", ask({ filters: { categoryIds: new Set(["c-old", "nope"]) } }), ["shirt"]],
    ["brand", ask({ filters: { brandId: "b1" } }), ["tea"]],
    ["sort by price ascending: none first", ask({ sortKey: "price", sortDir: "asc" }), ["mug", "tea", "shirt", "pot"]],
    ["sort by all-time revenue, ties by name", ask({ sortKey: "revAllTime" }), ["tea", "mug", "shirt", "pot"]],
    ["sort by 30-day sold quantity", ask({ sortKey: "sold30d" }), ["shirt", "tea", "mug", "pot"]],
    ["an unknown sort key sorts by name", ask({ sortKey: "name; DROP TABLE inventory --", sortDir: "asc" }), ["tea", "mug", "shirt", "pot"]],
  ])("%s", async (_label, a, expected) => {
    const got = await ids(a);
    expect(_label.startsWith("a name prefix") ? got.sort() : got).toEqual(expected);
  });

  it("keeps the table after an injected sort key and values, and finds nothing for a quoted search", async () => {
    expect(await ids(ask({ search: `"tea' OR 1=1 --`, raw: { p_barcode: null } }))).toEqual([]);
    expect(d.db.prepare("SELECT COUNT(*) AS n FROM inventory").get()).toEqual({ n: 7 });
  });

  it("computes the row: variants' price range, the newest category, tax mode, sales at a location", async () => {
    const rows = (await ProductListDbRepo.getProductList(ask({ sortKey: "name", sortDir: "asc" }), NOW)).data;
    const by = Object.fromEntries(rows.map((r) => [r.id, r]));
    expect(by.shirt).toMatchObject({ price: 300, cost: 150, priceMin: 200, priceMax: 400, categoryName: "Wear", variantCount: 2, stock: 0 });
    expect(by.mug).toMatchObject({ price: null, cost: null, stock: -1, taxMode: "none" });
    expect(by.tea).toMatchObject({ sku: "12345678", price: 100, soldAllTime: 11, revenueAllTime: 1100, profitAllTime: 440, sold30d: 0 });
    const atLoc1 = (await ProductListDbRepo.getProductList(ask({ location: "loc1", sortKey: "rev30d", raw: { p_item_id: "tea" } }), NOW)).data;
    expect(atLoc1).toMatchObject([{ id: "tea", soldAllTime: 10, revenueAllTime: 1000, lastSoldAt: null }]);
    const shirt30 = (await ProductListDbRepo.getProductList(ask({ sortKey: "lastSoldAt", raw: { p_item_id: "shirt" } }), NOW)).data[0];
    expect(shirt30).toMatchObject({ sold30d: 2, revenue30d: 600, profit30d: 300, lastSoldAt: ago(3).slice(0, 10) });
  });

  it("pages with one extra row, and reads every row without a limit", async () => {
    const p1 = await ProductListDbRepo.getProductList(ask({ limit: 3 }), NOW);
    const p2 = await ProductListDbRepo.getProductList(ask({ limit: 3, page: 2 }), NOW);
    expect([p1.data.map((r) => r.id), p1.has_more, p2.data.map((r) => r.id), p2.has_more]).toEqual([["mug", "pot", "shirt"], true, ["tea"], false]);
    expect((await ProductListDbRepo.getProductList(ask({ limit: null }), NOW)).data).toHaveLength(4);
  });

  it.each([
    [{ status: "archived", stock: 5, lowStockAlert: 2 }, "inactive"],
    [{ status: "active", stock: -1, lowStockAlert: 2 }, "out"],
    [{ status: "active", stock: 2, lowStockAlert: 2 }, "low"],
    [{ status: "active", stock: 3, lowStockAlert: 2 }, "ok"],
  ] as const)("stock status of %o is %s", (r, s) => expect(stockStatus(r)).toBe(s));

  it("key figures: counts by stock, batches near and past expiry, 30-day revenue, value at base cost", async () => {
    const k = (loc: string | null) => ProductKpisDbRepo.getProductKPIs({ shopId: SHOP, locationId: loc, categoryId: null, brandId: null, status: "active" }, NOW);
    expect(await k(null)).toEqual({ totalProducts: 4, totalQty: 8, lowStock: 1, outOfStock: 2, expiringSoon: 1, expired: 1, revenue30d: 600, inventoryValue: 2300 });
    expect(await k("loc1")).toMatchObject({ totalProducts: 3, totalQty: 9, outOfStock: 1 });
  });
});
