// Stock that is not selling: active products with stock on hand that sold nothing in the last 30 shop
// days (today and the 29 before), counted with their units and their value at the base cost price.
// Read from the till's shop database.
import { SQLite } from "../db/registry";
import { LagosDays } from "../periods/lagosDays";
import { UNSOLD_DAYS, type UnsoldStock } from "./productsReport";

// Stock per product and option across locations, valued at the option's base cost, else the
// product's, else 0.
const UNSOLD_SQL = `
WITH stock AS (
  SELECT b.item_id, b.option_id, SUM(b.quantity) AS qty
    FROM stock_balance_lc b
   WHERE b.shop_id = :shop
   GROUP BY b.item_id, b.option_id
), valued AS (
  SELECT st.item_id, st.qty,
         st.qty * COALESCE(
           (SELECT p.cost_price FROM item_pricing p WHERE p.shop_id = :shop AND p.item_id = st.item_id AND p.option_id IS st.option_id
               AND p.is_base = 1 AND p.deleted_at IS NULL ORDER BY p.id LIMIT 1),
           (SELECT p.cost_price FROM item_pricing p WHERE p.shop_id = :shop AND p.item_id = st.item_id AND p.option_id IS NULL
               AND p.is_base = 1 AND p.deleted_at IS NULL ORDER BY p.id LIMIT 1),
           0) AS value
    FROM stock st
), per_item AS (
  SELECT v.item_id, SUM(v.qty) AS qty, SUM(v.value) AS value
    FROM valued v JOIN inventory i ON i.id = v.item_id
   WHERE i.shop_id = :shop AND i.is_active = 1 AND i.deleted_at IS NULL
   GROUP BY v.item_id
  HAVING SUM(v.qty) > 0
)
SELECT COUNT(*) AS count, COALESCE(SUM(qty), 0) AS units, COALESCE(SUM(value), 0) AS value
  FROM per_item p
 WHERE NOT EXISTS (
   SELECT 1 FROM sold_items si JOIN sales s ON s.id = si.sales_id
    WHERE si.item_id = p.item_id AND si.deleted_at IS NULL AND s.shop_id = :shop AND s.deleted_at IS NULL AND s.created_at >= :since)`;

const num = (v: unknown): number => (typeof v === "number" ? v : Number(v) || 0);

export async function unsoldStock(shopId: string, now: number = Date.now()): Promise<UnsoldStock> {
  const since = LagosDays.bound(LagosDays.addDays(LagosDays.today(now), -(UNSOLD_DAYS - 1)));
  const [row] = await (await SQLite.getDb()).query(UNSOLD_SQL, { shop: shopId, since });
  return { count: num(row?.count), units: num(row?.units), value: num(row?.value) };
}
