// The home overview a browser reads: today against yesterday up to the same time, the latest payments,
// stock and expiry alerts, restock lists, expenses, one item's day by hour and seller, and the day's
// top sellers. Computed here by SQL over the shop's own stored rows (never the web application's
// code), on this process's clock. Every route checks the caller's shop; sales figures need the
// "sales" read right and narrow to the caller's own sales and read window as their role says.

import type Database from "better-sqlite3";
import type { RestContext, RestRoute } from "../rest.js";
import { ApiFail } from "../http.js";
import { queryTime, shopOf } from "../restArgs.js";
import { holdsRight, readAccess } from "../restRights.js";
import { permissionsOf, roleOf } from "../rest_pins.js";

type Json = Record<string, unknown>;
const num = (v: unknown): number => Number(v) || 0;
const cents = (n: number): number => Math.round(n * 100) / 100;
const DAY_MS = 86_400_000;

// Each stored table as named columns of its JSON rows, for one shop (and the shared rows).
const COLUMNS: Record<string, string[]> = {
  sales: ["id", "grand_total", "profit", "amount_due", "quantity", "sold_by", "created_at", "deleted_at"],
  sold_items: ["id", "sales_id", "item_id", "option_id", "quantity", "total_price", "created_at", "deleted_at"],
  transactions: ["id", "type", "sales_id", "payment_method_id", "payment_method_type_id", "amount", "created_at", "deleted_at"],
  payment_method_types: ["id", "code", "label", "deleted_at"],
  shop_payment_methods: ["id", "name", "deleted_at"],
  expenses: ["id", "reason", "cost", "created_at", "deleted_at"],
  inventory: ["id", "name", "has_options", "is_active", "low_stock_alert", "deleted_at"],
  item_options: ["id", "item_id", "name", "is_active", "deleted_at"],
  item_pricing: ["id", "item_id", "option_id", "cost_price", "is_base", "deleted_at"],
  stock_ledger: ["id", "item_id", "option_id", "delta", "deleted_at"],
  stock_batches: ["id", "item_id", "qty_remaining", "expiry_date", "deleted_at"],
  purchase_wishlist: ["id", "title", "expected_purchase_date", "deleted_at"],
  purchase_wishlist_items: ["id", "wishlist_id", "item_id", "option_id", "quantity", "fulfilled_at", "deleted_at"],
  announcements: ["id", "type", "title", "description", "cta_label", "cta_action", "is_active", "created_at", "deleted_at"],
  users: ["id", "full_name"],
};

const tableSql = (name: string): string =>
  `${name} AS (SELECT ${COLUMNS[name]!.map((c) => `json_extract(data, '$.${c}') AS ${c}`).join(", ")}
     FROM rows WHERE tbl = '${name}' AND (shop_id = :shop OR shop_id IS NULL))`;

function query(db: Database.Database, tables: string[], sql: string, params: Json): Json[] {
  return db.prepare(`WITH ${tables.map(tableSql).join(",\n")}\n${sql}`).all(params) as Json[];
}

const localDay = (t: number): string => {
  const d = new Date(t);
  return `${d.getFullYear()}-${String(d.getMonth() + 1).padStart(2, "0")}-${String(d.getDate()).padStart(2, "0")}`;
};

function midnight(t: number, days = 0): number {
  const d = new Date(t);
  d.setHours(0, 0, 0, 0);
  d.setDate(d.getDate() + days);
  return d.getTime();
}

const iso = (t: number) => new Date(t).toISOString();

interface SalesScope {
  from: string;
  to: string;
  by: string | null;
}

interface Access {
  shopId: string;
  sales: boolean;
  finances: boolean;
  limited: boolean;
  ownOnly: string | null;
  floor: number | null;
  windowHours: number | null;
}

function accessOf(c: RestContext): Access {
  const shopId = shopOf(c);
  const sales = holdsRight(c, shopId, c.userId, "sales", 1);
  const finances = holdsRight(c, shopId, c.userId, "finances", 1);
  if (!sales) return { shopId, sales, finances, limited: false, ownOnly: null, floor: null, windowHours: null };
  const a = readAccess(c, "sales");
  const limited = a.ownOnly !== null || a.floor !== null;
  const windowHours = a.floor === null ? null : Number(permissionsOf(c, roleOf(c, shopId, c.userId)).find((p) => p.resource === "sales")?.read_window_hours ?? 0) || null;
  return { shopId, sales, finances, limited, ownOnly: limited ? c.userId : null, floor: a.floor, windowHours };
}

function scope(a: Access, from: number, to: number): SalesScope {
  const start = a.floor !== null ? Math.min(Math.max(from, a.floor), to) : from;
  return { from: iso(start), to: iso(to), by: a.ownOnly };
}

const SALES_WHERE = "s.deleted_at IS NULL AND s.created_at >= :from AND s.created_at < :to AND (:by IS NULL OR s.sold_by = :by)";

function dayFigures(c: RestContext, a: Access, s: SalesScope, expenses: number): Json {
  if (!a.sales) return { revenue: null, profit: null, orders: null, avg_order_value: null, net_cash: null };
  const [r] = query(c.dev.store.db, ["sales"],
    `SELECT COUNT(*) AS orders, COALESCE(SUM(grand_total), 0) AS revenue, COALESCE(SUM(profit), 0) AS profit FROM sales s WHERE ${SALES_WHERE}`,
    { shop: a.shopId, ...s });
  const revenue = cents(num(r?.revenue));
  const orders = num(r?.orders);
  return {
    revenue,
    profit: a.finances ? cents(num(r?.profit)) : null,
    orders,
    avg_order_value: orders > 0 ? cents(revenue / orders) : 0,
    net_cash: a.limited ? null : cents(revenue - expenses),
  };
}

function expensesBetween(c: RestContext, shopId: string, from: number, to: number): number {
  const [r] = query(c.dev.store.db, ["expenses"],
    "SELECT COALESCE(SUM(cost), 0) AS total FROM expenses WHERE deleted_at IS NULL AND created_at >= :from AND created_at < :to",
    { shop: shopId, from: iso(from), to: iso(to) });
  return cents(num(r?.total));
}

function overview(c: RestContext): Json {
  const a = accessOf(c);
  const db = c.dev.store.db;
  const now = Date.now();
  const start = midnight(now);
  const prevStart = midnight(now, -1);
  const today = localDay(now);
  const s = scope(a, start, now);
  const prev = scope(a, prevStart, Math.min(start, prevStart + (now - start)));
  const shop = a.shopId;
  const todayExpenses = expensesBetween(c, shop, start, now);
  const yesterdayExpenses = expensesBetween(c, shop, prevStart, prevStart + (now - start));

  const transactions = a.sales
    // The lines the payment paid for: a refund leaves the sale's quantity at the lines it still has.
    ? query(db, ["sales", "sold_items", "transactions", "payment_method_types", "shop_payment_methods"],
        `SELECT t.id, t.amount, t.created_at, pt.label AS payment_method_label, pt.code AS payment_method_code, pm.name AS method_name,
           MAX(COALESCE(s.quantity, 0), (SELECT COUNT(*) FROM sold_items si WHERE si.sales_id = s.id)) AS quantity
         FROM transactions t JOIN sales s ON s.id = t.sales_id
           JOIN payment_method_types pt ON pt.id = t.payment_method_type_id AND pt.deleted_at IS NULL
           LEFT JOIN shop_payment_methods pm ON pm.id = t.payment_method_id
         WHERE t.type = 'sale' AND t.deleted_at IS NULL AND t.created_at >= :from AND t.created_at < :to
           AND s.deleted_at IS NULL AND (:by IS NULL OR s.sold_by = :by)
         ORDER BY t.created_at DESC, t.id DESC LIMIT 10`, { shop, ...s })
    : [];

  const alerts = query(db, ["inventory", "item_options", "stock_ledger", "sold_items", "sales"],
    `, units AS (
       SELECT id AS item_id, NULL AS option_id, name, NULL AS variant_name, low_stock_alert AS alert FROM inventory
        WHERE deleted_at IS NULL AND COALESCE(is_active, 1) = 1 AND COALESCE(has_options, 0) = 0
       UNION ALL
       SELECT i.id, o.id, i.name, o.name, i.low_stock_alert FROM item_options o JOIN inventory i ON i.id = o.item_id
        WHERE i.deleted_at IS NULL AND COALESCE(i.is_active, 1) = 1 AND o.deleted_at IS NULL AND COALESCE(o.is_active, 1) = 1
     ), counted AS (
       SELECT u.*, COALESCE((SELECT SUM(l.delta) FROM stock_ledger l WHERE l.item_id = u.item_id AND l.option_id IS u.option_id AND l.deleted_at IS NULL), 0) AS quantity
         FROM units u
        WHERE EXISTS (SELECT 1 FROM sold_items si JOIN sales s ON s.id = si.sales_id AND s.deleted_at IS NULL
                       WHERE si.item_id = u.item_id AND si.option_id IS u.option_id AND si.deleted_at IS NULL AND si.created_at >= :since)
     )
     SELECT item_id, option_id, name, variant_name, COALESCE(alert, 3) AS low_stock_alert, quantity,
       CASE WHEN quantity <= 0 THEN 'out' ELSE 'low' END AS kind
       FROM counted WHERE quantity <= COALESCE(alert, 3)
      ORDER BY quantity > 0, quantity, name`,
    { shop, since: iso(midnight(now, -30)) });

  const topItems = a.sales
    ? query(db, ["sales", "sold_items", "inventory", "item_options", "item_pricing"],
        `SELECT si.item_id, si.option_id, i.name, o.name AS variant_name, SUM(si.quantity) AS quantity, ROUND(SUM(si.total_price), 2) AS revenue,
           COALESCE((SELECT p.cost_price FROM item_pricing p WHERE p.item_id = si.item_id AND p.option_id IS si.option_id AND p.is_base = 1 AND p.deleted_at IS NULL LIMIT 1), 0) AS cost_price
         FROM sold_items si JOIN sales s ON s.id = si.sales_id
           LEFT JOIN inventory i ON i.id = si.item_id LEFT JOIN item_options o ON o.id = si.option_id
         WHERE si.deleted_at IS NULL AND ${SALES_WHERE}
         GROUP BY si.item_id, si.option_id ORDER BY revenue DESC, i.name LIMIT 5`, { shop, ...s })
    : [];

  const lists = query(db, ["purchase_wishlist", "purchase_wishlist_items", "item_pricing"],
    `SELECT w.id, w.title, w.expected_purchase_date,
       COUNT(DISTINCT wi.item_id || '/' || COALESCE(wi.option_id, '')) AS product_count, COALESCE(SUM(wi.quantity), 0) AS quantity,
       ROUND(COALESCE(SUM(wi.quantity * COALESCE((SELECT p.cost_price FROM item_pricing p WHERE p.item_id = wi.item_id AND p.option_id IS wi.option_id
         AND p.is_base = 1 AND p.deleted_at IS NULL LIMIT 1), 0)), 0), 2) AS cost,
       CASE WHEN substr(w.expected_purchase_date, 1, 10) < :today THEN 'overdue'
            WHEN substr(w.expected_purchase_date, 1, 10) = :today THEN 'due_today' ELSE 'upcoming' END AS status
     FROM purchase_wishlist w
       LEFT JOIN purchase_wishlist_items wi ON wi.wishlist_id = w.id AND wi.deleted_at IS NULL AND wi.fulfilled_at IS NULL
     WHERE w.deleted_at IS NULL GROUP BY w.id ORDER BY w.expected_purchase_date, w.id`, { shop, today });

  const byReason = query(db, ["expenses"],
    "SELECT reason, ROUND(SUM(cost), 2) AS amount FROM expenses WHERE deleted_at IS NULL AND created_at >= :from AND created_at < :to GROUP BY reason ORDER BY amount DESC, reason",
    { shop, from: iso(start), to: iso(now) });
  const breakdown = byReason.slice(0, 4).map((r) => ({ reason: String(r.reason ?? ""), amount: num(r.amount) }));
  if (byReason.length > 4) breakdown.push({ reason: "Others", amount: cents(byReason.slice(4).reduce((t, r) => t + num(r.amount), 0)) });
  breakdown.sort((x, y) => y.amount - x.amount);

  const [expiry] = query(db, ["stock_batches"],
    `SELECT COUNT(DISTINCT CASE WHEN substr(expiry_date, 1, 10) > :today AND substr(expiry_date, 1, 10) <= :ahead THEN item_id END) AS expiring,
       COUNT(DISTINCT CASE WHEN substr(expiry_date, 1, 10) <= :today THEN item_id END) AS expired
     FROM stock_batches WHERE deleted_at IS NULL AND qty_remaining > 0 AND expiry_date IS NOT NULL AND expiry_date <> ''`,
    { shop, today, ahead: localDay(midnight(now, 30)) });

  const announcements = query(db, ["announcements"],
    "SELECT id, type, title, description, cta_label, cta_action, created_at FROM announcements WHERE COALESCE(is_active, 1) = 1 AND deleted_at IS NULL ORDER BY created_at DESC LIMIT 5",
    { shop });

  return {
    kpis: { today: dayFigures(c, a, s, todayExpenses), yesterday: dayFigures(c, a, prev, yesterdayExpenses) },
    transactions: transactions.map((t) => ({ ...t, amount: num(t.amount), quantity: num(t.quantity) })),
    low_stock_count: alerts.length,
    stock_alerts: alerts.slice(0, 6),
    top_items: topItems,
    pending_purchases: lists.slice(0, 5),
    pending_purchase_count: lists.length,
    overdue_purchase_count: lists.filter((l) => l.status === "overdue").length,
    expenses: { total_today: todayExpenses, total_yesterday: yesterdayExpenses, breakdown },
    expiring_soon_count: num(expiry?.expiring),
    expired_count: num(expiry?.expired),
    announcements,
    access: { own_records_only: a.limited, read_window_hours: a.windowHours },
  };
}

function itemHourly(c: RestContext): Json {
  const a = accessOf(c);
  if (!a.sales) throw new ApiFail(403, "forbidden", "Your role may not do this");
  const q = c.url.searchParams;
  const item = q.get("item_id");
  if (!item) throw new ApiFail(400, "bad_request", "item_id is required");
  const date = q.get("date") ?? localDay(Date.now());
  const m = /^(\d{4})-(\d{2})-(\d{2})$/.exec(date);
  if (!m) throw new ApiFail(400, "bad_request", "date must be a day");
  const start = new Date(Number(m[1]), Number(m[2]) - 1, Number(m[3])).getTime();
  const s = scope(a, start, Math.min(midnight(start + DAY_MS / 2, 1), Date.now()));
  const rows = query(c.dev.store.db, ["sales", "sold_items", "users"],
    `SELECT si.quantity, si.total_price, si.created_at, s.sold_by, u.full_name
     FROM sold_items si JOIN sales s ON s.id = si.sales_id LEFT JOIN users u ON u.id = s.sold_by
     WHERE si.item_id = :item AND si.option_id IS :option AND si.deleted_at IS NULL AND ${SALES_WHERE}`,
    { shop: a.shopId, item, option: q.get("option_id") || null, ...s });
  const hours = new Array<number>(24).fill(0);
  const staff = new Map<string, { staff_id: string | null; name: string; quantity: number }>();
  let quantity = 0;
  let revenue = 0;
  for (const r of rows) {
    const n = num(r.quantity);
    quantity += n;
    revenue += num(r.total_price);
    hours[new Date(String(r.created_at)).getHours()]! += n;
    const id = r.sold_by == null ? null : String(r.sold_by);
    const e = staff.get(id ?? "") ?? { staff_id: id, name: String(r.full_name ?? ""), quantity: 0 };
    e.quantity += n;
    staff.set(id ?? "", e);
  }
  return { quantity, revenue: cents(revenue), hours, staff: [...staff.values()].sort((x, y) => y.quantity - x.quantity) };
}

function topSellers(c: RestContext): Json {
  const a = accessOf(c);
  if (!a.sales) throw new ApiFail(403, "forbidden", "Your role may not do this");
  const q = c.url.searchParams;
  const now = Date.now();
  const from = queryTime(q, "from") ?? midnight(now);
  const to = queryTime(q, "to") ?? midnight(now, 1);
  const s = scope(a, from, to);
  // Each person's name, number of sales and their total, best first: the fields the overview's card reads.
  const people = query(c.dev.store.db, ["sales", "users"],
    `SELECT COALESCE(u.full_name, '') AS name, COUNT(*) AS salesCount, ROUND(SUM(s.grand_total), 2) AS salesTotal
     FROM sales s LEFT JOIN users u ON u.id = s.sold_by WHERE ${SALES_WHERE}
     GROUP BY s.sold_by ORDER BY salesTotal DESC, name`, { shop: a.shopId, ...s });
  return { people };
}

export const DASHBOARD_ROUTES: RestRoute[] = [
  { method: "GET", path: "/v1/shops/{shop}/dashboard/overview", handler: overview },
  { method: "GET", path: "/v1/shops/{shop}/dashboard/item-hourly[?…]", handler: itemHourly },
  { method: "GET", path: "/v1/shops/{shop}/team/top-sellers[?…]", handler: topSellers },
];
