// The products screen's rows: the local statement on the desktop, the REST list in a browser.
// Page thread only; no state.
import { ApiClient } from "../api/client";
import type { Row } from "../native/bridge";
import { SQLite } from "../db/registry";
import { isWebRuntime, localRead, pageOf, remoteRead, type Page } from "../db/repo/conventions";
import { resolveTaxMode } from "../selling/taxAndTotals";
import { BarcodeForm } from "../products/barcodeForm";
import { isPossibleBarcode, productListStatement, type CreatedDateKey, type ProductListParams, type StockFilter } from "./productListSql";

export const PRODUCT_LIST_PAGE_SIZE = 20;

export interface ProductListRow {
  id: string;
  name: string;
  sku: string | null;
  status: "active" | "archived";
  isPublic: boolean;
  brandId: string | null;
  imgPath: string | null;
  imgBlurhash: string | null;
  lowStockAlert: number;
  variantCount: number;
  stock: number;
  taxRate: number;
  taxMode: string;
  categoryName: string | null;
  /** None when no base price row exists (not 0). */
  price: number | null;
  cost: number | null;
  priceMin: number | null;
  priceMax: number | null;
  createdAt: string;
  soldAllTime: number;
  revenueAllTime: number;
  profitAllTime: number;
  sold30d: number;
  revenue30d: number;
  profit30d: number;
  lastSoldAt: string | null;
}

export interface ProductListFilters {
  priceRange: { min: number | null; max: number | null } | null;
  createdDateKey: CreatedDateKey | null;
  categoryIds: ReadonlySet<string>;
  brandId: string | null;
  stockFilter: StockFilter | null;
  status: "active" | "archived";
  performance: "normal" | "no-sales";
  salesCount: number | null;
  variants: "all" | "has" | "no";
}

export const PRODUCT_LIST_FILTERS: ProductListFilters = {
  priceRange: null, createdDateKey: null, categoryIds: new Set(), brandId: null, stockFilter: null,
  status: "active", performance: "normal", salesCount: null, variants: "all",
};

export type ProductColumn = "createdAt" | "cost" | "lastSoldAt" | "rev30d" | "sold30d" | "avg30d" | "profitAllTime" | "soldAllTime" | "avgAllTime" | "revAllTime";
export const PRODUCT_COLUMN_VIEW: Record<ProductColumn, boolean> = {
  createdAt: false, cost: false, lastSoldAt: false, rev30d: false, sold30d: false, avg30d: false,
  profitAllTime: true, soldAllTime: true, avgAllTime: true, revAllTime: true,
};
const THIRTY_DAY_COLUMNS: readonly ProductColumn[] = ["lastSoldAt", "rev30d", "sold30d", "avg30d"];

export interface ProductListAsk {
  shopId: string;
  locationId: string | null;
  search: string;
  filters: ProductListFilters;
  columns: Record<ProductColumn, boolean>;
  sortKey: string;
  sortDir: "asc" | "desc";
  page: number;
  /** null: every row. */
  limit?: number | null;
}

/** The statement's parameters for what the screen shows. */
export function productListParams(a: ProductListAsk): ProductListParams {
  const text = a.search.trim();
  const f = a.filters;
  const shown30d = THIRTY_DAY_COLUMNS.some((c) => a.columns[c]);
  return {
    p_shop_id: a.shopId,
    p_search: text || null,
    p_barcode: isPossibleBarcode(BarcodeForm.normal(text)) ? BarcodeForm.normal(text) : null,
    p_categories: f.categoryIds.size > 0 ? [...f.categoryIds] : null,
    p_brand: f.brandId,
    p_location: a.locationId,
    p_limit: a.limit === undefined ? PRODUCT_LIST_PAGE_SIZE : a.limit,
    p_page: a.page,
    p_has_30d_selected: shown30d || ["lastSoldAt", "rev30d", "profit30d", "sold30d"].includes(a.sortKey),
    p_sort_key: a.sortKey,
    p_sort_dir: a.sortDir,
    p_status: f.status,
    p_stock_filter: f.stockFilter,
    p_performance: f.performance === "normal" ? null : f.performance,
    p_variants: f.variants === "all" ? null : f.variants,
    p_created_date: f.createdDateKey,
    p_price_min: f.priceRange?.min || null,
    p_price_max: f.priceRange?.max || null,
  };
}

const num = (v: unknown) => (v == null || !Number.isFinite(Number(v)) ? 0 : Number(v));
const numOrNull = (v: unknown) => (v == null || !Number.isFinite(Number(v)) ? null : Number(v));
const str = (v: unknown) => (v == null ? null : String(v));

function rowOf(r: Row): ProductListRow {
  return {
    id: String(r.id), name: String(r.name ?? ""), sku: str(r.sku), status: num(r.is_active) === 1 ? "active" : "archived",
    isPublic: num(r.is_public) === 1, brandId: str(r.brand_id), imgPath: str(r.img_path), imgBlurhash: str(r.img_blurhash),
    lowStockAlert: num(r.low_stock_alert), variantCount: num(r.variant_count), stock: num(r.stock), taxRate: num(r.tax_rate),
    taxMode: resolveTaxMode(str(r.tax_mode), str(r.shop_tax_mode)), categoryName: str(r.category_name),
    price: numOrNull(r.price), cost: numOrNull(r.cost), priceMin: numOrNull(r.price_min), priceMax: numOrNull(r.price_max),
    createdAt: String(r.created_at ?? ""), soldAllTime: num(r.sold_all_time), revenueAllTime: num(r.revenue_all_time),
    profitAllTime: num(r.profit_all_time), sold30d: num(r.sold_30d), revenue30d: num(r.revenue_30d), profit30d: num(r.profit_30d),
    lastSoldAt: str(r.last_sold_at),
  };
}

/** "inactive", else "out" at or below 0, "low" at or below the alert, else "ok". */
export function stockStatus(r: Pick<ProductListRow, "status" | "stock" | "lowStockAlert">): "inactive" | "out" | "low" | "ok" {
  if (r.status !== "active") return "inactive";
  if (r.stock <= 0) return "out";
  if (r.stock <= r.lowStockAlert) return "low";
  return "ok";
}

const shopPath = (shopId: string) => `/v1/shops/${encodeURIComponent(shopId)}`;

export const ProductListDbRepo = {
  getProductList(p: ProductListParams, now = Date.now()): Promise<Page<ProductListRow>> {
    return localRead("ProductListDbRepo.getProductList", "Error getting products", async () => {
      const { sql, params } = productListStatement(p, now);
      // Sent before this returns when the database is known: the list's reads follow the keys typed.
      const db = SQLite.at() ?? (await SQLite.getDb());
      return pageOf((await db.query(sql, params)).map(rowOf), p.p_limit);
    });
  },
};

export interface ProductKpis {
  totalProducts: number;
  totalQty: number;
  lowStock: number;
  outOfStock: number;
  expiringSoon: number;
  expired: number;
  revenue30d: number;
  inventoryValue: number;
}

export interface KpiFilters {
  shopId: string;
  locationId: string | null;
  categoryId: string | null;
  brandId: string | null;
  status: "active" | "archived" | null;
}

const KPI_STATUS = { active: "i.is_active = 1", archived: "i.is_active = 0" } as const;

/** The key figures over the products the filters match; at a location, only those stocked there. */
export function productKpiStatement(f: KpiFilters, now: number): { sql: string; params: Record<string, unknown> } {
  const params: Record<string, unknown> = { shop: f.shopId, loc: f.locationId, today: localDay(now), soon: localDay(now + 30 * 86_400_000), since: new Date(now - 30 * 86_400_000).toISOString().slice(0, 10) };
  const where = ["i.shop_id = :shop", "i.deleted_at IS NULL"];
  if (f.status && Object.prototype.hasOwnProperty.call(KPI_STATUS, f.status)) where.push(KPI_STATUS[f.status]);
  if (f.brandId) (where.push("i.brand_id = :brand"), (params.brand = f.brandId));
  if (f.categoryId) {
    where.push("EXISTS (SELECT 1 FROM item_category_lists l WHERE l.shop_id = :shop AND l.item_id = i.id AND l.deleted_at IS NULL AND l.category_id = :category)");
    params.category = f.categoryId;
  }
  if (f.locationId) where.push("EXISTS (SELECT 1 FROM stock_balance_lc b WHERE b.shop_id = :shop AND b.item_id = i.id AND b.location_id = :loc)");
  const sql = `WITH m AS (SELECT i.id, i.low_stock_alert,
        COALESCE((SELECT SUM(b.quantity) FROM stock_balance_lc b WHERE b.shop_id = :shop AND b.item_id = i.id AND (:loc IS NULL OR b.location_id = :loc)), 0) AS stock
      FROM inventory i WHERE ${where.join(" AND ")})
    SELECT COUNT(*) AS total_products, COALESCE(SUM(m.stock), 0) AS total_qty,
      SUM(CASE WHEN m.stock > 0 AND m.stock <= m.low_stock_alert THEN 1 ELSE 0 END) AS low_stock,
      SUM(CASE WHEN m.stock <= 0 THEN 1 ELSE 0 END) AS out_of_stock,
      (SELECT COUNT(DISTINCT e.item_id) FROM stock_batches_effective e JOIN m ON m.id = e.item_id
        WHERE e.qty_remaining > 0 AND substr(e.expiry_date, 1, 10) > :today AND substr(e.expiry_date, 1, 10) <= :soon AND (:loc IS NULL OR e.location_id = :loc)) AS expiring_soon,
      (SELECT COUNT(DISTINCT e.item_id) FROM stock_batches_effective e JOIN m ON m.id = e.item_id
        WHERE e.qty_remaining > 0 AND substr(e.expiry_date, 1, 10) <= :today AND (:loc IS NULL OR e.location_id = :loc)) AS expired,
      (SELECT COALESCE(SUM(d.sales_amount), 0) FROM item_daily_summary d JOIN m ON m.id = d.item_id
        WHERE d.shop_id = :shop AND d.deleted_at IS NULL AND d.date >= :since AND (:loc IS NULL OR d.location_id = :loc)) AS revenue_30d,
      (SELECT COALESCE(SUM(MAX(b.quantity, 0) * COALESCE((SELECT p.cost_price FROM item_pricing p WHERE p.shop_id = :shop AND p.item_id = b.item_id
          AND p.option_id IS b.option_id AND p.is_base = 1 AND p.deleted_at IS NULL LIMIT 1), 0)), 0)
        FROM stock_balance_lc b JOIN m ON m.id = b.item_id WHERE b.shop_id = :shop AND (:loc IS NULL OR b.location_id = :loc)) AS inventory_value
    FROM m`;
  return { sql, params };
}

function localDay(ms: number): string {
  const d = new Date(ms);
  return `${d.getFullYear()}-${String(d.getMonth() + 1).padStart(2, "0")}-${String(d.getDate()).padStart(2, "0")}`;
}

export const ProductKpisDbRepo = {
  getProductKPIs(f: KpiFilters, now = Date.now()): Promise<ProductKpis> {
    return localRead("ProductKpisDbRepo.getProductKPIs", "Error getting product KPIs", async () => {
      const { sql, params } = productKpiStatement(f, now);
      const db = await SQLite.getDb();
      const r = (await db.query(sql, params))[0] ?? {};
      return {
        totalProducts: num(r.total_products), totalQty: num(r.total_qty), lowStock: num(r.low_stock), outOfStock: num(r.out_of_stock),
        expiringSoon: num(r.expiring_soon), expired: num(r.expired), revenue30d: num(r.revenue_30d), inventoryValue: num(r.inventory_value),
      };
    });
  },
};

/** The list's REST query (an export of the list takes the same keys). */
export function productListQuery(p: ProductListParams): URLSearchParams {
  const q = new URLSearchParams();
  const put = (k: string, v: unknown) => v != null && v !== "" && q.set(k, String(v));
  put("search", p.p_search); put("barcode", p.p_barcode); put("location_id", p.p_location); put("brand_id", p.p_brand);
  put("categories", p.p_categories?.join(",")); put("category_id", p.p_category_id); put("has_30d_selected", p.p_has_30d_selected);
  put("sort_key", p.p_sort_key); put("sort_dir", p.p_sort_dir); put("status", p.p_status); put("stock_filter", p.p_stock_filter);
  put("performance", p.p_performance); put("variants", p.p_variants); put("created_date", p.p_created_date);
  put("price_min", p.p_price_min); put("price_max", p.p_price_max); put("limit", p.p_limit); put("page", p.p_page);
  return q;
}

export const ProductListRemoteRepo = {
  getProductList(p: ProductListParams): Promise<Page<ProductListRow>> {
    return remoteRead("Error getting products", async () => {
      const q = productListQuery(p);
      const a = await ApiClient.request<Page<ProductListRow> | null>(`${shopPath(p.p_shop_id)}/inventory/products?${q}`);
      return { data: a?.data ?? [], has_more: a?.has_more === true };
    });
  },
};

export const ProductListRepo = {
  getProductList: (p: ProductListParams) => (isWebRuntime() ? ProductListRemoteRepo : ProductListDbRepo).getProductList(p),
};
