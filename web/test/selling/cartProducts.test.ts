import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { bootedDouble } from "../support/boot";
import type { NativeDouble } from "../support/nativeDouble";
import { ProductSelectorLocalRepo, type SalesProductsQuery } from "../../src/selling/cartProductsRepo";
import { ProductSelectorPulls } from "../../src/selling/cartPulls";
import { ProductSelectorActions, useProductSelectorStore } from "../../src/selling/cartStore";
import { resetAllStores } from "../../src/state/resets";

const SHOP = "s1";
const LOC = "loc1";
const NOW = Date.parse("2026-12-13T12:00:00.000Z");
const day = (ago: number) => new Date(NOW - ago * 86_400_000).toISOString().slice(0, 10);

describe("the till's product list over the shop database", () => {
  let d: NativeDouble;
  beforeAll(async () => {
    d = await bootedDouble();
    const ins = (table: string, row: Record<string, unknown>) =>
      d.db.prepare(`INSERT INTO ${table} (${Object.keys(row).join(", ")}) VALUES (${Object.keys(row).map(() => "?").join(", ")})`).run(...Object.values(row));
    const item = (id: string, name: string, extra: Record<string, unknown> = {}) =>
      ins("inventory", { id, name, shop_id: SHOP, created_by: "u1", ...extra });
    const price = (id: string, itemId: string, sell: number, cost: number, extra: Record<string, unknown> = {}) =>
      ins("item_pricing", { id, shop_id: SHOP, item_id: itemId, selling_price: sell, cost_price: cost, is_base: 1, multiplier: 1, ...extra });
    const stock = (itemId: string, qty: number, extra: Record<string, unknown> = {}) =>
      ins("stock_balance_lc", { shop_id: SHOP, item_id: itemId, location_id: LOC, quantity: qty, ...extra });
    ins("shop_settings", { id: "set1", shop_id: SHOP, tax_mode: "inclusive" });
    ins("measurements", { id: "m6", shop_id: SHOP, name: "Pack of 6" });

    item("rice", "Rice 5kg", { tax_rate: 7.5, tax_mode: "exclusive", brand_id: "b1" });
    price("rice-1", "rice", 1000, 700);
    price("rice-6", "rice", 5400, 3900, { is_base: 0, multiplier: 6, measurement_id: "m6" });
    stock("rice", 40);
    ins("item_barcodes", { id: "bc1", shop_id: SHOP, item_id: "rice", barcode: "2000000000015", is_primary: 1 });

    item("beans", "Beans", { brand_id: "b1" });
    price("beans-1", "beans", 800, 500);
    stock("beans", 3);

    item("shirt", "Shirt", { has_options: 1 });
    ins("item_options", { id: "shirt-s", shop_id: SHOP, item_id: "shirt", name: "small", option_type: "size" });
    ins("item_options", { id: "shirt-L", shop_id: SHOP, item_id: "shirt", name: "Large" });
    ins("item_options", { id: "shirt-x", shop_id: SHOP, item_id: "shirt", name: "gone", is_active: 0 });
    price("ps", "shirt", 2000, 1000, { option_id: "shirt-s" });
    price("pl", "shirt", 3000, 1600, { option_id: "shirt-L" });
    stock("shirt", 2, { option_id: "shirt-s" });
    stock("shirt", 5, { option_id: "shirt-L" });
    stock("shirt", 50, { option_id: "shirt-x" });
    ins("item_barcodes", { id: "bc2", shop_id: SHOP, item_id: "shirt", option_id: "shirt-L", barcode: "SHIRT-L-01" });

    // In the database, but not stocked at this location, inactive, or deleted.
    item("away", "Away item");
    price("away-1", "away", 50, 10);
    stock("away", 9, { location_id: "loc2" });
    ins("item_barcodes", { id: "bc3", shop_id: SHOP, item_id: "away", barcode: "AWAY-0001" });
    item("off", "Off item", { is_active: 0 });
    stock("off", 1);
    item("gone", "Gone item", { deleted_at: "2026-01-01T00:00:00.000Z" });
    stock("gone", 1);

    // Beans sell best over 30 days; an older day does not count.
    ins("item_daily_summary", { id: "d1", shop_id: SHOP, item_id: "beans", date: day(2), qty_sold: 30 });
    ins("item_daily_summary", { id: "d2", shop_id: SHOP, item_id: "rice", date: day(5), qty_sold: 10 });
    ins("item_daily_summary", { id: "d3", shop_id: SHOP, item_id: "shirt", date: day(40), qty_sold: 99 });

    // Rice: 10 % and 150 off (150 is the larger on 1,000); buy 2 get 1 beats buy 3 get 1.
    const campaign = (id: string, type: string, value: number | null, extra: Record<string, unknown> = {}) =>
      ins("shop_campaigns", { id, shop_id: SHOP, name: id, discount_type: type, discount_value: value, status: "active",
        starts_at: "2026-12-01T00:00:00.000Z", ends_at: "2026-12-31T00:00:00.000Z", ...extra });
    campaign("c1", "percentage", 10);
    campaign("c2", "fixed", 50);
    campaign("c3", "multibuy", null, { buy_qty: 2, free_qty: 1 });
    campaign("c4", "multibuy", null, { buy_qty: 3, free_qty: 1 });
    campaign("c5", "percentage", 90, { ends_at: "2026-12-10T00:00:00.000Z" });
    campaign("c6", "percentage", 90, { status: "draft" });
    const covers = (id: string, campaignId: string, itemId: string, extra: Record<string, unknown> = {}) =>
      ins("shop_campaign_items", { id, shop_id: SHOP, campaign_id: campaignId, item_id: itemId, ...extra });
    covers("ci1", "c1", "rice");
    covers("ci2", "c2", "rice", { discount_type: "fixed", discount_value: 150 });
    covers("ci3", "c3", "rice");
    covers("ci4", "c4", "rice");
    covers("ci5", "c5", "beans");
    covers("ci6", "c6", "beans");
  });
  afterAll(() => d.close());

  const list = (q: Partial<SalesProductsQuery> = {}) =>
    ProductSelectorLocalRepo.getSalesProducts({ shopId: SHOP, locationId: LOC, kind: "SALES", ...q }, NOW);
  const names = async (q: Partial<SalesProductsQuery> = {}) => (await list(q)).data.map((r) => r.name);

  it("reads each row's price, stock, tax, tiers and offer", async () => {
    const rows = new Map((await list()).data.map((r) => [r.id, r]));
    const rice = rows.get("rice")!;
    expect([rice.price, rice.cost, rice.qty, rice.sku, rice.taxRate, rice.taxMode, rice.hasOtherPrices]).toEqual([1000, 700, 40, "2000000000015", 7.5, "exclusive", true]);
    expect(rice.pricingTiers.map((t) => [t.id, t.multiplier, t.name, t.is_base])).toEqual([["rice-1", 1, "", true], ["rice-6", 6, "Pack of 6", false]]);
    expect([rice.discountType, rice.discountValue, rice.discountEndsAt, rice.dealBuyQty, rice.dealFreeQty]).toEqual(["fixed", 150, "2026-12-31T00:00:00.000Z", 2, 1]);
    // A variant item: average, lowest and highest of its live variants; stock of those only.
    const shirt = rows.get("shirt")!;
    expect([shirt.hasVariants, shirt.price, shirt.cost, shirt.priceMin, shirt.priceMax, shirt.qty]).toEqual([true, 2500, 1300, 2000, 3000, 7]);
    // "global" defers to the shop; ended and draft campaigns give nothing.
    const beans = rows.get("beans")!;
    expect([beans.taxMode, beans.discountType, beans.dealBuyQty]).toEqual(["inclusive", null, null]);
  });

  it.each<[Partial<SalesProductsQuery>, string[]]>([
    [{}, ["Beans", "Rice 5kg", "Shirt"]],
    [{ sort: { kind: "best_selling", dir: "asc" } }, ["Shirt", "Rice 5kg", "Beans"]],
    [{ sort: { kind: "price", dir: "desc" } }, ["Shirt", "Rice 5kg", "Beans"]],
    [{ sort: { kind: "qty", dir: "asc" } }, ["Beans", "Shirt", "Rice 5kg"]],
    [{ sort: { kind: "name", dir: "desc" } }, ["Shirt", "Rice 5kg", "Beans"]],
    [{ kind: "PURCHASES" }, ["Away item", "Beans", "Rice 5kg", "Shirt"]],
    [{ brandId: "b1", sort: { kind: "name", dir: "asc" } }, ["Beans", "Rice 5kg"]],
    [{ onSale: true }, ["Rice 5kg"]],
    [{ ids: ["shirt", "away"] }, ["Shirt"]],
    [{ search: "rice" }, ["Rice 5kg"]],
    [{ search: "SHIRT-L-01" }, ["Shirt"]],
    [{ barcode: "2000000000015" }, ["Rice 5kg"]],
    [{ search: "\"*:" }, ["Beans", "Rice 5kg", "Shirt"]],
  ])("lists %j", async (q, want) => {
    expect(await names(q)).toEqual(want);
  });

  it("pages by twenty with one more row read", async () => {
    const ins = d.db.prepare("INSERT INTO inventory (id, name, shop_id, created_by) VALUES (?, ?, ?, 'u1')");
    const stock = d.db.prepare("INSERT INTO stock_balance_lc (shop_id, item_id, location_id, quantity) VALUES (?, ?, ?, 1)");
    for (let n = 0; n < 20; n++) (ins.run(`bulk${n}`, `Bulk ${String(n).padStart(2, "0")}`, SHOP), stock.run(SHOP, `bulk${n}`, "loc3"));
    const q = { locationId: "loc3", sort: { kind: "name" as const, dir: "asc" as const } };
    const p1 = await list(q);
    const p2 = await list({ ...q, page: 2 });
    expect([p1.data.length, p1.has_more, p1.data[0]!.name, p2.data.length, p2.has_more]).toEqual([20, false, "Bulk 00", 0, false]);
  });

  it("variants by name ignoring case, live ones only, with their own stock and price", async () => {
    const rows = await ProductSelectorLocalRepo.getProductVariants(SHOP, "shirt", LOC, NOW);
    expect(rows.map((r) => [r.id, r.price, r.qty, r.variantType, r.productId, r.sku])).toEqual([
      ["shirt-L", 3000, 5, "custom", "shirt", "SHIRT-L-01"],
      ["shirt-s", 2000, 2, "size", "shirt", null],
    ]);
  });

  it.each<[string, string, string | null]>([
    ["2000000000015", "item", "rice"],
    ["SHIRT-L-01", "variant", "shirt-L"],
    ["AWAY-0001", "not_stocked", null],
    ["NOPE-0001", "none", null],
  ])("a scanned %s is %s", async (code, kind, id) => {
    const hit = await ProductSelectorLocalRepo.getProductByBarcode(SHOP, code, LOC, "SALES", NOW);
    expect([hit.kind, "row" in hit ? hit.row.id : null]).toEqual([kind, id]);
  });

  it("scans into the cart: a line, a variant sheet, or what to tell the cashier", async () => {
    resetAllStores();
    const place = { shopId: SHOP, locationId: LOC, kind: "SALES" as const };
    ProductSelectorActions.setScanQty(3);
    expect(await ProductSelectorPulls.pullProductByBarcode(" 2000000000015 ", place)).toEqual({ ok: true, message: null });
    await ProductSelectorPulls.pullProductByBarcode("2000000000015", place);
    const s = useProductSelectorStore.getState();
    expect([s.carts.SALES.selectedProductMap.rice!.selectedQty, s.barcodeProductMap["2000000000015"]]).toEqual([4, "rice"]);
    await ProductSelectorPulls.pullProductByBarcode("SHIRT-L-01", place);
    expect(useProductSelectorStore.getState().carts.SALES.selectedProductMap["shirt-L"]!.type).toBe("variant");
    const notFound: string[] = [];
    expect((await ProductSelectorPulls.pullProductByBarcode("AWAY-0001", place)).message).toBe("That item is out of stock here");
    expect((await ProductSelectorPulls.pullProductByBarcode("NOPE-0001", place, { notFound: (c) => notFound.push(c) })).message).toBe("No product with this barcode");
    expect(notFound).toEqual(["NOPE-0001"]);
    // Too short, or not barcode characters: ignored without a read.
    expect(await ProductSelectorPulls.pullProductByBarcode("12345", place)).toEqual({ ok: false, message: null });
  });

  it("fails with the device read error", async () => {
    const real = d.handlers.get("query_local")!;
    d.handlers.set("query_local", () => {
      throw new Error("disk I/O error");
    });
    try {
      await expect(list()).rejects.toMatchObject({ message: "Couldn't read products on this device", code: "DB_ERROR" });
    } finally {
      d.handlers.set("query_local", real);
    }
  });
});
