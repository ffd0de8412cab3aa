// Tax by category (`TaxCategoryFlows`) and the shop's default tax from the tax report
// (`GlobalTaxSettingsRepo`). A category's rate goes to the server, which changes its products; the
// till's copies are set at once (a direct update, no outbox row: the server has them already).
import { ApiClient } from "../api/client";
import { AppError } from "../api/errors";
import { localEventBus } from "../db/buses";
import { SQLite } from "../db/registry";
import { EnsureLocalArgsRepo } from "../db/repo/guards";
import { isWebRuntime } from "../db/repo/conventions";
import { LoadedShopSettings } from "../receiptDesigner/loadedShopSettings";
import { actingUserId } from "../staff/actingUser";
import { TAX_SETUP_TEXTS, TaxSetupCheck, type CategoryTaxSummary } from "./taxSetup";

// Per category: its live, active products and how many distinct rate-and-mode pairs they carry.
const CATEGORIES_SQL = `
  SELECT c.id AS id, c.name AS name, COUNT(DISTINCT i.id) AS product_count,
         COUNT(DISTINCT COALESCE(i.tax_rate, 0) || '|' || COALESCE(i.tax_mode, '')) AS pairs,
         MIN(COALESCE(i.tax_rate, 0)) AS rate, MIN(COALESCE(i.tax_mode, '')) AS mode
  FROM item_categories c
  LEFT JOIN item_category_lists l ON l.category_id = c.id AND l.deleted_at IS NULL
  LEFT JOIN inventory i ON i.id = l.item_id AND i.deleted_at IS NULL AND COALESCE(i.is_active, 1) IN (1, '1', 'true')
  WHERE c.shop_id = :shop AND c.deleted_at IS NULL
  GROUP BY c.id
  ORDER BY c.name COLLATE NOCASE`;

const ITEMS_OF_CATEGORY = `id IN (SELECT l.item_id FROM item_category_lists l WHERE l.category_id = :category AND l.deleted_at IS NULL)
  AND shop_id = :shop AND deleted_at IS NULL AND COALESCE(is_active, 1) IN (1, '1', 'true')`;

export const TaxCategoryFlows = {
  async categories(shopId: string): Promise<CategoryTaxSummary[]> {
    try {
      const db = await SQLite.getDb();
      return (await db.query(CATEGORIES_SQL, { shop: shopId })).map((r) => ({
        id: String(r.id), name: String(r.name ?? ""), productCount: Number(r.product_count ?? 0),
        mixed: Number(r.pairs ?? 0) > 1, rate: Number(r.rate ?? 0), mode: String(r.mode ?? ""),
      }));
    } catch (e) {
      throw new AppError(TAX_SETUP_TEXTS.loadFailed, "DB_ERROR", e);
    }
  },

  /** Applies the rate and mode to every product of the category; answers how many the server changed. */
  async apply(shopId: string, category: { id: string; name: string }, body: { tax_rate: number; tax_mode: string }): Promise<number> {
    let answer: { updated_count?: unknown } | null;
    try {
      answer = await ApiClient.request(`/v1/shops/${encodeURIComponent(shopId)}/inventory/categories/${encodeURIComponent(category.id)}/set-tax`, { method: "POST", body });
    } catch (e) {
      throw new AppError(`${TAX_SETUP_TEXTS.requestFailed}${(e as Error)?.message ?? ""}`, "DB_ERROR", e);
    }
    if (!isWebRuntime()) {
      const db = await SQLite.getDb();
      await db.execute(`UPDATE inventory SET tax_rate = :rate, tax_mode = :mode, updated_at = :now WHERE ${ITEMS_OF_CATEGORY}`, {
        rate: body.tax_rate, mode: body.tax_mode, now: new Date().toISOString(), category: category.id, shop: shopId,
      });
      localEventBus.emit("inventory");
    }
    return Number(answer?.updated_count ?? 0);
  },
};

export const GlobalTaxSettingsRepo = {
  async save(shopId: string, rateText: string, mode: "exclusive" | "inclusive" | "none"): Promise<void> {
    const rate = mode === "none" ? 0 : TaxSetupCheck.rate(rateText);
    if (rate === null) throw new AppError(TAX_SETUP_TEXTS.invalidRate, "VALIDATION");
    const fields = { default_tax_rate: rate, tax_mode: mode };
    if (isWebRuntime()) {
      try {
        await ApiClient.request(`/v1/shops/${encodeURIComponent(shopId)}/settings/tax`, { method: "PATCH", body: fields });
      } catch (e) {
        throw new AppError(TAX_SETUP_TEXTS.globalFailed, "DB_ERROR", e);
      }
    } else {
      const userId = actingUserId();
      if (!userId) throw new AppError("No user signed in", "NO_USER");
      const store = SQLite.getLocalStore();
      await EnsureLocalArgsRepo.ensurePermissions({ resource: "store_settings", action: "UPDATE", shopId, userId }, store.db);
      const db = await SQLite.getDb();
      const row = await db.queryOne("SELECT id FROM shop_settings WHERE shop_id = :shop AND deleted_at IS NULL ORDER BY id = :shop DESC LIMIT 1", { shop: shopId });
      if (!row) throw new AppError(TAX_SETUP_TEXTS.noSettingsRow, "NOT_FOUND");
      await store.write({ shopId, tableName: "shop_settings", operation: "upsert", rowId: String(row.id), payload: { id: row.id, shop_id: shopId, ...fields, updated_at: new Date().toISOString() } });
    }
    LoadedShopSettings.apply(shopId, fields);
  },
};
