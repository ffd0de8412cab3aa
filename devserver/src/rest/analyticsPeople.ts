// The server's products and people reports and a customer's purchase history, for any period (tills
// read the last three months themselves). Worked out by SQL over the double's own shop rows, so a
// till's local report and this one are two separate answers that agree only when both are right.
// Days are the shop clock's (UTC + 1 hour). Each route checks the caller's shop
// and their read right on "reports" (history: "customers").

import type Database from "better-sqlite3";
import { ApiFail } from "../http.js";
import type { Answer, RestContext, RestRoute } from "../rest.js";
import { queryNumber } from "../restArgs.js";
import { shopWithRight } from "../restRights.js";
import { LagosDays } from "../lagosDays.js";
import { salesFigureLimits } from "./exportRights.js";

type Json = Record<string, unknown>;
type SqlRow = Record<string, unknown>;

const READ = 1;
const TOP = 10;
const UNSOLD_DAYS = 30;
const LAPSED = { window: 84, away: 21, visits: 3 };

const num = (v: unknown): number => Number(v) || 0;
const textOrNull = (v: unknown): string | null => (typeof v === "string" && v.trim() !== "" ? v : null);
const byText = (a: string, b: string) => (a < b ? -1 : a > b ? 1 : 0);

// One shop table's columns read out of the stored JSON; the names are this file's constants.
const table = (tbl: string, cols: string[], shopScoped = true) =>
  `SELECT ${["id", "deleted_at", ...cols].map((c) => `json_extract(data, '$.${c}') AS ${c}`).join(", ")}
     FROM rows WHERE tbl = '${tbl}'${shopScoped ? " AND shop_id = @shop" : ""}`;

const TABLES = `
  sale AS (${table("sales", ["created_at", "sold_by", "customer_id", "order_id", "grand_total", "total_price", "profit", "discount", "receipt_no", "amount_due"])}),
  line AS (${table("sold_items", ["sales_id", "item_id", "option_id", "quantity", "total_price", "total_profit"])}),
  product AS (${table("inventory", ["name", "is_active"])}),
  customer AS (${table("customers", ["name", "phone", "is_default"])}),
  person AS (${table("users", ["full_name"], false)}),
  refund AS (${table("sales_refunds", ["sales_id", "processed_by", "refund_amount", "created_at"])}),
  ledger AS (${table("stock_ledger", ["item_id", "option_id", "delta"])}),
  price AS (${table("item_pricing", ["item_id", "option_id", "cost_price", "is_base"])}),
  customer_day AS (${table("daily_customer_sales", ["customer_id", "date", "total_orders"])})`;

const REVENUE = "COALESCE(s.grand_total, s.total_price, 0)";
const CHANNEL = "(@channel = 'all' OR (@channel = 'online') = (COALESCE(s.order_id, '') <> ''))";
const PERIOD = (t: string) => `${t}.created_at >= @from AND ${t}.created_at < @to`;
// The sales a reader may count, as the shop report and the home figures count them: their own when
// their role keeps them to their own, and none from before their read window. A refund of a sale no
// longer listed is no one's.
const READABLE = "(@by IS NULL OR s.sold_by = @by) AND (@since IS NULL OR s.created_at >= @since)";
const NO_COST = "(l.total_price > 0 AND (l.total_profit = 0 OR l.total_profit >= l.total_price))";

const PRODUCTS = `WITH ${TABLES}
SELECT l.item_id, COALESCE(MAX(p.name), '') AS name, SUM(l.quantity) AS units, SUM(l.total_price) AS revenue,
       SUM(l.total_profit) AS profit,
       SUM(CASE WHEN ${NO_COST} THEN 0 ELSE l.total_price END) AS costed_revenue,
       SUM(CASE WHEN ${NO_COST} THEN 0 ELSE l.total_profit END) AS costed_profit,
       SUM(CASE WHEN ${NO_COST} THEN l.total_price ELSE 0 END) AS revenue_no_cost
  FROM line l JOIN sale s ON s.id = l.sales_id LEFT JOIN product p ON p.id = l.item_id
 WHERE l.deleted_at IS NULL AND s.deleted_at IS NULL AND ${PERIOD("s")} AND ${CHANNEL} AND ${READABLE}
 GROUP BY l.item_id`;

// Stock per product and option from the ledger, valued at the base cost (the option's, else the product's).
const UNSOLD = `WITH ${TABLES},
  stock AS (SELECT item_id, option_id, SUM(delta) AS qty FROM ledger WHERE deleted_at IS NULL GROUP BY item_id, option_id),
  held AS (
    SELECT st.item_id, SUM(st.qty) AS qty,
           SUM(st.qty * COALESCE(
             (SELECT cost_price FROM price WHERE deleted_at IS NULL AND is_base = 1 AND item_id = st.item_id AND option_id IS st.option_id ORDER BY id LIMIT 1),
             (SELECT cost_price FROM price WHERE deleted_at IS NULL AND is_base = 1 AND item_id = st.item_id AND option_id IS NULL ORDER BY id LIMIT 1),
             0)) AS value
      FROM stock st JOIN product p ON p.id = st.item_id
     WHERE p.deleted_at IS NULL AND p.is_active = 1
     GROUP BY st.item_id HAVING SUM(st.qty) > 0)
SELECT COUNT(*) AS count, COALESCE(SUM(h.qty), 0) AS units, COALESCE(SUM(h.value), 0) AS value
  FROM held h
 WHERE NOT EXISTS (SELECT 1 FROM line l JOIN sale s ON s.id = l.sales_id
                    WHERE l.item_id = h.item_id AND l.deleted_at IS NULL AND s.deleted_at IS NULL AND s.created_at >= @since)`;

const SELLERS = `WITH ${TABLES},
  by_seller AS (
    SELECT s.sold_by AS seller_id,
           SUM(s.deleted_at IS NULL) AS sales, SUM(CASE WHEN s.deleted_at IS NULL THEN ${REVENUE} ELSE 0 END) AS revenue,
           SUM(CASE WHEN s.deleted_at IS NULL THEN s.profit ELSE 0 END) AS gross_profit,
           SUM(CASE WHEN s.deleted_at IS NULL THEN s.discount ELSE 0 END) AS discounts,
           SUM(s.deleted_at IS NOT NULL) AS deleted, SUM(CASE WHEN s.deleted_at IS NOT NULL THEN ${REVENUE} ELSE 0 END) AS deleted_amount,
           0 AS refunds, 0 AS refunds_amount
      FROM sale s WHERE ${PERIOD("s")} AND ${CHANNEL} AND ${READABLE} GROUP BY s.sold_by
    UNION ALL
    SELECT r.processed_by, 0, 0, 0, 0, 0, 0, COUNT(*), SUM(r.refund_amount)
      FROM refund r LEFT JOIN sale s ON s.id = r.sales_id
     WHERE r.deleted_at IS NULL AND ${PERIOD("r")} AND ${CHANNEL} AND ${READABLE} GROUP BY r.processed_by)
SELECT b.seller_id, MAX(u.full_name) AS name, SUM(b.sales) AS sales, SUM(b.revenue) AS revenue, SUM(b.gross_profit) AS gross_profit,
       SUM(b.discounts) AS discounts, SUM(b.deleted) AS deleted, SUM(b.deleted_amount) AS deleted_amount,
       SUM(b.refunds) AS refunds, SUM(b.refunds_amount) AS refunds_amount
  FROM by_seller b LEFT JOIN person u ON u.id = b.seller_id
 GROUP BY b.seller_id`;

// Walk-in sales (no customer, or the default one) come out under a null id.
const CUSTOMERS = `WITH ${TABLES},
  tagged AS (
    SELECT s.*, CASE WHEN c.is_default = 1 OR COALESCE(s.customer_id, '') = '' THEN NULL ELSE s.customer_id END AS who, c.name AS c_name, c.phone AS c_phone
      FROM sale s LEFT JOIN customer c ON c.id = s.customer_id
     WHERE s.deleted_at IS NULL AND ${PERIOD("s")} AND ${CHANNEL} AND ${READABLE})
SELECT t.who AS customer_id, MAX(t.c_name) AS name, MAX(t.c_phone) AS phone, COUNT(*) AS visits,
       SUM(COALESCE(t.grand_total, t.total_price, 0)) AS revenue, MAX(t.created_at) AS last_at,
       (t.who IS NOT NULL AND (
          EXISTS (SELECT 1 FROM sale o WHERE o.customer_id = t.who AND o.deleted_at IS NULL AND o.created_at < @from)
       OR EXISTS (SELECT 1 FROM customer_day d WHERE d.customer_id = t.who AND d.deleted_at IS NULL AND d.total_orders > 0 AND d.date < @summaryBefore))) AS is_returning
  FROM tagged t GROUP BY t.who`;

const LAPSED_SQL = `WITH ${TABLES}
SELECT s.customer_id, MAX(c.name) AS name, MAX(c.phone) AS phone, COUNT(*) AS visits, SUM(${REVENUE}) AS revenue, MAX(s.created_at) AS last_at
  FROM sale s JOIN customer c ON c.id = s.customer_id
 WHERE s.deleted_at IS NULL AND s.created_at >= @from AND COALESCE(c.is_default, 0) = 0 AND ${READABLE}
 GROUP BY s.customer_id HAVING COUNT(*) >= @visits AND MAX(s.created_at) < @awaySince`;

const HISTORY = `WITH ${TABLES}
SELECT s.id AS sale_id, s.receipt_no, s.created_at, ${REVENUE} AS revenue, s.amount_due
  FROM sale s
 WHERE s.deleted_at IS NULL AND s.customer_id = @customer
 ORDER BY s.created_at DESC, s.id DESC LIMIT @limit OFFSET @offset`;

const HISTORY_LINES = `WITH ${TABLES}
SELECT l.sales_id, l.item_id, COALESCE(p.name, '') AS name, l.quantity, l.total_price
  FROM line l LEFT JOIN product p ON p.id = l.item_id
 WHERE l.deleted_at IS NULL AND l.sales_id IN (SELECT value FROM json_each(@sales))
 ORDER BY l.sales_id, l.id`;

const dayStart = LagosDays.bound;
const addDays = LagosDays.addDays;

function dayArg(q: URLSearchParams, k: string): string {
  const v = q.get(k) ?? "";
  if (!LagosDays.isDay(v)) {
    throw new ApiFail(400, "bad_request", `${k} must be a day (YYYY-MM-DD)`);
  }
  return v;
}

interface Period {
  shop: string;
  from: string;
  to: string;
  start: string;
  channel: string;
  today: string;
  /** The seller the caller is kept to, and the earliest sale time they may read (null: none). */
  by: string | null;
  since: string | null;
}

function periodOf(c: RestContext): Period {
  const shop = shopWithRight(c, "reports", READ);
  const q = c.url.searchParams;
  const start = dayArg(q, "start_date");
  const end = dayArg(q, "end_date");
  if (end < start) throw new ApiFail(400, "bad_request", "end_date is before start_date");
  const channel = q.get("channel") ?? "all";
  if (!["all", "online", "in_store"].includes(channel)) throw new ApiFail(400, "bad_request", "channel must be online or in_store");
  return {
    shop, from: dayStart(start), to: dayStart(addDays(end, 1)), start, channel, today: LagosDays.dayOf(c.dev.store.nowIso()),
    ...salesFigureLimits(c, shop),
  };
}

const all = (db: Database.Database, sql: string, args: Json): SqlRow[] => db.prepare(sql).all(args) as SqlRow[];

function ranked<T extends Json>(list: T[], by: (t: T) => number, id: string): T[] {
  return [...list].sort((a, b) => by(b) - by(a) || byText(String(a.name), String(b.name)) || byText(String(a[id]), String(b[id])));
}

function products(c: RestContext): Answer {
  const p = periodOf(c);
  const db = c.dev.store.db;
  const list = all(db, PRODUCTS, { shop: p.shop, from: p.from, to: p.to, channel: p.channel, by: p.by, since: p.since }).map((r) => {
    const costed = num(r.costed_revenue);
    return {
      item_id: String(r.item_id), name: String(r.name ?? ""), units: num(r.units), revenue: num(r.revenue), profit: num(r.profit),
      margin: costed > 0 ? num(r.costed_profit) / costed : null, revenue_no_cost: num(r.revenue_no_cost),
    };
  });
  const [u] = all(db, UNSOLD, { shop: p.shop, since: dayStart(addDays(p.today, -(UNSOLD_DAYS - 1))) });
  const sum = (k: "units" | "revenue" | "revenue_no_cost") => list.reduce((n, r) => n + r[k], 0);
  return {
    products: ranked(list, (r) => r.revenue, "item_id"),
    totals: { products: list.length, units: sum("units"), revenue: sum("revenue"), revenue_no_cost: sum("revenue_no_cost") },
    top_revenue: ranked(list, (r) => r.revenue, "item_id").slice(0, TOP),
    top_profit: ranked(list.filter((r) => r.margin !== null && r.profit > 0), (r) => r.profit, "item_id").slice(0, TOP),
    top_no_cost: ranked(list.filter((r) => r.revenue_no_cost > 0), (r) => r.revenue_no_cost, "item_id").slice(0, TOP),
    unsold: { count: num(u?.count), units: num(u?.units), value: num(u?.value) },
  };
}

function customerOf(r: SqlRow): Json {
  const last = typeof r.last_at === "string" ? Date.parse(r.last_at) : NaN;
  return {
    customer_id: String(r.customer_id), name: String(r.name ?? ""), phone: textOrNull(r.phone), visits: num(r.visits),
    revenue: num(r.revenue), last_day: Number.isFinite(last) ? LagosDays.dayOf(last) : null,
  };
}

function people(c: RestContext): Answer {
  const p = periodOf(c);
  const db = c.dev.store.db;
  const args = { shop: p.shop, from: p.from, to: p.to, channel: p.channel, by: p.by, since: p.since };
  const sellers = all(db, SELLERS, args).map((r) => ({
    seller_id: String(r.seller_id ?? ""), name: textOrNull(r.name) ?? "Unknown", sales: num(r.sales), revenue: num(r.revenue),
    gross_profit: num(r.gross_profit), discounts: num(r.discounts), deleted: num(r.deleted), deleted_amount: num(r.deleted_amount),
    average_sale: num(r.sales) > 0 ? num(r.revenue) / num(r.sales) : 0, refunds: num(r.refunds), refunds_amount: num(r.refunds_amount),
  }));
  const totals = {
    named_sales: 0, named_revenue: 0, walk_in_sales: 0, walk_in_revenue: 0,
    new_customers: 0, new_revenue: 0, returning_customers: 0, returning_revenue: 0,
  };
  const named: Json[] = [];
  for (const r of all(db, CUSTOMERS, { ...args, summaryBefore: addDays(p.start, -1) })) {
    const visits = num(r.visits);
    const revenue = num(r.revenue);
    if (r.customer_id == null) {
      totals.walk_in_sales += visits;
      totals.walk_in_revenue += revenue;
      continue;
    }
    named.push(customerOf(r));
    totals.named_sales += visits;
    totals.named_revenue += revenue;
    const kind = num(r.is_returning) === 1 ? "returning" : "new";
    totals[`${kind}_customers`] += 1;
    totals[`${kind}_revenue`] += revenue;
  }
  const lapsed = ranked(
    all(db, LAPSED_SQL, {
      shop: p.shop, visits: LAPSED.visits, by: p.by, since: p.since,
      from: dayStart(addDays(p.today, -(LAPSED.window - 1))), awaySince: dayStart(addDays(p.today, -(LAPSED.away - 1))),
    }).map(customerOf),
    (r) => num(r.revenue),
    "customer_id",
  )
    .slice(0, TOP)
    .map((r) => ({ ...r, days_away: LagosDays.span(String(r.last_day), p.today) - 1 }));
  return {
    sellers: ranked(sellers, (r) => r.revenue, "seller_id"),
    customers: totals,
    top_customers: ranked(named, (r) => num(r.revenue), "customer_id").slice(0, TOP),
    lapsed,
  };
}

function purchaseHistory(c: RestContext): Answer {
  const shop = shopWithRight(c, "customers", READ);
  const q = c.url.searchParams;
  const customer = q.get("customer_id");
  if (!customer) throw new ApiFail(400, "bad_request", "customer_id is required");
  const limit = Math.min(100, Math.max(1, Math.trunc(queryNumber(q, "limit") ?? 20)));
  const offset = Math.max(0, Math.trunc(queryNumber(q, "offset") ?? 0));
  const db = c.dev.store.db;
  const sales = all(db, HISTORY, { shop, customer, limit: limit + 1, offset });
  const page = sales.slice(0, limit);
  const lines = all(db, HISTORY_LINES, { shop, sales: JSON.stringify(page.map((s) => s.sale_id)) });
  return {
    data: page.map((s) => ({
      sale_id: String(s.sale_id), receipt_no: String(s.receipt_no ?? ""), created_at: String(s.created_at ?? ""), revenue: num(s.revenue),
      amount_due: num(s.amount_due),
      items: lines.filter((l) => l.sales_id === s.sale_id).map((l) => ({ item_id: String(l.item_id), name: String(l.name), quantity: num(l.quantity), total_price: num(l.total_price) })),
    })),
    has_more: sales.length > limit,
  };
}

/** The analytics reports this file answers, by the path's report name (served through analytics.ts' one route). */
export const PEOPLE_ANALYTICS: Record<string, (c: RestContext) => Answer> = { products, people };

export const ANALYTICS_PEOPLE_ROUTES: RestRoute[] = [
  { method: "GET", path: "/v1/shops/{shop}/analytics/customer-purchase-history[?…]", handler: purchaseHistory },
];
