// What a scan at the till costs in native round trips, and when a row read before stops being trusted.
import { afterAll, beforeAll, beforeEach, describe, expect, it } from "vitest";
import { bootedDouble } from "../support/boot";
import type { NativeDouble } from "../support/nativeDouble";
import { localEventBus } from "../../src/db/buses";
import { ProductSelectorLocalRepo } from "../../src/selling/cartProductsRepo";
import { ProductSelectorPulls } from "../../src/selling/cartPulls";
import { useProductSelectorStore } from "../../src/selling/cartStore";
import { resetAllStores } from "../../src/state/resets";

const SHOP = "s1";
const LOC = "loc1";
const NOW = Date.parse("2026-12-13T12:00:00.000Z");
const place = { shopId: SHOP, locationId: LOC, kind: "SALES" as const };

let d: NativeDouble;
const ins = (table: string, row: Record<string, unknown>) =>
  d.db.prepare(`INSERT INTO ${table} (${Object.keys(row).join(", ")}) VALUES (${Object.keys(row).map(() => "?").join(", ")})`).run(...Object.values(row));

beforeAll(async () => {
  d = await bootedDouble();
  ins("shop_settings", { id: "set1", shop_id: SHOP, tax_mode: "inclusive" });
  ins("measurements", { id: "m6", shop_id: SHOP, name: "Pack of 6" });
  // Tea: a pack tier, two campaigns and a deal, so that one read must bring all a line needs.
  ins("inventory", { id: "tea", name: "Tea", shop_id: SHOP, created_by: "u1", tax_rate: 7.5, tax_mode: "exclusive" });
  ins("item_pricing", { id: "tea-1", shop_id: SHOP, item_id: "tea", selling_price: 500, cost_price: 300, is_base: 1, multiplier: 1 });
  ins("item_pricing", { id: "tea-6", shop_id: SHOP, item_id: "tea", selling_price: 2700, cost_price: 1700, is_base: 0, multiplier: 6, measurement_id: "m6" });
  ins("stock_balance_lc", { shop_id: SHOP, item_id: "tea", location_id: LOC, quantity: 10 });
  ins("item_barcodes", { id: "bc-tea", shop_id: SHOP, item_id: "tea", barcode: "TEA-000001", is_primary: 1 });
  const campaign = (id: string, type: string, value: number | null, extra: Record<string, unknown> = {}) => {
    ins("shop_campaigns", { id, shop_id: SHOP, name: id, discount_type: type, discount_value: value, status: "active",
      starts_at: "2026-12-01T00:00:00.000Z", ends_at: "2026-12-31T00:00:00.000Z", ...extra });
    ins("shop_campaign_items", { id: `ci-${id}`, shop_id: SHOP, campaign_id: id, item_id: "tea" });
  };
  campaign("c1", "percentage", 10);
  campaign("c2", "multibuy", null, { buy_qty: 2, free_qty: 1 });
  // A shirt sold by its variants, one with its own barcode and price tiers.
  ins("inventory", { id: "shirt", name: "Shirt", shop_id: SHOP, created_by: "u1", has_options: 1 });
  ins("item_options", { id: "shirt-L", shop_id: SHOP, item_id: "shirt", name: "Large", option_type: "size" });
  ins("item_pricing", { id: "pl", shop_id: SHOP, item_id: "shirt", option_id: "shirt-L", selling_price: 3000, cost_price: 1600, is_base: 1, multiplier: 1 });
  ins("item_pricing", { id: "pl3", shop_id: SHOP, item_id: "shirt", option_id: "shirt-L", selling_price: 8400, cost_price: 4500, is_base: 0, multiplier: 3 });
  ins("stock_balance_lc", { shop_id: SHOP, item_id: "shirt", option_id: "shirt-L", location_id: LOC, quantity: 5 });
  ins("item_barcodes", { id: "bc-shirt", shop_id: SHOP, item_id: "shirt", option_id: "shirt-L", barcode: "SHIRT-L-01" });
});
afterAll(() => d.close());
beforeEach(() => resetAllStores());

const reads = () => d.calls.filter((c) => c.cmd === "query_local").length;
/** The scan's outcome and the round trips it made. */
async function scan(code: string) {
  const before = reads();
  const outcome = await ProductSelectorPulls.pullProductByBarcode(code, place);
  return { outcome, trips: reads() - before };
}
const emptyCart = () => useProductSelectorStore.setState((s) => ({ carts: { ...s.carts, SALES: { selectedProductIds: [], selectedProductMap: {} } } }));
const line = (id: string) => useProductSelectorStore.getState().carts.SALES.selectedProductMap[id];

describe("a scan at the till", () => {
  it("reads a product not seen before in one round trip, with everything its line needs", async () => {
    const list = await ProductSelectorLocalRepo.getSalesProducts({ shopId: SHOP, locationId: LOC, kind: "SALES", search: "tea" }, NOW);
    const variants = await ProductSelectorLocalRepo.getProductVariants(SHOP, "shirt", LOC, NOW);
    expect(await ProductSelectorLocalRepo.getProductByBarcode(SHOP, "TEA-000001", LOC, "SALES", NOW)).toEqual({ kind: "item", row: list.data[0] });
    expect(await ProductSelectorLocalRepo.getProductByBarcode(SHOP, "SHIRT-L-01", LOC, "SALES", NOW)).toEqual({ kind: "variant", row: variants[0] });
    expect(list.data[0]).toMatchObject({ price: 500, discountType: "percentage", dealBuyQty: 2, pricingTiers: [{ id: "tea-1" }, { id: "tea-6", name: "Pack of 6" }] });

    expect(await scan("TEA-000001")).toEqual({ outcome: { ok: true, message: null }, trips: 1 });
    expect(await scan("SHIRT-L-01")).toEqual({ outcome: { ok: true, message: null }, trips: 1 });
    expect([line("tea")?.selectedQty, line("shirt-L")?.pricingTiers.length]).toEqual([1, 2]);
  });

  it("makes none for a product seen before in this cart", async () => {
    await scan("TEA-000001");
    expect((await scan("TEA-000001")).trips).toBe(0);
    expect(line("tea")?.selectedQty).toBe(2);
  });

  it.each<[string, string, string, string, (r: Awaited<ReturnType<typeof scan>>) => void]>([
    ["a new price", "item_pricing", "UPDATE item_pricing SET selling_price = 650 WHERE id = 'tea-1'",
      "UPDATE item_pricing SET selling_price = 500 WHERE id = 'tea-1'", () => expect(line("tea")?.price).toBe(650)],
    ["the last units sold elsewhere", "stock_ledger", "UPDATE stock_balance_lc SET quantity = 0 WHERE item_id = 'tea'",
      "UPDATE stock_balance_lc SET quantity = 10 WHERE item_id = 'tea'", (r) => expect([r.outcome.message, line("tea")]).toEqual(["Tea is sold out", undefined])],
    ["the barcode moved to another product", "item_barcodes", "UPDATE item_barcodes SET item_id = 'shirt', option_id = 'shirt-L' WHERE id = 'bc-tea'",
      "UPDATE item_barcodes SET item_id = 'tea', option_id = NULL WHERE id = 'bc-tea'", () => expect([line("tea"), line("shirt-L")?.selectedQty]).toEqual([undefined, 1])],
  ])("reads again after %s (%s)", async (_what, table, change, undo, check) => {
    try {
      await scan("TEA-000001");
      emptyCart();
      d.db.prepare(change).run();
      localEventBus.emit(table);
      const again = await scan("TEA-000001");
      expect(again.trips).toBe(1);
      check(again);
    } finally {
      d.db.prepare(undo).run();
    }
  });

  it("does not trust a read that began before the change it may have missed", async () => {
    const real = d.handlers.get("query_local")!;
    // The row is read, then the price changes and is announced before the read's answer arrives.
    d.handlers.set("query_local", (a) => {
      const rows = real(a);
      d.db.prepare("UPDATE item_pricing SET selling_price = 700 WHERE id = 'tea-1'").run();
      localEventBus.emit("item_pricing");
      return rows;
    });
    try {
      await scan("TEA-000001");
      d.handlers.set("query_local", real);
      emptyCart();
      expect((await scan("TEA-000001")).trips).toBe(1);
      expect(line("tea")?.price).toBe(700);
    } finally {
      d.handlers.set("query_local", real);
      d.db.prepare("UPDATE item_pricing SET selling_price = 500 WHERE id = 'tea-1'").run();
    }
  });
});
