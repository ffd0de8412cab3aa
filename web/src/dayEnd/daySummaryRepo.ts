// A seller's figures for a span of time, read from this till's own shop database, so they are right
// before the sales have reached the server. The rows are read plainly and summed here. A browser has
// no till database: there the server sums the same rows (sales/day-summary).
import { ApiClient } from "../api/client";
import { AppError } from "../api/errors";
import { SQLite } from "../db/registry";
import { isWebRuntime, remoteFailure } from "../db/repo/conventions";
import { log } from "../log";
import { roundMoney } from "../selling/money";
import { shopDayRange, type ShopDayRange } from "../selling/shopDay";

export interface DayMethod {
  method_name: string;
  /** The method's type code ("cash", "transfer", ...). */
  code: string;
  /** Payments taken minus refunds paid out. */
  amount: number;
}

export interface DaySummary {
  staff_name: string;
  shop_name: string;
  currency: string;
  sales_count: number;
  sales_total: number;
  credit_total: number;
  debt_collected: number;
  refunds_total: number;
  methods: DayMethod[];
  collected_total: number;
}

export const DAY_LOAD_FAILED = "Failed to load the day's summary";

const HEAD_SQL = `
SELECT (SELECT full_name FROM users WHERE id = :sellerId) AS staff_name,
       (SELECT name FROM shops WHERE id = :shopId) AS shop_name,
       (SELECT currency FROM shop_settings WHERE shop_id = :shopId AND deleted_at IS NULL ORDER BY (id = :shopId) DESC LIMIT 1) AS currency`;

const SALES_SQL = `
SELECT s.grand_total, s.total_price, s.amount_due
FROM sales s
WHERE s.shop_id = :shopId AND s.sold_by = :sellerId AND s.deleted_at IS NULL
  AND s.created_at >= :from AND s.created_at < :to`;

// Money that moved for a sale, by this seller, in the range; the sale's own time says whether a
// payment settles an older debt.
const MONEY_SQL = `
SELECT t.type, t.amount, s.created_at AS sale_at,
       COALESCE(pm.name, 'Unknown') AS method_name, COALESCE(pt.code, '') AS code
FROM transactions t
JOIN sales s ON s.id = t.sales_id
LEFT JOIN shop_payment_methods pm ON pm.id = t.payment_method_id
LEFT JOIN payment_method_types pt ON pt.id = t.payment_method_type_id
WHERE t.shop_id = :shopId AND t.created_by = :sellerId AND t.deleted_at IS NULL
  AND t.type IN ('sale', 'sale_refund')
  AND t.created_at >= :from AND t.created_at < :to`;

const num = (v: unknown): number => (typeof v === "number" ? v : Number(v) || 0);
const textOr = (v: unknown, fallback: string): string => (typeof v === "string" && v.trim() !== "" ? v : fallback);

export interface DayRows {
  head: Record<string, unknown> | null;
  sales: Record<string, unknown>[];
  money: Record<string, unknown>[];
}

/** The figures from the rows read for a range. */
export function sumDay(rows: DayRows, range: ShopDayRange): DaySummary {
  let salesTotal = 0;
  let credit = 0;
  for (const s of rows.sales) {
    salesTotal += s.grand_total != null ? num(s.grand_total) : num(s.total_price);
    const due = num(s.amount_due);
    if (due > 0) credit += due;
  }
  let debt = 0;
  let refunds = 0;
  const methods = new Map<string, DayMethod>();
  for (const t of rows.money) {
    const refund = t.type === "sale_refund";
    const amount = Math.abs(num(t.amount));
    if (refund) refunds += amount;
    else if (String(t.sale_at ?? "") < range.from) debt += amount;
    const name = String(t.method_name);
    const m = methods.get(name) ?? { method_name: name, code: String(t.code ?? ""), amount: 0 };
    m.amount += refund ? -amount : amount;
    methods.set(name, m);
  }
  const rounded = [...methods.values()]
    .map((m) => ({ ...m, amount: roundMoney(m.amount) }))
    .sort((a, b) => a.method_name.localeCompare(b.method_name));
  return {
    staff_name: textOr(rows.head?.staff_name, ""),
    shop_name: textOr(rows.head?.shop_name, ""),
    currency: textOr(rows.head?.currency, "NGN"),
    sales_count: rows.sales.length,
    sales_total: roundMoney(salesTotal),
    credit_total: roundMoney(credit),
    debt_collected: roundMoney(debt),
    refunds_total: roundMoney(refunds),
    methods: rounded,
    collected_total: roundMoney(rounded.reduce((n, m) => n + m.amount, 0)),
  };
}

export const DaySummaryRepo = {
  /** The shop day that `day` (milliseconds) falls in. */
  dayRange: (day: number): ShopDayRange => shopDayRange(day),

  async pull(shopId: string, sellerId: string, range: ShopDayRange): Promise<DaySummary> {
    if (isWebRuntime()) {
      const q = new URLSearchParams({ seller_id: sellerId, from: range.from, to: range.to });
      try {
        return await ApiClient.request<DaySummary>(`/v1/shops/${encodeURIComponent(shopId)}/sales/day-summary?${q}`);
      } catch (e) {
        throw remoteFailure(DAY_LOAD_FAILED, e);
      }
    }
    try {
      const db = await SQLite.getDb();
      const args = { shopId, sellerId, from: range.from, to: range.to };
      const head = await db.queryOne(HEAD_SQL, { shopId, sellerId });
      const sales = await db.query(SALES_SQL, args);
      const money = await db.query(MONEY_SQL, args);
      return sumDay({ head, sales, money }, range);
    } catch (e) {
      log.error("[DaySummaryRepo.pull]", e);
      throw new AppError(DAY_LOAD_FAILED, "DB_ERROR", e);
    }
  },
};
