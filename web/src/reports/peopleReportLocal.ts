// Staff and customers of a period read from the till's shop database, values bound. Sellers and
// customers are summed in SQL; which customer is new, the ranking and the shop days are worked out here.
import { SQLite } from "../db/registry";
import type { Row } from "../native/bridge";
import { LagosDays } from "../periods/lagosDays";
import {
  LAPSED_RULE, PEOPLE_TEXTS, PeopleRank, TOP_CUSTOMERS,
  type CustomerFigures, type CustomerTotals, type LapsedCustomer, type PeopleReport, type SellerFigures,
} from "./peopleReport";
import { CHANNEL_SQL, READABLE_SQL, periodParams, readerParams, type ReportClock } from "./productsReportLocal";
import type { ReportPeriod } from "./periods";

const REVENUE = "COALESCE(s.grand_total, s.total_price)";
const IN_PERIOD = (t: string) => `${t}.shop_id = :shop AND ${t}.created_at >= :from AND ${t}.created_at < :to`;

// Live and deleted sales per seller, and refunds per member who processed them (on sales of the channel).
// Only the sales the reader may count, and the refunds of those sales.
const SELLERS_SQL = `
WITH figures AS (
  SELECT s.sold_by AS seller_id,
         SUM(s.deleted_at IS NULL) AS sales,
         SUM(CASE WHEN s.deleted_at IS NULL THEN ${REVENUE} ELSE 0 END) AS revenue,
         SUM(CASE WHEN s.deleted_at IS NULL THEN s.profit ELSE 0 END) AS gross_profit,
         SUM(CASE WHEN s.deleted_at IS NULL THEN s.discount ELSE 0 END) AS discounts,
         SUM(s.deleted_at IS NOT NULL) AS deleted,
         SUM(CASE WHEN s.deleted_at IS NOT NULL THEN ${REVENUE} ELSE 0 END) AS deleted_amount,
         0 AS refunds, 0 AS refunds_amount
    FROM sales s
   WHERE ${IN_PERIOD("s")} AND ${CHANNEL_SQL} AND ${READABLE_SQL}
   GROUP BY s.sold_by
  UNION ALL
  SELECT r.processed_by, 0, 0, 0, 0, 0, 0, COUNT(*), SUM(r.refund_amount)
    FROM sales_refunds r LEFT JOIN sales s ON s.id = r.sales_id
   WHERE ${IN_PERIOD("r")} AND r.deleted_at IS NULL AND ${CHANNEL_SQL} AND ${READABLE_SQL}
   GROUP BY r.processed_by
)
SELECT f.seller_id, u.full_name AS name, SUM(f.sales) AS sales, SUM(f.revenue) AS revenue, SUM(f.gross_profit) AS gross_profit,
       SUM(f.discounts) AS discounts, SUM(f.deleted) AS deleted, SUM(f.deleted_amount) AS deleted_amount,
       SUM(f.refunds) AS refunds, SUM(f.refunds_amount) AS refunds_amount
  FROM figures f LEFT JOIN users u ON u.id = f.seller_id
 GROUP BY f.seller_id`;

// Live sales per customer; the walk-in ones (no customer, or the shop's default customer) come out as
// one row with a null id. A customer returns when they bought before the period: a sale this till
// holds, or a day of the server's customer summary before the day ahead of the period's first.
const CUSTOMERS_SQL = `
SELECT CASE WHEN c.is_default = 1 OR COALESCE(s.customer_id, '') = '' THEN NULL ELSE s.customer_id END AS customer_id,
       MAX(c.name) AS name, MAX(c.phone) AS phone,
       COUNT(*) AS visits, SUM(${REVENUE}) AS revenue, MAX(s.created_at) AS last_at,
       EXISTS (SELECT 1 FROM sales o WHERE o.shop_id = :shop AND o.customer_id = s.customer_id AND o.deleted_at IS NULL AND o.created_at < :from)
         OR EXISTS (SELECT 1 FROM daily_customer_sales d WHERE d.shop_id = :shop AND d.customer_id = s.customer_id
                       AND d.deleted_at IS NULL AND d.total_orders > 0 AND d.date < :summaryBefore) AS is_returning
  FROM sales s LEFT JOIN customers c ON c.id = s.customer_id
 WHERE ${IN_PERIOD("s")} AND s.deleted_at IS NULL AND ${CHANNEL_SQL} AND ${READABLE_SQL}
 GROUP BY 1`;

const LAPSED_SQL = `
SELECT s.customer_id, MAX(c.name) AS name, MAX(c.phone) AS phone, COUNT(*) AS visits, SUM(${REVENUE}) AS revenue, MAX(s.created_at) AS last_at
  FROM sales s JOIN customers c ON c.id = s.customer_id
 WHERE s.shop_id = :shop AND s.deleted_at IS NULL AND s.created_at >= :from AND COALESCE(c.is_default, 0) = 0 AND ${READABLE_SQL}
 GROUP BY s.customer_id
HAVING COUNT(*) >= :visits AND MAX(s.created_at) < :awaySince`;

const num = (v: unknown): number => (typeof v === "number" ? v : Number(v) || 0);
const textOrNull = (v: unknown): string | null => (typeof v === "string" && v.trim() !== "" ? v : null);

function seller(r: Row): SellerFigures {
  const sales = num(r.sales);
  const revenue = num(r.revenue);
  return {
    seller_id: String(r.seller_id ?? ""),
    name: textOrNull(r.name) ?? PEOPLE_TEXTS.unknownSeller,
    sales,
    revenue,
    gross_profit: num(r.gross_profit),
    discounts: num(r.discounts),
    deleted: num(r.deleted),
    deleted_amount: num(r.deleted_amount),
    average_sale: sales > 0 ? revenue / sales : 0,
    refunds: num(r.refunds),
    refunds_amount: num(r.refunds_amount),
  };
}

function customer(r: Row): CustomerFigures {
  const last = typeof r.last_at === "string" ? Date.parse(r.last_at) : NaN;
  return {
    customer_id: String(r.customer_id),
    name: String(r.name ?? ""),
    phone: textOrNull(r.phone),
    visits: num(r.visits),
    revenue: num(r.revenue),
    last_day: Number.isFinite(last) ? LagosDays.dayOf(last) : null,
  };
}

export async function localPeopleReport(shopId: string, period: ReportPeriod, clock: ReportClock = {}): Promise<PeopleReport> {
  const now = clock.now ?? Date.now();
  const today = LagosDays.today(now);
  const db = await SQLite.getDb();
  const inPeriod = periodParams(shopId, period);
  const params = { ...inPeriod, ...(await readerParams(db, shopId, inPeriod.from, inPeriod.to, now)) };
  const sellers = (await db.query(SELLERS_SQL, params)).map(seller).sort(PeopleRank.sellers);
  const rows = await db.query(CUSTOMERS_SQL, { ...params, summaryBefore: LagosDays.addDays(period.start, -1) });
  const totals: CustomerTotals = {
    named_sales: 0, named_revenue: 0, walk_in_sales: 0, walk_in_revenue: 0,
    new_customers: 0, new_revenue: 0, returning_customers: 0, returning_revenue: 0,
  };
  const named: CustomerFigures[] = [];
  for (const r of rows) {
    if (r.customer_id == null) {
      totals.walk_in_sales += num(r.visits);
      totals.walk_in_revenue += num(r.revenue);
      continue;
    }
    const c = customer(r);
    named.push(c);
    totals.named_sales += c.visits;
    totals.named_revenue += c.revenue;
    if (num(r.is_returning) === 1) {
      totals.returning_customers += 1;
      totals.returning_revenue += c.revenue;
    } else {
      totals.new_customers += 1;
      totals.new_revenue += c.revenue;
    }
  }
  const lapsedFrom = LagosDays.bound(LagosDays.addDays(today, -(LAPSED_RULE.window - 1)));
  const lapsedRows = await db.query(LAPSED_SQL, {
    shop: shopId,
    from: lapsedFrom,
    awaySince: LagosDays.bound(LagosDays.addDays(today, -(LAPSED_RULE.away - 1))),
    visits: LAPSED_RULE.visits,
    ...(await readerParams(db, shopId, lapsedFrom, LagosDays.bound(LagosDays.addDays(today, 1)), now)),
  });
  const lapsed: LapsedCustomer[] = lapsedRows
    .map((r) => customer(r))
    .sort(PeopleRank.customers)
    .slice(0, TOP_CUSTOMERS)
    .map((c) => ({ ...c, days_away: c.last_day ? LagosDays.span(c.last_day, today) - 1 : LAPSED_RULE.window }));
  return { sellers, customers: totals, top_customers: named.sort(PeopleRank.customers).slice(0, TOP_CUSTOMERS), lapsed };
}
