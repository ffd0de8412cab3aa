// The products screen's key figures and an opened product's detail: the shop database on the
// desktop, the REST API in a browser. Page thread only; no state.
import { ApiClient } from "../api/client";
import type { Row } from "../native/bridge";
import { SQLite } from "../db/registry";
import { isWebRuntime, localRead, remoteRead } from "../db/repo/conventions";
import { ProductKpisDbRepo, type KpiFilters, type ProductKpis } from "./productListRepo";

export interface ProductVariantDetail {
  id: string;
  name: string;
  sku: string | null;
  type: string;
  price: number;
  cost: number;
  stock: number;
  isActive: boolean;
}

export interface ProductExtraDetails {
  brandName: string | null;
  createdAt: string | null;
  status: "active" | "archived";
  isPublic: boolean;
  variants: ProductVariantDetail[];
  stockByLocation: Array<{ locationId: string; locationName: string; quantity: number }>;
  sold30d: number;
  revenue30d: number;
  profit30d: number;
  lastSoldAt: string | null;
  recentMovements: Array<{ type: string; quantity: number; occurredAt: string | null }>;
}

const num = (v: unknown) => (v == null || !Number.isFinite(Number(v)) ? 0 : Number(v));
const str = (v: unknown) => (v == null || v === "" ? null : String(v));
const list = (v: unknown): Row[] => (Array.isArray(v) ? (v as Row[]) : []);
const shopPath = (shopId: string) => `/v1/shops/${encodeURIComponent(shopId)}`;

/** The detail from snake-case fields, as both the local statements and the API give them. */
function detailsOf(d: Row): ProductExtraDetails {
  return {
    brandName: str(d.brand_name), createdAt: str(d.created_at), status: d.status === "archived" || d.is_active === 0 ? "archived" : "active",
    isPublic: d.is_public === true || num(d.is_public) === 1,
    variants: list(d.variants).map((v) => ({
      id: String(v.id), name: String(v.name ?? ""), sku: str(v.sku), type: str(v.type) ?? "custom", price: num(v.price), cost: num(v.cost),
      stock: num(v.stock), isActive: v.is_active === true || num(v.is_active) === 1,
    })),
    stockByLocation: list(d.stock_by_location).map((l) => ({ locationId: String(l.location_id), locationName: String(l.location_name ?? ""), quantity: num(l.quantity) })),
    sold30d: num(d.sold_30d), revenue30d: num(d.revenue_30d), profit30d: num(d.profit_30d), lastSoldAt: str(d.last_sold_at),
    recentMovements: list(d.recent_movements).map((m) => ({ type: String(m.type ?? ""), quantity: num(m.quantity), occurredAt: str(m.occurred_at) })),
  };
}

const BASE_OF_VARIANT = (col: string) => `(SELECT p.${col} FROM item_pricing p WHERE p.shop_id = :shop AND p.item_id = o.item_id AND p.option_id = o.id
  AND p.is_base = 1 AND p.deleted_at IS NULL LIMIT 1)`;

const DETAIL_SQL = {
  item: `SELECT i.created_at, i.is_active, i.is_public, (SELECT b.name FROM item_brands b WHERE b.id = i.brand_id AND b.deleted_at IS NULL) AS brand_name
    FROM inventory i WHERE i.shop_id = :shop AND i.id = :item AND i.deleted_at IS NULL`,
  // A variant whose active flag is unset counts as active.
  variants: `SELECT o.id, o.name, COALESCE(o.option_type, 'custom') AS type, COALESCE(o.is_active, 1) AS is_active,
      (SELECT b.barcode FROM item_barcodes b WHERE b.shop_id = :shop AND b.item_id = o.item_id AND b.option_id = o.id AND b.deleted_at IS NULL
        ORDER BY b.is_primary DESC, b.created_at ASC LIMIT 1) AS sku,
      COALESCE(${BASE_OF_VARIANT("selling_price")}, 0) AS price, COALESCE(${BASE_OF_VARIANT("cost_price")}, 0) AS cost,
      COALESCE((SELECT SUM(b.quantity) FROM stock_balance_lc b WHERE b.shop_id = :shop AND b.item_id = o.item_id AND b.option_id = o.id
        AND (:loc IS NULL OR b.location_id = :loc)), 0) AS stock
    FROM item_options o WHERE o.shop_id = :shop AND o.item_id = :item AND o.deleted_at IS NULL
    ORDER BY COALESCE(o.is_active, 1) DESC, o.name COLLATE NOCASE ASC, o.id ASC`,
  byLocation: `SELECT b.location_id, COALESCE(l.name, '') AS location_name, SUM(b.quantity) AS quantity
    FROM stock_balance_lc b LEFT JOIN shop_locations l ON l.id = b.location_id
    WHERE b.shop_id = :shop AND b.item_id = :item GROUP BY b.location_id ORDER BY location_name COLLATE NOCASE, b.location_id`,
  sales30d: `SELECT COALESCE(SUM(d.qty_sold), 0) AS sold_30d, COALESCE(SUM(d.sales_amount), 0) AS revenue_30d, COALESCE(SUM(d.profit), 0) AS profit_30d,
      MAX(CASE WHEN d.qty_sold > 0 THEN d.date END) AS last_sold_at
    FROM item_daily_summary d WHERE d.shop_id = :shop AND d.item_id = :item AND d.deleted_at IS NULL AND d.date >= :since
      AND (:loc IS NULL OR d.location_id = :loc)`,
  movements: `SELECT reason AS type, delta AS quantity, occurred_at FROM stock_ledger
    WHERE shop_id = :shop AND item_id = :item AND deleted_at IS NULL ORDER BY occurred_at DESC, id DESC LIMIT 5`,
};

export const ProductDetailsDbRepo = {
  /** null when the product is not (or no longer) in the shop. */
  getProductExtraDetails(shopId: string, itemId: string, locationId: string | null, now = Date.now()): Promise<ProductExtraDetails | null> {
    return localRead("ProductDetailsDbRepo.getProductExtraDetails", "Error getting product extra details", async () => {
      const db = await SQLite.getDb();
      const params = { shop: shopId, item: itemId, loc: locationId, since: new Date(now - 30 * 86_400_000).toISOString().slice(0, 10) };
      const [item] = await db.query(DETAIL_SQL.item, params);
      if (!item) return null;
      const [variants, stockByLocation, [sales], movements] = await Promise.all([
        db.query(DETAIL_SQL.variants, params), db.query(DETAIL_SQL.byLocation, params), db.query(DETAIL_SQL.sales30d, params), db.query(DETAIL_SQL.movements, params),
      ]);
      return detailsOf({ ...item, ...sales, variants, stock_by_location: stockByLocation, recent_movements: movements });
    });
  },
};

export const ProductExtrasRemoteRepo = {
  getProductExtraDetails(shopId: string, itemId: string, locationId: string | null): Promise<ProductExtraDetails | null> {
    return remoteRead("Error getting product extra details", async () => {
      const q = locationId ? `?location_id=${encodeURIComponent(locationId)}` : "";
      const a = await ApiClient.request<Row | null>(`${shopPath(shopId)}/inventory/products/${encodeURIComponent(itemId)}/details${q}`);
      return a ? detailsOf(a) : null;
    });
  },

  getProductKPIs(f: KpiFilters): Promise<ProductKpis> {
    return remoteRead("Error getting product KPIs", async () => {
      const q = new URLSearchParams();
      for (const [k, v] of [["location_id", f.locationId], ["category_id", f.categoryId], ["brand_id", f.brandId], ["status", f.status]] as const) if (v) q.set(k, v);
      const a = (await ApiClient.request<Row | null>(`${shopPath(f.shopId)}/inventory/products/kpis?${q}`)) ?? {};
      return {
        totalProducts: num(a.total_products), totalQty: num(a.total_qty), lowStock: num(a.low_stock), outOfStock: num(a.out_of_stock),
        expiringSoon: num(a.expiring_soon), expired: num(a.expired), revenue30d: num(a.revenue_30d), inventoryValue: num(a.inventory_value),
      };
    });
  },
};

export const ProductExtrasRepo = {
  getProductKPIs: (f: KpiFilters) => (isWebRuntime() ? ProductExtrasRemoteRepo.getProductKPIs(f) : ProductKpisDbRepo.getProductKPIs(f)),
  getProductExtraDetails: (shopId: string, itemId: string, locationId: string | null) =>
    isWebRuntime() ? ProductExtrasRemoteRepo.getProductExtraDetails(shopId, itemId, locationId) : ProductDetailsDbRepo.getProductExtraDetails(shopId, itemId, locationId),
};
