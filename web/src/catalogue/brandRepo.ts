// Brands: adding, editing, product assignment and deleting, plus the brands screen's reads. Local
// writes go through the write path; the browser calls the REST API. Page thread only; no state.
import { ApiClient } from "../api/client";
import { AppError } from "../api/errors";
import { SQLite } from "../db/registry";
import { isWebRuntime, localRead, remoteFailure } from "../db/repo/conventions";
import { EnsureLocalArgsRepo, type PermissionAction } from "../db/repo/guards";
import { buildFts5MatchQuery } from "../db/search";
import { ProductFormIds } from "../products/formTypes";
import type { Actor, CategoryProduct } from "./categoryRepo";

export interface BrandCount {
  id: string;
  name: string;
  description: string | null;
  count: number;
}

const base = (shopId: string) => `/v1/shops/${encodeURIComponent(shopId)}/inventory/brands`;
const nowIso = () => new Date().toISOString();

async function allowed(a: Actor, action: PermissionAction): Promise<void> {
  await EnsureLocalArgsRepo.ensurePermissions({ resource: "inventory", action, shopId: a.shopId, userId: EnsureLocalArgsRepo.ensureId(a.userId) }, SQLite.getLocalStore().db);
}

async function rest<T>(path: string, method: string, body: unknown, failure: () => AppError): Promise<T> {
  try {
    return await ApiClient.request<T>(path, { method, body });
  } catch (e) {
    const f = failure();
    throw new AppError(f.message, f.code, e);
  }
}

async function setBrand(a: Actor, itemIds: readonly string[], brandId: string | null): Promise<void> {
  const at = nowIso();
  await SQLite.getLocalStore().transaction(async (w) => {
    for (const id of new Set(itemIds)) await w.write({ shopId: a.shopId, tableName: "inventory", operation: "upsert", rowId: id, payload: { brand_id: brandId, updated_at: at } });
  });
}

export const BrandsMutationsRepo = {
  async add(a: Actor, fields: { name: string; description: string | null }, id = ProductFormIds.next()): Promise<BrandCount> {
    if (isWebRuntime()) {
      const row = await rest<{ id: string } | null>(base(a.shopId), "POST", { id, ...fields }, () => new AppError("Error adding brand", "FETCH_ERROR"));
      return { id: row?.id ?? id, ...fields, count: 0 };
    }
    await allowed(a, "CREATE");
    await SQLite.getLocalStore().write({ shopId: a.shopId, tableName: "item_brands", operation: "upsert", rowId: id, isNew: true, payload: { id, shop_id: a.shopId, ...fields } });
    return { id, ...fields, count: 0 };
  },

  async edit(a: Actor, id: string, fields: { name: string; description: string | null }): Promise<void> {
    if (isWebRuntime()) return void (await rest(`${base(a.shopId)}/${encodeURIComponent(id)}`, "PATCH", fields, () => new AppError("Error editing brand", "FETCH_ERROR")));
    await allowed(a, "UPDATE");
    await SQLite.getLocalStore().write({ shopId: a.shopId, tableName: "item_brands", operation: "upsert", rowId: id, payload: { ...fields, updated_at: nowIso() } });
  },

  async addProducts(a: Actor, brandId: string, itemIds: readonly string[]): Promise<void> {
    if (isWebRuntime()) return void (await rest(`${base(a.shopId)}/${encodeURIComponent(brandId)}/items`, "POST", { item_ids: itemIds }, () => new AppError("Error adding items to brand", "DB_ERROR")));
    await allowed(a, "UPDATE");
    await setBrand(a, itemIds, brandId);
  },

  async removeProducts(a: Actor, itemIds: readonly string[]): Promise<void> {
    if (isWebRuntime()) return void (await rest(`${base(a.shopId)}/items`, "DELETE", { item_ids: itemIds }, () => new AppError("Error removing items from brand", "DB_ERROR")));
    await allowed(a, "UPDATE");
    await setBrand(a, itemIds, null);
  },

  /** Its products lose the brand, then the brand is marked deleted, in one transaction. */
  async delete(a: Actor, id: string): Promise<void> {
    if (isWebRuntime()) return void (await rest(`${base(a.shopId)}/${encodeURIComponent(id)}`, "DELETE", undefined, () => new AppError("Failed to delete brand", "DB_ERROR")));
    await allowed(a, "DELETE");
    const store = SQLite.getLocalStore();
    try {
      const items = await store.db.query("SELECT id FROM inventory WHERE shop_id = ? AND brand_id = ? AND deleted_at IS NULL", [a.shopId, id]);
      const at = nowIso();
      await store.transaction(async (w) => {
        for (const i of items) await w.write({ shopId: a.shopId, tableName: "inventory", operation: "upsert", rowId: String(i.id), payload: { brand_id: null, updated_at: at } });
        await w.write({ shopId: a.shopId, tableName: "item_brands", operation: "upsert", rowId: id, payload: { deleted_at: at, updated_at: at } });
      });
    } catch (e) {
      throw new AppError("Failed to delete brand", "DB_ERROR", e);
    }
  },
};

export const BrandsScreenLocalRepo = {
  /** A page of brands by name with their live product counts; `limit` + 1 rows asked. */
  getBrands(shopId: string, limit: number, offset: number): Promise<BrandCount[]> {
    return localRead("BrandsScreenLocalRepo.getBrands", "Error getting brands", async () => {
      const db = await SQLite.getDb();
      const rows = await db.query(
        `SELECT b.id, b.name, b.description, (SELECT COUNT(*) FROM inventory i WHERE i.brand_id = b.id AND i.deleted_at IS NULL) AS count
           FROM item_brands b WHERE b.shop_id = :shop AND b.deleted_at IS NULL ORDER BY b.name COLLATE NOCASE ASC, b.id ASC LIMIT :limit OFFSET :offset`,
        { shop: shopId, limit, offset },
      );
      return rows.map((r) => ({ id: String(r.id), name: String(r.name ?? ""), description: r.description == null ? null : String(r.description), count: Number(r.count ?? 0) }));
    });
  },

  /** Products of the brand, or not of it: by name, or by text rank while searching. */
  getProducts(shopId: string, brandId: string, inside: boolean, o: { search?: string; limit: number; offset: number }): Promise<CategoryProduct[]> {
    return localRead("BrandsScreenLocalRepo.getProducts", "Error getting brand products", async () => {
      const q = buildFts5MatchQuery(o.search ?? "");
      const db = await SQLite.getDb();
      const rows = await db.query(
        `SELECT i.id, i.name,
            (SELECT a.base_path FROM product_assets a WHERE a.item_id = i.id AND a.type = 'image' AND a.deleted_at IS NULL ORDER BY a.is_primary DESC, a.position ASC LIMIT 1) AS img_path,
            (SELECT p.selling_price FROM item_pricing p WHERE p.item_id = i.id AND p.option_id IS NULL AND p.is_base = 1 AND p.deleted_at IS NULL LIMIT 1) AS price
           FROM inventory i ${q ? "JOIN (SELECT inventory_id, cached_bm25(inventory_fts, 'inventory_fts') AS score FROM inventory_fts WHERE inventory_fts MATCH :q) f ON f.inventory_id = i.id" : ""}
          WHERE i.shop_id = :shop AND i.deleted_at IS NULL AND ${inside ? "i.brand_id = :brand" : "(i.brand_id IS NULL OR i.brand_id <> :brand)"}
          ORDER BY ${q ? "f.score ASC, " : ""}i.name COLLATE NOCASE ASC, i.id ASC LIMIT :limit OFFSET :offset`,
        { shop: shopId, brand: brandId, limit: o.limit, offset: o.offset, ...(q ? { q } : {}) },
      );
      return rows.map((r) => ({ id: String(r.id), name: String(r.name ?? ""), imgPath: r.img_path == null ? null : String(r.img_path), price: r.price == null ? null : Number(r.price) }));
    });
  },
};
