// `ExpensesDbRepo`: recording, editing and deleting an expense with the money rows that go with it,
// and the expense list with its key figures and breakdown by category. On the desktop every write
// goes through the one local write path, the expense and its money rows in one transaction so that an
// account's balance never shows a cost without its expense (or a deleted expense still charged); in
// a browser each operation is the server's REST call. Page thread only; stateless.
import { ApiClient } from "../api/client";
import { AppError } from "../api/errors";
import { queryOf } from "../api/endpoints";
import { SQLite } from "../db/registry";
import { EnsureLocalArgsRepo } from "../db/repo/guards";
import { isWebRuntime, pageOf, pageWindow, type Page } from "../db/repo/conventions";
import { EnsureBalance } from "../buying/ensureBalance";
import { expenseFailure, fromServer } from "./expenseFailures";
import {
  breakdownOf,
  containsPattern,
  EXPENSE_PAGE_SIZE,
  EXPENSE_TEXTS,
  expenseTransaction,
  expenseWindow,
  kpisOf,
  reversalOf,
  type BreakdownRow,
  type ExpenseFilters,
  type ExpenseKpis,
  type ExpenseSort,
  type ExpenseWindow,
} from "./expenseRules";

export interface Expense {
  id: string;
  reason: string;
  cost: number;
  createdAt: string;
  updatedAt: string;
  createdBy: string;
  /** Empty when that person is not in this till's database. */
  createdByName: string;
  paymentMethodId: string | null;
  paymentMethodName: string | null;
  categoryId: string | null;
  categoryName: string | null;
  categoryColor: string | null;
}

export interface ExpensesPage extends Page<Expense> {
  kpis: { current: ExpenseKpis; previous: ExpenseKpis };
  /** How the window before is named beside the figures ("vs …"). */
  comparedWith: string;
}

export interface NewExpense {
  shopId: string;
  userId: string;
  reason: string;
  cost: number;
  paymentMethodId: string;
  categoryId: string | null;
}

export interface ExpenseEdit {
  reason: string;
  categoryId: string | null;
}

type Raw = Record<string, unknown>;
const num = (v: unknown): number => Number(v) || 0;
const textOrNull = (v: unknown): string | null => (typeof v === "string" && v !== "" ? v : null);
const shopPath = (shopId: string) => `/v1/shops/${encodeURIComponent(shopId)}/expenses`;

// Sort keys map to fixed SQL; nothing typed reaches the statement's text.
const SORT_SQL: Record<ExpenseSort, string> = {
  createdAt: "e.created_at",
  cost: "e.cost",
  reason: "LOWER(e.reason)",
};

const FROM_SQL = `FROM expenses e
  LEFT JOIN users u ON u.id = e.created_by
  LEFT JOIN transactions t ON t.id = (SELECT x.id FROM transactions x WHERE x.expense_id = e.id AND x.shop_id = e.shop_id
    AND x.type = 'expense' AND x.deleted_at IS NULL ORDER BY x.created_at LIMIT 1)
  LEFT JOIN shop_payment_methods pm ON pm.id = t.payment_method_id
  LEFT JOIN expense_categories c ON c.id = e.expense_category_id AND c.deleted_at IS NULL`;

const WHERE_SQL = (p: string) => `e.shop_id = :shop AND e.deleted_at IS NULL AND e.created_at >= :${p}from AND (:${p}to IS NULL OR e.created_at < :${p}to)
  AND (:by IS NULL OR e.created_by = :by) AND (:cost_min IS NULL OR e.cost >= :cost_min) AND (:cost_max IS NULL OR e.cost <= :cost_max)
  AND (:category IS NULL OR e.expense_category_id = :category) AND (:search IS NULL OR e.reason LIKE :search ESCAPE '\\')`;

function expenseOf(r: Raw): Expense {
  return {
    id: String(r.id),
    reason: String(r.reason ?? ""),
    cost: num(r.cost),
    createdAt: String(r.created_at ?? ""),
    updatedAt: String(r.updated_at ?? ""),
    createdBy: String(r.created_by ?? ""),
    createdByName: String(r.created_by_name ?? ""),
    paymentMethodId: textOrNull(r.payment_method_id),
    paymentMethodName: textOrNull(r.payment_method_name),
    categoryId: textOrNull(r.category_id),
    categoryName: textOrNull(r.category_name),
    categoryColor: textOrNull(r.category_color),
  };
}

/** The bound values of a read, after the read right, its window and a role's own-records limit. */
async function localScope(shopId: string, f: ExpenseFilters, userId: string, now: number): Promise<{ params: Raw; window: ExpenseWindow }> {
  const scope = { resource: "expenses", shopId, userId };
  const store = SQLite.getLocalStore();
  await EnsureLocalArgsRepo.ensurePermissions({ ...scope, action: "READ" }, store.db);
  const own = await EnsureLocalArgsRepo.hasViewOwnRecords(scope, store.db);
  const permitted = await EnsureLocalArgsRepo.getReadWindow({ ...scope, p_date_from: f.dateFrom, p_date_to: f.dateTo }, now, store.db);
  const window = expenseWindow(permitted.p_date_from, permitted.p_date_to, now);
  return {
    window,
    params: {
      // With no end chosen the window stays open, so an expense recorded this very millisecond shows.
      shop: shopId, from: window.from, to: permitted.p_date_to ?? null, prev_from: window.previous.from, prev_to: window.previous.to,
      by: own ? userId : f.createdBy, cost_min: f.costMin, cost_max: f.costMax, category: f.categoryId, search: containsPattern(f.search),
    },
  };
}

export const ExpensesLocalRepo = {
  async createExpense(a: NewExpense): Promise<{ expenseId: string; transactionId: string }> {
    const reason = a.reason.trim();
    try {
      const store = SQLite.getLocalStore();
      await EnsureLocalArgsRepo.ensurePermissions({ resource: "expenses", action: "CREATE", shopId: a.shopId, userId: a.userId }, store.db);
      const db = await SQLite.getDb();
      const account = await db.queryOne("SELECT type_id FROM shop_payment_methods WHERE id = :id AND shop_id = :shop AND deleted_at IS NULL", {
        id: a.paymentMethodId,
        shop: a.shopId,
      });
      if (!account) throw new AppError(EXPENSE_TEXTS.methodNotFound, "NOT_FOUND");
      await EnsureBalance.covers(a.shopId, [{ methodId: a.paymentMethodId, amount: a.cost }]);
      const expenseId = crypto.randomUUID();
      const transactionId = crypto.randomUUID();
      const tx = expenseTransaction({
        id: transactionId, shopId: a.shopId, expenseId, paymentMethodId: a.paymentMethodId, paymentMethodTypeId: String(account.type_id),
        cost: a.cost, reason, userId: a.userId,
      });
      await store.transaction(async (w) => {
        await w.write({
          shopId: a.shopId, tableName: "expenses", operation: "upsert", rowId: expenseId, isNew: true,
          payload: { id: expenseId, shop_id: a.shopId, reason, cost: a.cost, updated_by: a.userId, created_by: a.userId, expense_category_id: a.categoryId },
        });
        await w.write({ shopId: a.shopId, tableName: "transactions", operation: "upsert", rowId: transactionId, isNew: true, payload: { ...tx } });
      });
      return { expenseId, transactionId };
    } catch (e) {
      throw expenseFailure("ExpensesDbRepo.createExpense", EXPENSE_TEXTS.createFailed, e);
    }
  },

  /** Only the reason and the category change: the cost and the account stay as the money rows recorded them. */
  async updateExpense(shopId: string, userId: string, expenseId: string, edit: ExpenseEdit): Promise<void> {
    try {
      const store = SQLite.getLocalStore();
      await EnsureLocalArgsRepo.ensurePermissions({ resource: "expenses", action: "UPDATE", shopId, userId }, store.db);
      const db = await SQLite.getDb();
      const row = await db.queryOne("SELECT id FROM expenses WHERE id = :id AND shop_id = :shop AND deleted_at IS NULL", { id: expenseId, shop: shopId });
      if (!row) throw new AppError(EXPENSE_TEXTS.expenseNotFound, "NOT_FOUND");
      await store.write({
        shopId, tableName: "expenses", operation: "upsert", rowId: expenseId,
        payload: { id: expenseId, reason: edit.reason.trim(), expense_category_id: edit.categoryId, updated_by: userId, updated_at: new Date().toISOString() },
      });
    } catch (e) {
      throw expenseFailure("ExpensesDbRepo.updateExpense", EXPENSE_TEXTS.updateFailed, e);
    }
  },

  /** Marks the expense deleted and, when it was paid from an account, gives the money back there. */
  async deleteExpense(shopId: string, userId: string, expenseId: string): Promise<void> {
    try {
      const store = SQLite.getLocalStore();
      await EnsureLocalArgsRepo.ensurePermissions({ resource: "expenses", action: "DELETE", shopId, userId }, store.db);
      const db = await SQLite.getDb();
      const row = await db.queryOne("SELECT id FROM expenses WHERE id = :id AND shop_id = :shop AND deleted_at IS NULL", { id: expenseId, shop: shopId });
      if (!row) throw new AppError(EXPENSE_TEXTS.expenseNotFound, "NOT_FOUND");
      const tx = await db.queryOne(
        `SELECT id, shop_id, payment_method_id, payment_method_type_id, expense_id, amount, note FROM transactions
         WHERE expense_id = :id AND shop_id = :shop AND type = 'expense' AND deleted_at IS NULL ORDER BY created_at LIMIT 1`,
        { id: expenseId, shop: shopId },
      );
      const now = new Date().toISOString();
      await store.transaction(async (w) => {
        // Holds only while the expense is still live when the batch commits: a second delete racing this
        // one must not give the money back twice.
        // (json_extract refuses a path that is not one, which fails the transaction.)
        await w.check("SELECT json_extract('{}', CASE WHEN EXISTS (SELECT 1 FROM expenses WHERE id = ? AND deleted_at IS NULL) THEN '$' ELSE 'expense already deleted' END)", [expenseId]);
        await w.write({ shopId, tableName: "expenses", operation: "upsert", rowId: expenseId, payload: { id: expenseId, deleted_at: now, updated_by: userId, updated_at: now } });
        if (tx) {
          const reversalId = crypto.randomUUID();
          const reversal = reversalOf(
            {
              id: String(tx.id), shop_id: String(tx.shop_id), payment_method_id: String(tx.payment_method_id), payment_method_type_id: String(tx.payment_method_type_id),
              expense_id: textOrNull(tx.expense_id), amount: num(tx.amount), note: textOrNull(tx.note),
            },
            reversalId,
            userId,
          );
          await w.write({ shopId, tableName: "transactions", operation: "upsert", rowId: reversalId, isNew: true, payload: { ...reversal } });
        }
      });
    } catch (e) {
      throw expenseFailure("ExpensesDbRepo.deleteExpense", EXPENSE_TEXTS.deleteFailed, e);
    }
  },

  async getExpenses(shopId: string, f: ExpenseFilters, page: number, userId: string, now = Date.now()): Promise<ExpensesPage> {
    try {
      const db = await SQLite.getDb();
      const { params, window } = await localScope(shopId, f, userId, now);
      const order = SORT_SQL[f.sort] ?? SORT_SQL.createdAt;
      const dir = f.sortDir === "asc" ? "ASC" : "DESC";
      const win = pageWindow(page, EXPENSE_PAGE_SIZE)!;
      const rows = await db.query(
        `SELECT e.id, e.reason, e.cost, e.created_at, e.updated_at, e.created_by, u.full_name AS created_by_name,
           t.payment_method_id, pm.name AS payment_method_name, e.expense_category_id AS category_id, c.name AS category_name, c.color AS category_color
         ${FROM_SQL} WHERE ${WHERE_SQL("")}
         ORDER BY ${order} ${dir}, e.created_at DESC, e.id DESC LIMIT :lim OFFSET :off`,
        { ...params, lim: win.limit, off: win.offset },
      );
      const figures = async (p: string) => {
        const r = await db.queryOne(`SELECT COUNT(*) AS n, SUM(e.cost) AS total FROM expenses e WHERE ${WHERE_SQL(p)}`, params);
        return kpisOf(num(r?.n), num(r?.total));
      };
      return {
        ...pageOf(rows.map((r) => expenseOf(r as Raw)), EXPENSE_PAGE_SIZE),
        kpis: { current: await figures(""), previous: await figures("prev_") },
        comparedWith: window.previous.label,
      };
    } catch (e) {
      throw expenseFailure("ExpensesDbRepo.getExpenses", EXPENSE_TEXTS.loadFailed, e);
    }
  },

  async getCategoryBreakdown(shopId: string, f: ExpenseFilters, userId: string, now = Date.now()): Promise<BreakdownRow[]> {
    try {
      const db = await SQLite.getDb();
      const { params } = await localScope(shopId, f, userId, now);
      const rows = await db.query(
        `SELECT c.id AS category_id, c.name, c.color, SUM(e.cost) AS total, COUNT(*) AS n
         FROM expenses e LEFT JOIN expense_categories c ON c.id = e.expense_category_id AND c.deleted_at IS NULL
         WHERE ${WHERE_SQL("")} GROUP BY c.id`,
        params,
      );
      return breakdownOf(rows.map((r) => ({ categoryId: textOrNull(r.category_id), name: textOrNull(r.name), color: textOrNull(r.color), total: num(r.total), count: num(r.n) })));
    } catch (e) {
      throw expenseFailure("ExpensesDbRepo.getCategoryBreakdown", EXPENSE_TEXTS.breakdownFailed, e);
    }
  },
};

export function listQuery(f: ExpenseFilters, now: number, extra: Raw = {}): string {
  const w = expenseWindow(f.dateFrom, f.dateTo, now);
  return queryOf({
    date_from: w.from, date_to: f.dateTo, created_by: f.createdBy, cost_min: f.costMin, cost_max: f.costMax, category_id: f.categoryId,
    search: f.search.trim(), prev_from: w.previous.from, prev_to: w.previous.to, ...extra,
  });
}

const ZERO: ExpenseKpis = { count: 0, totalCost: 0, avgCost: 0 };

export const ExpensesRemoteRepo = {
  async createExpense(a: NewExpense): Promise<{ expenseId: string; transactionId: string }> {
    let answer: Raw | null;
    try {
      answer = await ApiClient.request<Raw | null>(shopPath(a.shopId), {
        method: "POST",
        body: { reason: a.reason.trim(), cost: a.cost, paymentMethodId: a.paymentMethodId, categoryId: a.categoryId },
      });
    } catch (e) {
      throw expenseFailure("ExpensesDbRepo.createExpense", EXPENSE_TEXTS.createFailed, fromServer(e));
    }
    if (!answer?.id) throw new AppError(EXPENSE_TEXTS.addFailedRemote, "API_ERROR");
    return { expenseId: String(answer.id), transactionId: String(answer.transaction_id ?? "") };
  },

  async updateExpense(shopId: string, _userId: string, expenseId: string, edit: ExpenseEdit): Promise<void> {
    try {
      await ApiClient.request(`${shopPath(shopId)}/${encodeURIComponent(expenseId)}`, { method: "PATCH", body: { reason: edit.reason.trim(), categoryId: edit.categoryId } });
    } catch (e) {
      throw expenseFailure("ExpensesDbRepo.updateExpense", EXPENSE_TEXTS.updateFailed, fromServer(e));
    }
  },

  async deleteExpense(shopId: string, _userId: string, expenseId: string): Promise<void> {
    try {
      await ApiClient.request(`${shopPath(shopId)}/${encodeURIComponent(expenseId)}`, { method: "DELETE" });
    } catch (e) {
      throw expenseFailure("ExpensesDbRepo.deleteExpense", EXPENSE_TEXTS.deleteFailed, fromServer(e));
    }
  },

  async getExpenses(shopId: string, f: ExpenseFilters, page: number, _userId: string, now = Date.now()): Promise<ExpensesPage> {
    try {
      const a = await ApiClient.request<Partial<ExpensesPage> | null>(
        `${shopPath(shopId)}${listQuery(f, now, { sort_key: f.sort, sort_dir: f.sortDir, page, limit: EXPENSE_PAGE_SIZE })}`,
      );
      return {
        data: a?.data ?? [],
        has_more: a?.has_more === true,
        kpis: { current: a?.kpis?.current ?? ZERO, previous: a?.kpis?.previous ?? ZERO },
        comparedWith: expenseWindow(f.dateFrom, f.dateTo, now).previous.label,
      };
    } catch (e) {
      throw expenseFailure("ExpensesDbRepo.getExpenses", EXPENSE_TEXTS.loadFailed, fromServer(e));
    }
  },

  async getCategoryBreakdown(shopId: string, f: ExpenseFilters, _userId: string, now = Date.now()): Promise<BreakdownRow[]> {
    try {
      return (await ApiClient.request<BreakdownRow[] | null>(`${shopPath(shopId)}/categories/breakdown${listQuery(f, now)}`)) ?? [];
    } catch (e) {
      throw expenseFailure("ExpensesDbRepo.getCategoryBreakdown", EXPENSE_TEXTS.breakdownFailed, fromServer(e));
    }
  },
};

const source = () => (isWebRuntime() ? ExpensesRemoteRepo : ExpensesLocalRepo);

/** The expenses as the screen reads and writes them; `userId` is who acts. */
export const ExpensesDbRepo = {
  createExpense: (a: NewExpense) => source().createExpense(a),
  updateExpense: (shopId: string, userId: string, expenseId: string, edit: ExpenseEdit) => source().updateExpense(shopId, userId, expenseId, edit),
  deleteExpense: (shopId: string, userId: string, expenseId: string) => source().deleteExpense(shopId, userId, expenseId),
  getExpenses: (shopId: string, f: ExpenseFilters, page: number, userId: string, now = Date.now()) => source().getExpenses(shopId, f, page, userId, now),
  getCategoryBreakdown: (shopId: string, f: ExpenseFilters, userId: string, now = Date.now()) => source().getCategoryBreakdown(shopId, f, userId, now),
};
