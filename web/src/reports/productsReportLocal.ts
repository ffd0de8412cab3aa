// Products of a period read from the till's shop database: one statement sums each product's sold
// lines of live sales in the period's instants and channel; the report is built from those rows.
import type { HostDb } from "../db/host";
import { SQLite } from "../db/registry";
import { HomeLocalRepo } from "../home/homeLocalRepo";
import { actingUserId } from "../staff/actingUser";
import { LagosDays } from "../periods/lagosDays";
import { buildProductsReport, type ProductSoldRow, type ProductsReport } from "./productsReport";
import { unsoldStock } from "./productsReportUnsold";
import type { ReportChannel, ReportPeriod } from "./periods";

/** Sales of a channel: online ones carry the order they came from. */
export const CHANNEL_SQL = `(:channel = 'all' OR (:channel = 'online') = (COALESCE(s.order_id, '') <> ''))`;

/**
 * The sales a reader may count, as the home figures and the shop report scope them: their own when
 * their role keeps them to their own, and none from before their read window. Bound as `readerParams`.
 */
export const READABLE_SQL = `(:by IS NULL OR s.sold_by = :by) AND (:since IS NULL OR s.created_at >= :since)`;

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
   AND s.created_at >= :from AND s.created_at < :to AND ${CHANNEL_SQL} AND ${READABLE_SQL}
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

/** Who the person at the screen may count the sales of over `from`…`to`, by the home figures' own rule. */
export async function readerParams(db: HostDb, shopId: string, from: string, to: string, now: number): Promise<{ by: string | null; since: string | null }> {
  const signedIn = actingUserId() ?? "";
  const access = await HomeLocalRepo.access(db, shopId, (await HomeLocalRepo.resolveUser(db, signedIn)) ?? signedIn);
  const scope = HomeLocalRepo.scope(access, from, to, now);
  return { by: scope.soldBy, since: scope.trimmed ? scope.from : null };
}

export async function localProductsReport(shopId: string, period: ReportPeriod, clock: ReportClock = {}): Promise<ProductsReport> {
  const db = await SQLite.getDb();
  const now = clock.now ?? Date.now();
  const params = periodParams(shopId, period);
  const rows = await db.query(PRODUCTS_SQL, { ...params, ...(await readerParams(db, shopId, params.from, params.to, now)) });
  return buildProductsReport(rows as unknown as ProductSoldRow[], await unsoldStock(shopId, now));
}
