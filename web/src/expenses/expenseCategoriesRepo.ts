// Expense categories: listed by name, added, edited and deleted. Names are unique within the shop
// ignoring case, checked before anything is written. Deleting one leaves its expenses uncategorised in
// the same transaction, so no live expense ever points at a deleted category. On the desktop through
// the one local write path; in a browser the REST operations. Page thread only; stateless.
import { ApiClient } from "../api/client";
import { AppError } from "../api/errors";
import { SQLite } from "../db/registry";
import { EnsureLocalArgsRepo, type PermissionAction } from "../db/repo/guards";
import { isWebRuntime } from "../db/repo/conventions";
import { expenseFailure, fromServer } from "./expenseFailures";
import { checkCategory, DEFAULT_CATEGORY_COLOR, EXPENSE_TEXTS, nameTaken } from "./expenseRules";

export interface ExpenseCategory {
  id: string;
  name: string;
  color: string;
}

export interface CategoryDraft {
  name: string;
  color: string;
}

type Raw = Record<string, unknown>;
const categoryOf = (r: Raw): ExpenseCategory => ({
  id: String(r.id),
  name: String(r.name ?? ""),
  color: typeof r.color === "string" && r.color !== "" ? r.color : DEFAULT_CATEGORY_COLOR,
});
const base = (shopId: string) => `/v1/shops/${encodeURIComponent(shopId)}/expenses/categories`;

function checked(draft: CategoryDraft): { name: string; color: string } {
  const c = checkCategory(draft.name, draft.color);
  if (c.issue) throw new AppError(c.issue, "VALIDATION_ERROR");
  return { name: c.name, color: c.color };
}

async function allowed(shopId: string, userId: string, action: PermissionAction): Promise<void> {
  await EnsureLocalArgsRepo.ensurePermissions({ resource: "expenses", action, shopId, userId }, SQLite.getLocalStore().db);
}

async function localList(shopId: string): Promise<ExpenseCategory[]> {
  const db = await SQLite.getDb();
  const rows = await db.query("SELECT id, name, color FROM expense_categories WHERE shop_id = :shop AND deleted_at IS NULL ORDER BY name COLLATE NOCASE, id", { shop: shopId });
  return rows.map((r) => categoryOf(r as Raw));
}

async function refuseTaken(shopId: string, name: string, selfId: string | null): Promise<void> {
  if (nameTaken(name, await localList(shopId), selfId)) throw new AppError(EXPENSE_TEXTS.duplicateName, "DUPLICATE_NAME");
}

const ExpenseCategoriesLocal = {
  list: localList,

  async add(shopId: string, userId: string, draft: CategoryDraft): Promise<ExpenseCategory> {
    try {
      const v = checked(draft);
      await allowed(shopId, userId, "CREATE");
      await refuseTaken(shopId, v.name, null);
      const id = crypto.randomUUID();
      await SQLite.getLocalStore().write({
        shopId, tableName: "expense_categories", operation: "upsert", rowId: id, isNew: true,
        payload: { id, shop_id: shopId, name: v.name, color: v.color, updated_by: userId },
      });
      return { id, ...v };
    } catch (e) {
      throw expenseFailure("ExpenseCategoryFlows.add", EXPENSE_TEXTS.categoryCreateFailed, e);
    }
  },

  async update(shopId: string, userId: string, id: string, draft: CategoryDraft): Promise<ExpenseCategory> {
    try {
      const v = checked(draft);
      await allowed(shopId, userId, "UPDATE");
      const all = await localList(shopId);
      if (!all.some((c) => c.id === id)) throw new AppError(EXPENSE_TEXTS.categoryNotFound, "NOT_FOUND");
      if (nameTaken(v.name, all, id)) throw new AppError(EXPENSE_TEXTS.duplicateName, "DUPLICATE_NAME");
      await SQLite.getLocalStore().write({
        shopId, tableName: "expense_categories", operation: "upsert", rowId: id,
        payload: { id, name: v.name, color: v.color, updated_by: userId, updated_at: new Date().toISOString() },
      });
      return { id, ...v };
    } catch (e) {
      throw expenseFailure("ExpenseCategoryFlows.update", EXPENSE_TEXTS.categoryUpdateFailed, e);
    }
  },

  async remove(shopId: string, userId: string, id: string): Promise<void> {
    try {
      await allowed(shopId, userId, "DELETE");
      const db = await SQLite.getDb();
      const live = await db.query("SELECT id FROM expenses WHERE shop_id = :shop AND expense_category_id = :id AND deleted_at IS NULL", { shop: shopId, id });
      const now = new Date().toISOString();
      await SQLite.getLocalStore().transaction(async (w) => {
        for (const e of live) {
          await w.write({
            shopId, tableName: "expenses", operation: "upsert", rowId: String(e.id),
            payload: { id: String(e.id), expense_category_id: null, updated_by: userId, updated_at: now },
          });
        }
        await w.write({ shopId, tableName: "expense_categories", operation: "upsert", rowId: id, payload: { id, deleted_at: now, updated_by: userId, updated_at: now } });
      });
    } catch (e) {
      throw expenseFailure("ExpenseCategoryFlows.delete", EXPENSE_TEXTS.categoryDeleteFailed, e);
    }
  },
};

const ExpenseCategoriesRemote = {
  async list(shopId: string): Promise<ExpenseCategory[]> {
    const a = await ApiClient.request<Raw[] | { data?: Raw[] } | null>(base(shopId));
    return (Array.isArray(a) ? a : (a?.data ?? [])).map(categoryOf);
  },

  async add(shopId: string, _userId: string, draft: CategoryDraft): Promise<ExpenseCategory> {
    try {
      const v = checked(draft);
      const a = await ApiClient.request<Raw | null>(base(shopId), { method: "POST", body: v }).catch((e) => Promise.reject(fromServer(e)));
      return categoryOf(a ?? {});
    } catch (e) {
      throw expenseFailure("ExpenseCategoryFlows.add", EXPENSE_TEXTS.categoryCreateFailed, e);
    }
  },

  async update(shopId: string, _userId: string, id: string, draft: CategoryDraft): Promise<ExpenseCategory> {
    try {
      const v = checked(draft);
      const a = await ApiClient.request<Raw | null>(`${base(shopId)}/${encodeURIComponent(id)}`, { method: "PATCH", body: v }).catch((e) => Promise.reject(fromServer(e)));
      return categoryOf(a ?? { id, ...v });
    } catch (e) {
      throw expenseFailure("ExpenseCategoryFlows.update", EXPENSE_TEXTS.categoryUpdateFailed, e);
    }
  },

  async remove(shopId: string, _userId: string, id: string): Promise<void> {
    try {
      await ApiClient.request(`${base(shopId)}/${encodeURIComponent(id)}`, { method: "DELETE" }).catch((e) => Promise.reject(fromServer(e)));
    } catch (e) {
      throw expenseFailure("ExpenseCategoryFlows.delete", EXPENSE_TEXTS.categoryDeleteFailed, e);
    }
  },
};

const source = () => (isWebRuntime() ? ExpenseCategoriesRemote : ExpenseCategoriesLocal);

/** `ExpenseCategoryFlows`: the shop's live categories by name (read afresh each time), and their writes by `userId`. */
export const ExpenseCategoryFlows = {
  async list(shopId: string): Promise<ExpenseCategory[]> {
    try {
      return await source().list(shopId);
    } catch (e) {
      throw expenseFailure("ExpenseCategoryFlows.list", EXPENSE_TEXTS.categoriesFailed, fromServer(e));
    }
  },
  add: (shopId: string, userId: string, draft: CategoryDraft) => source().add(shopId, userId, draft),
  update: (shopId: string, userId: string, id: string, draft: CategoryDraft) => source().update(shopId, userId, id, draft),
  delete: (shopId: string, userId: string, id: string) => source().remove(shopId, userId, id),
};
