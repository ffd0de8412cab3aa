// The till database's running campaigns and best sellers for the customer display's slides. A
// product shows under the campaign whose item wins its price at the till (the till's own rule), so
// the display never promises a price the till will not charge.
import type { Row } from "../native/bridge";
import { SQLite } from "../db/registry";
import { SelectorCampaigns, type OfferRow } from "../selling/cartOffers";
import type { DisplayCampaign, DisplayCampaignItem, ShowcaseItem } from "./customerDisplayTypes";
import type { DisplayCatalogue } from "./customerDisplaySources";

const MAX_CAMPAIGNS = 6;
const ITEMS_PER_CAMPAIGN = 4;
const MAX_BEST_SELLERS = 8;
const BEST_SELLER_DAYS = 30;

const RUNNING = `c.shop_id = :shop AND c.deleted_at IS NULL AND c.status IN ('scheduled', 'active')
  AND (c.starts_at IS NULL OR julianday(c.starts_at) <= julianday(:now))
  AND (c.ends_at IS NULL OR julianday(c.ends_at) > julianday(:now))`;

const IMAGE = `(SELECT a.base_path FROM product_assets a WHERE a.item_id = i.id AND a.type = 'image' AND a.deleted_at IS NULL
  ORDER BY a.is_primary DESC, a.position ASC LIMIT 1)`;

// A product with options is priced from its cheapest live option; without a base price, 0.
const BASE_PRICE = `COALESCE(CASE WHEN i.has_options = 1
  THEN (SELECT MIN(p.selling_price) FROM item_pricing p JOIN item_options o ON o.id = p.option_id
         WHERE p.shop_id = :shop AND p.item_id = i.id AND p.is_base = 1 AND p.deleted_at IS NULL AND o.is_active = 1 AND o.deleted_at IS NULL)
  ELSE (SELECT p.selling_price FROM item_pricing p
         WHERE p.shop_id = :shop AND p.item_id = i.id AND p.option_id IS NULL AND p.is_base = 1 AND p.deleted_at IS NULL LIMIT 1) END, 0)`;

const str = (v: unknown) => (typeof v === "string" ? v : null);
const num = (v: unknown) => (v == null || !Number.isFinite(Number(v)) ? null : Number(v));

async function query(sql: string, params: Record<string, unknown>): Promise<Row[]> {
  return (await SQLite.getDb()).query(sql, params);
}

function salePrice(base: number, type: string | null, value: number | null): number {
  if (value == null) return base;
  if (type === "percentage") return base * (1 - value / 100);
  if (type === "multibuy" || !type) return base;
  return Math.max(0, base - value);
}

async function activeCampaigns(shopId: string, now: Date = new Date()): Promise<DisplayCampaign[]> {
  const params = { shop: shopId, now: now.toISOString() };
  const campaigns = await query(
    `SELECT c.id, c.name, c.description, c.discount_type, c.discount_value, c.buy_qty, c.free_qty, c.ends_at, c.banner_key FROM shop_campaigns c
      WHERE ${RUNNING} ORDER BY c.ends_at IS NULL, julianday(c.ends_at), c.id LIMIT ${MAX_CAMPAIGNS}`,
    params,
  );
  if (campaigns.length === 0) return [];
  // Every running campaign's rows of each product: the winner is decided among all of them.
  const rows = await query(
    `SELECT ci.item_id, ci.discount_type AS item_type, ci.discount_value AS item_value, c.id AS campaign_id, c.discount_type,
            c.discount_value, c.ends_at, c.buy_qty, c.free_qty, i.name, i.has_options, ${IMAGE} AS img_path, ${BASE_PRICE} AS base_price
       FROM shop_campaign_items ci JOIN shop_campaigns c ON c.id = ci.campaign_id JOIN inventory i ON i.id = ci.item_id
      WHERE ci.shop_id = :shop AND ci.deleted_at IS NULL AND i.is_active = 1 AND i.deleted_at IS NULL AND ${RUNNING}`,
    params,
  );
  const byItem = new Map<string, { row: Row; offers: OfferRow[] }>();
  for (const r of rows) {
    const id = String(r.item_id);
    const entry = byItem.get(id) ?? { row: r, offers: [] };
    entry.offers.push({
      itemId: id,
      campaignId: String(r.campaign_id),
      campaignType: str(r.discount_type),
      campaignValue: num(r.discount_value),
      itemType: str(r.item_type),
      itemValue: num(r.item_value),
      endsAt: str(r.ends_at),
      buyQty: num(r.buy_qty),
      freeQty: num(r.free_qty),
    });
    byItem.set(id, entry);
  }
  const items = new Map<string, DisplayCampaignItem[]>();
  for (const [id, { row, offers }] of byItem) {
    const base = num(row.base_price) ?? 0;
    const best = SelectorCampaigns.bestRows(offers, base);
    const wins: [string, number][] = [];
    if (best.discount) wins.push([best.discount.row.campaignId, salePrice(base, best.discount.type, best.discount.value)]);
    if (best.deal && best.deal.campaignId !== best.discount?.row.campaignId) wins.push([best.deal.campaignId, base]);
    for (const [campaignId, sale] of wins) {
      const list = items.get(campaignId) ?? [];
      list.push({ id, name: String(row.name ?? ""), imgPath: str(row.img_path) || null, basePrice: base, salePrice: sale, hasOptions: Number(row.has_options) === 1 });
      items.set(campaignId, list);
    }
  }
  return campaigns.map((c) => ({
    id: String(c.id),
    name: String(c.name ?? ""),
    description: str(c.description),
    discountType: String(c.discount_type ?? ""),
    discountValue: num(c.discount_value) ?? 0,
    buyQty: num(c.buy_qty),
    freeQty: num(c.free_qty),
    endsAt: str(c.ends_at),
    bannerKey: str(c.banner_key) || null,
    items: (items.get(String(c.id)) ?? [])
      .sort((a, b) => Number(!a.imgPath) - Number(!b.imgPath) || a.name.localeCompare(b.name))
      .slice(0, ITEMS_PER_CAMPAIGN),
  }));
}

async function bestSellers(shopId: string, now: Date = new Date()): Promise<ShowcaseItem[]> {
  const since = new Date(now.getTime() - BEST_SELLER_DAYS * 86_400_000).toISOString().slice(0, 10);
  const rows = await query(
    `SELECT i.id, i.name, ${IMAGE} AS img_path, SUM(s.qty_sold) AS sold
       FROM item_daily_summary s JOIN inventory i ON i.id = s.item_id
      WHERE s.shop_id = :shop AND s.deleted_at IS NULL AND s.date >= :since AND i.is_active = 1 AND i.deleted_at IS NULL
      GROUP BY i.id HAVING SUM(s.qty_sold) > 0 ORDER BY sold DESC, i.name LIMIT ${MAX_BEST_SELLERS}`,
    { shop: shopId, since },
  );
  return rows.map((r) => ({ id: String(r.id), name: String(r.name ?? ""), imgPath: str(r.img_path) || null }));
}

export const CampaignDisplayRepo = { active: activeCampaigns };
export const BestSellerDisplayRepo = { top: bestSellers };

/** The till database's readers, as the display's sources take them. */
export const localDisplayCatalogue: DisplayCatalogue = {
  activeCampaigns: (shopId) => CampaignDisplayRepo.active(shopId),
  bestSellers: (shopId) => BestSellerDisplayRepo.top(shopId),
};
