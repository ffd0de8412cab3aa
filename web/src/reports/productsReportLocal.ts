// Products of a period read from the till's shop database: one statement sums each product's sold
// lines of live sales in the period's instants and channel; the report is built from those rows.
import { SQLite } from "../db/registry";
import { LagosDays } from "../periods/lagosDays";
import { buildProductsReport, type ProductSoldRow, type ProductsReport } from "./productsReport";
import { unsoldStock } from "./productsReportUnsold";
import type { ReportChannel, ReportPeriod } from "./periods";

/** Sales of a channel: online ones carry the order they came from. */
export const CHANNEL_SQL = `(:channel = 'all' OR (:channel = 'online') = (COALESCE(s.order_id, '') <> ''))`;

// A line counts as sold without a cost when it earned something and its profit is 0 or all of it.
const NO_COST = `(si.total_price > 0 AND (si.total_profit = 0 OR si.total_profit >= si.total_price))`;

const PRODUCTS_SQL = `
SELECT si.item_id, COALESCE(i.name, '') AS name,
       SUM(si.quantity) AS units,
       SUM(si.total_price) AS revenue,
       SUM(si.total_profit) AS profit,
       SUM(CASE WHEN ${NO_COST} THEN 0 ELSE si.total_price END) AS costed_revenue,
       SUM(CASE WHEN ${NO_COST} THEN 0 ELSE si.total_profit END) AS costed_profit,
       SUM(CASE WHEN ${NO_COST} THEN si.total_price ELSE 0 END) AS revenue_no_cost
  FROM sold_items si
  JOIN sales s ON s.id = si.sales_id
  LEFT JOIN inventory i ON i.id = si.item_id
 WHERE s.shop_id = :shop AND s.deleted_at IS NULL AND si.deleted_at IS NULL
   AND s.created_at >= :from AND s.created_at < :to AND ${CHANNEL_SQL}
 GROUP BY si.item_id`;

/** The instant a report is read at (now unless a test says otherwise). */
export interface ReportClock {
  now?: number;
}

/** The period's instants and channel as the local statements bind them. */
export function periodParams(shopId: string, period: ReportPeriod): { shop: string; from: string; to: string; channel: ReportChannel } {
  const { from, to } = LagosDays.range(period.start, period.end);
  return { shop: shopId, from, to, channel: period.channel };
}

export async function localProductsReport(shopId: string, period: ReportPeriod, clock: ReportClock = {}): Promise<ProductsReport> {
  const rows = await (await SQLite.getDb()).query(PRODUCTS_SQL, periodParams(shopId, period));
  return buildProductsReport(rows as unknown as ProductSoldRow[], await unsoldStock(shopId, clock.now ?? Date.now()));
}
