// Stock that is not selling: active products with stock above 0 that no live sale took in the last
// 30 shop days (today and the 29 before), counted, in units, and at their base cost. The shop report's
// "unsold" insight and the products report read the same figure from here.

import { SQLite } from "../db/registry";
import { ShopDays } from "../periods/shopDays";
import { deviceZone } from "../selling/shopDay";
import { roundMoney } from "../selling/money";

export const UNSOLD_DAYS = 30;

export interface UnsoldStock {
  count: number;
  units: number;
  value: number;
}

// A product with variants is costed at the average of its variants' base costs, as the product list does.
const UNSOLD_SQL = `
WITH stocked AS (
  SELECT i.id, i.has_options, SUM(b.quantity) AS units
  FROM inventory i JOIN stock_balance_lc b ON b.shop_id = i.shop_id AND b.item_id = i.id
  WHERE i.shop_id = :shop AND i.is_active = 1 AND i.deleted_at IS NULL
  GROUP BY i.id HAVING SUM(b.quantity) > 0
), unsold AS (
  SELECT k.*,
    CASE WHEN k.has_options = 1 THEN
      (SELECT AVG(p.cost_price) FROM item_pricing p JOIN item_options o ON o.id = p.option_id
        WHERE p.shop_id = :shop AND p.item_id = k.id AND p.is_base = 1 AND p.deleted_at IS NULL AND o.deleted_at IS NULL)
    ELSE
      (SELECT p.cost_price FROM item_pricing p
        WHERE p.shop_id = :shop AND p.item_id = k.id AND p.option_id IS NULL AND p.is_base = 1 AND p.deleted_at IS NULL LIMIT 1)
    END AS cost
  FROM stocked k
  WHERE NOT EXISTS (
    SELECT 1 FROM sold_items si JOIN sales s ON s.id = si.sales_id AND s.deleted_at IS NULL
    WHERE si.shop_id = :shop AND si.item_id = k.id AND si.deleted_at IS NULL AND si.created_at >= :since)
)
SELECT COUNT(*) AS count, COALESCE(SUM(units), 0) AS units, COALESCE(SUM(units * COALESCE(cost, 0)), 0) AS value FROM unsold`;

/** The shop's unsold stock as of `today` (a shop day). */
export async function unsoldStock(shopId: string, today: string = ShopDays.today(), zone: string = deviceZone()): Promise<UnsoldStock> {
  const db = await SQLite.getDb();
  const row = await db.queryOne(UNSOLD_SQL, { shop: shopId, since: ShopDays.bound(ShopDays.addDays(today, -(UNSOLD_DAYS - 1)), zone) });
  return { count: Number(row?.count) || 0, units: Number(row?.units) || 0, value: roundMoney(Number(row?.value) || 0) };
}
