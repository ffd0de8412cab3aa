// Where the shop report comes from: the till's own copy when the whole comparison lies within its
// reach, the server's analytics otherwise and always in a browser. Answers are kept per shop and
// period until the shop's reports are dropped (the screen's refresh). Statements take every value as
// a bound parameter; the channel maps to one fixed condition.

import { ApiClient } from "../api/client";
import { queryOf } from "../api/endpoints";
import { ApiError, AppError, PlainError } from "../api/errors";
import { SQLite } from "../db/registry";
import { isWebRuntime, localFailure } from "../db/repo/conventions";
import { LagosDays } from "../periods/lagosDays";
import { HomeLocalRepo } from "../home/homeLocalRepo";
import { actingUserId } from "../staff/actingUser";
import { isLocalPeriod, periodWindows, type ReportPeriod } from "./periods";
import { assembleReport, type ReportRows, type SlotCategory, type SlotPurchases, type SlotSales, type Win } from "./reportAssemble";
import type { ShopReport } from "./reportTypes";

export const OFFLINE_RANGE = "Connect to the internet to see periods older than three months.";
export const REPORT_LOAD_FAILED = "Couldn't load the report.";

type Row = Record<string, unknown>;
const num = (v: unknown) => Number(v) || 0;
const textOrNull = (v: unknown) => (typeof v === "string" && v !== "" ? v : null);

// The quarter hour (UTC) a stored time falls in: the shop clock's midnight and hours lie on quarter
// hours, so a slot belongs wholly to one shop day and hour.
const SLOT = (col: string) => `substr(${col}, 1, 14) || printf('%02d', (CAST(substr(${col}, 15, 2) AS INTEGER) / 15) * 15)`;
const WIN = (col: string) => `CASE WHEN ${col} >= :from AND ${col} < :to THEN 0 WHEN ${col} >= :pfrom AND ${col} < :pto THEN 1 END`;
const SPAN = (col: string) => `${col} >= :lo AND ${col} < :hi`;
const CHANNEL = (s: string) =>
  `(:channel = 'all' OR (:channel = 'online' AND COALESCE(${s}.order_id, '') <> '') OR (:channel = 'in_store' AND COALESCE(${s}.order_id, '') = ''))`;

// The sales a reader may count, as the home figures scope them: their own when their role keeps them to
// their own, and none from before their read window (a payment of no listed sale is no one's).
const READABLE = (s: string) => `(:by IS NULL OR ${s}.sold_by = :by) AND (:since IS NULL OR ${s}.created_at >= :since)`;

const SALES_SQL = `
SELECT win, slot, SUM(revenue) AS revenue, SUM(tax) AS tax, SUM(discount) AS discount, SUM(profit) AS profit, COUNT(*) AS sales, SUM(owed) AS owed
FROM (
  SELECT ${WIN("s.created_at")} AS win, ${SLOT("s.created_at")} AS slot,
    COALESCE(s.grand_total, s.total_price) AS revenue, s.tax_amount AS tax, s.discount, s.profit,
    MAX(s.amount_due, 0) AS owed
  FROM sales s
  WHERE s.shop_id = :shop AND ${SPAN("s.created_at")} AND s.deleted_at IS NULL AND ${CHANNEL("s")} AND ${READABLE("s")}
) WHERE win IS NOT NULL
GROUP BY win, slot`;

const MONEY_SQL = `
SELECT win, type, SUM(amount) AS amount FROM (
  SELECT ${WIN("t.created_at")} AS win, t.type, t.amount FROM transactions t
  WHERE t.shop_id = :shop AND ${SPAN("t.created_at")} AND t.deleted_at IS NULL
) WHERE win IS NOT NULL GROUP BY win, type`;

const PAYMENTS_SQL = `
SELECT t.payment_method_id AS account_id, m.name AS label,
  SUM(t.type = 'sale') AS count,
  SUM(CASE WHEN t.type = 'sale' THEN t.amount ELSE 0 END) AS received,
  SUM(CASE WHEN t.type = 'sale_refund' THEN t.amount ELSE 0 END) AS refunded
FROM transactions t
LEFT JOIN shop_payment_methods m ON m.id = t.payment_method_id
LEFT JOIN sales s ON s.id = t.sales_id
WHERE t.shop_id = :shop AND t.created_at >= :from AND t.created_at < :to AND t.deleted_at IS NULL
  AND t.type IN ('sale', 'sale_refund') AND (:channel = 'all' OR (s.id IS NOT NULL AND ${CHANNEL("s")})) AND ${READABLE("s")}
GROUP BY t.payment_method_id`;

const EXPENSES_SQL = `
SELECT win, slot, category_id, name, COUNT(*) AS entries, SUM(cost) AS total FROM (
  SELECT ${WIN("e.created_at")} AS win, ${SLOT("e.created_at")} AS slot, c.id AS category_id, c.name, e.cost
  FROM expenses e LEFT JOIN expense_categories c ON c.id = e.expense_category_id
  WHERE e.shop_id = :shop AND ${SPAN("e.created_at")} AND e.deleted_at IS NULL
) WHERE win IS NOT NULL GROUP BY win, slot, category_id`;

const LOSSES_SQL = `
SELECT win, slot, category_id, name, COUNT(*) AS entries, SUM(loss) AS total FROM (
  SELECT ${WIN("r.created_at")} AS win, ${SLOT("r.created_at")} AS slot, c.id AS category_id, c.name,
    COALESCE(r.quantity, 0) * COALESCE(r.unit_cost, 0) AS loss
  FROM removed_items r JOIN removed_item_categories c ON c.id = r.category_id AND c.affects_pnl = 1
  WHERE r.shop_id = :shop AND ${SPAN("r.created_at")} AND r.deleted_at IS NULL
) WHERE win IS NOT NULL GROUP BY win, slot, category_id`;

const PURCHASES_SQL = `
SELECT win, slot, SUM(cost) AS total, SUM(owed) AS owed FROM (
  SELECT ${WIN("p.created_at")} AS win, ${SLOT("p.created_at")} AS slot, COALESCE(p.total_cost, 0) AS cost, MAX(COALESCE(p.amount_due, 0), 0) AS owed
  FROM purchases p
  WHERE p.shop_id = :shop AND ${SPAN("p.created_at")} AND p.deleted_at IS NULL
) WHERE win IS NOT NULL GROUP BY win, slot`;

// A line counts as having no cost when it earned something and its profit is 0 or all of its price.
const NO_COST_SQL = `
SELECT COUNT(DISTINCT si.item_id) AS products, COALESCE(SUM(si.total_price), 0) AS revenue
FROM sales s JOIN sold_items si ON si.sales_id = s.id AND si.deleted_at IS NULL
WHERE s.shop_id = :shop AND s.created_at >= :from AND s.created_at < :to AND s.deleted_at IS NULL AND ${CHANNEL("s")}
  AND si.total_price > 0 AND (si.total_profit = 0 OR si.total_profit >= si.total_price) AND ${READABLE("s")}`;

const category = (r: Row): SlotCategory => ({
  win: num(r.win) as Win, slot: String(r.slot), category_id: textOrNull(r.category_id), name: textOrNull(r.name), entries: num(r.entries), total: num(r.total),
});

async function localReport(shopId: string, p: ReportPeriod, now: number): Promise<ShopReport> {
  const db = await SQLite.getDb();
  const w = periodWindows(p);
  const lo = w.prevFrom < w.from ? w.prevFrom : w.from;
  const hi = w.prevTo > w.to ? w.prevTo : w.to;
  // What the person at the screen may read of sales and profit, by the home figures' own rule.
  const signedIn = actingUserId() ?? "";
  const access = await HomeLocalRepo.access(db, shopId, (await HomeLocalRepo.resolveUser(db, signedIn)) ?? signedIn);
  const scope = HomeLocalRepo.scope(access, lo, hi, now);
  const params = {
    shop: shopId, channel: p.channel, from: w.from, to: w.to, pfrom: w.prevFrom, pto: w.prevTo, lo, hi,
    by: scope.soldBy, since: scope.trimmed ? scope.from : null,
  };
  const [sales, money, payments, expenses, losses, purchases, noCost] = await Promise.all([
    db.query(SALES_SQL, params),
    db.query(MONEY_SQL, params),
    db.query(PAYMENTS_SQL, params),
    db.query(EXPENSES_SQL, params),
    db.query(LOSSES_SQL, params),
    db.query(PURCHASES_SQL, params),
    db.queryOne(NO_COST_SQL, params),
  ]);
  const rows: ReportRows = {
    sales: sales.map((r): SlotSales => ({
      win: num(r.win) as Win, slot: String(r.slot), revenue: num(r.revenue), tax: num(r.tax), discount: num(r.discount), profit: access.finances ? num(r.profit) : 0, sales: num(r.sales), owed: num(r.owed),
    })),
    money: money.map((r) => ({ win: num(r.win) as Win, type: String(r.type), amount: num(r.amount) })),
    payments: payments.map((r) => ({ account_id: textOrNull(r.account_id), label: textOrNull(r.label), count: num(r.count), received: num(r.received), refunded: num(r.refunded) })),
    expenses: expenses.map(category),
    losses: losses.map(category),
    purchases: purchases.map((r): SlotPurchases => ({ win: num(r.win) as Win, slot: String(r.slot), total: num(r.total), owed: num(r.owed) })),
    noCost: access.finances ? { products: num(noCost?.products), revenue: num(noCost?.revenue) } : { products: 0, revenue: 0 },
  };
  return assembleReport(p, rows);
}

async function serverReport(shopId: string, p: ReportPeriod): Promise<ShopReport> {
  const query = queryOf({ start_date: p.start, end_date: p.end, channel: p.channel === "all" ? null : p.channel });
  return ApiClient.request<ShopReport>(`/v1/shops/${encodeURIComponent(shopId)}/analytics/report${query}`);
}

const cache = new Map<string, Promise<ShopReport>>();
// Kept per person too: what a report holds depends on who reads it.
const keyOf = (shopId: string, p: ReportPeriod) => `${shopId}|${p.start}|${p.end}|${p.channel}|${actingUserId() ?? ""}`;

export const AnalyticsRepo = {
  /** The report read from the till's own copy (what `report` answers for a recent period on the desktop). */
  async local(shopId: string, p: ReportPeriod, now: number = Date.now()): Promise<ShopReport> {
    try {
      return await localReport(shopId, p, now);
    } catch (e) {
      throw localFailure("AnalyticsRepo.report", REPORT_LOAD_FAILED, e);
    }
  },

  /** The server's answer for the period; a desktop with no answer at all is told to connect. */
  async remote(shopId: string, p: ReportPeriod): Promise<ShopReport> {
    try {
      return await serverReport(shopId, p);
    } catch (e) {
      // No answer at all: fetch rejects with a TypeError in every engine ("Load failed", "fetch failed"), or our own time limit.
      const name = (e as { name?: unknown } | null)?.name;
      const unanswered = !ApiError.is(e) && (e instanceof TypeError || name === "TimeoutError" || PlainError.isOffline(e));
      throw new AppError(unanswered && !isWebRuntime() ? OFFLINE_RANGE : REPORT_LOAD_FAILED, "DB_ERROR", e);
    }
  },

  /** The shop report of a period, local or from the server by the reach rule, kept until dropped. */
  report(shopId: string, p: ReportPeriod, now: number = Date.now()): Promise<ShopReport> {
    const key = keyOf(shopId, p);
    const kept = cache.get(key);
    if (kept) return kept;
    const local = !isWebRuntime() && isLocalPeriod(p, LagosDays.today(now));
    const pending = local ? AnalyticsRepo.local(shopId, p, now) : AnalyticsRepo.remote(shopId, p);
    cache.set(key, pending);
    // A failure is not kept: the next ask tries again.
    pending.catch(() => cache.get(key) === pending && cache.delete(key));
    return pending;
  },

  /** Forgets every report kept for the shop. */
  drop(shopId: string): void {
    for (const key of [...cache.keys()]) if (key.startsWith(`${shopId}|`)) cache.delete(key);
  },
};
