// The product panel's filter choices and its empty-state question, read from the shop database; in
// a browser, which has none, the choices come from the backend's simple lists. Page thread only;
// stateless.
import { ApiClient } from "../api/client";
import { BrandsRemotePullRepo } from "../catalogue/BrandsPullRepo";
import { SQLite } from "../db/registry";
import { isWebRuntime } from "../db/repo/conventions";

export interface FilterChoice {
  id: string;
  name: string;
}

const CHOICES_SQL = (table: "item_categories" | "item_brands") =>
  `SELECT id, name FROM ${table} WHERE shop_id = :shop AND deleted_at IS NULL ORDER BY name COLLATE NOCASE, id`;

// Whether the shop has products at all, and whether any has a balance row at the location.
const COUNTS_SQL = `SELECT
    (SELECT COUNT(*) FROM inventory WHERE shop_id = :shop AND deleted_at IS NULL AND is_active = 1) AS products,
    (SELECT COUNT(*) FROM inventory i WHERE i.shop_id = :shop AND i.deleted_at IS NULL AND i.is_active = 1
      AND EXISTS (SELECT 1 FROM stock_balance_lc b WHERE b.shop_id = :shop AND b.item_id = i.id AND (:loc IS NULL OR b.location_id = :loc))) AS stocked`;

const rows = (r: unknown): FilterChoice[] =>
  (Array.isArray(r) ? (r as Record<string, unknown>[]) : []).map((x) => ({ id: String(x.id), name: String(x.name ?? "") }));

export const TillFiltersRepo = {
  async categories(shopId: string): Promise<FilterChoice[]> {
    if (isWebRuntime()) return rows(await ApiClient.request(`/v1/shops/${encodeURIComponent(shopId)}/inventory/categories/simple`));
    return rows(await (await SQLite.getDb()).query(CHOICES_SQL("item_categories"), { shop: shopId }));
  },
  async brands(shopId: string): Promise<FilterChoice[]> {
    if (isWebRuntime()) return rows(await BrandsRemotePullRepo.getBrands({ shopId }));
    return rows(await (await SQLite.getDb()).query(CHOICES_SQL("item_brands"), { shop: shopId }));
  },
  /** Why an unfiltered list is empty: no products at all, or none stocked at this location (a browser cannot tell). */
  async emptyReason(shopId: string, locationId: string | null): Promise<"noProducts" | "noStock" | null> {
    if (isWebRuntime()) return null;
    const r = (await (await SQLite.getDb()).query(COUNTS_SQL, { shop: shopId, loc: locationId }))[0] ?? {};
    if (Number(r.products) === 0) return "noProducts";
    if (Number(r.stocked) === 0) return "noStock";
    return null;
  },
};
