// Dead stock from the till's own database: active products with stock that sold nothing in the last
// N days. Used only when the server could not be reached; the server's list is the one to trust.
import { SQLite } from "../db/registry";
import { EnsureLocalArgsRepo } from "../db/repo/guards";
import { localRead } from "../db/repo/conventions";
import { LagosDays } from "../periods/lagosDays";
import { DEAD_STOCK_MAX, deadStockDays, PP_TEXTS } from "./perfRules";
import type { DeadStockRow } from "./perfTypes";

const num = (v: unknown): number => Number(v) || 0;
const textOrNull = (v: unknown): string | null => (typeof v === "string" && v !== "" ? v : null);

export interface DeadCandidate {
  item_id: string;
  name: string;
  stock_qty: number;
  stock_value: number;
  last_sale_day: string | null;
  total_sold: number;
  category_name: string | null;
}

/**
 * Buckets and order: the most money tied up first, then the longest since a sale (never sold before
 * any that stopped), then the name; at most 50.
 */
export function finishDeadStock(candidates: DeadCandidate[], today: string): DeadStockRow[] {
  const rows: DeadStockRow[] = candidates.map((c) => {
    const days = c.last_sale_day ? LagosDays.span(c.last_sale_day, today) - 1 : null;
    return { ...c, days_since_last_sale: days, bucket: days === null ? "never_sold" : "stopped_selling" };
  });
  const since = (r: DeadStockRow) => (r.days_since_last_sale === null ? Number.POSITIVE_INFINITY : r.days_since_last_sale);
  rows.sort(
    (a, b) =>
      b.stock_value - a.stock_value ||
      (since(a) === since(b) ? 0 : since(b) > since(a) ? 1 : -1) ||
      a.name.toLowerCase().localeCompare(b.name.toLowerCase()) ||
      a.item_id.localeCompare(b.item_id),
  );
  return rows.slice(0, DEAD_STOCK_MAX);
}

export const DeadStockLocal = {
  async list(shopId: string, threshold: number, userId: string | null, now = Date.now()): Promise<DeadStockRow[]> {
    return localRead("DeadStockLocal.list", PP_TEXTS.deadStockFailed, async () => {
      if (userId) await EnsureLocalArgsRepo.ensurePermissions({ resource: "finances", action: "READ", shopId, userId });
      const today = LagosDays.today(now);
      const since = LagosDays.bound(LagosDays.addDays(today, -(deadStockDays(threshold) - 1)));
      const db = await SQLite.getDb();
      // A variant's stock is valued at its own base cost, else the product's, else nothing.
      const rows = await db.query(
        `WITH stock AS (
           SELECT b.item_id, b.option_id, SUM(b.quantity) AS qty FROM stock_balance_lc b WHERE b.shop_id = :shop
           GROUP BY b.item_id, b.option_id),
         valued AS (
           SELECT s.item_id, s.qty, s.qty * COALESCE(
             (SELECT p.cost_price FROM item_pricing p WHERE s.option_id IS NOT NULL AND p.item_id = s.item_id AND p.option_id = s.option_id
               AND p.is_base = 1 AND p.deleted_at IS NULL ORDER BY p.created_at LIMIT 1),
             (SELECT p.cost_price FROM item_pricing p WHERE p.item_id = s.item_id AND p.option_id IS NULL
               AND p.is_base = 1 AND p.deleted_at IS NULL ORDER BY p.created_at LIMIT 1), 0) AS value
           FROM stock s),
         cand AS (
           SELECT i.id, i.name, SUM(v.qty) AS stock_qty, SUM(v.value) AS stock_value FROM inventory i JOIN valued v ON v.item_id = i.id
           WHERE i.shop_id = :shop AND i.is_active = 1 AND i.deleted_at IS NULL GROUP BY i.id HAVING SUM(v.qty) > 0),
         sold AS (
           SELECT si.item_id, MAX(s.created_at) AS last_at, SUM(si.quantity) AS total_sold
           FROM sold_items si JOIN sales s ON s.id = si.sales_id AND s.deleted_at IS NULL
           WHERE si.shop_id = :shop AND si.deleted_at IS NULL AND si.item_id IN (SELECT id FROM cand) GROUP BY si.item_id)
         SELECT c.id AS item_id, c.name, c.stock_qty, c.stock_value, sold.last_at, COALESCE(sold.total_sold, 0) AS total_sold,
           (SELECT k.name FROM item_category_lists cl JOIN item_categories k ON k.id = cl.category_id AND k.deleted_at IS NULL
             WHERE cl.item_id = c.id AND cl.deleted_at IS NULL ORDER BY LOWER(k.name), k.id LIMIT 1) AS category_name
         FROM cand c LEFT JOIN sold ON sold.item_id = c.id
         WHERE sold.last_at IS NULL OR sold.last_at < :since`,
        { shop: shopId, since },
      );
      return finishDeadStock(
        rows.map((r) => ({
          item_id: String(r.item_id), name: String(r.name ?? ""), stock_qty: num(r.stock_qty), stock_value: num(r.stock_value),
          last_sale_day: r.last_at ? LagosDays.dayOf(String(r.last_at)) : null, total_sold: num(r.total_sold),
          category_name: textOrNull(r.category_name),
        })),
        today,
      );
    });
  },
};
