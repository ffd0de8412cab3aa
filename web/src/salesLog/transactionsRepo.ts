// Every money movement of the shop, newest first: the till's own 90 days on the desktop, the REST API
// in a browser. Filters map to fixed SQL fragments with bound values, as in the sales log.
import { ApiClient } from "../api/client";
import { ApiError } from "../api/errors";
import { queryOf } from "../api/endpoints";
import { SQLite } from "../db/registry";
import { EnsureLocalArgsRepo } from "../db/repo/guards";
import { isWebRuntime, localFailure, pageOf, pageWindow, remoteFailure, type Page } from "../db/repo/conventions";
import { midnightDaysAgo, SALES_LOG_RANGE } from "./salesLogRules";

export const TRANSACTION_LIST_PAGE_SIZE = 20;

export const TRANSACTION_TYPE_OPTIONS = [
  { value: "funding", label: "Funding", direction: "in" },
  { value: "withdrawal", label: "Withdrawal", direction: "out" },
  { value: "sale", label: "Sale", direction: "in" },
  { value: "expense", label: "Expense", direction: "out" },
  { value: "purchase", label: "Purchase", direction: "out" },
  { value: "sale_refund", label: "Sale Refund", direction: "out" },
  { value: "purchase_return", label: "Purchase Return", direction: "in" },
  { value: "reversal", label: "Reversal", direction: "in" },
] as const;
export type TransactionType = (typeof TRANSACTION_TYPE_OPTIONS)[number]["value"];

export const TRANSACTION_COLUMNS = ["Date / Time", "Tx ID", "Type", "Payment Method", "Amount", "Note", "Created By"] as const;

const OUT_TYPES: readonly string[] = TRANSACTION_TYPE_OPTIONS.filter((t) => t.direction === "out").map((t) => t.value);
const IN_TYPES: readonly string[] = TRANSACTION_TYPE_OPTIONS.filter((t) => t.direction === "in").map((t) => t.value);

export const typeLabel = (type: string): string => TRANSACTION_TYPE_OPTIONS.find((t) => t.value === type)?.label ?? type;

export interface TransactionFilters {
  dateFrom: string | null;
  dateTo: string | null;
  types: TransactionType[];
  paymentMethodId: string | null;
  paymentMethodTypeId: string | null;
  amountMin: number | null;
  amountMax: number | null;
  sortDir: "asc" | "desc";
  createdBy: string | null;
}

export const TRANSACTION_LIST_FILTERS: TransactionFilters = {
  dateFrom: null,
  dateTo: null,
  types: [],
  paymentMethodId: null,
  paymentMethodTypeId: null,
  amountMin: null,
  amountMax: null,
  sortDir: "desc",
  createdBy: null,
};

export interface TransactionRow {
  id: string;
  txId: string;
  type: string;
  amount: number;
  signedAmount: number;
  note: string | null;
  createdAt: string;
  paymentMethodName: string | null;
  paymentMethodCode: string | null;
  createdByName: string | null;
}

/** Where a money movement came from. */
export type TransactionSource =
  | { kind: "sale"; id: string; receiptNo: string | null; customerName: string | null }
  | { kind: "purchase"; id: string; invoiceNo: string | null; supplierName: string | null }
  | { kind: "expense"; id: string; reason: string | null; categoryName: string | null };

export interface TransactionDetail {
  transaction: TransactionRow;
  source: TransactionSource | null;
  /** The movement this one reverses. */
  reverses: TransactionRow | null;
  /** The latest movement that reverses this one. */
  reversedBy: TransactionRow | null;
}

export interface MoneyTotals {
  totalIn: number;
  totalOut: number;
  net: number;
}

export interface TransactionPage extends Page<TransactionRow> {
  totals?: { current: MoneyTotals; previous: MoneyTotals };
}

type Raw = Record<string, unknown>;
const num = (v: unknown): number => Number(v) || 0;
const textOrNull = (v: unknown): string | null => (typeof v === "string" && v !== "" ? v : null);

export function txRowOf(r: Raw): TransactionRow {
  const amount = num(r.amount);
  const type = String(r.type ?? "");
  return {
    id: String(r.id),
    txId: String(r.id).slice(0, 8).toUpperCase(),
    type,
    amount,
    signedAmount: OUT_TYPES.includes(type) ? -amount : amount,
    note: textOrNull(r.note),
    createdAt: String(r.created_at ?? ""),
    paymentMethodName: textOrNull(r.pm_name),
    paymentMethodCode: textOrNull(r.pm_code),
    createdByName: textOrNull(r.created_by_name),
  };
}

const SELECT = `
SELECT t.id, t.type, t.amount, t.note, t.created_at, t.created_by, pm.name AS pm_name, pt.code AS pm_code, u.full_name AS created_by_name
FROM transactions t
LEFT JOIN shop_payment_methods pm ON pm.id = t.payment_method_id
LEFT JOIN payment_method_types pt ON pt.id = t.payment_method_type_id
LEFT JOIN users u ON u.id = t.created_by`;

const SOURCE = `
SELECT t.sales_id, t.purchase_id, t.expense_id, t.reversed_tx_id, s.receipt_no, c.name AS customer_name,
       p.invoice_no, sup.name AS supplier_name, e.reason, ec.name AS category_name
FROM transactions t
LEFT JOIN sales s ON s.id = t.sales_id AND s.shop_id = t.shop_id
LEFT JOIN customers c ON c.id = s.customer_id
LEFT JOIN purchases p ON p.id = t.purchase_id AND p.shop_id = t.shop_id
LEFT JOIN suppliers sup ON sup.id = p.supplier_id
LEFT JOIN expenses e ON e.id = t.expense_id AND e.shop_id = t.shop_id
LEFT JOIN expense_categories ec ON ec.id = e.expense_category_id
WHERE t.id = :id AND t.shop_id = :shopId`;

function sourceOf(r: Raw): TransactionSource | null {
  if (r.sales_id) return { kind: "sale", id: String(r.sales_id), receiptNo: textOrNull(r.receipt_no), customerName: textOrNull(r.customer_name) };
  if (r.purchase_id) return { kind: "purchase", id: String(r.purchase_id), invoiceNo: textOrNull(r.invoice_no), supplierName: textOrNull(r.supplier_name) };
  if (r.expense_id) return { kind: "expense", id: String(r.expense_id), reason: textOrNull(r.reason), categoryName: textOrNull(r.category_name) };
  return null;
}

const list = (values: readonly string[]) => values.map((v) => `'${v}'`).join(", ");
const TOTALS = `SELECT COALESCE(SUM(CASE WHEN t.type IN (${list(IN_TYPES)}) THEN t.amount ELSE 0 END), 0) AS total_in,
  COALESCE(SUM(CASE WHEN t.type IN (${list(OUT_TYPES)}) THEN t.amount ELSE 0 END), 0) AS total_out FROM transactions t`;

const later = (a: string | null, b: string): string => (a && Date.parse(a) > Date.parse(b) ? a : b);
const DAY_MS = 86_400_000;

function where(shopId: string, f: TransactionFilters, createdBy: string | null, from: string | null, to: string | null) {
  const w = ["t.shop_id = :shopId", "t.deleted_at IS NULL"];
  const params: Record<string, unknown> = { shopId };
  const bind = (name: string, value: unknown, sql: string) => ((params[name] = value), w.push(sql));
  if (from) bind("from", from, "t.created_at >= :from");
  if (to) bind("to", to, "t.created_at <= :to");
  // Only known types reach the statement, each as its own bound value.
  const types = f.types.filter((t) => TRANSACTION_TYPE_OPTIONS.some((o) => o.value === t));
  if (types.length) {
    types.forEach((t, i) => (params[`type${i}`] = t));
    w.push(`t.type IN (${types.map((_, i) => `:type${i}`).join(", ")})`);
  }
  if (f.paymentMethodId) bind("pm", f.paymentMethodId, "t.payment_method_id = :pm");
  if (f.paymentMethodTypeId) bind("pmType", f.paymentMethodTypeId, "t.payment_method_type_id = :pmType");
  if (f.amountMin !== null) bind("amountMin", f.amountMin, "t.amount >= :amountMin");
  if (f.amountMax !== null) bind("amountMax", f.amountMax, "t.amount <= :amountMax");
  if (createdBy) bind("createdBy", createdBy, "t.created_by = :createdBy");
  return { sql: w.join(" AND "), params };
}

const totalsOf = (r: Raw | null | undefined): MoneyTotals => {
  const totalIn = num(r?.total_in);
  const totalOut = num(r?.total_out);
  return { totalIn, totalOut, net: totalIn - totalOut };
};

export const TransactionListLocalRepo = {
  async getTransactionList(shopId: string, userId: string | null, f: TransactionFilters, page = 1, limit = TRANSACTION_LIST_PAGE_SIZE, now = Date.now()): Promise<TransactionPage> {
    try {
      const db = await SQLite.getDb();
      const scope = { resource: "finances", shopId, userId: userId ?? "" };
      const own = userId ? await EnsureLocalArgsRepo.hasViewOwnRecords(scope) : false;
      const rw = userId ? await EnsureLocalArgsRepo.getReadWindow({ ...scope, p_date_from: null, p_date_to: null }, now) : { p_date_from: null };
      const localStart = midnightDaysAgo(SALES_LOG_RANGE.localDays, now).toISOString();
      const floor = later(rw.p_date_from, localStart);
      const from = later(f.dateFrom, floor);
      const to = f.dateTo ?? new Date(now).toISOString();
      const createdBy = own ? userId : f.createdBy;
      const w = where(shopId, f, createdBy, from, to);
      const win = pageWindow(page, limit)!;
      const dir = f.sortDir === "asc" ? "ASC" : "DESC";
      const rows = await db.query(`${SELECT} WHERE ${w.sql} ORDER BY t.created_at ${dir}, t.id ${dir} LIMIT :lim OFFSET :off`, { ...w.params, lim: win.limit, off: win.offset });
      const data = pageOf(rows.map((r) => txRowOf(r as Raw)), limit);
      // The totals are the same for every page of one filter set: "Show more" reads its page alone.
      if (page > 1) return data;
      const nowIso = new Date(now).toISOString();
      const mid = new Date(now - 30 * DAY_MS).toISOString();
      const cur = where(shopId, f, createdBy, later(rw.p_date_from, mid), nowIso);
      const prevFrom = new Date(now - 60 * DAY_MS).toISOString();
      const prev = where(shopId, f, createdBy, later(rw.p_date_from, prevFrom), mid);
      const current = totalsOf(await db.queryOne(`${TOTALS} WHERE ${cur.sql}`, cur.params));
      const previous = totalsOf(await db.queryOne(`${TOTALS} WHERE ${prev.sql}`, prev.params));
      return { ...data, totals: { current, previous } };
    } catch (e) {
      throw localFailure("TransactionListLocalRepo.getTransactionList", "Couldn't load transactions", e);
    }
  },
};

export const TransactionDetailLocalRepo = {
  /**
   * One movement with its method, creator, source and reversals; null when it is not on this till (or
   * withdrawn), or when `userId`'s role shows only their own records and someone else made it.
   */
  async getTransactionDetail(shopId: string, userId: string | null, id: string): Promise<TransactionDetail | null> {
    try {
      const db = await SQLite.getDb();
      const one = async (sql: string, params: Record<string, unknown>) => {
        const r = await db.queryOne(`${SELECT} WHERE t.shop_id = :shopId AND t.deleted_at IS NULL AND ${sql}`, { shopId, ...params });
        return r ? txRowOf(r as Raw) : null;
      };
      const row = await db.queryOne(`${SELECT} WHERE t.id = :id AND t.shop_id = :shopId AND t.deleted_at IS NULL`, { id, shopId });
      if (!row) return null;
      if (userId && row.created_by !== userId && (await EnsureLocalArgsRepo.hasViewOwnRecords({ resource: "finances", shopId, userId }))) return null;
      const src = ((await db.queryOne(SOURCE, { id, shopId })) ?? {}) as Raw;
      return {
        transaction: txRowOf(row as Raw),
        source: sourceOf(src),
        reverses: src.reversed_tx_id ? await one("t.id = :rid", { rid: String(src.reversed_tx_id) }) : null,
        reversedBy: await one("t.reversed_tx_id = :id ORDER BY t.created_at DESC, t.id DESC LIMIT 1", { id }),
      };
    } catch (e) {
      throw localFailure("TransactionDetailLocalRepo.getTransactionDetail", "Couldn't load the transaction", e);
    }
  },
};

/** The list's filters as REST query keys (an export of the list takes the same ones). */
export function transactionQueryKeys(f: TransactionFilters): Record<string, unknown> {
  return {
    date_from: f.dateFrom, date_to: f.dateTo, types: f.types.join(","), payment_method_id: f.paymentMethodId,
    payment_method_type_id: f.paymentMethodTypeId, amount_min: f.amountMin, amount_max: f.amountMax, sort_dir: f.sortDir, created_by: f.createdBy,
  };
}

export const TransactionListRemoteRepo = {
  async getTransactionList(shopId: string, f: TransactionFilters, page = 1, limit = TRANSACTION_LIST_PAGE_SIZE): Promise<TransactionPage> {
    const query = queryOf({ limit, page, ...transactionQueryKeys(f) });
    try {
      const a = await ApiClient.request<TransactionPage | null>(`/v1/shops/${encodeURIComponent(shopId)}/transactions${query}`);
      return { data: a?.data ?? [], has_more: a?.has_more === true, ...(a?.totals ? { totals: a.totals } : {}) };
    } catch (e) {
      throw remoteFailure("Couldn't load transactions", e);
    }
  },

  async getTransactionDetail(shopId: string, id: string): Promise<TransactionDetail | null> {
    try {
      return await ApiClient.request<TransactionDetail>(`/v1/shops/${encodeURIComponent(shopId)}/transactions/${encodeURIComponent(id)}`);
    } catch (e) {
      if (ApiError.hasStatus(e, 404)) return null;
      throw remoteFailure("Couldn't load the transaction", e);
    }
  },
};

export const TransactionListRepo = {
  getTransactionList(shopId: string, userId: string | null, f: TransactionFilters, page = 1, limit = TRANSACTION_LIST_PAGE_SIZE): Promise<TransactionPage> {
    return isWebRuntime()
      ? TransactionListRemoteRepo.getTransactionList(shopId, f, page, limit)
      : TransactionListLocalRepo.getTransactionList(shopId, userId, f, page, limit);
  },

  /** From the till when it holds the movement, else (older, or in a browser) from the server. */
  async getTransactionDetail(shopId: string, userId: string | null, id: string): Promise<TransactionDetail | null> {
    if (!isWebRuntime()) {
      const local = await TransactionDetailLocalRepo.getTransactionDetail(shopId, userId, id);
      if (local) return local;
    }
    return TransactionListRemoteRepo.getTransactionDetail(shopId, id);
  },
};

/** A change against the previous 30 days in per cent; none when there was nothing before. */
export function moneyDelta(current: number, previous: number): number | null {
  if (previous === 0) return null;
  return ((current - previous) / Math.abs(previous)) * 100;
}
