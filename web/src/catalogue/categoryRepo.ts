// Categories: adding, renaming, assigning products and deleting, plus the screen's reads. Local
// writes go through the write path; a delete is always the server's first, then mirrored here.
// Page thread only; no state.
import { ApiClient } from "../api/client";
import { AppError, ApiError } from "../api/errors";
import { SQLite } from "../db/registry";
import { isWebRuntime, localRead, remoteFailure } from "../db/repo/conventions";
import { EnsureLocalArgsRepo, type PermissionAction } from "../db/repo/guards";
import { LocalServerPatch } from "../db/repo/localServerPatch";
import { buildFts5MatchQuery } from "../db/search";
import { log } from "../log";
import { ProductFormIds } from "../products/formTypes";
import { inGroups } from "./categoryRules";

export interface Actor {
  shopId: string;
  userId: string;
}
export interface CategoryCount {
  id: string;
  name: string;
  count: number;
}
export interface CategoryProduct {
  id: string;
  name: string;
  imgPath: string | null;
  price: number | null;
}
export interface CategoryDeleteResult {
  /** The category stayed on the online store because taking it off failed. */
  storeLeft: boolean;
}

const base = (shopId: string) => `/v1/shops/${encodeURIComponent(shopId)}/inventory/categories`;
const nowIso = () => new Date().toISOString();

async function allowed(a: Actor, action: PermissionAction): Promise<void> {
  await EnsureLocalArgsRepo.ensurePermissions({ resource: "inventory", action, shopId: a.shopId, userId: EnsureLocalArgsRepo.ensureId(a.userId) }, SQLite.getLocalStore().db);
}

async function rest<T>(message: string, path: string, method: string, body?: unknown): Promise<T> {
  try {
    return await ApiClient.request<T>(path, { method, body });
  } catch (e) {
    throw remoteFailure(message, e);
  }
}

/** Live links and then the category get `deleted_at`, in one write-path transaction. */
async function deleteLocally(shopId: string, id: string): Promise<void> {
  const store = SQLite.getLocalStore();
  const found = await store.db.query("SELECT id FROM item_categories WHERE id = ? AND shop_id = ? AND deleted_at IS NULL", [id, shopId]);
  if (found.length === 0) return;
  const links = await store.db.query("SELECT id FROM item_category_lists WHERE category_id = ? AND shop_id = ? AND deleted_at IS NULL", [id, shopId]);
  const at = nowIso();
  await store.transaction(async (w) => {
    for (const l of links) await w.write({ shopId, tableName: "item_category_lists", operation: "upsert", rowId: String(l.id), payload: { deleted_at: at, updated_at: at } });
    await w.write({ shopId, tableName: "item_categories", operation: "upsert", rowId: id, payload: { deleted_at: at, updated_at: at } });
  });
}

/** What the server already did, copied onto the local rows without an outbox row. */
async function mirrorDelete(shopId: string, id: string): Promise<void> {
  const db = SQLite.getLocalStore().db;
  const links = await db.query("SELECT id FROM item_category_lists WHERE category_id = ? AND shop_id = ? AND deleted_at IS NULL", [id, shopId]);
  const at = nowIso();
  await LocalServerPatch.apply("item_category_lists", links.map((l) => ({ id: l.id, deleted_at: at, updated_at: at })), db);
  await LocalServerPatch.apply("item_categories", [{ id, deleted_at: at, updated_at: at }], db);
}

export const CategoryMutationsRepo = {
  async add(a: Actor, name: string, id = ProductFormIds.next()): Promise<{ id: string; name: string }> {
    if (isWebRuntime()) {
      const row = await rest<{ id?: string; name?: string } | null>("Error adding category", base(a.shopId), "POST", { name });
      if (!row?.id) throw new AppError("Error adding category: No data returned", "DB_ERROR");
      return { id: row.id, name: row.name ?? name };
    }
    await allowed(a, "CREATE");
    await SQLite.getLocalStore().write({ shopId: a.shopId, tableName: "item_categories", operation: "upsert", rowId: id, payload: { id, shop_id: a.shopId, name }, isNew: true });
    return { id, name };
  },

  async rename(a: Actor, id: string, name: string): Promise<void> {
    if (isWebRuntime()) return void (await rest("Error editing category", `${base(a.shopId)}/${encodeURIComponent(id)}`, "PATCH", { name }));
    await allowed(a, "UPDATE");
    await SQLite.getLocalStore().write({ shopId: a.shopId, tableName: "item_categories", operation: "upsert", rowId: id, payload: { name, updated_at: nowIso() } });
  },

  /** Links products in groups of 100: a live link is kept, a deleted one revived, else a new one made. */
  async addProducts(a: Actor, categoryId: string, itemIds: readonly string[]): Promise<void> {
    const path = `${base(a.shopId)}/${encodeURIComponent(categoryId)}/items`;
    if (isWebRuntime()) {
      for (const group of inGroups(itemIds)) await rest("Error adding items to category", path, "POST", { item_ids: group });
      return;
    }
    await allowed(a, "UPDATE");
    const store = SQLite.getLocalStore();
    for (const group of inGroups(itemIds)) {
      const links = await store.db.query(
        `SELECT id, item_id, deleted_at FROM item_category_lists WHERE shop_id = ? AND category_id = ? AND item_id IN (SELECT value FROM json_each(?))
          ORDER BY (deleted_at IS NULL) DESC, created_at DESC, id DESC`,
        [a.shopId, categoryId, JSON.stringify(group)],
      );
      const best = new Map<string, { id: string; live: boolean }>();
      for (const l of links) if (!best.has(String(l.item_id))) best.set(String(l.item_id), { id: String(l.id), live: l.deleted_at == null });
      const at = nowIso();
      await store.transaction(async (w) => {
        for (const itemId of group) {
          const link = best.get(itemId);
          if (link?.live) continue;
          if (link) await w.write({ shopId: a.shopId, tableName: "item_category_lists", operation: "upsert", rowId: link.id, payload: { deleted_at: null, updated_at: at } });
          else {
            const id = ProductFormIds.next();
            await w.write({ shopId: a.shopId, tableName: "item_category_lists", operation: "upsert", rowId: id, isNew: true, payload: { id, shop_id: a.shopId, category_id: categoryId, item_id: itemId } });
          }
        }
      });
    }
  },

  async removeProducts(a: Actor, categoryId: string, itemIds: readonly string[]): Promise<void> {
    const path = `${base(a.shopId)}/${encodeURIComponent(categoryId)}/items`;
    if (isWebRuntime()) {
      for (const group of inGroups(itemIds)) await rest("Error removing items from category", path, "DELETE", { item_ids: group });
      return;
    }
    await allowed(a, "UPDATE");
    const store = SQLite.getLocalStore();
    for (const group of inGroups(itemIds)) {
      const links = await store.db.query(
        "SELECT id FROM item_category_lists WHERE shop_id = ? AND category_id = ? AND deleted_at IS NULL AND item_id IN (SELECT value FROM json_each(?))",
        [a.shopId, categoryId, JSON.stringify(group)],
      );
      const at = nowIso();
      await store.transaction(async (w) => {
        for (const l of links) await w.write({ shopId: a.shopId, tableName: "item_category_lists", operation: "upsert", rowId: String(l.id), payload: { deleted_at: at, updated_at: at } });
      });
    }
  },

  /**
   * The server deletes first on every runtime. On the desktop a 404 means the server never had it,
   * so it goes locally; after a delete the server made, the rows are patched to match. A failing
   * mirror is only logged: the next sync brings the same rows.
   */
  async delete(a: Actor, id: string): Promise<CategoryDeleteResult> {
    const web = isWebRuntime();
    if (!web) await allowed(a, "DELETE");
    try {
      await ApiClient.request(`${base(a.shopId)}/${encodeURIComponent(id)}`, { method: "DELETE" });
    } catch (e) {
      if (web || !(e instanceof ApiError && e.status === 404)) throw remoteFailure("Error deleting category", e);
      await deleteLocally(a.shopId, id);
      return { storeLeft: false };
    }
    if (!web) await mirrorDelete(a.shopId, id).catch((e) => log.error("[CategoryMutationsRepo.delete] local mirror failed", e));
    return { storeLeft: false };
  },
};

const PRODUCT_COLUMNS = `i.id, i.name,
  (SELECT a.base_path FROM product_assets a WHERE a.item_id = i.id AND a.type = 'image' AND a.deleted_at IS NULL ORDER BY a.is_primary DESC, a.position ASC LIMIT 1) AS img_path,
  (SELECT p.selling_price FROM item_pricing p WHERE p.item_id = i.id AND p.option_id IS NULL AND p.is_base = 1 AND p.deleted_at IS NULL LIMIT 1) AS price`;
const IN_CATEGORY = `EXISTS (SELECT 1 FROM item_category_lists l WHERE l.item_id = i.id AND l.category_id = :cat AND l.deleted_at IS NULL)`;

async function productsOf(shopId: string, categoryId: string, inside: boolean, search: string, limit: number, offset: number): Promise<CategoryProduct[]> {
  const q = buildFts5MatchQuery(search);
  const db = await SQLite.getDb();
  const rows = await db.query(
    `SELECT ${PRODUCT_COLUMNS} FROM inventory i ${q ? "JOIN (SELECT inventory_id, cached_bm25(inventory_fts, 'inventory_fts') AS score FROM inventory_fts WHERE inventory_fts MATCH :q) f ON f.inventory_id = i.id" : ""}
      WHERE i.shop_id = :shop AND i.deleted_at IS NULL AND ${inside ? "" : "NOT "}${IN_CATEGORY}
      ORDER BY ${q ? "f.score ASC, " : ""}i.name COLLATE NOCASE ASC, i.id ASC LIMIT :limit OFFSET :offset`,
    { shop: shopId, cat: categoryId, limit, offset, ...(q ? { q } : {}) },
  );
  return rows.map((r) => ({ id: String(r.id), name: String(r.name ?? ""), imgPath: r.img_path == null ? null : String(r.img_path), price: r.price == null ? null : Number(r.price) }));
}

export const CategoriesLocalRepo = {
  getCategoriesWithCount(shopId: string): Promise<CategoryCount[]> {
    return localRead("CategoriesLocalRepo.getCategoriesWithCount", "Error getting categories with count", async () => {
      const db = await SQLite.getDb();
      const rows = await db.query(
        `SELECT c.id, c.name, (SELECT COUNT(*) FROM item_category_lists l JOIN inventory i ON i.id = l.item_id
            WHERE l.category_id = c.id AND l.deleted_at IS NULL AND i.deleted_at IS NULL) AS count
           FROM item_categories c WHERE c.shop_id = :shop AND c.deleted_at IS NULL ORDER BY c.name COLLATE NOCASE ASC, c.id ASC`,
        { shop: shopId },
      );
      return rows.map((r) => ({ id: String(r.id), name: String(r.name ?? ""), count: Number(r.count ?? 0) }));
    });
  },
  getItemsInCategory(shopId: string, categoryId: string, o: { search?: string; limit: number; offset: number }): Promise<CategoryProduct[]> {
    return localRead("CategoriesLocalRepo.getItemsInCategory", "Error getting items in category", () => productsOf(shopId, categoryId, true, o.search ?? "", o.limit, o.offset));
  },
  getItemsNotInCategory(shopId: string, categoryId: string, o: { search?: string; limit: number; offset: number }): Promise<CategoryProduct[]> {
    return localRead("CategoriesLocalRepo.getItemsNotInCategory", "Error getting items not in category", () => productsOf(shopId, categoryId, false, o.search ?? "", o.limit, o.offset));
  },
};
