// Brands for pickers and the brand page: the local database on the desktop, the REST API in a browser.
import { ApiClient } from "../api/client";
import { SQLite } from "../db/registry";
import { isWebRuntime, localRead, remoteFailure } from "../db/repo/conventions";

export interface BrandRow {
  id: string;
  name: string | null;
  description: string | null;
}

export const BrandsLocalPullRepo = {
  getBrands({ shopId }: { shopId: string }): Promise<BrandRow[]> {
    return localRead("BrandsLocalPullRepo.getBrands", "Error getting brands", async () => {
      const db = await SQLite.getDb();
      const rows = await db.query(
        "SELECT id, name, description FROM item_brands WHERE shop_id = :shopId AND deleted_at IS NULL ORDER BY name",
        { shopId },
      );
      return rows as unknown as BrandRow[];
    });
  },
  getBrandDescription({ id }: { id: string }): Promise<string> {
    return localRead("BrandsLocalPullRepo.getBrandDescription", "Error getting brand description", async () => {
      const db = await SQLite.getDb();
      const row = await db.queryOne("SELECT description FROM item_brands WHERE id = :id AND deleted_at IS NULL", { id });
      return typeof row?.description === "string" ? row.description : "";
    });
  },
};

export const BrandsRemotePullRepo = {
  async getBrands({ shopId }: { shopId: string }): Promise<BrandRow[]> {
    try {
      const a = await ApiClient.request<BrandRow[] | null>(`/v1/shops/${encodeURIComponent(shopId)}/inventory/brands/simple`);
      return Array.isArray(a) ? a : [];
    } catch (e) {
      throw remoteFailure("Error getting brands", e);
    }
  },
  async getBrandDescription({ id }: { id: string }): Promise<string> {
    const a = await ApiClient.request<{ description?: string | null } | null>(`/v1/inventory/brands/${encodeURIComponent(id)}`);
    return a?.description ?? "";
  },
};

export const BrandsPullRepo = {
  getBrands: (a: { shopId: string }) => (isWebRuntime() ? BrandsRemotePullRepo : BrandsLocalPullRepo).getBrands(a),
  getBrandDescription: (a: { id: string }) => (isWebRuntime() ? BrandsRemotePullRepo : BrandsLocalPullRepo).getBrandDescription(a),
};
