// The finance analytics a browser (and a till, for old periods, dead stock and the tax report) asks
// of the server: product performance over a period, dead stock and the monthly tax report. Computed
// here by SQL over the stored rows, written for this server, so that a till's own figures agreeing
// with these means something. Every route checks the caller's shop and "finances" read right.
//
// Days are the shop clock's (UTC + 1 hour), as the till counts them.

import { ApiFail } from "../http.js";
import type { RestContext, RestRoute } from "../rest.js";
import { queryNumber } from "../restArgs.js";
import { shopWithRight } from "../restRights.js";
import { LagosDays } from "../lagosDays.js";

type Json = Record<string, unknown>;
type Params = Record<string, unknown>;
const num = (v: unknown): number => Number(v) || 0;
const DAY_MS = 86_400_000;
const LIST_MAX_ROWS = 500;
const MAX_DAYS = 366;

// --- the shop clock --------------------------------------------------------------------------------

const dayText = (t: number) => new Date(t).toISOString().slice(0, 10);
const dayUtc = (day: string) => Date.UTC(Number(day.slice(0, 4)), Number(day.slice(5, 7)) - 1, Number(day.slice(8, 10)));
const addDays = LagosDays.addDays;
const spanOf = LagosDays.span;
const dayOf = LagosDays.dayOf;
const dayStart = LagosDays.bound;

function dayArg(q: URLSearchParams, k: string): string {
  const v = q.get(k) ?? "";
  if (!/^\d{4}-\d{2}-\d{2}$/.test(v) || dayText(dayUtc(v)) !== v) throw new ApiFail(400, "bad_request", `${k} must be a day (YYYY-MM-DD)`);
  return v;
}

/** The period's days as a JSON table: [day, first instant, next day's first instant, position, bucket]. */
function daysOf(start: string, end: string, weekly: boolean): string {
  const out: Array<[string, string, string, number, string]> = [];
  for (let i = 0, n = spanOf(start, end); i < n; i += 1) {
    const day = addDays(start, i);
    const monday = addDays(day, -((new Date(dayUtc(day)).getUTCDay() + 6) % 7));
    out.push([day, dayStart(day), dayStart(addDays(day, 1)), i, weekly ? (monday < start ? start : monday) : day]);
  }
  return JSON.stringify(out);
}

// --- the stored rows as tables ----------------------------------------------------------------------

/**
 * A stored table read as columns, once per statement (each step below is materialised too: left inline,
 * SQLite reads the period's lines again for every product). Table and column names are this file's
 * constants, never input.
 */
const table = (name: string, cols: string[]) =>
  `${name} AS MATERIALIZED (SELECT ${cols.map((c) => `json_extract(data, '$.${c}') AS ${c}`).join(", ")} FROM rows WHERE tbl = '${name}' AND (shop_id = :shop OR shop_id IS NULL))`;

const TABLES = [
  table("sales", ["id", "created_at", "sales_location_id", "customer_id", "deleted_at"]),
  table("sold_items", ["id", "sales_id", "item_id", "option_id", "quantity", "total_price", "total_profit", "tax_rate", "tax_mode_used", "deleted_at"]),
  table("inventory", ["id", "name", "brand_id", "is_active", "low_stock_alert", "deleted_at"]),
  table("item_brands", ["id", "name", "deleted_at"]),
  table("item_categories", ["id", "name", "deleted_at"]),
  table("item_category_lists", ["id", "item_id", "category_id", "deleted_at"]),
  table("shop_locations", ["id", "name", "deleted_at"]),
  table("customers", ["id", "name", "is_default", "deleted_at"]),
  table("product_assets", ["id", "item_id", "base_path", "is_primary", "created_at", "deleted_at"]),
  table("item_pricing", ["id", "item_id", "option_id", "cost_price", "is_base", "created_at", "deleted_at"]),
  table("item_pricing_history", ["id", "item_id", "selling_price_after", "cost_price_after", "created_at", "deleted_at"]),
  table("stock_ledger", ["id", "item_id", "option_id", "location_id", "delta", "deleted_at"]),
  table("shop_settings", ["id", "tax_mode", "deleted_at"]),
].join(",\n");

// Stock on hand per product, variant and location: the sum of the live ledger.
const STOCK = `stock AS (SELECT item_id, option_id, location_id, SUM(delta) AS qty FROM stock_ledger WHERE deleted_at IS NULL
  GROUP BY item_id, option_id, location_id)`;

const PERIOD = `days(day, d_from, d_to, n, bucket) AS MATERIALIZED (SELECT json_extract(value, '$[0]'), json_extract(value, '$[1]'),
    json_extract(value, '$[2]'), json_extract(value, '$[3]'), json_extract(value, '$[4]') FROM json_each(:days)),
  period_lines AS MATERIALIZED (
    SELECT si.item_id, si.quantity AS qty, si.total_price AS total, si.total_profit AS profit,
      (si.total_price > 0 AND (si.total_profit = 0 OR si.total_profit >= si.total_price)) AS no_cost,
      s.created_at AS at, s.sales_location_id AS location_id, s.customer_id
    FROM sold_items si JOIN sales s ON s.id = si.sales_id
    WHERE s.deleted_at IS NULL AND si.deleted_at IS NULL AND s.created_at >= :from AND s.created_at < :to
      AND (:location IS NULL OR s.sales_location_id = :location) AND COALESCE(si.item_id, '') <> ''),
  chosen AS MATERIALIZED (
    SELECT i.id, i.name, i.brand_id, (COALESCE(i.is_active, 1) = 1 AND i.deleted_at IS NULL) AS live FROM inventory i
    WHERE ((COALESCE(i.is_active, 1) = 1 AND i.deleted_at IS NULL) OR EXISTS (SELECT 1 FROM period_lines l WHERE l.item_id = i.id))
      AND (:brand IS NULL OR i.brand_id = :brand)
      AND (:cats IS NULL OR i.id IN (SELECT item_id FROM item_category_lists WHERE deleted_at IS NULL
        AND category_id IN (SELECT value FROM json_each(:cats))))
      AND (:search = '' OR instr(lower(i.name), lower(:search)) > 0)),
  chosen_lines AS MATERIALIZED (SELECT l.* FROM period_lines l WHERE l.item_id IN (SELECT id FROM chosen)),
  per_item AS MATERIALIZED (
    SELECT item_id, SUM(qty) AS units_sold, SUM(total) AS revenue, SUM(profit) AS profit,
      SUM(IIF(no_cost, 0, total)) AS costed_revenue, SUM(IIF(no_cost, 0, profit)) AS costed_profit,
      SUM(IIF(no_cost, total, 0)) AS no_cost_revenue, MAX(at) AS last_at
    FROM chosen_lines GROUP BY item_id)`;

const margin = (p: string, r: string) => `IIF(${r} > 0, ROUND(${p} * 100.0 / ${r}, 2), 0)`;

interface Period {
  shopId: string;
  span: number;
  params: Params;
}

function period(c: RestContext, opts: { weekly?: boolean; own?: boolean } = {}): Period {
  const shopId = shopWithRight(c, "finances", 1);
  const q = c.url.searchParams;
  const start = dayArg(q, "start_date");
  const end = dayArg(q, "end_date");
  const span = spanOf(start, end);
  if (span < 1 || span > MAX_DAYS) throw new ApiFail(400, "bad_request", `A period runs forward for at most ${MAX_DAYS} days`);
  const cats = (q.get("category_ids") ?? "").split(",").map((s) => s.trim()).filter(Boolean);
  return {
    shopId,
    span,
    params: {
      shop: shopId, days: daysOf(start, end, opts.weekly === true), from: dayStart(start), to: dayStart(addDays(end, 1)),
      location: q.get("location_id") || null,
      brand: opts.own ? null : q.get("brand_id") || null,
      cats: opts.own || cats.length === 0 ? null : JSON.stringify(cats),
      search: opts.own ? "" : (q.get("search") ?? "").trim(),
    },
  };
}

const all = (c: RestContext, sql: string, p: Params): Json[] => c.dev.store.db.prepare(sql).all(p) as Json[];

// --- product performance ----------------------------------------------------------------------------

const SORTS: Record<string, string> = {
  revenue: "revenue", units_sold: "units_sold", margin_pct: "margin_pct", velocity: "velocity",
  days_since_last_sale: "days_since_last_sale", stock_qty: "stock_qty", name: "lower(name)",
};

function performanceList(c: RestContext): Json {
  const p = period(c);
  const q = c.url.searchParams;
  const offset = Math.max(0, Math.trunc(queryNumber(q, "offset") ?? 0));
  const limit = Math.max(0, Math.min(Math.trunc(queryNumber(q, "limit") ?? 25), LIST_MAX_ROWS - offset));
  if (limit === 0) return { data: [], has_more: false };
  const key = SORTS[q.get("sort_key") ?? ""] ?? SORTS.revenue;
  const dir = q.get("sort_dir") === "asc" ? "ASC" : "DESC";
  const rows = all(
    c,
    `WITH ${TABLES}, ${STOCK}, ${PERIOD},
     listed AS (
       SELECT i.id AS item_id, i.name, a.units_sold, a.revenue, a.profit, a.costed_revenue, a.costed_profit, a.no_cost_revenue,
         ${margin("a.costed_profit", "a.costed_revenue")} AS margin_pct, ROUND(a.units_sold * 1.0 / :span, 4) AS velocity,
         :span - 1 - (SELECT n FROM days WHERE a.last_at >= d_from AND a.last_at < d_to) AS days_since_last_sale,
         (SELECT SUM(qty) FROM stock WHERE item_id = i.id AND (:location IS NULL OR location_id = :location)) AS stock_qty,
         (SELECT base_path FROM product_assets WHERE item_id = i.id AND is_primary = 1 AND deleted_at IS NULL ORDER BY created_at, id LIMIT 1) AS image,
         (SELECT k.name FROM item_category_lists l JOIN item_categories k ON k.id = l.category_id
           WHERE l.item_id = i.id AND l.deleted_at IS NULL AND k.deleted_at IS NULL ORDER BY lower(k.name), k.id LIMIT 1) AS category_name,
         (SELECT name FROM item_brands WHERE id = i.brand_id) AS brand_name
       FROM per_item a JOIN chosen i ON i.id = a.item_id WHERE a.units_sold > 0)
     SELECT * FROM listed ORDER BY ${key} IS NULL, ${key} ${dir}, lower(name), item_id LIMIT :lim OFFSET :off`,
    { ...p.params, span: p.span, lim: limit + 1, off: offset },
  );
  return { data: rows.slice(0, limit), has_more: rows.length > limit && offset + limit < LIST_MAX_ROWS };
}

function performanceKpis(c: RestContext): Json {
  const p = period(c);
  return all(
    c,
    `WITH ${TABLES}, ${PERIOD}
     SELECT COALESCE(SUM(a.units_sold), 0) AS units_sold, COALESCE(SUM(a.revenue), 0) AS revenue, COALESCE(SUM(a.profit), 0) AS profit,
       ${margin("SUM(a.costed_profit)", "SUM(a.costed_revenue)")} AS margin_pct, COALESCE(SUM(a.no_cost_revenue), 0) AS no_cost_revenue,
       SUM(a.no_cost_revenue > 0) AS need_cost_count, SUM(a.units_sold > 0) AS products_sold, SUM(i.live) AS active_products
     FROM chosen i LEFT JOIN per_item a ON a.item_id = i.id`,
    p.params,
  ).map((r) => Object.fromEntries(Object.entries(r).map(([k, v]) => [k, num(v)])))[0];
}

function trendOf(c: RestContext, p: Period, item: string | null): Json[] {
  return all(
    c,
    `WITH ${TABLES}, ${PERIOD}
     SELECT d.bucket, COALESCE(SUM(l.total), 0) AS revenue, COALESCE(SUM(l.qty), 0) AS units_sold
     FROM days d LEFT JOIN chosen_lines l ON l.at >= d.d_from AND l.at < d.d_to AND (:item IS NULL OR l.item_id = :item)
     GROUP BY d.bucket ORDER BY d.bucket`,
    { ...p.params, item },
  );
}

function performanceTrend(c: RestContext): Json[] {
  return trendOf(c, period(c, { weekly: c.url.searchParams.get("granularity") === "weekly" }), c.url.searchParams.get("item_id") || null);
}

function performanceBrands(c: RestContext): Json[] {
  return all(
    c,
    `WITH ${TABLES}, ${PERIOD}
     SELECT i.brand_id, COALESCE(b.name, '') AS name, SUM(a.revenue) AS revenue, SUM(a.units_sold) AS units_sold, SUM(a.profit) AS profit,
       ${margin("SUM(a.costed_profit)", "SUM(a.costed_revenue)")} AS margin_pct
     FROM per_item a JOIN chosen i ON i.id = a.item_id JOIN item_brands b ON b.id = i.brand_id
     GROUP BY i.brand_id HAVING SUM(a.units_sold) > 0 ORDER BY revenue DESC, lower(COALESCE(b.name, '')), i.brand_id`,
    period(c).params,
  );
}

function performanceCategories(c: RestContext): Json[] {
  const p = period(c);
  const inCategories = `in_categories AS (
      SELECT DISTINCT k.id AS category_id, k.name, i.brand_id, a.item_id, a.units_sold, a.revenue, a.profit, a.costed_revenue, a.costed_profit
      FROM per_item a JOIN chosen i ON i.id = a.item_id
      JOIN item_category_lists l ON l.item_id = i.id AND l.deleted_at IS NULL
      JOIN item_categories k ON k.id = l.category_id AND k.deleted_at IS NULL)`;
  const categories = all(
    c,
    `WITH ${TABLES}, ${PERIOD}, ${inCategories}
     SELECT category_id, name, SUM(revenue) AS revenue, SUM(units_sold) AS units_sold, SUM(profit) AS profit,
       ${margin("SUM(costed_profit)", "SUM(costed_revenue)")} AS margin_pct
     FROM in_categories GROUP BY category_id HAVING SUM(units_sold) > 0 ORDER BY revenue DESC, lower(name), category_id`,
    p.params,
  );
  const brands = all(
    c,
    `WITH ${TABLES}, ${PERIOD}, ${inCategories},
     per_brand AS (SELECT x.category_id, x.brand_id, b.name, SUM(x.revenue) AS revenue FROM in_categories x
       JOIN item_brands b ON b.id = x.brand_id GROUP BY x.category_id, x.brand_id)
     SELECT * FROM per_brand ORDER BY category_id, revenue DESC, lower(name), brand_id`,
    p.params,
  );
  return categories.map((k) => ({
    ...k,
    top_brands: brands.filter((b) => b.category_id === k.category_id).slice(0, 3).map((b) => ({ brand_id: b.brand_id, name: b.name, revenue: b.revenue })),
  }));
}

function locationsOf(c: RestContext, p: Period, item: string | null): Json[] {
  return all(
    c,
    `WITH ${TABLES}, ${PERIOD},
     per AS (SELECT location_id, SUM(qty) AS units_sold, SUM(total) AS revenue, SUM(profit) AS profit FROM chosen_lines
       WHERE :item IS NULL OR item_id = :item GROUP BY location_id)
     SELECT l.id AS location_id, l.name, COALESCE(per.units_sold, 0) AS units_sold, COALESCE(per.revenue, 0) AS revenue,
       COALESCE(per.profit, 0) AS profit
     FROM shop_locations l LEFT JOIN per ON per.location_id = l.id WHERE l.deleted_at IS NULL ORDER BY revenue DESC, lower(l.name), l.id`,
    { ...p.params, item },
  );
}

function performanceLocations(c: RestContext): Json[] {
  return locationsOf(c, period(c), c.url.searchParams.get("item_id") || null);
}

function performanceDetail(c: RestContext): Json {
  const p = period(c, { own: true });
  const item = c.params.item;
  const trend = trendOf(c, p, item);
  const product = all(
    c,
    `WITH ${TABLES}, ${STOCK} SELECT i.name, i.low_stock_alert, (SELECT SUM(qty) FROM stock WHERE item_id = i.id) AS stock
     FROM inventory i WHERE i.id = :item`,
    { shop: p.shopId, item },
  )[0];
  if (!product) throw new ApiFail(404, "not_found", "No such product");
  const customers = all(
    c,
    `WITH ${TABLES}, ${PERIOD},
     bought AS (SELECT k.id AS customer_id, k.name, SUM(l.qty) AS quantity, MAX(l.at) AS last_at FROM period_lines l
       JOIN customers k ON k.id = l.customer_id WHERE l.item_id = :item AND COALESCE(k.is_default, 0) = 0 GROUP BY k.id)
     SELECT customer_id, name, quantity, (SELECT day FROM days WHERE last_at >= d_from AND last_at < d_to) AS last_purchase_day
     FROM bought ORDER BY quantity DESC, lower(name), customer_id LIMIT 5`,
    { ...p.params, item },
  );
  const prices = all(
    c,
    `WITH ${TABLES} SELECT created_at, selling_price_after, cost_price_after FROM item_pricing_history
     WHERE item_id = :item AND deleted_at IS NULL ORDER BY created_at DESC, id DESC LIMIT 20`,
    { shop: p.shopId, item },
  );
  const units = trend.reduce((n, t) => n + num(t.units_sold), 0);
  const velocity = Math.round((units / p.span) * 10_000) / 10_000;
  const stock = num(product.stock);
  return {
    item_id: item, name: product.name ?? "", units_sold: units, revenue: trend.reduce((n, t) => n + num(t.revenue), 0), trend,
    top_customers: customers, stock_on_hand: stock, reorder_point: num(product.low_stock_alert), velocity,
    days_of_stock: velocity > 0 ? Math.round((stock / velocity) * 10) / 10 : null,
    by_location: locationsOf(c, p, item),
    price_history: prices.map((r) => ({ day: dayOf(String(r.created_at)), selling_price: num(r.selling_price_after), cost_price: num(r.cost_price_after) })),
  };
}

function deadStock(c: RestContext): Json[] {
  const shopId = shopWithRight(c, "finances", 1);
  const q = c.url.searchParams;
  const threshold = Math.trunc(queryNumber(q, "days_threshold") ?? 30);
  const days = threshold > 0 ? threshold : 30;
  const today = dayOf(c.dev.store.nowIso());
  const rows = all(
    c,
    `WITH ${TABLES}, ${STOCK},
     base_cost AS (SELECT item_id, option_id, cost_price, ROW_NUMBER() OVER (PARTITION BY item_id, option_id ORDER BY created_at) AS nth
       FROM item_pricing WHERE is_base = 1 AND deleted_at IS NULL),
     held AS (SELECT s.item_id, SUM(s.qty) AS qty,
       SUM(s.qty * COALESCE(v.cost_price, b.cost_price, 0)) AS value
       FROM (SELECT item_id, option_id, SUM(qty) AS qty FROM stock GROUP BY item_id, option_id) s
       LEFT JOIN base_cost v ON s.option_id IS NOT NULL AND v.item_id = s.item_id AND v.option_id = s.option_id AND v.nth = 1
       LEFT JOIN base_cost b ON b.item_id = s.item_id AND b.option_id IS NULL AND b.nth = 1
       GROUP BY s.item_id),
     ever AS (SELECT si.item_id, MAX(s.created_at) AS last_at, SUM(si.quantity) AS total_sold FROM sold_items si
       JOIN sales s ON s.id = si.sales_id WHERE s.deleted_at IS NULL AND si.deleted_at IS NULL GROUP BY si.item_id)
     SELECT i.id AS item_id, i.name, h.qty AS stock_qty, h.value AS stock_value, e.last_at, COALESCE(e.total_sold, 0) AS total_sold,
       (SELECT k.name FROM item_category_lists l JOIN item_categories k ON k.id = l.category_id
         WHERE l.item_id = i.id AND l.deleted_at IS NULL AND k.deleted_at IS NULL ORDER BY lower(k.name), k.id LIMIT 1) AS category_name
     FROM inventory i JOIN held h ON h.item_id = i.id LEFT JOIN ever e ON e.item_id = i.id
     WHERE COALESCE(i.is_active, 1) = 1 AND i.deleted_at IS NULL AND h.qty > 0 AND (e.last_at IS NULL OR e.last_at < :since)`,
    { shop: shopId, since: dayStart(addDays(today, -(days - 1))) },
  );
  const out = rows.map((r) => {
    const last = r.last_at ? dayOf(String(r.last_at)) : null;
    const since = last ? spanOf(last, today) - 1 : null;
    return {
      item_id: r.item_id, name: String(r.name ?? ""), stock_qty: num(r.stock_qty), stock_value: num(r.stock_value), last_sale_day: last,
      total_sold: num(r.total_sold), days_since_last_sale: since, bucket: since === null ? "never_sold" : "stopped_selling",
      category_name: r.category_name ?? null,
    };
  });
  const away = (r: { days_since_last_sale: number | null }) => r.days_since_last_sale ?? Infinity;
  out.sort((a, b) => b.stock_value - a.stock_value || (away(a) === away(b) ? 0 : away(a) > away(b) ? -1 : 1) ||
    a.name.toLowerCase().localeCompare(b.name.toLowerCase()) || String(a.item_id).localeCompare(String(b.item_id)));
  return out.slice(0, 50);
}

// --- the tax report ---------------------------------------------------------------------------------

const TAX_SORTS: Record<string, string> = {
  gross_sales: "gross_sales", tax_collected: "tax_collected", net_sales: "net_sales", qty_sold: "qty_sold", product_name: "lower(product_name)",
};

interface Month {
  shopId: string;
  period: Json;
  params: Params;
}

function month(c: RestContext): Month {
  const shopId = shopWithRight(c, "finances", 1);
  const q = c.url.searchParams;
  const year = Math.trunc(queryNumber(q, "year") ?? NaN);
  const m = Math.trunc(queryNumber(q, "month") ?? NaN);
  if (!(year >= 2000 && year <= 9999) || !(m >= 1 && m <= 12)) throw new ApiFail(400, "bad_request", "year and month are required");
  const start = `${year}-${String(m).padStart(2, "0")}-01`;
  const next = m === 12 ? `${year + 1}-01-01` : `${year}-${String(m + 1).padStart(2, "0")}-01`;
  return {
    shopId,
    period: { year, month: m, start_date: start, end_date: addDays(next, -1) },
    params: {
      shop: shopId, from: dayStart(start), to: dayStart(next), location: q.get("location_id") || null,
      brand: q.get("brand_id") || null, category: q.get("category_id") || null, search: (q.get("search") ?? "").trim(),
    },
  };
}

// Each line carries its tax as recorded: an exclusive price has its tax on top, an inclusive one
// holds it (rate ÷ (100 + rate) of the price), and a line without a rate or taxed "none" is exempt. A
// line recorded as "global" follows the shop's mode.
const TAX_LINES = `mode AS (SELECT COALESCE((SELECT IIF(tax_mode IN ('exclusive', 'inclusive', 'none'), tax_mode, NULL) FROM shop_settings
    WHERE deleted_at IS NULL LIMIT 1), 'none') AS shop_mode),
  month_lines AS (
    SELECT si.item_id, si.sales_id, si.quantity AS qty, si.total_price AS total, COALESCE(si.tax_rate, 0) AS rate,
      IIF(COALESCE(si.tax_mode_used, 'global') IN ('global', ''), (SELECT shop_mode FROM mode), si.tax_mode_used) AS mode
    FROM sold_items si JOIN sales s ON s.id = si.sales_id
    JOIN inventory i ON i.id = si.item_id
    WHERE s.deleted_at IS NULL AND si.deleted_at IS NULL AND s.created_at >= :from AND s.created_at < :to
      AND (:location IS NULL OR s.sales_location_id = :location) AND (:brand IS NULL OR i.brand_id = :brand)
      AND (:category IS NULL OR i.id IN (SELECT item_id FROM item_category_lists WHERE category_id = :category AND deleted_at IS NULL))
      AND (:search = '' OR instr(lower(i.name), lower(:search)) > 0)),
  taxed AS (
    SELECT item_id, sales_id, qty, rate,
      CASE WHEN rate > 0 AND mode = 'exclusive' THEN total * rate / 100.0
           WHEN rate > 0 AND mode = 'inclusive' THEN total * rate / (100.0 + rate) ELSE 0 END AS tax,
      CASE WHEN rate > 0 AND mode = 'exclusive' THEN total * (100.0 + rate) / 100.0 ELSE total END AS gross,
      (rate > 0 AND mode IN ('exclusive', 'inclusive')) AS is_taxed
    FROM month_lines)`;

const money = (v: unknown) => Math.round(num(v) * 100) / 100;

function taxItems(c: RestContext, m: Month, page: { limit: number; offset: number } | null, sort: string, dir: string): Json[] {
  const rows = all(
    c,
    `WITH ${TABLES}, ${TAX_LINES},
     per AS (SELECT item_id, SUM(qty) AS qty_sold, SUM(gross) AS gross_sales, SUM(tax) AS tax_collected, SUM(gross - tax) AS net_sales,
       SUM(IIF(is_taxed, gross, 0)) AS taxable_sales, SUM(IIF(is_taxed, 0, gross)) AS exempt_sales,
       MAX(IIF(is_taxed, rate, 0)) AS tax_rate, COUNT(DISTINCT sales_id) AS transaction_count FROM taxed GROUP BY item_id)
     SELECT p.*, i.name AS product_name, (SELECT name FROM item_brands WHERE id = i.brand_id) AS brand_name,
       (SELECT k.name FROM item_category_lists l JOIN item_categories k ON k.id = l.category_id
         WHERE l.item_id = i.id AND l.deleted_at IS NULL AND k.deleted_at IS NULL ORDER BY lower(k.name), k.id LIMIT 1) AS category_name
     FROM per p JOIN inventory i ON i.id = p.item_id
     ORDER BY ${sort} ${dir}, lower(product_name), p.item_id ${page ? "LIMIT :lim OFFSET :off" : ""}`,
    { ...m.params, ...(page ? { lim: page.limit, off: page.offset } : {}) },
  );
  return rows.map((r) => ({
    item_id: r.item_id, product_name: r.product_name ?? "", category_name: r.category_name ?? null, brand_name: r.brand_name ?? null,
    tax_rate: num(r.tax_rate), qty_sold: num(r.qty_sold), gross_sales: money(r.gross_sales), tax_collected: money(r.tax_collected),
    net_sales: money(r.net_sales), taxable_sales: money(r.taxable_sales), exempt_sales: money(r.exempt_sales), transaction_count: num(r.transaction_count),
  }));
}

function taxKpis(c: RestContext): Json {
  const m = month(c);
  const r = all(
    c,
    `WITH ${TABLES}, ${TAX_LINES}
     SELECT SUM(gross) AS gross_sales, SUM(tax) AS total_tax_collected, SUM(gross - tax) AS net_sales, SUM(IIF(is_taxed, gross, 0)) AS taxable_sales,
       SUM(IIF(is_taxed, 0, gross)) AS exempt_sales, SUM(qty) AS total_qty_sold, COUNT(DISTINCT sales_id) AS transaction_count FROM taxed`,
    m.params,
  )[0];
  return {
    period: m.period, gross_sales: money(r.gross_sales), total_tax_collected: money(r.total_tax_collected), net_sales: money(r.net_sales),
    taxable_sales: money(r.taxable_sales), exempt_sales: money(r.exempt_sales), total_qty_sold: num(r.total_qty_sold), transaction_count: num(r.transaction_count),
  };
}

function taxItemsPage(c: RestContext): Json {
  const m = month(c);
  const q = c.url.searchParams;
  const limit = Math.min(200, Math.max(1, Math.trunc(queryNumber(q, "limit") ?? 50)));
  const page = Math.max(1, Math.trunc(queryNumber(q, "page") ?? 1));
  const sort = TAX_SORTS[q.get("sort_col") ?? ""] ?? TAX_SORTS.gross_sales;
  const dir = q.get("sort_dir") === "asc" ? "ASC" : "DESC";
  const total = all(c, `WITH ${TABLES}, ${TAX_LINES} SELECT COUNT(DISTINCT item_id) AS n FROM taxed`, m.params)[0];
  return { page, limit, total_count: num(total.n), items: taxItems(c, m, { limit, offset: (page - 1) * limit }, sort, dir) };
}

function taxExport(c: RestContext): Json {
  const m = month(c);
  return { period: m.period, generated_at: c.dev.store.nowIso(), rows: taxItems(c, m, null, TAX_SORTS.gross_sales, "DESC") };
}

const BASE = "/v1/shops/{shop}/finance/analytics";

export const FINANCE_ANALYTICS_ROUTES: RestRoute[] = [
  { method: "GET", path: `${BASE}/product-performance?…`, handler: performanceList },
  { method: "GET", path: `${BASE}/product-performance/kpis?…`, handler: performanceKpis },
  { method: "GET", path: `${BASE}/product-performance/trend?…`, handler: performanceTrend },
  { method: "GET", path: `${BASE}/product-performance/brands?…`, handler: performanceBrands },
  { method: "GET", path: `${BASE}/product-performance/categories?…`, handler: performanceCategories },
  { method: "GET", path: `${BASE}/product-performance/locations?…`, handler: performanceLocations },
  { method: "GET", path: `${BASE}/product-performance/dead-stock?…`, handler: deadStock },
  { method: "GET", path: `${BASE}/product-performance/{item}?…`, handler: performanceDetail },
  { method: "GET", path: `${BASE}/tax-report/kpis?…`, handler: taxKpis },
  { method: "GET", path: `${BASE}/tax-report/items?…`, handler: taxItemsPage },
  { method: "GET", path: `${BASE}/tax-report/export?…`, handler: taxExport },
];
