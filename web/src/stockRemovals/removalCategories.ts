// The removal categories this screen lists, adds and edits. A minimal path of its own: the shop's and
// the system's live categories read from the till, and a category added or edited through the one
// write path (in a browser, the REST operations). The stock screens keep the full repository.
import { ApiClient } from "../api/client";
import { AppError } from "../api/errors";
import { SQLite } from "../db/registry";
import { EnsureLocalArgsRepo } from "../db/repo/guards";
import { isWebRuntime, localFailure } from "../db/repo/conventions";

export interface RemovalCategory {
  id: string;
  name: string;
  color: string;
  affectsPnl: boolean;
  isSystem: boolean;
}

export const REMOVAL_CATEGORY_COLORS = [
  { name: "Red", value: "#ef4444" },
  { name: "Orange", value: "#f97316" },
  { name: "Amber", value: "#f59e0b" },
  { name: "Yellow", value: "#eab308" },
  { name: "Green", value: "#22c55e" },
  { name: "Teal", value: "#14b8a6" },
  { name: "Blue", value: "#3b82f6" },
  { name: "Violet", value: "#8b5cf6" },
  { name: "Pink", value: "#ec4899" },
  { name: "Gray", value: "#6b7280" },
] as const;
export const REMOVAL_CATEGORY_NAME_MAX = 50;

export interface CategoryDraft {
  name: string;
  color: string;
  affectsPnl: boolean;
}

/** The name's problem, or null; the colour falls back to red when it is not one of the ten. */
export function checkCategoryDraft(d: CategoryDraft): { issue: string | null; value: CategoryDraft } {
  const name = d.name.trim();
  const color = REMOVAL_CATEGORY_COLORS.some((c) => c.value === d.color) ? d.color : REMOVAL_CATEGORY_COLORS[0].value;
  const issue = name === "" ? "Name is required" : name.length > REMOVAL_CATEGORY_NAME_MAX ? `Max ${REMOVAL_CATEGORY_NAME_MAX} characters` : null;
  return { issue, value: { name, color, affectsPnl: d.affectsPnl } };
}

type Raw = Record<string, unknown>;
const categoryOf = (r: Raw): RemovalCategory => ({
  id: String(r.id),
  name: String(r.name ?? ""),
  color: typeof r.color === "string" && r.color !== "" ? r.color : REMOVAL_CATEGORY_COLORS[0].value,
  affectsPnl: r.affects_pnl == null ? true : Number(r.affects_pnl) === 1 || r.affects_pnl === true,
  isSystem: Number(r.is_system) === 1 || r.is_system === true,
});

const base = (shopId: string) => `/v1/shops/${encodeURIComponent(shopId)}/inventory/removed-item-categories`;

export const RemovalCategories = {
  async list(shopId: string): Promise<RemovalCategory[]> {
    if (isWebRuntime()) return ((await ApiClient.request<Raw[] | null>(base(shopId))) ?? []).map(categoryOf);
    try {
      const db = await SQLite.getDb();
      const rows = await db.query(
        `SELECT id, name, color, affects_pnl, is_system FROM removed_item_categories
         WHERE (shop_id = :shop OR is_system = 1) AND deleted_at IS NULL ORDER BY is_system DESC, LOWER(name) ASC`,
        { shop: shopId },
      );
      return rows.map((r) => categoryOf(r as Raw));
    } catch (e) {
      throw localFailure("RemovalCategories.list", "Couldn't load the removal categories", e);
    }
  },

  /** Adds a category (`id` absent) or edits one; `userId` must hold the "inventory" right for it. */
  async save(shopId: string, userId: string, draft: CategoryDraft, id: string | null = null): Promise<string> {
    const { issue, value } = checkCategoryDraft(draft);
    if (issue) throw new AppError(issue, "VALIDATION");
    const fields = { name: value.name, color: value.color, affects_pnl: value.affectsPnl ? 1 : 0 };
    if (isWebRuntime()) {
      const answer = id
        ? await ApiClient.request<Raw | null>(`${base(shopId)}/${encodeURIComponent(id)}`, { method: "PATCH", body: fields })
        : await ApiClient.request<Raw | null>(base(shopId), { method: "POST", body: fields });
      return id ?? String(answer?.id ?? "");
    }
    const store = SQLite.getLocalStore();
    await EnsureLocalArgsRepo.ensurePermissions({ resource: "inventory", action: id ? "UPDATE" : "CREATE", shopId, userId }, store.db);
    const rowId = id ?? crypto.randomUUID();
    await store.write({
      shopId,
      tableName: "removed_item_categories",
      operation: "upsert",
      rowId,
      payload: id ? { id, ...fields } : { id: rowId, shop_id: shopId, ...fields, is_system: 0 },
      isNew: id === null,
    });
    return rowId;
  },
};
