// The products screen's list as one statement. Sort keys and filter values pick fixed SQL fragments
// from the tables below; every value the user typed or picked is a bound parameter.
import { buildFts5MatchQuery } from "../db/search";
import { BarcodeForm } from "../products/barcodeForm";

export type ProductSortKey =
  | "name" | "price" | "stock" | "createdAt" | "lastSoldAt" | "rev30d" | "profit30d" | "sold30d"
  | "revAllTime" | "profitAllTime" | "soldAllTime";
export type StockFilter = "in-stock" | "low-stock" | "out-of-stock";
export type CreatedDateKey = "today" | "last-7d" | "last-30d";

/** What `getProductList` binds, named as the REST query keys' local twins. */
export interface ProductListParams {
  p_shop_id: string;
  p_search: string | null;
  p_barcode: string | null;
  p_categories: readonly string[] | null;
  p_category_id?: string | null;
  p_item_id?: string | null;
  p_brand: string | null;
  p_location: string | null;
  /** null: every row, no paging. */
  p_limit: number | null;
  p_page: number;
  p_has_30d_selected: boolean;
  p_sort_key: string;
  p_sort_dir: "asc" | "desc";
  p_status: "active" | "archived" | null;
  p_stock_filter: StockFilter | null;
  p_performance: "no-sales" | null;
  p_variants: "has" | "no" | null;
  p_created_date: CreatedDateKey | null;
  p_price_min: number | null;
  p_price_max: number | null;
}

const DAY_MS = 86_400_000;

const STOCK = `(SELECT SUM(b.quantity) FROM stock_balance_lc b
  WHERE b.shop_id = :shop AND b.item_id = i.id AND (:loc IS NULL OR b.location_id = :loc))`;

const OWN_BASE = (col: string) => `(SELECT p.${col} FROM item_pricing p
  WHERE p.shop_id = :shop AND p.item_id = i.id AND p.option_id IS NULL AND p.is_base = 1 AND p.deleted_at IS NULL LIMIT 1)`;
const VARIANT_BASE = (agg: string, col: string) => `(SELECT ${agg}(p.${col}) FROM item_pricing p JOIN item_options o ON o.id = p.option_id
  WHERE p.shop_id = :shop AND p.item_id = i.id AND p.is_base = 1 AND p.deleted_at IS NULL AND o.deleted_at IS NULL)`;
const BASE = (col: string) => `CASE WHEN i.has_options = 1 THEN ${VARIANT_BASE("AVG", col)} ELSE ${OWN_BASE(col)} END`;

const ALL_TIME = (col: string) => `(SELECT COALESCE(SUM(s.${col}), 0) FROM items_summary s
  WHERE s.shop_id = :shop AND s.item_id = i.id AND s.deleted_at IS NULL AND (:loc IS NULL OR s.location_id = :loc))`;
const LAST_30D = (expr: string) => `(SELECT ${expr} FROM item_daily_summary d
  WHERE d.shop_id = :shop AND d.item_id = i.id AND d.deleted_at IS NULL AND d.date >= :since AND (:loc IS NULL OR d.location_id = :loc))`;

const CATEGORY_NAME = `(SELECT c.name FROM item_category_lists l JOIN item_categories c ON c.id = l.category_id
  WHERE l.shop_id = :shop AND l.item_id = i.id AND l.deleted_at IS NULL AND c.deleted_at IS NULL
  ORDER BY l.created_at DESC, l.id DESC LIMIT 1)`;
const IMAGE = (col: string) => `(SELECT a.${col} FROM product_assets a WHERE a.shop_id = :shop AND a.item_id = i.id AND +a.type = 'image' AND a.deleted_at IS NULL
  ORDER BY a.is_primary DESC, a.position ASC LIMIT 1)`;

const fields = (with30d: boolean) => `i.id, i.name, i.is_active, i.is_public, i.brand_id, i.low_stock_alert, i.tax_rate, i.tax_mode,
  i.has_options, i.created_at,
  (SELECT s.tax_mode FROM shop_settings s WHERE s.shop_id = :shop AND s.deleted_at IS NULL LIMIT 1) AS shop_tax_mode,
  COALESCE((SELECT b.barcode FROM item_barcodes b WHERE b.shop_id = :shop AND b.item_id = i.id AND b.option_id IS NULL
    AND b.is_primary = 1 AND b.deleted_at IS NULL LIMIT 1), i.barcode) AS sku,
  ${IMAGE("base_path")} AS img_path, ${IMAGE("blurhash")} AS img_blurhash,
  (SELECT COUNT(*) FROM item_options o WHERE o.shop_id = :shop AND o.item_id = i.id AND o.deleted_at IS NULL) AS variant_count,
  COALESCE(${STOCK}, 0) AS stock,
  ${CATEGORY_NAME} AS category_name,
  ${BASE("selling_price")} AS price, ${BASE("cost_price")} AS cost,
  CASE WHEN i.has_options = 1 THEN ${VARIANT_BASE("MIN", "selling_price")} END AS price_min,
  CASE WHEN i.has_options = 1 THEN ${VARIANT_BASE("MAX", "selling_price")} END AS price_max,
  ${ALL_TIME("total_qty_sold")} AS sold_all_time, ${ALL_TIME("total_sales_amount")} AS revenue_all_time,
  ${ALL_TIME("profit")} AS profit_all_time,
  ${with30d ? LAST_30D("COALESCE(SUM(d.qty_sold), 0)") : "0"} AS sold_30d,
  ${with30d ? LAST_30D("COALESCE(SUM(d.sales_amount), 0)") : "0"} AS revenue_30d,
  ${with30d ? LAST_30D("COALESCE(SUM(d.profit), 0)") : "0"} AS profit_30d,
  ${with30d ? LAST_30D("MAX(CASE WHEN d.qty_sold > 0 THEN d.date END)") : "NULL"} AS last_sold_at`;

/** Each sort key's expression over one product `i`; a key not listed sorts by name. */
const SORT_SQL: Record<ProductSortKey, string> = {
  name: "i.name", price: BASE("selling_price"), stock: `COALESCE(${STOCK}, 0)`, createdAt: "i.created_at",
  lastSoldAt: LAST_30D("MAX(CASE WHEN d.qty_sold > 0 THEN d.date END)"), rev30d: LAST_30D("COALESCE(SUM(d.sales_amount), 0)"),
  profit30d: LAST_30D("COALESCE(SUM(d.profit), 0)"), sold30d: LAST_30D("COALESCE(SUM(d.qty_sold), 0)"),
  revAllTime: ALL_TIME("total_sales_amount"), profitAllTime: ALL_TIME("profit"), soldAllTime: ALL_TIME("total_qty_sold"),
};
const THIRTY_DAY_KEYS = new Set<string>(["lastSoldAt", "rev30d", "profit30d", "sold30d"]);

const STATUS_SQL = { active: "i.is_active = 1", archived: "i.is_active = 0" } as const;
const STOCK_NOW = `COALESCE(${STOCK}, 0)`;
const STOCK_SQL: Record<StockFilter, string> = {
  "in-stock": `${STOCK_NOW} > 0`,
  "low-stock": `${STOCK_NOW} > 0 AND ${STOCK_NOW} <= i.low_stock_alert`,
  // Negative stock is out of stock as well: the row already shows it as "out".
  "out-of-stock": `${STOCK_NOW} <= 0`,
};
const VARIANTS_SQL = { has: "i.has_options = 1", no: "i.has_options = 0" } as const;
const CREATED_DAYS: Record<CreatedDateKey, number> = { today: 0, "last-7d": 7, "last-30d": 30 };

/** Whether a typed text could be a barcode: 6 to 20 letters, digits, "-" and "_". */
export function isPossibleBarcode(text: string): boolean {
  return /^[A-Za-z0-9_-]{6,20}$/.test(text.trim());
}

export function sortExpression(key: string): string {
  return Object.prototype.hasOwnProperty.call(SORT_SQL, key) ? SORT_SQL[key as ProductSortKey] : SORT_SQL.name;
}

const own = <T extends object>(table: T, key: unknown): key is keyof T =>
  typeof key === "string" && Object.prototype.hasOwnProperty.call(table, key);

function startOfLocalDay(now: number): number {
  const d = new Date(now);
  d.setHours(0, 0, 0, 0);
  return d.getTime();
}

/** How a text search sorted by creation time finds its page (see `pageByCreation`); null ranks every match. */
export interface ShortWay {
  /** How deep the scores are ranked, per row the page needs: the margin for matches the filters drop (other shops' among them). */
  depthPerRow: number;
  /** The most matches tied at the ranking's edge that are listed and sorted rather than found along the creation-time index. */
  listedEdge: number;
}
export const SHORT_WAY: ShortWay = { depthPerRow: 50, listedEdge: 2000 };

/** The statement and its bound values; `now` fixes "today" and the 30-day window. */
export function productListStatement(p: ProductListParams, now: number, shortWay: ShortWay | null = SHORT_WAY): { sql: string; params: Record<string, unknown> } {
  const params: Record<string, unknown> = { shop: p.p_shop_id, loc: p.p_location ?? null };
  const search = p.p_search?.trim() || null;
  const barcode = BarcodeForm.normal(p.p_barcode ?? "") || null;
  const expression = search ? buildFts5MatchQuery(search) : "";
  const searching = expression !== "" || barcode !== null;
  const with30d = p.p_has_30d_selected || THIRTY_DAY_KEYS.has(p.p_sort_key) || p.p_performance === "no-sales";
  if (with30d) params.since = new Date(now - 30 * DAY_MS).toISOString().slice(0, 10);

  const inner = ["i.shop_id = :shop", "i.deleted_at IS NULL"];
  if (own(STATUS_SQL, p.p_status)) inner.push(STATUS_SQL[p.p_status]);
  if (p.p_brand) (inner.push("i.brand_id = :brand"), (params.brand = p.p_brand));
  if (p.p_categories && p.p_categories.length > 0) {
    inner.push(`EXISTS (SELECT 1 FROM item_category_lists l WHERE l.shop_id = :shop AND l.item_id = i.id AND l.deleted_at IS NULL
      AND l.category_id IN (SELECT value FROM json_each(:cats)))`);
    params.cats = JSON.stringify([...p.p_categories]);
  }
  if (p.p_category_id) {
    inner.push("EXISTS (SELECT 1 FROM item_category_lists l WHERE l.shop_id = :shop AND l.item_id = i.id AND l.deleted_at IS NULL AND l.category_id = :category)");
    params.category = p.p_category_id;
  }
  if (p.p_item_id) (inner.push("i.id = :item"), (params.item = p.p_item_id));
  if (p.p_location) inner.push("EXISTS (SELECT 1 FROM stock_balance_lc b WHERE b.shop_id = :shop AND b.item_id = i.id AND b.location_id = :loc)");
  if (own(VARIANTS_SQL, p.p_variants)) inner.push(VARIANTS_SQL[p.p_variants]);
  if (own(CREATED_DAYS, p.p_created_date)) {
    const days = CREATED_DAYS[p.p_created_date];
    const since = days === 0 ? startOfLocalDay(now) : now - days * DAY_MS;
    inner.push("i.created_at >= :created_since");
    params.created_since = new Date(since).toISOString();
  }
  if (own(STOCK_SQL, p.p_stock_filter)) inner.push(STOCK_SQL[p.p_stock_filter]);
  if (p.p_performance === "no-sales") inner.push(`${SORT_SQL.sold30d} = 0`);
  if (p.p_price_min) (inner.push(`${SORT_SQL.price} >= :price_min`), (params.price_min = p.p_price_min));
  if (p.p_price_max) (inner.push(`${SORT_SQL.price} <= :price_max`), (params.price_max = p.p_price_max));

  // With a search the candidates lead and each is looked up by its row number, which the full-text
  // table shares with the product (CROSS JOIN keeps that order).
  let from = "inventory i";
  let rank = "0 AS barcode_rank, 0 AS text_score";
  let shortWayCodes: string | null = null;
  if (searching) {
    const codes = `SELECT p.rowid FROM item_barcodes b JOIN inventory p ON p.id = b.item_id
      WHERE b.shop_id = :shop AND b.deleted_at IS NULL AND ${BarcodeForm.matches("b.barcode", ":barcode")}`;
    params.barcode = barcode;
    let hits = `SELECT rowid AS rid, 1 AS barcode_rank, 0 AS text_score FROM (${codes}) GROUP BY rowid`;
    if (expression !== "") {
      // Each text match once, ranked by its barcode too; a barcode's product the text misses joins it.
      // No grouping over every match: a short prefix can match a large share of the catalogue.
      hits = `SELECT rowid AS rid, rowid IN (${codes}) AS barcode_rank, cached_bm25(inventory_fts, 'inventory_fts') AS text_score FROM inventory_fts WHERE inventory_fts MATCH :q
        UNION ALL SELECT c.rowid, 1, 0 FROM (${codes}) c
          WHERE NOT EXISTS (SELECT 1 FROM inventory_fts WHERE inventory_fts.rowid = c.rowid AND inventory_fts MATCH :q) GROUP BY c.rowid`;
      // Only with the default filters: a narrower filter would leave too few of the kept matches.
      const defaultFilters = inner.length === (p.p_status === "active" ? 3 : 2) && p.p_status !== "archived";
      if (shortWay && defaultFilters && p.p_limit != null && sortExpression(p.p_sort_key) === SORT_SQL.createdAt) shortWayCodes = codes;
      params.q = expression;
    }
    from = `(${hits}) h CROSS JOIN inventory i ON i.rowid = h.rid`;
    rank = "h.barcode_rank, h.text_score";
  }

  // The page is picked first on the sort value alone, so the row's other figures are computed for
  // the page's rows only, not for every candidate.
  const key = sortExpression(p.p_sort_key);
  const byName = key === SORT_SQL.name;
  const dir = p.p_sort_dir === "asc" ? "ASC" : "DESC";
  const order = (t: string, sortValue: string) => [
    ...(searching ? [`${t}barcode_rank DESC`, `${t}text_score ASC`] : []),
    `${sortValue} ${dir}`,
    // Names are unique in a shop, so they settle every tie. An id term as well would turn the
    // creation-time sort from reading one page of its index into sorting every product.
    ...(byName ? [`${t}id ASC`] : [`${t}name ASC`]),
  ].join(", ");
  let page = "";
  if (p.p_limit != null) {
    const limit = Math.max(1, Math.trunc(p.p_limit));
    params.lim = limit + 1;
    params.off = (Math.max(1, Math.trunc(p.p_page || 1)) - 1) * limit;
    page = " LIMIT :lim OFFSET :off";
  }
  // While searching, a plain column test must not pick an inventory index over the id look-up; when
  // sorting by creation time, not over the creation-time index, which reads the page and stops. The
  // unary plus keeps such a test a test on the row found.
  const byCreation = !searching && key === SORT_SQL.createdAt;
  const plain = (c: string) => (searching ? /^i\.(?!id )/.test(c) : byCreation && /^i\.(?!shop_id )/.test(c));
  const where = inner.map((c) => (plain(c) ? `+${c}` : c)).join(" AND ");
  const full = `SELECT ${rank}, i.id, i.name, ${key} AS sort_value FROM ${from} WHERE ${where}
      ORDER BY ${order("i.", key).replace(/i\.(barcode_rank|text_score)/g, "$1")}${page}`;
  let ctes = "";
  let picked = full;
  if (shortWayCodes !== null) {
    // Along the creation-time index only the shop's test may use an index.
    const walkWhere = inner.map((c) => (/^i\.(?!shop_id )/.test(c) ? `+${c}` : c)).join(" AND ");
    ctes = pageByCreation(shortWayCodes, dir, where, walkWhere);
    params.listed_edge = shortWay!.listedEdge;
    params.depth_per_row = shortWay!.depthPerRow;
    // A LIMIT is worked out once, before its loop starts, so it decides which of the two runs.
    const when = (yes: boolean) => `LIMIT CASE WHEN (SELECT ok FROM checked) THEN ${yes ? -1 : 0} ELSE ${yes ? 0 : -1} END`;
    picked = `SELECT * FROM (SELECT barcode_rank, text_score, id, name, sort_value FROM (SELECT * FROM fast ORDER BY ${order("", "sort_value")}${page}) ${when(true)})
      UNION ALL SELECT * FROM (SELECT * FROM (${full}) ${when(false)})`;
  }
  // The page's rows lead and each product is found by its id: the planner cannot tell how few they
  // are and would otherwise read every product to look each one up in them.
  const sql = `WITH ${ctes}picked AS (${picked})
    SELECT picked.barcode_rank, picked.text_score, ${fields(with30d)} FROM picked CROSS JOIN inventory i ON i.id = picked.id
    ORDER BY ${order("picked.", "picked.sort_value")}`;
  return { sql, params };
}

// A prefix of a letter or a barcode's first digits can match most of the catalogue, and reading the
// product of every match to sort it costs more than scoring them all. Sorted by creation time, the
// page is found from the scores: every match is scored in one call (cached_bm25_rank), which names
// the edge (the score at a depth of `depth_per_row` times the rows the page needs, a margin for the
// matches the filters drop, other shops' among them) and lists the fewer matches that score better.
// Of the matches at the edge, the first ones in the sort's order are listed and sorted when they are
// few (at most `listed_edge`), and otherwise found by reading the creation-time index until there are
// enough, asking of each product whether it is at the edge (cached_bm25_in_edge). The matches better
// than the edge, then those at the edge in the sort's order, lead the list: when they fill the page
// after the filters, or no match scores worse than the edge, they are the page.
// Else, and whenever a barcode hit is found, every match is ranked. The page does not depend on the
// order products were written in (a first download or an import writes them in any order).
function pageByCreation(codes: string, dir: string, rowWhere: string, walkWhere: string): string {
  const need = "(:lim + :off)";
  const atEdge = `ORDER BY i.created_at ${dir}, i.name ASC`;
  return `ranked AS MATERIALIZED (SELECT cached_bm25_rank(inventory_fts, 'inventory_fts', ${need} * :depth_per_row, :listed_edge) AS r
        FROM inventory_fts WHERE inventory_fts MATCH :q LIMIT 1),
    facts AS MATERIALIZED (SELECT k.r ->> '$.token' AS token, k.r ->> '$.edge' AS edge, COALESCE(k.r ->> '$.last', 1) AS last,
        k.r ->> '$.better' AS better, k.r ->> '$.listed' AS listed FROM (SELECT 1) LEFT JOIN ranked k),
    ranks AS MATERIALIZED (SELECT g.value ->> 0 AS score, g.value -> 1 AS rids FROM facts f, json_each(f.better) g),
    fast AS MATERIALIZED (SELECT 0 AS barcode_rank, k.score AS text_score, i.id, i.name, i.created_at AS sort_value
        FROM ranks k, json_each(k.rids) b CROSS JOIN inventory i ON i.rowid = b.value WHERE ${rowWhere}
      UNION ALL SELECT * FROM (SELECT 0, f.edge, i.id, i.name, i.created_at FROM facts f, json_each(f.listed) l
        CROSS JOIN inventory i ON i.rowid = l.value WHERE ${rowWhere} ${atEdge} LIMIT ${need})
      UNION ALL SELECT * FROM (SELECT 0, (SELECT edge FROM facts), i.id, i.name, i.created_at FROM inventory i
        WHERE ${walkWhere} AND cached_bm25_in_edge((SELECT token FROM facts), i.rowid) ${atEdge}
        LIMIT CASE WHEN (SELECT listed IS NULL AND token IS NOT NULL FROM facts) THEN ${need} ELSE 0 END)),
    checked AS MATERIALIZED (SELECT CASE WHEN NOT EXISTS (${codes})
      THEN (SELECT last FROM facts) OR (SELECT COUNT(*) FROM fast) >= ${need} ELSE 0 END AS ok), `;
}
