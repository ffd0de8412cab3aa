// Where the purchase log, a purchase's detail and the returns log come from: the till's own database
// (the last 90 days, or every open purchase for the all-time filters), or in a browser the REST API.
// The buyer is narrowed by the role here, never by the screen. Page thread only.
import { ApiClient } from "../api/client";
import { ApiError } from "../api/errors";
import { queryOf } from "../api/endpoints";
import { SQLite } from "../db/registry";
import { EnsureLocalArgsRepo } from "../db/repo/guards";
import { isWebRuntime, localFailure, pageOf, pageWindow, remoteFailure, type Page } from "../db/repo/conventions";
import { comparisonWindow } from "../periods/comparison";
import { LagosDays } from "../periods/lagosDays";
import { SALES_LOG_RANGE, dayOf } from "../salesLog/salesLogRules";
import { roundMoney } from "../selling/money";
import { StockLeftOf, type PurchasedLine } from "./purchaseEditRules";
import { readStockLeft } from "./purchaseWrites";
import type { PurchaseTotals } from "./purchaseLogEvents";
import {
  DETAIL_LINES_SQL, DETAIL_PAYMENTS_SQL, DETAIL_PURCHASE_SQL, DETAIL_REMINDER_SQL, DETAIL_RETURNS_SQL, PURCHASE_ROWS_SELECT, purchaseKpisSelect,
  purchasesOrder, purchasesWhere, RETURN_ITEMS_SQL, RETURN_ROWS_SELECT, returnKpisSelect, returnsOrder, returnsWhere,
  type LocalPurchasesQuery, type LocalReturnsQuery, type PurchaseSortCol, type ReturnSortCol,
} from "./purchaseLogSql";

export const PURCHASE_LOG_PAGE = 25;

export interface PurchasesLogParams {
  p_page: number;
  p_limit: number;
  p_user_id: string | null;
  p_date_from: string | null;
  p_date_to: string | null;
  p_supplier_id: string | null;
  p_purchased_by: string | null;
  p_location_id: string | null;
  p_amount_min: number | null;
  p_amount_max: number | null;
  p_has_returns: boolean | null;
  p_has_outstanding: boolean | null;
  p_has_outstanding_all: boolean;
  p_is_overdue: boolean;
  p_payment_method_id: string | null;
  p_item_id: string | null;
  p_sort_col: PurchaseSortCol;
  p_sort_dir: "asc" | "desc";
}

export const defaultLogParams = (userId: string | null): PurchasesLogParams => ({
  p_page: 1, p_limit: PURCHASE_LOG_PAGE, p_user_id: userId, p_date_from: null, p_date_to: null, p_supplier_id: null, p_purchased_by: null,
  p_location_id: null, p_amount_min: null, p_amount_max: null, p_has_returns: null, p_has_outstanding: null, p_has_outstanding_all: false,
  p_is_overdue: false, p_payment_method_id: null, p_item_id: null, p_sort_col: "created_at", p_sort_dir: "desc",
});

export interface PurchaseLogRow {
  id: string;
  invoiceNo: string;
  createdAt: string;
  totalCost: number;
  amountPaid: number;
  amountDue: number;
  returned: number;
  netCost: number;
  lineCount: number;
  returnCount: number;
  paymentLabel: string;
  paymentCode: string;
  supplierName: string | null;
  buyerName: string | null;
  locationName: string | null;
  dueOn: string | null;
  remindOn: string | null;
}

export interface PurchaseKpis {
  spent: number;
  returned: number;
  netCost: number;
  amountDue: number;
  purchases: number;
  avgOrderValue: number;
}

export interface PurchaseLogPage extends Page<PurchaseLogRow> {
  kpis?: { current: PurchaseKpis; previous: PurchaseKpis };
}

export interface PurchaseDetail {
  purchase: { id: string; invoice_no: string; created_at: string; total_cost: number; amount_paid: number; amount_due: number; returned: number; net_cost: number; location_id: string };
  supplier: { id: string; name: string; phone: string | null; email: string | null } | null;
  buyer: string | null;
  location: string | null;
  lines: PurchasedLine[];
  returns: Array<{ id: string; created_at: string; reason: string | null; items_total: number; items: ReturnItem[] }>;
  payments: Array<{ amount: number; account_name: string | null; type_code: string | null; transaction_type: string }>;
  reminder: { dueOn: string; remindOn: string } | null;
}

export interface ReturnItem {
  id: string;
  item_id: string;
  option_id: string | null;
  qty: number;
  unit_cost: number;
  item_name: string | null;
  option_name: string | null;
}

type Raw = Record<string, unknown>;
const num = (v: unknown): number => Number(v) || 0;
const text = (v: unknown): string | null => (typeof v === "string" && v !== "" ? v : null);
const later = (a: string | null, b: string): string => (a && Date.parse(a) > Date.parse(b) ? a : b);
const base = (shopId: string) => `/v1/shops/${encodeURIComponent(shopId)}`;

export function purchaseRowOf(r: Raw): PurchaseLogRow {
  const count = num(r.pm_count);
  return {
    id: String(r.id), invoiceNo: String(r.invoice_no ?? ""), createdAt: String(r.created_at ?? ""), totalCost: num(r.bought),
    amountPaid: num(r.amount_paid), amountDue: num(r.amount_due), returned: num(r.returned), netCost: num(r.net_cost),
    lineCount: num(r.line_count), returnCount: num(r.return_count),
    paymentLabel: count > 1 ? "Multiple" : count === 1 ? (text(r.pm_name) ?? "—") : "—",
    paymentCode: count > 1 ? "multiple" : "",
    supplierName: text(r.supplier_name), buyerName: text(r.buyer_name), locationName: text(r.location_name),
    dueOn: text(r.due_on)?.slice(0, 10) ?? null, remindOn: text(r.remind_on)?.slice(0, 10) ?? null,
  };
}

export function purchaseKpisOf(r: Raw | undefined): PurchaseKpis {
  const spent = num(r?.spent);
  const purchases = num(r?.purchases);
  return { spent, returned: num(r?.returned), netCost: num(r?.net), amountDue: num(r?.due), purchases, avgOrderValue: purchases > 0 ? spent / purchases : 0 };
}

/**
 * The log as a local edit or payment leaves it, before it is read again: the row's figures and the
 * key figures move by the difference. A row not on the page leaves the page as it is.
 */
export function adjustLog(page: PurchaseLogPage, purchaseId: string, t: PurchaseTotals): PurchaseLogPage {
  const row = page.data.find((r) => r.id === purchaseId);
  if (!row) return page;
  const returned = roundMoney(row.returned + (t.returned ?? 0));
  const next: PurchaseLogRow = {
    ...row, amountPaid: t.amountPaid, amountDue: Math.max(0, roundMoney(t.totalCost - t.amountPaid)),
    totalCost: roundMoney(t.totalCost + returned), returned, netCost: t.totalCost, returnCount: row.returnCount + ((t.returned ?? 0) > 0 ? 1 : 0),
  };
  const data = page.data.map((r) => (r.id === purchaseId ? next : r));
  if (!page.kpis) return { ...page, data };
  const k = page.kpis.current;
  const spent = roundMoney(k.spent + next.totalCost - row.totalCost);
  const current: PurchaseKpis = {
    spent, purchases: k.purchases, avgOrderValue: k.purchases > 0 ? spent / k.purchases : 0,
    returned: roundMoney(k.returned + next.returned - row.returned),
    netCost: roundMoney(k.netCost + next.netCost - row.netCost),
    amountDue: roundMoney(k.amountDue + next.amountDue - row.amountDue),
  };
  return { ...page, data, kpis: { ...page.kpis, current } };
}

async function ownAndWindow(resource: string, shopId: string, userId: string | null, now: number) {
  if (!userId) return { own: false, readFrom: null as string | null };
  const scope = { resource, shopId, userId };
  const own = await EnsureLocalArgsRepo.hasViewOwnRecords(scope);
  const rw = await EnsureLocalArgsRepo.getReadWindow({ ...scope, p_date_from: null, p_date_to: null }, now);
  return { own, readFrom: rw.p_date_from };
}

const PurchasesLogLocal = {
  async getLog(shopId: string, p: PurchasesLogParams, now: number): Promise<PurchaseLogPage> {
    try {
      const db = await SQLite.getDb();
      const { own, readFrom } = await ownAndWindow("purchases", shopId, p.p_user_id, now);
      const allTime = p.p_has_outstanding_all || p.p_is_overdue;
      const localStart = LagosDays.midnightDaysAgo(SALES_LOG_RANGE.localDays, now);
      const from = allTime ? readFrom : later(readFrom, later(p.p_date_from, localStart));
      const to = allTime ? null : (p.p_date_to ?? new Date(now).toISOString());
      const q: LocalPurchasesQuery = {
        shopId, from, to, supplierId: p.p_supplier_id, buyerId: own ? p.p_user_id : p.p_purchased_by, locationId: p.p_location_id,
        amountMin: p.p_amount_min, amountMax: p.p_amount_max, hasReturns: p.p_has_returns,
        outstanding: p.p_has_outstanding_all ? true : p.p_has_outstanding, isOverdue: p.p_is_overdue, today: dayOf(new Date(now).toISOString()),
        paymentMethodId: p.p_payment_method_id, itemId: p.p_item_id, sortCol: p.p_sort_col, sortDir: p.p_sort_dir,
      };
      const w = purchasesWhere(q, { from: q.from, to: q.to });
      const win = pageWindow(p.p_page, p.p_limit)!;
      const rows = await db.query(`${PURCHASE_ROWS_SELECT} WHERE ${w.sql} ORDER BY ${purchasesOrder(q)} LIMIT :lim OFFSET :off`, { ...w.params, lim: win.limit, off: win.offset });
      const page: PurchaseLogPage = pageOf(rows.map((r) => purchaseRowOf(r as Raw)), p.p_limit);
      // The key figures are those of the whole window, shown from the first page: "Show more" reads its rows alone.
      if (p.p_page > 1) return page;
      const byMethod = q.paymentMethodId !== null;
      const current = (await db.queryOne(purchaseKpisSelect(w.sql, byMethod), w.params)) ?? undefined;
      let previous: Raw | undefined = current;
      if (q.from) {
        const prev = comparisonWindow(q.from, q.to, LagosDays.wall, now, new Date(later(readFrom, localStart)));
        const pw = purchasesWhere(q, prev, "prev_");
        previous = (await db.queryOne(purchaseKpisSelect(pw.sql, byMethod), pw.params)) ?? undefined;
      }
      return { ...page, kpis: { current: purchaseKpisOf(current), previous: purchaseKpisOf(previous) } };
    } catch (e) {
      throw localFailure("PurchasesLogData.getLog", "Failed to load purchases", e);
    }
  },

  async getDetail(shopId: string, purchaseId: string, userId: string | null): Promise<PurchaseDetail | null> {
    const db = await SQLite.getDb();
    const args = { shopId, purchaseId };
    const p = await db.queryOne(DETAIL_PURCHASE_SQL, args);
    if (!p) return null;
    if (userId && p.purchased_by !== userId && (await EnsureLocalArgsRepo.hasViewOwnRecords({ resource: "purchases", shopId, userId }))) return null;
    const lines = (await db.query(DETAIL_LINES_SQL, args)).map((r) => ({
      id: String(r.id), inventory_id: String(r.inventory_id), option_id: text(r.option_id), quantity: num(r.quantity), free_qty: num(r.free_qty),
      cost_price: num(r.cost_price), name: text(r.name), variant: text(r.variant),
    }));
    const returns = [];
    for (const r of await db.query(DETAIL_RETURNS_SQL, args)) {
      returns.push({ id: String(r.id), created_at: String(r.created_at), reason: text(r.reason), items_total: num(r.items_total), items: await returnItems(shopId, String(r.id)) });
    }
    const payments = (await db.query(DETAIL_PAYMENTS_SQL, args)).map((r) => ({
      amount: num(r.amount), account_name: text(r.account_name), type_code: text(r.type_code), transaction_type: String(r.transaction_type),
    }));
    const rem = await db.queryOne(DETAIL_REMINDER_SQL, args);
    const net = num(p.total_cost);
    return {
      purchase: {
        id: String(p.id), invoice_no: String(p.invoice_no ?? ""), created_at: String(p.created_at), total_cost: roundMoney(net + num(p.returned)),
        amount_paid: num(p.amount_paid), amount_due: num(p.amount_due), returned: num(p.returned), net_cost: net, location_id: String(p.location_id ?? ""),
      },
      supplier: p.supplier_id ? { id: String(p.supplier_id), name: String(p.supplier_name ?? ""), phone: text(p.supplier_phone), email: text(p.supplier_email) } : null,
      buyer: text(p.buyer_name),
      location: text(p.location_name),
      lines,
      returns,
      payments,
      reminder: rem ? { dueOn: String(rem.due_on).slice(0, 10), remindOn: String(rem.remind_on).slice(0, 10) } : null,
    };
  },
};

async function returnItems(shopId: string, returnId: string): Promise<ReturnItem[]> {
  const db = await SQLite.getDb();
  return (await db.query(RETURN_ITEMS_SQL, { shopId, returnId })).map((r) => ({
    id: String(r.id), item_id: String(r.item_id ?? ""), option_id: text(r.option_id), qty: num(r.qty), unit_cost: num(r.unit_cost),
    item_name: text(r.item_name), option_name: text(r.option_name),
  }));
}

export function logQuery(p: PurchasesLogParams, now: number): string {
  const prev = p.p_date_from && !(p.p_has_outstanding_all || p.p_is_overdue) ? comparisonWindow(p.p_date_from, p.p_date_to, LagosDays.wall, now) : null;
  const yesNo = (b: boolean | null) => (b === null ? null : String(b));
  return queryOf({
    page: p.p_page, limit: p.p_limit, date_from: p.p_date_from, date_to: p.p_date_to, prev_from: prev?.from, prev_to: prev?.to,
    supplier_id: p.p_supplier_id, purchased_by: p.p_purchased_by, location_id: p.p_location_id, amount_min: p.p_amount_min, amount_max: p.p_amount_max,
    has_returns: yesNo(p.p_has_returns), has_outstanding: yesNo(p.p_has_outstanding), has_outstanding_all: p.p_has_outstanding_all ? "true" : null,
    is_overdue: p.p_is_overdue ? "true" : null, payment_method_id: p.p_payment_method_id, item_id: p.p_item_id, sort_col: p.p_sort_col, sort_dir: p.p_sort_dir,
  });
}

export const PurchasesLogData = {
  async getLog(shopId: string, p: PurchasesLogParams, now = Date.now()): Promise<PurchaseLogPage> {
    if (!isWebRuntime()) return PurchasesLogLocal.getLog(shopId, p, now);
    try {
      const a = await ApiClient.request<PurchaseLogPage | null>(`${base(shopId)}/purchases${logQuery(p, now)}`);
      return { data: a?.data ?? [], has_more: a?.has_more === true, ...(a?.kpis ? { kpis: a.kpis } : {}) };
    } catch (e) {
      throw remoteFailure("Failed to load purchases", e);
    }
  },

  /** The purchase, or null when it is gone or `userId`'s role shows only their own and another bought it. */
  async getDetail(shopId: string, purchaseId: string, userId: string | null = null): Promise<PurchaseDetail | null> {
    if (!isWebRuntime()) {
      try {
        return await PurchasesLogLocal.getDetail(shopId, purchaseId, userId);
      } catch (e) {
        throw localFailure("PurchasesLogData.getDetail", "Failed to load the purchase", e);
      }
    }
    try {
      return await ApiClient.request<PurchaseDetail>(`${base(shopId)}/purchases/${encodeURIComponent(purchaseId)}`);
    } catch (e) {
      if (ApiError.hasStatus(e, 404)) return null;
      throw remoteFailure("Failed to load the purchase", e);
    }
  },
};

// ---- the returns log ---------------------------------------------------------------------------

export interface ReturnsLogParams {
  p_page: number;
  p_limit: number;
  p_user_id: string | null;
  p_date_from: string | null;
  p_date_to: string | null;
  p_supplier_id: string | null;
  p_location_id: string | null;
  p_amount_min: number | null;
  p_amount_max: number | null;
  p_returned_by: string | null;
  p_sort_col: ReturnSortCol;
  p_sort_dir: "asc" | "desc";
}

export const defaultReturnsParams = (userId: string | null): ReturnsLogParams => ({
  p_page: 1, p_limit: PURCHASE_LOG_PAGE, p_user_id: userId, p_date_from: null, p_date_to: null, p_supplier_id: null, p_location_id: null,
  p_amount_min: null, p_amount_max: null, p_returned_by: null, p_sort_col: "created_at", p_sort_dir: "desc",
});

export interface ReturnRow {
  id: string;
  purchaseId: string | null;
  createdAt: string;
  reason: string | null;
  itemsTotal: number;
  itemCount: number;
  invoiceNo: string | null;
  supplierName: string | null;
  locationName: string | null;
  returnedByName: string | null;
}

export interface ReturnKpis {
  returned: number;
  returns: number;
  avgReturnValue: number;
  purchasesAffected: number;
}

export interface ReturnsLogPage extends Page<ReturnRow> {
  kpis?: { current: ReturnKpis; previous: ReturnKpis };
}

const returnRowOf = (r: Raw): ReturnRow => ({
  id: String(r.id), purchaseId: text(r.purchase_id), createdAt: String(r.created_at ?? ""), reason: text(r.reason), itemsTotal: num(r.items_total),
  itemCount: num(r.item_count), invoiceNo: text(r.invoice_no), supplierName: text(r.supplier_name), locationName: text(r.location_name),
  returnedByName: text(r.returned_by_name),
});

export function returnKpisOf(r: Raw | undefined): ReturnKpis {
  const returned = num(r?.returned);
  const returns = num(r?.returns);
  return { returned, returns, avgReturnValue: returns > 0 ? returned / returns : 0, purchasesAffected: num(r?.purchases) };
}

/** The returns screen's own search over the loaded rows: supplier, invoice number or reason, ignoring case. */
export function filterReturns(rows: readonly ReturnRow[], search: string): ReturnRow[] {
  const s = search.trim().toLowerCase();
  if (!s) return [...rows];
  return rows.filter((r) => [r.supplierName, r.invoiceNo, r.reason].some((v) => (v ?? "").toLowerCase().includes(s)));
}

export const PurchaseReturnsData = {
  async getLog(shopId: string, p: ReturnsLogParams, now = Date.now()): Promise<ReturnsLogPage> {
    if (isWebRuntime()) {
      const prev = p.p_date_from ? comparisonWindow(p.p_date_from, p.p_date_to, LagosDays.wall, now) : null;
      const query = queryOf({
        page: p.p_page, limit: p.p_limit, date_from: p.p_date_from, date_to: p.p_date_to, prev_from: prev?.from, prev_to: prev?.to, supplier_id: p.p_supplier_id,
        location_id: p.p_location_id, amount_min: p.p_amount_min, amount_max: p.p_amount_max, returned_by: p.p_returned_by, sort_col: p.p_sort_col, sort_dir: p.p_sort_dir,
      });
      try {
        const a = await ApiClient.request<ReturnsLogPage | null>(`${base(shopId)}/purchases/returns${query}`);
        return { data: a?.data ?? [], has_more: a?.has_more === true, ...(a?.kpis ? { kpis: a.kpis } : {}) };
      } catch (e) {
        throw remoteFailure("Failed to load returns", e);
      }
    }
    try {
      const db = await SQLite.getDb();
      const { own, readFrom } = await ownAndWindow("purchases", shopId, p.p_user_id, now);
      const localStart = LagosDays.midnightDaysAgo(SALES_LOG_RANGE.localDays, now);
      const from = later(readFrom, later(p.p_date_from, localStart));
      const q: LocalReturnsQuery = {
        shopId, from, to: p.p_date_to ?? new Date(now).toISOString(), supplierId: p.p_supplier_id, locationId: p.p_location_id,
        amountMin: p.p_amount_min, amountMax: p.p_amount_max, returnedBy: own ? p.p_user_id : p.p_returned_by, sortCol: p.p_sort_col, sortDir: p.p_sort_dir,
      };
      const w = returnsWhere(q, { from: q.from, to: q.to });
      const win = pageWindow(p.p_page, p.p_limit)!;
      const rows = await db.query(`${RETURN_ROWS_SELECT} WHERE ${w.sql} ORDER BY ${returnsOrder(q)} LIMIT :lim OFFSET :off`, { ...w.params, lim: win.limit, off: win.offset });
      if (p.p_page > 1) return pageOf(rows.map((r) => returnRowOf(r as Raw)), p.p_limit);
      const current = (await db.queryOne(returnKpisSelect(w.sql), w.params)) ?? undefined;
      const prev = comparisonWindow(from, q.to, LagosDays.wall, now, new Date(later(readFrom, localStart)));
      const pw = returnsWhere(q, prev, "prev_");
      const previous = (await db.queryOne(returnKpisSelect(pw.sql), pw.params)) ?? undefined;
      return { ...pageOf(rows.map((r) => returnRowOf(r as Raw)), p.p_limit), kpis: { current: returnKpisOf(current), previous: returnKpisOf(previous) } };
    } catch (e) {
      throw localFailure("PurchaseReturnsData.getLog", "Failed to load returns", e);
    }
  },

  async getItems(shopId: string, returnId: string): Promise<ReturnItem[]> {
    if (!isWebRuntime()) return returnItems(shopId, returnId);
    try {
      const a = await ApiClient.request<{ items?: ReturnItem[] } | null>(`${base(shopId)}/purchases/returns/${encodeURIComponent(returnId)}`);
      return a?.items ?? [];
    } catch (e) {
      throw remoteFailure("Failed to load returns", e);
    }
  },
};

/** How much of each line's product is left at the purchase's location: what the edit may still take back. */
export const PurchaseStockBalancesRepo = {
  async get(shopId: string, purchaseId: string, locationId: string, lines: readonly PurchasedLine[]): Promise<Record<string, number>> {
    if (isWebRuntime()) {
      try {
        const a = await ApiClient.request<{ balances?: Record<string, unknown> } | null>(`${base(shopId)}/purchases/${encodeURIComponent(purchaseId)}/stock-balances`);
        return Object.fromEntries(Object.entries(a?.balances ?? {}).map(([k, v]) => [k, num(v)]));
      } catch (e) {
        throw remoteFailure("Couldn't load the purchase's stock balances", e);
      }
    }
    const left = await readStockLeft(SQLite.getLocalStore().db, shopId, locationId, lines);
    return Object.fromEntries(lines.map((l) => [l.id, StockLeftOf.of(left, l)]));
  },
};

/** The shop's suppliers for the filters, from the till's database; a browser offers none yet. */
export async function supplierChoices(shopId: string): Promise<Array<{ id: string; label: string }>> {
  if (isWebRuntime()) return [];
  try {
    const db = await SQLite.getDb();
    const rows = await db.query("SELECT id, name FROM suppliers WHERE shop_id = :shopId AND deleted_at IS NULL ORDER BY name, id", { shopId });
    return rows.map((r) => ({ id: String(r.id), label: String(r.name ?? "") }));
  } catch {
    return [];
  }
}
