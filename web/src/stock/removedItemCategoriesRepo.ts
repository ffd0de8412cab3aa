// The kinds of stock removal: the shop's own beside the built-in ones. The desktop reads and writes
// the shop database (writes through the write path, so they reach the server by the outbox); the
// browser runtime uses the REST API. Page thread only; nothing kept.
import { ApiClient } from "../api/client";
import { AppError, failedBecause } from "../api/errors";
import { SQLite } from "../db/registry";
import { isWebRuntime, localRead, remoteFailure, remoteRead } from "../db/repo/conventions";
import { EnsureLocalArgsRepo, type PermissionAction } from "../db/repo/guards";
import { ProductFormIds } from "../products/formTypes";
import { DEFAULT_REMOVAL_COLOR, REMOVAL_COLORS } from "./stockRules";
import { characterCount } from "../ui/characters";
import { NAME_LIMITS } from "../ui/nameLimits";

export interface RemovalCategory {
  id: string;
  name: string;
  color: string;
  affectsPnl: boolean;
  isSystem: boolean;
}

export interface RemovalCategoryFields {
  name: string;
  color: string;
  affectsPnl: boolean;
}

export interface CategoryActor {
  shopId: string;
  userId: string;
}

/** The name's issue, or null: 1 to 50 characters once trimmed. */
export function removalNameIssue(name: string): string | null {
  const t = name.trim();
  if (t === "") return "Name is required";
  if (characterCount(t) > NAME_LIMITS.removed_item_categories.name.max) return NAME_LIMITS.removed_item_categories.name.text;
  return null;
}

const colorOf = (v: unknown): string => (typeof v === "string" && REMOVAL_COLORS.some((c) => c.value === v) ? v : DEFAULT_REMOVAL_COLOR);
const flag = (v: unknown): boolean => v === true || Number(v) === 1;

function readCategory(r: Record<string, unknown>): RemovalCategory {
  return { id: String(r.id), name: String(r.name ?? ""), color: colorOf(r.color), affectsPnl: flag(r.affects_pnl ?? 1), isSystem: flag(r.is_system) };
}

/**
 * The stock count's reasons: one per name (ignoring case), the built-in one winning over the shop's
 * own, in the order given.
 */
export function mergeRemovalReasons(list: readonly RemovalCategory[]): RemovalCategory[] {
  const byName = new Map<string, RemovalCategory>();
  for (const c of list) {
    const key = c.name.trim().toLowerCase();
    const had = byName.get(key);
    if (!had || (c.isSystem && !had.isSystem)) byName.set(key, c);
  }
  const kept = new Set(byName.values());
  return list.filter((c) => kept.has(c));
}

const base = (shopId: string) => `/v1/shops/${encodeURIComponent(shopId)}/inventory/removed-item-categories`;

function checked(fields: RemovalCategoryFields): RemovalCategoryFields {
  const issue = removalNameIssue(fields.name);
  if (issue) throw new AppError(issue, "VALIDATION_ERROR");
  return { name: fields.name.trim(), color: colorOf(fields.color), affectsPnl: fields.affectsPnl };
}

async function allowed(a: CategoryActor, action: PermissionAction): Promise<void> {
  await EnsureLocalArgsRepo.ensurePermissions({ resource: "inventory", action, shopId: a.shopId, userId: EnsureLocalArgsRepo.ensureId(a.userId) }, SQLite.getLocalStore().db);
}

async function rest<T>(message: string, path: string, method: string, body: unknown): Promise<T> {
  try {
    return await ApiClient.request<T>(path, { method, body });
  } catch (e) {
    throw remoteFailure(message, e);
  }
}

export const RemovedItemCategoriesDbRepo = {
  /** Built-in ones first, then by name. */
  list(shopId: string): Promise<RemovalCategory[]> {
    if (isWebRuntime()) {
      return remoteRead("Error getting removed item categories", async () => {
        const rows = await ApiClient.request<unknown>(base(shopId));
        return (Array.isArray(rows) ? rows : []).map((r) => readCategory(r as Record<string, unknown>));
      });
    }
    return localRead("RemovedItemCategoriesDbRepo.list", "Error getting removed item categories", async () => {
      const db = await SQLite.getDb();
      const rows = await db.query(
        `SELECT id, name, color, affects_pnl, is_system FROM removed_item_categories
          WHERE (shop_id = :shop OR shop_id IS NULL) AND deleted_at IS NULL
          ORDER BY is_system DESC, name COLLATE NOCASE ASC, id ASC`,
        { shop: shopId },
      );
      return rows.map(readCategory);
    });
  },

  async create(a: CategoryActor, fields: RemovalCategoryFields, id = ProductFormIds.next()): Promise<RemovalCategory> {
    const f = checked(fields);
    if (isWebRuntime()) {
      const row = await rest<Record<string, unknown> | null>("Error creating removed item category", base(a.shopId), "POST", { id, name: f.name, color: f.color, affects_pnl: f.affectsPnl });
      return row ? readCategory(row) : { id, ...f, isSystem: false };
    }
    await allowed(a, "CREATE");
    try {
      await SQLite.getLocalStore().write({
        shopId: a.shopId, tableName: "removed_item_categories", operation: "upsert", rowId: id, isNew: true,
        payload: { id, shop_id: a.shopId, name: f.name, color: f.color, affects_pnl: f.affectsPnl ? 1 : 0, is_system: 0 },
      });
    } catch (e) {
      throw failedBecause("Error creating removed item category", "DB_ERROR", e);
    }
    return { id, ...f, isSystem: false };
  },

  async edit(a: CategoryActor, id: string, fields: RemovalCategoryFields): Promise<void> {
    const f = checked(fields);
    if (isWebRuntime()) {
      await rest("Error updating removed item category", `${base(a.shopId)}/${encodeURIComponent(id)}`, "PATCH", { name: f.name, color: f.color, affects_pnl: f.affectsPnl });
      return;
    }
    await allowed(a, "UPDATE");
    try {
      await SQLite.getLocalStore().write({
        shopId: a.shopId, tableName: "removed_item_categories", operation: "upsert", rowId: id,
        payload: { name: f.name, color: f.color, affects_pnl: f.affectsPnl ? 1 : 0, updated_at: new Date().toISOString() },
      });
    } catch (e) {
      throw failedBecause("Error updating removed item category", "DB_ERROR", e);
    }
  },
};
