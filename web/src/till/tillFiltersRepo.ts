// The product panel's filter choices and its empty-state question, read from the shop database.
// Page thread only; stateless.
import { SQLite } from "../db/registry";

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

const rows = (r: Record<string, unknown>[]): FilterChoice[] => r.map((x) => ({ id: String(x.id), name: String(x.name ?? "") }));

export const TillFiltersRepo = {
  async categories(shopId: string): Promise<FilterChoice[]> {
    return rows(await (await SQLite.getDb()).query(CHOICES_SQL("item_categories"), { shop: shopId }));
  },
  async brands(shopId: string): Promise<FilterChoice[]> {
    return rows(await (await SQLite.getDb()).query(CHOICES_SQL("item_brands"), { shop: shopId }));
  },
  /** Why an unfiltered list is empty: no products at all, or none stocked at this location. */
  async emptyReason(shopId: string, locationId: string | null): Promise<"noProducts" | "noStock" | null> {
    const r = (await (await SQLite.getDb()).query(COUNTS_SQL, { shop: shopId, loc: locationId }))[0] ?? {};
    if (Number(r.products) === 0) return "noProducts";
    if (Number(r.stocked) === 0) return "noStock";
    return null;
  },
};
