// The product page's choices: categories, brands and stock locations of the shop. The desktop reads
// the shop database, the browser the server. Page thread only; stateless.
import { ApiClient } from "../api/client";
import { BrandsPullRepo } from "../catalogue/BrandsPullRepo";
import { isWebRuntime } from "../db/repo/conventions";
import { SQLite } from "../db/registry";
import { TillFiltersRepo } from "../till/tillFiltersRepo";

export interface Choice {
  id: string;
  name: string;
}

const LOCATIONS_SQL = `SELECT id, name FROM shop_locations WHERE shop_id = :shop AND deleted_at IS NULL AND COALESCE(is_archived, 0) = 0
  ORDER BY COALESCE(is_default, 0) DESC, name COLLATE NOCASE, id`;

const choices = (rows: unknown): Choice[] =>
  (Array.isArray(rows) ? rows : []).map((r: Record<string, unknown>) => ({ id: String(r.id), name: String(r.name ?? "") }));

export const ProductPagePickers = {
  async categories(shopId: string): Promise<Choice[]> {
    if (isWebRuntime()) return choices(await ApiClient.request(`/v1/shops/${encodeURIComponent(shopId)}/inventory/categories`));
    return TillFiltersRepo.categories(shopId);
  },
  async brands(shopId: string): Promise<Choice[]> {
    return choices(await BrandsPullRepo.getBrands({ shopId }));
  },
  /** The default location first. */
  async locations(shopId: string): Promise<Choice[]> {
    if (isWebRuntime()) return choices(await ApiClient.request(`/v1/shops/${encodeURIComponent(shopId)}/locations`));
    return choices(await (await SQLite.getDb()).query(LOCATIONS_SQL, { shop: shopId }));
  },
};
