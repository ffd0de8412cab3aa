// The home overview's data: on the desktop computed from the till's shop database within the person's
// sales right, in a browser one REST call. Today runs from the computer's local midnight (`LocalDays`),
// and yesterday is the same hours of the day before on that clock. Page thread only; every value is bound.

import { ApiClient } from "../api/client";
import { AppError, failedBecause } from "../api/errors";
import { queryOf } from "../api/endpoints";
import type { HostDb } from "../db/host";
import { SQLite } from "../db/registry";
import { isWebRuntime } from "../db/repo/conventions";
import { log } from "../log";
import { Comparison } from "../periods/comparison";
import { LocalDays } from "../periods/localDays";
import { roundMoney } from "../selling/money";
import { deviceZone } from "../selling/shopDay";
import { HomeLocalRepo, type HomeAccess, type SalesScope } from "./homeLocalRepo";
import {
  ALERT_DAYS,
  avgOrderValue,
  expenseBreakdown,
  orderStockAlerts,
  OVERVIEW_TEXTS,
  PENDING_PURCHASES_SHOWN,
  restockStatus,
  staffShares,
  STOCK_ALERTS_SHOWN,
  stockAlertKind,
  TOP_ITEMS_SHOWN,
  type DashboardOverview,
  type DayKpis,
  type ItemHourly,
  type OverviewPayment,
} from "./overviewRules";

type Raw = Record<string, unknown>;
const num = (v: unknown): number => Number(v) || 0;
const textOrNull = (v: unknown): string | null => (typeof v === "string" && v !== "" ? v : null);
const shopPath = (shopId: string) => `/v1/shops/${encodeURIComponent(shopId)}`;

/** Where a read happens: the shop, the person signed in, the instant and the shop's clock. */
export interface OverviewArgs {
  shopId: string;
  signedInId: string;
  now?: number;
  zone?: string;
}

interface Day {
  today: string;
  /** Today's window: local midnight to now. */
  from: string;
  to: string;
  /** Yesterday up to the same time. */
  prev: { from: string; to: string };
}

function dayOf(now: number, zone: string): Day {
  const today = LocalDays.today(now, zone);
  const from = LocalDays.bound(today, zone);
  const to = new Date(now).toISOString();
  return { today, from, to, prev: Comparison.window(from, to, LocalDays.wall, now) };
}

const NO_KPIS: DayKpis = { revenue: null, profit: null, orders: null, avg_order_value: null, net_cash: null };

async function access(db: HostDb, shopId: string, signedInId: string): Promise<HomeAccess> {
  const userId = (await HomeLocalRepo.resolveUser(db, signedInId)) ?? signedInId;
  return HomeLocalRepo.access(db, shopId, userId);
}

const EXPENSES_SQL = `SELECT COALESCE(SUM(cost), 0) AS total FROM expenses
  WHERE shop_id = :shop AND deleted_at IS NULL AND created_at >= :from AND created_at < :to`;

async function dayKpis(db: HostDb, shopId: string, a: HomeAccess, s: SalesScope, expenses: number, fallbackDay: string | null): Promise<DayKpis> {
  if (!a.sales) return NO_KPIS;
  const t = await HomeLocalRepo.totals(db, shopId, a, s);
  let revenue = t.revenue ?? 0;
  let profit = t.profit;
  let orders = t.orders ?? 0;
  // Sales the summary knows of but whose rows this till has not got yet (another till's today).
  if (fallbackDay && orders === 0 && !HomeLocalRepo.limited(a)) {
    const d = await db.queryOne(
      `SELECT COALESCE(SUM(total_sales), 0) AS revenue, COALESCE(SUM(total_profit), 0) AS profit, COALESCE(SUM(total_orders), 0) AS orders
       FROM sales_daily_summary WHERE shop_id = :shop AND date = :day AND deleted_at IS NULL`,
      { shop: shopId, day: fallbackDay },
    );
    if (num(d?.orders) > 0) {
      revenue = num(d?.revenue);
      orders = num(d?.orders);
      profit = a.finances ? num(d?.profit) : null;
    }
  }
  return {
    revenue,
    profit,
    orders,
    avg_order_value: avgOrderValue(revenue, orders),
    net_cash: HomeLocalRepo.limited(a) ? null : roundMoney(revenue - expenses),
  };
}

async function payments(db: HostDb, shopId: string, a: HomeAccess, s: SalesScope): Promise<OverviewPayment[]> {
  if (!a.sales) return [];
  // A refund or an edit rewrites the sale's quantity to the lines it still has; the payment paid for
  // the lines sold, the removed ones (kept, deleted) included.
  const rows = await db.query(
    `SELECT t.id, t.amount, t.created_at, pt.label, pt.code,
       MAX(COALESCE(s.quantity, 0), (SELECT COUNT(*) FROM sold_items si WHERE si.sales_id = s.id)) AS quantity
     FROM transactions t
       JOIN sales s ON s.id = t.sales_id AND s.deleted_at IS NULL
       JOIN payment_method_types pt ON pt.id = t.payment_method_type_id AND pt.deleted_at IS NULL
     WHERE t.shop_id = :shop AND t.type = 'sale' AND t.deleted_at IS NULL
       AND t.created_at >= :from AND t.created_at < :to AND (:by IS NULL OR s.sold_by = :by)
     ORDER BY t.created_at DESC, t.id DESC LIMIT 10`,
    { shop: shopId, from: s.from, to: s.to, by: s.soldBy },
  );
  return rows.map((r: Raw) => ({
    id: String(r.id),
    amount: num(r.amount),
    created_at: String(r.created_at ?? ""),
    quantity: num(r.quantity),
    payment_method_label: String(r.label ?? ""),
    payment_method_code: textOrNull(r.code),
  }));
}

// Products without variants and active variants of active products, sold in the last 30 days, at or
// below their alert over every location. Found from the window's sold lines, not by asking each
// product whether it sold: with 100,000 products that asking took a third of a second with no sales
// at all, and with a busy month SQLite walked the month's lines once for every product.
const STOCK_ALERTS_SQL = `WITH sold AS (
    SELECT DISTINCT si.item_id, si.option_id
      FROM sold_items si JOIN sales s ON s.id = si.sales_id AND s.deleted_at IS NULL
     WHERE si.shop_id = :shop AND si.deleted_at IS NULL AND si.created_at >= :since
  ), units AS (
    SELECT i.id AS item_id, NULL AS option_id, i.name AS name, NULL AS variant_name, i.low_stock_alert AS alert
      FROM sold JOIN inventory i ON i.id = sold.item_id
     WHERE sold.option_id IS NULL AND i.shop_id = :shop AND i.deleted_at IS NULL AND i.is_active = 1 AND i.has_options = 0
    UNION ALL
    SELECT i.id, o.id, i.name, o.name, i.low_stock_alert
      FROM sold JOIN item_options o ON o.id = sold.option_id JOIN inventory i ON i.id = o.item_id
     WHERE i.id = sold.item_id AND i.shop_id = :shop AND i.deleted_at IS NULL AND i.is_active = 1
       AND o.deleted_at IS NULL AND COALESCE(o.is_active, 1) = 1
  ), counted AS (
    SELECT u.*, COALESCE((SELECT SUM(b.quantity) FROM stock_balance_lc b
        WHERE b.shop_id = :shop AND b.item_id = u.item_id AND b.option_id IS u.option_id), 0) AS quantity
      FROM units u
  )
  SELECT item_id, option_id, name, variant_name, alert, quantity FROM counted WHERE quantity <= alert`;

async function stockAlerts(db: HostDb, shopId: string, since: string) {
  const rows = await db.query(STOCK_ALERTS_SQL, { shop: shopId, since });
  const alerts = orderStockAlerts(
    rows.map((r: Raw) => ({
      item_id: String(r.item_id),
      option_id: textOrNull(r.option_id),
      name: String(r.name ?? ""),
      variant_name: textOrNull(r.variant_name),
      quantity: num(r.quantity),
      low_stock_alert: num(r.alert),
      kind: stockAlertKind(num(r.quantity)),
    })),
  );
  return { count: alerts.length, shown: alerts.slice(0, STOCK_ALERTS_SHOWN) };
}

async function topItems(db: HostDb, shopId: string, a: HomeAccess, s: SalesScope) {
  if (!a.sales) return [];
  const rows = await db.query(
    `SELECT si.item_id, si.option_id, i.name, o.name AS variant_name, SUM(si.quantity) AS quantity, SUM(si.total_price) AS revenue,
       (SELECT p.cost_price FROM item_pricing p WHERE p.item_id = si.item_id AND p.option_id IS si.option_id
          AND p.is_base = 1 AND p.deleted_at IS NULL LIMIT 1) AS cost_price
     FROM sold_items si
       JOIN sales s ON s.id = si.sales_id AND s.deleted_at IS NULL
       LEFT JOIN inventory i ON i.id = si.item_id
       LEFT JOIN item_options o ON o.id = si.option_id
     WHERE si.shop_id = :shop AND si.deleted_at IS NULL AND si.created_at >= :from AND si.created_at < :to
       AND (:by IS NULL OR s.sold_by = :by)
     GROUP BY si.item_id, si.option_id
     ORDER BY revenue DESC, i.name LIMIT :lim`,
    { shop: shopId, from: s.from, to: s.to, by: s.soldBy, lim: TOP_ITEMS_SHOWN },
  );
  return rows.map((r: Raw) => ({
    item_id: String(r.item_id),
    option_id: textOrNull(r.option_id),
    name: String(r.name ?? ""),
    variant_name: textOrNull(r.variant_name),
    quantity: num(r.quantity),
    revenue: roundMoney(num(r.revenue)),
    cost_price: num(r.cost_price),
  }));
}

async function restockLists(db: HostDb, shopId: string, today: string) {
  const rows = await db.query(
    `SELECT w.id, w.title, w.expected_purchase_date,
       COUNT(DISTINCT wi.item_id || '/' || COALESCE(wi.option_id, '')) AS products,
       COALESCE(SUM(wi.quantity), 0) AS quantity,
       COALESCE(SUM(wi.quantity * COALESCE((SELECT p.cost_price FROM item_pricing p WHERE p.item_id = wi.item_id
          AND p.option_id IS wi.option_id AND p.is_base = 1 AND p.deleted_at IS NULL LIMIT 1), 0)), 0) AS cost
     FROM purchase_wishlist w
       LEFT JOIN purchase_wishlist_items wi ON wi.wishlist_id = w.id AND wi.deleted_at IS NULL AND wi.fulfilled_at IS NULL
     WHERE w.shop_id = :shop AND w.deleted_at IS NULL
     GROUP BY w.id ORDER BY w.expected_purchase_date ASC, w.id`,
    { shop: shopId },
  );
  const lists = rows.map((r: Raw) => ({
    id: String(r.id),
    title: textOrNull(r.title),
    expected_purchase_date: String(r.expected_purchase_date ?? ""),
    product_count: num(r.products),
    quantity: num(r.quantity),
    cost: roundMoney(num(r.cost)),
    status: restockStatus(String(r.expected_purchase_date ?? ""), today),
  }));
  return { shown: lists.slice(0, PENDING_PURCHASES_SHOWN), count: lists.length, overdue: lists.filter((l) => l.status === "overdue").length };
}

async function expiryCounts(db: HostDb, shopId: string, today: string) {
  const r = await db.queryOne(
    `SELECT COUNT(DISTINCT CASE WHEN substr(expiry_date, 1, 10) > :today AND substr(expiry_date, 1, 10) <= :ahead THEN item_id END) AS expiring,
       COUNT(DISTINCT CASE WHEN substr(expiry_date, 1, 10) <= :today THEN item_id END) AS expired
     FROM stock_batches_effective
     WHERE shop_id = :shop AND deleted_at IS NULL AND qty_remaining > 0 AND expiry_date IS NOT NULL AND expiry_date <> ''`,
    { shop: shopId, today, ahead: LocalDays.addDays(today, ALERT_DAYS) },
  );
  return { expiring: num(r?.expiring), expired: num(r?.expired) };
}

async function announcements(db: HostDb) {
  const rows = await db.query(
    "SELECT id, type, title, description, cta_label, cta_action, created_at FROM announcements WHERE is_active = 1 AND deleted_at IS NULL ORDER BY created_at DESC LIMIT 5",
  );
  return rows.map((r: Raw) => ({
    id: String(r.id),
    type: String(r.type ?? ""),
    title: String(r.title ?? ""),
    description: String(r.description ?? ""),
    cta_label: textOrNull(r.cta_label),
    cta_action: textOrNull(r.cta_action),
    created_at: String(r.created_at ?? ""),
  }));
}

/** A REST overview in the shape the screen reads: a payment's label falls back to its method's name. */
export function overviewFromServer(raw: Record<string, unknown>): DashboardOverview {
  const o = raw as unknown as DashboardOverview;
  const tx = Array.isArray(raw.transactions) ? (raw.transactions as Raw[]) : [];
  return {
    ...o,
    transactions: tx.map((t) => ({
      id: String(t.id),
      amount: num(t.amount),
      created_at: String(t.created_at ?? ""),
      quantity: num(t.quantity),
      payment_method_label: textOrNull(t.payment_method_label) ?? textOrNull(t.method_name) ?? "",
      payment_method_code: textOrNull(t.payment_method_code),
    })),
  };
}

function failure(e: unknown): AppError {
  if (e instanceof AppError) return e;
  log.error("[OverviewPulls]", e);
  return failedBecause(OVERVIEW_TEXTS.loadFailed, "DB_ERROR", e);
}

export const OverviewPulls = {
  async getDashboardOverview(args: OverviewArgs): Promise<DashboardOverview> {
    try {
      if (isWebRuntime()) {
        return overviewFromServer((await ApiClient.request<Record<string, unknown>>(`${shopPath(args.shopId)}/dashboard/overview`)) ?? {});
      }
      return await OverviewPulls.local(await SQLite.getDb(), args);
    } catch (e) {
      throw failure(e);
    }
  },

  /** The overview from the till's own database. */
  async local(db: HostDb, { shopId, signedInId, now = Date.now(), zone = deviceZone() }: OverviewArgs): Promise<DashboardOverview> {
    const a = await access(db, shopId, signedInId);
    const day = dayOf(now, zone);
    const scope = HomeLocalRepo.scope(a, day.from, day.to, now);
    const prevScope = HomeLocalRepo.scope(a, day.prev.from, day.prev.to, now);
    const todayExpenses = num((await db.queryOne(EXPENSES_SQL, { shop: shopId, from: day.from, to: day.to }))?.total);
    const yesterdayExpenses = num((await db.queryOne(EXPENSES_SQL, { shop: shopId, from: day.prev.from, to: day.prev.to }))?.total);
    const reasons = await db.query(
      `SELECT reason, SUM(cost) AS amount FROM expenses WHERE shop_id = :shop AND deleted_at IS NULL
         AND created_at >= :from AND created_at < :to GROUP BY reason`,
      { shop: shopId, from: day.from, to: day.to },
    );
    const since = LocalDays.bound(LocalDays.addDays(day.today, -ALERT_DAYS), zone);
    const alerts = await stockAlerts(db, shopId, since);
    const lists = await restockLists(db, shopId, day.today);
    const expiry = await expiryCounts(db, shopId, day.today);
    return {
      kpis: {
        today: await dayKpis(db, shopId, a, scope, todayExpenses, day.today),
        yesterday: await dayKpis(db, shopId, a, prevScope, yesterdayExpenses, null),
      },
      transactions: await payments(db, shopId, a, scope),
      low_stock_count: alerts.count,
      stock_alerts: alerts.shown,
      top_items: await topItems(db, shopId, a, scope),
      pending_purchases: lists.shown,
      pending_purchase_count: lists.count,
      overdue_purchase_count: lists.overdue,
      expenses: {
        total_today: roundMoney(todayExpenses),
        total_yesterday: roundMoney(yesterdayExpenses),
        breakdown: expenseBreakdown(reasons.map((r: Raw) => ({ reason: String(r.reason ?? ""), amount: roundMoney(num(r.amount)) }))),
      },
      expiring_soon_count: expiry.expiring,
      expired_count: expiry.expired,
      announcements: await announcements(db),
      access: { own_records_only: HomeLocalRepo.limited(a), read_window_hours: a.isOwner ? null : a.windowHours },
    };
  },

  /** One item's sales today: per hour of the shop's clock and by seller. */
  async itemHourly(args: OverviewArgs & { itemId: string; optionId: string | null }): Promise<ItemHourly> {
    const now = args.now ?? Date.now();
    const zone = args.zone ?? deviceZone();
    try {
      if (isWebRuntime()) {
        const q = queryOf({ item_id: args.itemId, date: LocalDays.today(now, zone), option_id: args.optionId });
        const r = await ApiClient.request<ItemHourly | null>(`${shopPath(args.shopId)}/dashboard/item-hourly${q}`);
        return { quantity: num(r?.quantity), revenue: num(r?.revenue), hours: r?.hours ?? new Array(24).fill(0), staff: staffShares(r?.staff ?? []) };
      }
      const db = await SQLite.getDb();
      const a = await access(db, args.shopId, args.signedInId);
      const day = dayOf(now, zone);
      const s = HomeLocalRepo.scope(a, day.from, day.to, now);
      if (!a.sales) return { quantity: 0, revenue: 0, hours: new Array(24).fill(0), staff: [] };
      const rows = await db.query(
        `SELECT si.quantity, si.total_price, si.created_at, s.sold_by, u.full_name
         FROM sold_items si JOIN sales s ON s.id = si.sales_id AND s.deleted_at IS NULL
           LEFT JOIN users u ON u.id = s.sold_by
         WHERE si.shop_id = :shop AND si.item_id = :item AND si.option_id IS :option AND si.deleted_at IS NULL
           AND si.created_at >= :from AND si.created_at < :to AND (:by IS NULL OR s.sold_by = :by)`,
        { shop: args.shopId, item: args.itemId, option: args.optionId, from: s.from, to: s.to, by: s.soldBy },
      );
      return hourlyOf(rows, zone);
    } catch (e) {
      throw failure(e);
    }
  },
};

const hourFormat = new Map<string, Intl.DateTimeFormat>();
function hourOf(iso: string, zone: string): number {
  let f = hourFormat.get(zone);
  if (!f) hourFormat.set(zone, (f = new Intl.DateTimeFormat("en-GB", { timeZone: zone, hour: "2-digit", hourCycle: "h23" })));
  return Number(f.format(new Date(iso))) % 24;
}

/** Sold lines into the item's day: totals, 24 hourly quantities on the shop's clock, and its sellers. */
export function hourlyOf(rows: Raw[], zone: string): ItemHourly {
  const hours = new Array<number>(24).fill(0);
  const bySeller = new Map<string, { staff_id: string | null; name: string; quantity: number }>();
  let quantity = 0;
  let revenue = 0;
  for (const r of rows) {
    const q = num(r.quantity);
    quantity += q;
    revenue += num(r.total_price);
    const h = hourOf(String(r.created_at), zone);
    if (Number.isInteger(h)) hours[h] = (hours[h] ?? 0) + q;
    const id = textOrNull(r.sold_by);
    const key = id ?? "";
    const seller = bySeller.get(key) ?? { staff_id: id, name: textOrNull(r.full_name) ?? "", quantity: 0 };
    seller.quantity += q;
    bySeller.set(key, seller);
  }
  return { quantity, revenue: roundMoney(revenue), hours, staff: staffShares([...bySeller.values()]) };
}
