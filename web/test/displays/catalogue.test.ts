import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { bootedDouble } from "../support/boot";
import type { NativeDouble } from "../support/nativeDouble";
import { BestSellerDisplayRepo, CampaignDisplayRepo } from "../../src/displays/customerDisplayCatalogue";

const SHOP = "s1";
const NOW = new Date("2026-12-13T12:00:00.000Z");
const at = (days: number) => new Date(NOW.getTime() + days * 86_400_000).toISOString();

describe("campaigns and best sellers for the display, from the till's database", () => {
  let d: NativeDouble;
  beforeAll(async () => {
    d = await bootedDouble();
    const ins = (table: string, row: Record<string, unknown>) =>
      d.db.prepare(`INSERT INTO ${table} (${Object.keys(row).join(", ")}) VALUES (${Object.keys(row).map(() => "?").join(", ")})`).run(...Object.values(row));
    const item = (id: string, name: string, price: number | null, extra: Record<string, unknown> = {}) => {
      ins("inventory", { id, name, shop_id: SHOP, created_by: "u1", ...extra });
      if (price !== null) ins("item_pricing", { id: `${id}-p`, shop_id: SHOP, item_id: id, selling_price: price, is_base: 1, multiplier: 1 });
    };
    item("rice", "Rice", 1000);
    item("beans", "Beans", 800);
    ins("product_assets", { id: "a1", shop_id: SHOP, item_id: "beans", type: "image", base_path: "p/beans", is_primary: 1 });
    item("shirt", "Shirt", null, { has_options: 1 });
    for (const [id, price, active] of [["shirt-s", 2500, 1], ["shirt-l", 2000, 1], ["shirt-x", 100, 0]] as const) {
      ins("item_options", { id, shop_id: SHOP, item_id: "shirt", name: id, is_active: active });
      ins("item_pricing", { id: `${id}-p`, shop_id: SHOP, item_id: "shirt", option_id: id, selling_price: price, is_base: 1, multiplier: 1 });
    }
    item("soap", "Soap", 300);
    item("oil", "Oil", 900, { is_active: 0 });

    const campaign = (id: string, type: string, value: number | null, ends: number, extra: Record<string, unknown> = {}) =>
      ins("shop_campaigns", { id, shop_id: SHOP, name: `Deal ${id}`, discount_type: type, discount_value: value, status: "active", starts_at: at(-3), ends_at: at(ends), ...extra });
    campaign("c1", "percentage", 10, 2, { banner_key: "banners/c1" });
    campaign("c2", "fixed", 300, 0.5);
    campaign("c3", "multibuy", null, 5, { buy_qty: 2, free_qty: 1 });
    campaign("c4", "percentage", 50, 5, { status: "draft" });
    campaign("c5", "percentage", 50, -1);
    campaign("c6", "percentage", 50, 9, { status: "scheduled", starts_at: at(1) });
    const covers = (campaignId: string, itemId: string, extra: Record<string, unknown> = {}) =>
      ins("shop_campaign_items", { id: `${campaignId}-${itemId}`, shop_id: SHOP, campaign_id: campaignId, item_id: itemId, ...extra });
    covers("c1", "rice");
    covers("c2", "rice"); // 300 off beats 10 %: rice shows under c2 only
    covers("c1", "beans");
    covers("c1", "shirt", { discount_type: "percentage", discount_value: 20 });
    covers("c1", "oil");
    covers("c3", "soap");
    covers("c4", "soap");
    covers("c5", "beans");

    ins("item_daily_summary", { id: "d1", shop_id: SHOP, item_id: "rice", date: at(-2).slice(0, 10), qty_sold: 3 });
    ins("item_daily_summary", { id: "d2", shop_id: SHOP, item_id: "beans", date: at(-1).slice(0, 10), qty_sold: 5 });
    ins("item_daily_summary", { id: "d3", shop_id: SHOP, item_id: "rice", date: at(-40).slice(0, 10), qty_sold: 50 });
    ins("item_daily_summary", { id: "d4", shop_id: SHOP, item_id: "oil", date: at(-1).slice(0, 10), qty_sold: 80 });
    ins("item_daily_summary", { id: "d5", shop_id: SHOP, item_id: "soap", date: at(-1).slice(0, 10), qty_sold: 0 });
  });
  afterAll(() => d?.close());

  it("lists running campaigns soonest ending first, each with the products whose till price it wins", async () => {
    const list = await CampaignDisplayRepo.active(SHOP, NOW);
    expect(list.map((c) => [c.id, c.discountType, c.discountValue, c.buyQty, c.bannerKey])).toEqual([
      ["c2", "fixed", 300, null, null],
      ["c1", "percentage", 10, null, "banners/c1"],
      ["c3", "multibuy", 0, 2, null],
    ]);
    const items = Object.fromEntries(list.map((c) => [c.id, c.items.map((i) => [i.id, i.basePrice, i.salePrice, i.hasOptions, i.imgPath])]));
    expect(items).toEqual({
      c2: [["rice", 1000, 700, false, null]],
      // Pictured products first; a product with options from its cheapest live option, at its own 20 %.
      c1: [["beans", 800, 720, false, "p/beans"], ["shirt", 2000, 1600, true, null]],
      c3: [["soap", 300, 300, false, null]],
    });
  });

  it("best sellers: sold in the last 30 days, active, best first", async () => {
    expect(await BestSellerDisplayRepo.top(SHOP, NOW)).toEqual([
      { id: "beans", name: "Beans", imgPath: "p/beans" },
      { id: "rice", name: "Rice", imgPath: null },
    ]);
  });
});
