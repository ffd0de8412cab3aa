// What a browser calls for expenses: recording one with its money-out row, editing its reason and
// category, deleting it with the row that gives the money back, the list with its key figures and the
// breakdown by category, and the categories themselves. Each write is one commit of the shop's rows,
// so tills receive the expense and its money rows together through the change feed. Every route checks
// the caller's shop and their "expenses" right for the action.

import { randomUUID } from "node:crypto";
import { ApiFail } from "../http.js";
import { shopMoney } from "../money.js";
import type { RestContext, RestRoute } from "../rest.js";
import { obj, queryNumber, queryTime } from "../restArgs.js";
import { readAccess, shopWithRight } from "../restRights.js";
import type { Row, Store } from "../store.js";
import { NAME_LIMITS, pastLimit } from "../textLimits.js";

type Json = Record<string, unknown>;

const CREATE = 2;
const UPDATE = 4;
const DELETE = 8;
const OUT_TYPES = new Set(["withdrawal", "expense", "purchase", "sale_refund"]);
const COLORS = ["#6B7280", "#EF4444", "#F97316", "#F59E0B", "#22C55E", "#14B8A6", "#3B82F6", "#A855F7", "#EC4899"];
const MONTHS_BACK = 3;

const live = (r: Row | null | undefined): r is Row => !!r && r.deleted_at == null;
const num = (v: unknown): number => Number(v) || 0;
const textOrNull = (v: unknown): string | null => (typeof v === "string" && v !== "" ? v : null);
const time = (v: unknown): number => Date.parse(String(v ?? "")) || 0;
const cents = (n: number) => Math.round(n * 100) / 100;

function ofShop(store: Store, table: string, id: unknown, shopId: string): Row | null {
  const r = typeof id === "string" && id !== "" ? store.getRow(table, id) : null;
  return live(r) && r.shop_id === shopId ? r : null;
}


/** What an account holds by the shop's money rows. */
function balanceOf(store: Store, shopId: string, accountId: string): number {
  return cents(
    store
      .allRows("transactions")
      .filter((t) => t.shop_id === shopId && t.payment_method_id === accountId && live(t))
      .reduce((n, t) => n + (OUT_TYPES.has(String(t.type)) ? -1 : 1) * num(t.amount), 0),
  );
}

function categoryArg(store: Store, shopId: string, v: unknown): string | null {
  if (v === null || v === undefined || v === "") return null;
  if (!ofShop(store, "expense_categories", v, shopId)) throw new ApiFail(400, "bad_request", "categoryId is not a category of this shop");
  return String(v);
}

function reasonArg(v: unknown): string {
  const reason = typeof v === "string" ? v.trim() : "";
  if (reason === "") throw new ApiFail(400, "bad_request", "Reason is required");
  if (reason.length > 500) throw new ApiFail(400, "bad_request", "Max 500 characters");
  return reason;
}

function expenseOf(c: RestContext, shopId: string): Row {
  const e = ofShop(c.dev.store, "expenses", c.params.expense, shopId);
  if (!e) throw new ApiFail(404, "not_found", "Expense not found");
  return e;
}

const moneyRowOf = (store: Store, shopId: string, expenseId: string): Row | null =>
  store
    .allRows("transactions")
    .filter((t) => t.shop_id === shopId && t.expense_id === expenseId && t.type === "expense" && live(t))
    .sort((a, b) => time(a.created_at) - time(b.created_at))[0] ?? null;

function addExpense(c: RestContext): Json {
  const shopId = shopWithRight(c, "expenses", CREATE);
  const { store } = c.dev;
  const body = obj(c.body);
  const reason = reasonArg(body.reason);
  const cost = Number(body.cost);
  if (!Number.isFinite(cost) || cost <= 0) throw new ApiFail(400, "bad_request", "Cost must be more than 0");
  const account = ofShop(store, "shop_payment_methods", body.paymentMethodId, shopId);
  if (!account) throw new ApiFail(404, "not_found", "Payment method not found");
  const categoryId = categoryArg(store, shopId, body.categoryId);
  const balance = balanceOf(store, shopId, String(account.id));
  if (cost - balance > 0.005) {
    const name = textOrNull(String(account.name ?? "").trim()) ?? "this account";
    throw new ApiFail(409, "insufficient_balance", `Not enough money in ${name}. It has ${shopMoney(store, shopId, balance)}; this needs ${shopMoney(store, shopId, cost)}.`);
  }
  const id = randomUUID();
  const transactionId = randomUUID();
  store.write(shopId, (w) => {
    w.upsert("expenses", { id, shop_id: shopId, reason, cost, expense_category_id: categoryId, created_by: c.userId, updated_by: c.userId });
    w.upsert("transactions", {
      id: transactionId, shop_id: shopId, type: "expense", payment_method_id: account.id, payment_method_type_id: account.type_id,
      expense_id: id, amount: cost, note: `Expense: ${reason}`, created_by: c.userId,
    });
  });
  return { id, transaction_id: transactionId };
}

function editExpense(c: RestContext): Json {
  const shopId = shopWithRight(c, "expenses", UPDATE);
  const { store } = c.dev;
  const e = expenseOf(c, shopId);
  const body = obj(c.body);
  const reason = reasonArg(body.reason);
  const categoryId = categoryArg(store, shopId, body.categoryId);
  store.write(shopId, (w) => w.upsert("expenses", { id: e.id, reason, expense_category_id: categoryId, updated_by: c.userId }));
  return { id: e.id };
}

function deleteExpense(c: RestContext): Json {
  const shopId = shopWithRight(c, "expenses", DELETE);
  const { store } = c.dev;
  const e = expenseOf(c, shopId);
  const tx = moneyRowOf(store, shopId, String(e.id));
  store.write(shopId, (w) => {
    w.upsert("expenses", { id: e.id, deleted_at: store.nowIso(), updated_by: c.userId });
    if (tx) {
      w.upsert("transactions", {
        id: randomUUID(), shop_id: shopId, type: "reversal", payment_method_id: tx.payment_method_id, payment_method_type_id: tx.payment_method_type_id,
        expense_id: e.id, reversed_tx_id: tx.id, amount: tx.amount, note: `Reverse Expense: ${tx.note ?? ""}`, created_by: c.userId,
      });
    }
  });
  return { deleted: true };
}

// --- the list ---------------------------------------------------------------------------------------

interface Scope {
  shopId: string;
  current: Row[];
  previous: Row[];
}

function monthsBefore(months: number, now: number): number {
  const d = new Date(now);
  return new Date(d.getFullYear(), d.getMonth() - months, d.getDate()).getTime();
}

function scopeOf(c: RestContext): Scope {
  const a = readAccess(c, "expenses");
  const q = c.url.searchParams;
  const now = Date.now();
  const floor = Math.max(monthsBefore(MONTHS_BACK, now), a.floor ?? 0);
  const from = Math.max(queryTime(q, "date_from") ?? floor, floor);
  const to = queryTime(q, "date_to") ?? Infinity;
  const by = a.ownOnly ?? textOrNull(q.get("created_by"));
  const [min, max] = [queryNumber(q, "cost_min"), queryNumber(q, "cost_max")];
  const category = textOrNull(q.get("category_id"));
  const search = (q.get("search") ?? "").trim().toLowerCase();
  const rows = c.dev.store.allRows("expenses").filter(
    (e) =>
      e.shop_id === a.shopId && live(e) && (!by || e.created_by === by) && (min === null || num(e.cost) >= min) &&
      (max === null || num(e.cost) <= max) && (!category || e.expense_category_id === category) &&
      (search === "" || String(e.reason ?? "").toLowerCase().includes(search)),
  );
  const within = (f: number, t: number) => rows.filter((e) => time(e.created_at) >= f && time(e.created_at) < t);
  const [pf, pt] = [queryTime(q, "prev_from"), queryTime(q, "prev_to")];
  return { shopId: a.shopId, current: within(from, to), previous: pf !== null && pt !== null ? within(Math.max(pf, floor), pt) : [] };
}

function rowOf(store: Store, e: Row, shopId: string): Json {
  const tx = moneyRowOf(store, shopId, String(e.id));
  const account = tx ? store.getRow("shop_payment_methods", String(tx.payment_method_id)) : null;
  const category = ofShop(store, "expense_categories", e.expense_category_id, shopId);
  return {
    id: e.id, reason: String(e.reason ?? ""), cost: num(e.cost), createdAt: String(e.created_at ?? ""), updatedAt: String(e.updated_at ?? ""),
    createdBy: String(e.created_by ?? ""), createdByName: String(store.getRow("users", String(e.created_by ?? ""))?.full_name ?? ""),
    paymentMethodId: textOrNull(tx?.payment_method_id), paymentMethodName: textOrNull(account?.name),
    categoryId: category ? category.id : null, categoryName: textOrNull(category?.name), categoryColor: textOrNull(category?.color),
  };
}

const SORTS: Record<string, (r: Json) => number | string> = {
  createdAt: (r) => String(r.createdAt),
  cost: (r) => num(r.cost),
  reason: (r) => String(r.reason).toLowerCase(),
};

const kpis = (rows: Row[]) => {
  const total = rows.reduce((n, e) => n + num(e.cost), 0);
  return { count: rows.length, totalCost: total, avgCost: rows.length ? total / rows.length : 0 };
};

function listExpenses(c: RestContext): Json {
  const s = scopeOf(c);
  const q = c.url.searchParams;
  const limit = Math.min(100, Math.max(1, Math.trunc(num(q.get("limit")) || 20)));
  const page = Math.max(1, Math.trunc(num(q.get("page")) || 1));
  const key = SORTS[q.get("sort_key") ?? ""] ?? SORTS.createdAt;
  const dir = q.get("sort_dir") === "asc" ? 1 : -1;
  const rows = s.current.map((e) => rowOf(c.dev.store, e, s.shopId)).sort((x, y) => {
    const [vx, vy] = [key(x), key(y)];
    return (vx < vy ? -1 : vx > vy ? 1 : 0) * dir || String(y.createdAt).localeCompare(String(x.createdAt)) || String(y.id).localeCompare(String(x.id));
  });
  const slice = rows.slice((page - 1) * limit, page * limit + 1);
  return { data: slice.slice(0, limit), has_more: slice.length > limit, kpis: { current: kpis(s.current), previous: kpis(s.previous) } };
}

function breakdown(c: RestContext): Json[] {
  const s = scopeOf(c);
  const groups = new Map<string, Json>();
  for (const e of s.current) {
    const category = ofShop(c.dev.store, "expense_categories", e.expense_category_id, s.shopId);
    const key = category ? String(category.id) : "";
    const g = groups.get(key) ?? { categoryId: category?.id ?? null, name: textOrNull(category?.name), color: textOrNull(category?.color), total: 0, count: 0 };
    g.total = num(g.total) + num(e.cost);
    g.count = num(g.count) + 1;
    groups.set(key, g);
  }
  const grand = [...groups.values()].reduce((n, g) => n + num(g.total), 0);
  return [...groups.values()]
    .map((g): Json => ({ ...g, percent: grand === 0 ? 0 : (num(g.total) / grand) * 100 }))
    .sort((a, b) => Number(a.categoryId === null) - Number(b.categoryId === null) || num(b.total) - num(a.total) || String(a.name ?? "").localeCompare(String(b.name ?? "")));
}

// --- categories -------------------------------------------------------------------------------------

const categoriesOf = (store: Store, shopId: string) =>
  store
    .allRows("expense_categories")
    .filter((r) => r.shop_id === shopId && live(r))
    .sort((a, b) => String(a.name).localeCompare(String(b.name), undefined, { sensitivity: "base" }) || String(a.id).localeCompare(String(b.id)));

const categoryJson = (r: Row): Json => ({ id: r.id, name: r.name, color: r.color ?? COLORS[0] });

function categoryDraft(store: Store, shopId: string, body: Json, selfId: string | null): { name: string; color: string } {
  const name = typeof body.name === "string" ? body.name.trim() : "";
  if (name === "") throw new ApiFail(400, "bad_request", "Name is required");
  const long = pastLimit(NAME_LIMITS.expense_categories.name, name);
  if (long) throw new ApiFail(400, "bad_request", long);
  const color = COLORS.find((k) => k.toLowerCase() === String(body.color ?? "").toLowerCase()) ?? COLORS[0];
  const key = name.toLocaleLowerCase();
  if (categoriesOf(store, shopId).some((r) => r.id !== selfId && String(r.name).trim().toLocaleLowerCase() === key)) {
    throw new ApiFail(409, "duplicate_name", "A category with this name already exists.");
  }
  return { name, color };
}

function listCategories(c: RestContext): Json[] {
  const { shopId } = readAccess(c, "expenses");
  return categoriesOf(c.dev.store, shopId).map(categoryJson);
}

function addCategory(c: RestContext): Json {
  const shopId = shopWithRight(c, "expenses", CREATE);
  const { store } = c.dev;
  const v = categoryDraft(store, shopId, obj(c.body), null);
  const { value } = store.write(shopId, (w) => w.upsert("expense_categories", { id: randomUUID(), shop_id: shopId, ...v, updated_by: c.userId }));
  return categoryJson(value);
}

function categoryOf(c: RestContext, shopId: string): Row {
  const r = ofShop(c.dev.store, "expense_categories", c.params.category, shopId);
  if (!r) throw new ApiFail(404, "not_found", "Category not found");
  return r;
}

function editCategory(c: RestContext): Json {
  const shopId = shopWithRight(c, "expenses", UPDATE);
  const { store } = c.dev;
  const r = categoryOf(c, shopId);
  const v = categoryDraft(store, shopId, obj(c.body), String(r.id));
  const { value } = store.write(shopId, (w) => w.upsert("expense_categories", { id: r.id, ...v, updated_by: c.userId }));
  return categoryJson(value);
}

function deleteCategory(c: RestContext): Json {
  const shopId = shopWithRight(c, "expenses", DELETE);
  const { store } = c.dev;
  const r = categoryOf(c, shopId);
  const expenses = store.allRows("expenses").filter((e) => e.shop_id === shopId && e.expense_category_id === r.id && live(e));
  store.write(shopId, (w) => {
    for (const e of expenses) w.upsert("expenses", { id: e.id, expense_category_id: null, updated_by: c.userId });
    w.upsert("expense_categories", { id: r.id, deleted_at: store.nowIso(), updated_by: c.userId });
  });
  return { deleted: true };
}

export const EXPENSE_ROUTES: RestRoute[] = [
  { method: "GET", path: "/v1/shops/{shop}/expenses?…", handler: listExpenses },
  { method: "POST", path: "/v1/shops/{shop}/expenses", handler: addExpense },
  { method: "PATCH", path: "/v1/shops/{shop}/expenses/{expense}", handler: editExpense },
  { method: "DELETE", path: "/v1/shops/{shop}/expenses/{expense}", handler: deleteExpense },
  { method: "GET", path: "/v1/shops/{shop}/expenses/categories", handler: listCategories },
  { method: "POST", path: "/v1/shops/{shop}/expenses/categories", handler: addCategory },
  { method: "GET", path: "/v1/shops/{shop}/expenses/categories/breakdown[?…]", handler: breakdown },
  { method: "PATCH", path: "/v1/shops/{shop}/expenses/categories/{category}", handler: editCategory },
  { method: "DELETE", path: "/v1/shops/{shop}/expenses/categories/{category}", handler: deleteCategory },
];
