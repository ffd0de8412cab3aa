// Product performance read from the till's own shop database, for periods it still holds. Every
// figure comes from live sales and their live lines in the period; sorts go through a fixed table and
// every value is bound.
import { SQLite } from "../db/registry";
import { EnsureLocalArgsRepo } from "../db/repo/guards";
import { localRead } from "../db/repo/conventions";
import { LagosDays } from "../periods/lagosDays";
import { DAYS_CTE, periodDays } from "./perfDays";
import { DETAIL_PRICE_CHANGES, DETAIL_TOP_CUSTOMERS, PP_LIST_MAX_ROWS, PP_TEXTS, type PerfGranularity, type PerfSortKey, type SortDir } from "./perfRules";
import type { BrandRow, CategoryRow, LocationRow, PerfDetail, PerfKpis, PerfListPage, PerfQuery, PerfRow, TrendPoint } from "./perfTypes";

type Raw = Record<string, unknown>;
const num = (v: unknown): number => Number(v) || 0;
const textOrNull = (v: unknown): string | null => (typeof v === "string" && v !== "" ? v : null);

// Each step is materialised once: left inline, SQLite reads the period's lines again for every
// product. The period's lines, each with its day's position, and the products the filters keep: active ones
// and any that sold in the period (an archived or deleted product that sold is still reported).
const BASE_CTES = `${DAYS_CTE},
lines AS MATERIALIZED (
  SELECT si.item_id, si.quantity AS qty, si.total_price AS total, si.total_profit AS profit,
    CASE WHEN si.total_price > 0 AND (si.total_profit = 0 OR si.total_profit >= si.total_price) THEN 1 ELSE 0 END AS no_cost,
    s.created_at AS at, s.sales_location_id AS location_id, s.customer_id
  FROM sales s JOIN sold_items si ON si.sales_id = s.id AND si.deleted_at IS NULL
  WHERE s.shop_id = :shop AND s.deleted_at IS NULL AND s.created_at >= :from AND s.created_at < :to
    AND (:location IS NULL OR s.sales_location_id = :location) AND si.item_id IS NOT NULL AND si.item_id <> ''
),
prods AS MATERIALIZED (
  SELECT i.id, i.name, i.brand_id, (i.is_active = 1 AND i.deleted_at IS NULL) AS live FROM inventory i
  WHERE i.shop_id = :shop
    AND ((i.is_active = 1 AND i.deleted_at IS NULL) OR i.id IN (SELECT item_id FROM lines))
    AND (:brand IS NULL OR i.brand_id = :brand)
    AND (:cats IS NULL OR EXISTS (SELECT 1 FROM item_category_lists cl WHERE cl.item_id = i.id AND cl.deleted_at IS NULL
      AND cl.category_id IN (SELECT value FROM json_each(:cats))))
    AND (:search = '' OR instr(lower(i.name), lower(:search)) > 0)
),
plines AS MATERIALIZED (SELECT l.* FROM lines l JOIN prods p ON p.id = l.item_id),
agg AS MATERIALIZED (
  SELECT item_id, SUM(qty) AS units_sold, SUM(total) AS revenue, SUM(profit) AS profit,
    SUM(CASE WHEN no_cost = 0 THEN total ELSE 0 END) AS costed_revenue,
    SUM(CASE WHEN no_cost = 0 THEN profit ELSE 0 END) AS costed_profit,
    SUM(CASE WHEN no_cost = 1 THEN total ELSE 0 END) AS no_cost_revenue, MAX(at) AS last_at
  FROM plines GROUP BY item_id
)`;

const MARGIN = (profit: string, revenue: string) => `CASE WHEN ${revenue} > 0 THEN ROUND(${profit} * 100.0 / ${revenue}, 2) ELSE 0 END`;

const SORT_SQL: Record<PerfSortKey, string> = {
  revenue: "revenue",
  units_sold: "units_sold",
  margin_pct: "margin_pct",
  velocity: "velocity",
  days_since_last_sale: "days_since_last_sale",
  stock_qty: "stock_qty",
  name: "LOWER(name)",
};

export interface ListArgs {
  limit: number;
  offset: number;
  sortKey: PerfSortKey;
  sortDir: SortDir;
}

async function scope(q: PerfQuery, granularity: PerfGranularity = "daily") {
  if (q.userId) await EnsureLocalArgsRepo.ensurePermissions({ resource: "finances", action: "READ", shopId: q.shopId, userId: q.userId });
  const days = periodDays(q.start, q.end, granularity);
  const cats = q.categoryIds && q.categoryIds.length > 0 ? JSON.stringify(q.categoryIds) : null;
  return {
    db: await SQLite.getDb(),
    span: days.length,
    params: {
      days: JSON.stringify(days), shop: q.shopId, from: days[0]?.[1] ?? "", to: days[days.length - 1]?.[2] ?? "",
      location: q.locationId ?? null, brand: q.brandId ?? null, cats, search: (q.search ?? "").trim(),
    },
  };
}

const rowOf = (r: Raw): PerfRow => ({
  item_id: String(r.item_id),
  name: String(r.name ?? ""),
  image: textOrNull(r.image),
  category_name: textOrNull(r.category_name),
  brand_name: textOrNull(r.brand_name),
  units_sold: num(r.units_sold),
  revenue: num(r.revenue),
  profit: num(r.profit),
  costed_revenue: num(r.costed_revenue),
  costed_profit: num(r.costed_profit),
  no_cost_revenue: num(r.no_cost_revenue),
  margin_pct: num(r.margin_pct),
  velocity: num(r.velocity),
  days_since_last_sale: r.days_since_last_sale == null ? null : num(r.days_since_last_sale),
  stock_qty: r.stock_qty == null ? null : num(r.stock_qty),
});

const read = <T>(where: string, fn: () => Promise<T>) => localRead(`ProductPerformanceLocal.${where}`, PP_TEXTS.loadFailed, fn);

export const ProductPerformanceLocal = {
  async list(q: PerfQuery, a: ListArgs): Promise<PerfListPage> {
    return read("list", async () => {
      const { db, span, params } = await scope(q, "daily");
      const offset = Math.max(0, Math.trunc(a.offset));
      const limit = Math.max(0, Math.min(Math.trunc(a.limit), PP_LIST_MAX_ROWS - offset));
      if (limit === 0) return { data: [], has_more: false };
      const key = SORT_SQL[a.sortKey] ?? SORT_SQL.revenue;
      const dir = a.sortDir === "asc" ? "ASC" : "DESC";
      const rows = await db.query(
        `WITH ${BASE_CTES},
         listed AS (
           SELECT p.id AS item_id, p.name, a.units_sold, a.revenue, a.profit, a.costed_revenue, a.costed_profit, a.no_cost_revenue,
             ${MARGIN("a.costed_profit", "a.costed_revenue")} AS margin_pct,
             ROUND(a.units_sold * 1.0 / :span, 4) AS velocity,
             (:span - 1) - (SELECT d.n FROM days d WHERE a.last_at >= d.d_from AND a.last_at < d.d_to) AS days_since_last_sale,
             (SELECT SUM(b.quantity) FROM stock_balance_lc b WHERE b.shop_id = :shop AND b.item_id = p.id
               AND (:location IS NULL OR b.location_id = :location)) AS stock_qty,
             (SELECT x.base_path FROM product_assets x WHERE x.item_id = p.id AND x.is_primary = 1 AND x.deleted_at IS NULL
               ORDER BY x.created_at, x.id LIMIT 1) AS image,
             (SELECT c.name FROM item_category_lists cl JOIN item_categories c ON c.id = cl.category_id AND c.deleted_at IS NULL
               WHERE cl.item_id = p.id AND cl.deleted_at IS NULL ORDER BY LOWER(c.name), c.id LIMIT 1) AS category_name,
             (SELECT b.name FROM item_brands b WHERE b.id = p.brand_id) AS brand_name
           FROM prods p JOIN agg a ON a.item_id = p.id WHERE a.units_sold > 0
         )
         SELECT * FROM listed ORDER BY ${key} IS NULL, ${key} ${dir}, LOWER(name), item_id LIMIT :lim OFFSET :off`,
        { ...params, span, lim: limit + 1, off: offset },
      );
      const more = rows.length > limit && offset + limit < PP_LIST_MAX_ROWS;
      return { data: rows.slice(0, limit).map((r) => rowOf(r as Raw)), has_more: more };
    });
  },

  async kpis(q: PerfQuery): Promise<PerfKpis> {
    return read("kpis", async () => {
      const { db, params } = await scope(q, "daily");
      const r = (await db.queryOne(
        `WITH ${BASE_CTES}
         SELECT COALESCE(SUM(a.units_sold), 0) AS units_sold, COALESCE(SUM(a.revenue), 0) AS revenue, COALESCE(SUM(a.profit), 0) AS profit,
           ${MARGIN("SUM(a.costed_profit)", "SUM(a.costed_revenue)")} AS margin_pct,
           COALESCE(SUM(a.no_cost_revenue), 0) AS no_cost_revenue,
           COUNT(CASE WHEN a.no_cost_revenue > 0 THEN 1 END) AS need_cost_count,
           COUNT(CASE WHEN a.units_sold > 0 THEN 1 END) AS products_sold,
           COUNT(CASE WHEN p.live THEN 1 END) AS active_products
         FROM prods p LEFT JOIN agg a ON a.item_id = p.id`,
        params,
      )) as Raw | null;
      return {
        units_sold: num(r?.units_sold), revenue: num(r?.revenue), profit: num(r?.profit), margin_pct: num(r?.margin_pct),
        no_cost_revenue: num(r?.no_cost_revenue), need_cost_count: num(r?.need_cost_count), products_sold: num(r?.products_sold),
        active_products: num(r?.active_products),
      };
    });
  },

  /** Revenue and units per day or week, every bucket of the period present. */
  async trend(q: PerfQuery, granularity: PerfGranularity, itemId: string | null = null): Promise<TrendPoint[]> {
    return read("trend", async () => {
      const { db, params } = await scope(q, granularity);
      // Lines are summed per hour of their time first (the shop clock's midnight is on the hour), and
      // those slots placed in days: matching every line against every day's bounds took seconds at
      // 50,000 sales.
      const keyLength = 13;
      const rows = await db.query(
        `WITH ${BASE_CTES},
         slots AS (SELECT substr(at, 1, :key) AS slot, SUM(total) AS revenue, SUM(qty) AS units FROM plines
                   WHERE :item IS NULL OR item_id = :item GROUP BY slot)
         SELECT d.bucket, COALESCE(SUM(s.revenue), 0) AS revenue, COALESCE(SUM(s.units), 0) AS units_sold
         FROM days d LEFT JOIN slots s ON s.slot >= substr(d.d_from, 1, :key) AND s.slot < substr(d.d_to, 1, :key)
         GROUP BY d.bucket ORDER BY d.bucket`,
        { ...params, item: itemId, key: keyLength },
      );
      return rows.map((r) => ({ bucket: String(r.bucket), revenue: num(r.revenue), units_sold: num(r.units_sold) }));
    });
  },

  async brands(q: PerfQuery): Promise<BrandRow[]> {
    return read("brands", async () => {
      const { db, params } = await scope(q, "daily");
      const rows = await db.query(
        `WITH ${BASE_CTES}
         SELECT p.brand_id, COALESCE(b.name, '') AS name, SUM(a.revenue) AS revenue, SUM(a.units_sold) AS units_sold, SUM(a.profit) AS profit,
           ${MARGIN("SUM(a.costed_profit)", "SUM(a.costed_revenue)")} AS margin_pct
         FROM agg a JOIN prods p ON p.id = a.item_id JOIN item_brands b ON b.id = p.brand_id
         GROUP BY p.brand_id HAVING SUM(a.units_sold) > 0 ORDER BY revenue DESC, LOWER(COALESCE(b.name, '')), p.brand_id`,
        params,
      );
      return rows.map((r) => ({
        brand_id: String(r.brand_id), name: String(r.name), revenue: num(r.revenue), units_sold: num(r.units_sold),
        profit: num(r.profit), margin_pct: num(r.margin_pct),
      }));
    });
  },

  /** Per live category (a product counts in each of its categories) with its three best brands. */
  async categories(q: PerfQuery): Promise<CategoryRow[]> {
    return read("categories", async () => {
      const { db, params } = await scope(q, "daily");
      // One statement: each category with its three best brands as a JSON list, so the period's lines
      // are read once.
      const cats = await db.query(
        `WITH ${BASE_CTES},
         cat_sales AS MATERIALIZED (
           SELECT c.id AS category_id, c.name AS name, p.brand_id, a.* FROM agg a JOIN prods p ON p.id = a.item_id
           JOIN item_category_lists cl ON cl.item_id = p.id AND cl.deleted_at IS NULL
           JOIN item_categories c ON c.id = cl.category_id AND c.deleted_at IS NULL
           GROUP BY c.id, p.id),
         ranked AS MATERIALIZED (
           SELECT s.category_id, s.brand_id, b.name, SUM(s.revenue) AS revenue,
             ROW_NUMBER() OVER (PARTITION BY s.category_id ORDER BY SUM(s.revenue) DESC, LOWER(b.name), s.brand_id) AS rank
           FROM cat_sales s JOIN item_brands b ON b.id = s.brand_id GROUP BY s.category_id, s.brand_id)
         SELECT c.category_id, c.name, SUM(c.revenue) AS revenue, SUM(c.units_sold) AS units_sold, SUM(c.profit) AS profit,
           ${MARGIN("SUM(c.costed_profit)", "SUM(c.costed_revenue)")} AS margin_pct,
           (SELECT json_group_array(json_object('brand_id', r.brand_id, 'name', r.name, 'revenue', r.revenue))
              FROM (SELECT * FROM ranked r WHERE r.category_id = c.category_id AND r.rank <= 3 ORDER BY r.rank) r) AS top_brands
         FROM cat_sales c GROUP BY c.category_id HAVING SUM(c.units_sold) > 0 ORDER BY revenue DESC, LOWER(c.name), c.category_id`,
        params,
      );
      return cats.map((r) => ({
        category_id: String(r.category_id), name: String(r.name ?? ""), revenue: num(r.revenue), units_sold: num(r.units_sold),
        profit: num(r.profit), margin_pct: num(r.margin_pct),
        top_brands: (JSON.parse(String(r.top_brands ?? "[]")) as Raw[]).map((b) => ({ brand_id: String(b.brand_id), name: String(b.name ?? ""), revenue: num(b.revenue) })),
      }));
    });
  },

  /** Every live location of the shop, 0 where nothing sold. */
  async locations(q: PerfQuery, itemId: string | null = null): Promise<LocationRow[]> {
    return read("locations", async () => {
      const { db, params } = await scope(q, "daily");
      const rows = await db.query(
        `WITH ${BASE_CTES},
         per AS (SELECT location_id, SUM(qty) AS units_sold, SUM(total) AS revenue, SUM(profit) AS profit
                 FROM plines WHERE (:item IS NULL OR item_id = :item) GROUP BY location_id)
         SELECT l.id AS location_id, l.name, COALESCE(per.units_sold, 0) AS units_sold, COALESCE(per.revenue, 0) AS revenue,
           COALESCE(per.profit, 0) AS profit
         FROM shop_locations l LEFT JOIN per ON per.location_id = l.id
         WHERE l.shop_id = :shop AND l.deleted_at IS NULL ORDER BY revenue DESC, LOWER(l.name), l.id`,
        { ...params, item: itemId },
      );
      return rows.map((r) => ({
        location_id: String(r.location_id), name: String(r.name ?? ""), units_sold: num(r.units_sold), revenue: num(r.revenue), profit: num(r.profit),
      }));
    });
  },

  async detail(q: PerfQuery, itemId: string): Promise<PerfDetail> {
    // The product's own figures: the list's brand, category and name filters do not apply to it.
    const own: PerfQuery = { ...q, brandId: null, categoryIds: [], search: "" };
    const trend = await ProductPerformanceLocal.trend(own, "daily", itemId);
    const byLocation = await ProductPerformanceLocal.locations(own, itemId);
    return read("detail", async () => {
      const { db, span, params } = await scope(own, "daily");
      const item = (await db.queryOne(
        `SELECT i.name, i.low_stock_alert,
           (SELECT SUM(b.quantity) FROM stock_balance_lc b WHERE b.shop_id = :shop AND b.item_id = i.id) AS stock
         FROM inventory i WHERE i.shop_id = :shop AND i.id = :item`,
        { shop: q.shopId, item: itemId },
      )) as Raw | null;
      const customers = await db.query(
        `WITH ${BASE_CTES},
         cust AS (SELECT c.id AS customer_id, c.name, SUM(l.qty) AS quantity, MAX(l.at) AS last_at
                  FROM lines l JOIN customers c ON c.id = l.customer_id AND c.is_default = 0
                  WHERE l.item_id = :item GROUP BY c.id)
         SELECT cust.*, (SELECT d.day FROM days d WHERE cust.last_at >= d.d_from AND cust.last_at < d.d_to) AS last_day
         FROM cust ORDER BY quantity DESC, LOWER(name), customer_id LIMIT :top`,
        { ...params, item: itemId, top: DETAIL_TOP_CUSTOMERS },
      );
      const prices = await db.query(
        `SELECT h.created_at, h.selling_price_after, h.cost_price_after FROM item_pricing_history h
         WHERE h.shop_id = :shop AND h.item_id = :item AND h.deleted_at IS NULL ORDER BY h.created_at DESC, h.id DESC LIMIT :n`,
        { shop: q.shopId, item: itemId, n: DETAIL_PRICE_CHANGES },
      );
      const units = trend.reduce((n, t) => n + t.units_sold, 0);
      return detailOf({
        itemId, name: String(item?.name ?? ""), units, revenue: trend.reduce((n, t) => n + t.revenue, 0), span, trend, byLocation,
        stock: num(item?.stock), reorder: num(item?.low_stock_alert),
        customers: customers.map((c) => ({ customer_id: String(c.customer_id), name: String(c.name ?? ""), quantity: num(c.quantity), last_purchase_day: String(c.last_day ?? "") })),
        prices: prices.map((p) => ({ day: LagosDays.dayOf(String(p.created_at)), selling_price: num(p.selling_price_after), cost_price: num(p.cost_price_after) })),
      });
    });
  },
};

/** The detail's figures that follow from what was read: daily velocity and the days the stock lasts. */
export function detailOf(x: {
  itemId: string; name: string; units: number; revenue: number; span: number; trend: TrendPoint[]; byLocation: LocationRow[];
  stock: number; reorder: number; customers: PerfDetail["top_customers"]; prices: PerfDetail["price_history"];
}): PerfDetail {
  const velocity = x.span > 0 ? Math.round((x.units / x.span) * 10_000) / 10_000 : 0;
  return {
    item_id: x.itemId, name: x.name, units_sold: x.units, revenue: x.revenue, trend: x.trend, top_customers: x.customers,
    stock_on_hand: x.stock, reorder_point: x.reorder, velocity,
    days_of_stock: velocity > 0 ? Math.round((x.stock / velocity) * 10) / 10 : null,
    by_location: x.byLocation, price_history: x.prices,
  };
}

export const periodSpan = (q: Pick<PerfQuery, "start" | "end">) => LagosDays.span(q.start, q.end);
