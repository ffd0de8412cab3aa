// Where the sales log's rows come from: the till's own database for the last 90 days, the REST API for
// anything older (and always in a browser). The seller is narrowed by the role here, never by the screen.
import { ApiClient } from "../api/client";
import { ApiError } from "../api/errors";
import { queryOf } from "../api/endpoints";
import { SQLite } from "../db/registry";
import { EnsureLocalArgsRepo } from "../db/repo/guards";
import { isWebRuntime, localFailure, pageOf, pageWindow, remoteFailure, type Page } from "../db/repo/conventions";
import { comparisonWindow, dayOf, SalesLogHelpers, SalesLogRange, SALES_LOG_TEXTS, type SalesLogParams } from "./salesLogRules";
import {
  DETAIL_ITEMS_SQL,
  DETAIL_PAYMENTS_SQL,
  DETAIL_REMINDER_SQL,
  DETAIL_SALE_SQL,
  kpisSelect,
  ROWS_SELECT,
  salesOrder,
  salesWhere,
  type LocalSalesQuery,
} from "./salesLogSql";

export interface SalesLogRow {
  id: string;
  receipt_no: string;
  createdAt: string;
  quantity: number;
  totalPrice: number;
  grandTotal: number;
  deposit: number;
  outstanding: number;
  profit: number;
  discount: number;
  taxAmount: number;
  customerName: string | null;
  orderId: string | null;
  customerId: string | null;
  soldByName: string | null;
  soldBy: string | null;
  locationName: string | null;
  locationId: string | null;
  paymentLabel: string;
  paymentCode: string;
  paymentMethodCount: number;
  dueOn: string | null;
  remindOn: string | null;
}

export interface SalesKpis {
  revenue: number;
  profit: number;
  orders: number;
  avgOrderValue: number;
  totalOutstanding: number;
}

export interface SalesLogPage extends Page<SalesLogRow> {
  kpis?: { current: SalesKpis; previous: SalesKpis };
}

export interface SaleDetail {
  sale: {
    id: string;
    receipt_no: string;
    created_at: string;
    total_price: number;
    grand_total: number;
    deposit: number;
    discount: number;
    tax_amount: number;
    profit: number;
    quantity: number;
    outstanding: number;
  };
  customer: { id: string; name: string; phone: string | null; email: string | null } | null;
  staff: { full_name: string | null };
  location: { name: string | null };
  payments: { amount: number; payment_method_name: string | null; payment_type: string }[];
  items: {
    id: string;
    item_id: string;
    option_id: string | null;
    item_name: string;
    option_name: string | null;
    quantity: number;
    free_qty: number;
    total_price: number;
    total_profit: number;
    tax_rate: number;
    tax_mode_used: string;
    pricing_id: string | null;
    pricing_name: string | null;
    pricing_multiplier: number | null;
    line_note: string | null;
  }[];
  reminder: { id: string; dueOn: string; remindOn: string } | null;
}

type Raw = Record<string, unknown>;
const num = (v: unknown): number => Number(v) || 0;
const textOrNull = (v: unknown): string | null => (typeof v === "string" && v !== "" ? v : null);

export function rowOf(r: Raw): SalesLogRow {
  const count = num(r.pm_count);
  const pill = SalesLogHelpers.getMethodPill(
    count > 1 ? [{ name: null, type: null }, { name: null, type: null }] : count === 1 ? [{ name: textOrNull(r.pm_name), type: textOrNull(r.pm_type) }] : [],
  );
  return {
    id: String(r.id),
    receipt_no: String(r.receipt_no ?? ""),
    createdAt: String(r.created_at ?? ""),
    quantity: num(r.quantity),
    totalPrice: num(r.total_price),
    grandTotal: num(r.grand_total),
    deposit: num(r.deposit),
    outstanding: Math.max(0, num(r.outstanding)),
    profit: num(r.profit),
    discount: num(r.discount),
    taxAmount: num(r.tax_amount),
    customerName: textOrNull(r.customer_name),
    orderId: textOrNull(r.order_id),
    customerId: textOrNull(r.customer_id),
    soldByName: textOrNull(r.sold_by_name),
    soldBy: textOrNull(r.sold_by),
    locationName: textOrNull(r.location_name),
    locationId: textOrNull(r.sales_location_id),
    paymentLabel: pill.label,
    paymentCode: pill.code,
    paymentMethodCount: count,
    dueOn: textOrNull(r.due_on)?.slice(0, 10) ?? null,
    remindOn: textOrNull(r.remind_on)?.slice(0, 10) ?? null,
  };
}

function kpisOf(r: Raw | undefined): SalesKpis {
  const revenue = num(r?.revenue);
  const orders = num(r?.orders);
  return { revenue, profit: num(r?.profit), orders, avgOrderValue: orders > 0 ? revenue / orders : 0, totalOutstanding: num(r?.outstanding) };
}

const localDay = (now: number): string => dayOf(new Date(now).toISOString());

const later = (a: string | null, b: string): string => (a && Date.parse(a) > Date.parse(b) ? a : b);

export const SalesListLocalRepo = {
  /** A page of the log from the till's database; `shopId` is the selected shop. */
  async getSalesLog(shopId: string, p: SalesLogParams, withKpis = true, now = Date.now()): Promise<SalesLogPage> {
    try {
      const db = await SQLite.getDb();
      const scope = { resource: "sales", shopId, userId: p.p_user_id ?? "" };
      const own = p.p_user_id ? await EnsureLocalArgsRepo.hasViewOwnRecords(scope) : false;
      const readWindow = p.p_user_id ? await EnsureLocalArgsRepo.getReadWindow({ ...scope, p_date_from: null, p_date_to: null }, now) : { p_date_from: null };
      const allTime = p.p_has_outstanding_all || p.p_is_overdue;
      const localStart = SalesLogRange.localStart(now).toISOString();
      // The role's read window holds even for the all-time filters.
      const from = allTime ? readWindow.p_date_from : later(readWindow.p_date_from, later(p.p_date_from, localStart));
      const to = allTime ? null : (p.p_date_to ?? new Date(now).toISOString());
      const q: LocalSalesQuery = {
        shopId,
        from,
        to,
        customerId: p.p_customer_id,
        soldBy: own ? p.p_user_id : p.p_sold_by,
        locationId: p.p_location_id,
        paymentMethodId: p.p_payment_method_id,
        itemId: p.p_item_id,
        note: p.p_note,
        amountMin: p.p_amount_min,
        amountMax: p.p_amount_max,
        outstanding: p.p_has_outstanding_all ? true : p.p_has_outstanding,
        isOverdue: p.p_is_overdue,
        today: localDay(now),
        channel: p.p_channel,
        sortCol: p.p_sort_col,
        sortDir: p.p_sort_dir,
      };
      const w = salesWhere(q, { from: q.from, to: q.to });
      const win = pageWindow(p.p_page, p.p_limit)!;
      const rows = await db.query(`${ROWS_SELECT} WHERE ${w.sql} ORDER BY ${salesOrder(q)} LIMIT :lim OFFSET :off`, {
        ...w.params,
        lim: win.limit,
        off: win.offset,
      });
      const page: SalesLogPage = pageOf(rows.map((r) => rowOf(r as Raw)), p.p_limit);
      if (!withKpis) return page;
      const byMethod = q.paymentMethodId !== null;
      const current = await db.queryOne(kpisSelect(w.sql, byMethod), w.params);
      let previous: Raw | undefined = current ?? undefined;
      if (q.from) {
        const floor = new Date(later(readWindow.p_date_from, localStart));
        const prev = comparisonWindow(q.from, q.to, now, floor);
        const pw = salesWhere(q, prev, "prev_");
        previous = (await db.queryOne(kpisSelect(pw.sql, byMethod), pw.params)) ?? undefined;
      }
      return { ...page, kpis: { current: kpisOf(current ?? undefined), previous: kpisOf(previous) } };
    } catch (e) {
      throw localFailure("SalesListLocalRepo.getSalesLog", SALES_LOG_TEXTS.loadFailed, e);
    }
  },
};

const salesBase = (shopId: string) => `/v1/shops/${encodeURIComponent(shopId)}/sales`;

export const SalesListRemoteRepo = {
  async getSalesLog(shopId: string, p: SalesLogParams, withKpis = true, now = Date.now()): Promise<SalesLogPage> {
    const prev = p.p_date_from && !(p.p_has_outstanding_all || p.p_is_overdue) ? comparisonWindow(p.p_date_from, p.p_date_to, now) : null;
    const query = queryOf({
      limit: p.p_limit,
      page: p.p_page,
      date_from: p.p_date_from,
      date_to: p.p_date_to,
      prev_from: prev?.from,
      prev_to: prev?.to,
      customer_id: p.p_customer_id,
      sold_by: p.p_sold_by,
      location_id: p.p_location_id,
      payment_method_id: p.p_payment_method_id,
      item_id: p.p_item_id,
      note: p.p_note,
      amount_min: p.p_amount_min,
      amount_max: p.p_amount_max,
      has_outstanding: p.p_has_outstanding === null ? null : String(p.p_has_outstanding),
      has_outstanding_all: p.p_has_outstanding_all ? "true" : null,
      is_overdue: p.p_is_overdue ? "true" : null,
      channel: p.p_channel === "all" ? null : p.p_channel,
      sort_col: p.p_sort_col,
      sort_dir: p.p_sort_dir,
      kpis: withKpis ? null : "false",
    });
    try {
      const a = await ApiClient.request<SalesLogPage | null>(`${salesBase(shopId)}${query}`);
      return { data: a?.data ?? [], has_more: a?.has_more === true, ...(a?.kpis ? { kpis: a.kpis } : {}) };
    } catch (e) {
      throw remoteFailure(SALES_LOG_TEXTS.remoteFailed, e);
    }
  },

  async getSaleDetail(shopId: string, saleId: string): Promise<SaleDetail | null> {
    try {
      return await ApiClient.request<SaleDetail>(`${salesBase(shopId)}/${encodeURIComponent(saleId)}`);
    } catch (e) {
      if (ApiError.hasStatus(e, 404)) return null;
      throw remoteFailure(SALES_LOG_TEXTS.detailFailed, e);
    }
  },
};

export const SalesLogLocalDetailsRepo = {
  /**
   * The sale as this till holds it; null when it is not here (or withdrawn), or when `userId`'s role
   * shows only their own sales and another person sold it.
   */
  async getSaleDetail(shopId: string, saleId: string, userId: string | null = null): Promise<SaleDetail | null> {
    try {
      const db = await SQLite.getDb();
      const args = { shopId, saleId };
      const s = await db.queryOne(DETAIL_SALE_SQL, args);
      if (!s) return null;
      if (userId && s.sold_by !== userId && (await EnsureLocalArgsRepo.hasViewOwnRecords({ resource: "sales", shopId, userId }))) return null;
      const [payments, items, reminder] = [await db.query(DETAIL_PAYMENTS_SQL, args), await db.query(DETAIL_ITEMS_SQL, args), await db.queryOne(DETAIL_REMINDER_SQL, args)];
      return {
        sale: {
          id: String(s.id),
          receipt_no: String(s.receipt_no ?? ""),
          created_at: String(s.created_at ?? ""),
          total_price: num(s.total_price),
          grand_total: num(s.grand_total),
          deposit: num(s.deposit),
          discount: num(s.discount),
          tax_amount: num(s.tax_amount),
          profit: num(s.profit),
          quantity: num(s.quantity),
          outstanding: Math.max(0, num(s.outstanding)),
        },
        customer: s.customer_id
          ? { id: String(s.customer_id), name: String(s.customer_name ?? ""), phone: textOrNull(s.customer_phone), email: textOrNull(s.customer_email) }
          : null,
        staff: { full_name: textOrNull(s.staff_name) },
        location: { name: textOrNull(s.location_name) },
        payments: payments.map((t) => ({ amount: num(t.amount), payment_method_name: textOrNull(t.payment_method_name), payment_type: String(t.payment_type ?? "") })),
        items: items.map((i) => ({
          id: String(i.id),
          item_id: String(i.item_id ?? ""),
          option_id: textOrNull(i.option_id),
          item_name: String(i.item_name ?? ""),
          option_name: textOrNull(i.option_name),
          quantity: num(i.quantity),
          free_qty: num(i.free_qty),
          total_price: num(i.total_price),
          total_profit: num(i.total_profit),
          tax_rate: num(i.tax_rate),
          tax_mode_used: String(i.tax_mode_used ?? "inclusive"),
          pricing_id: textOrNull(i.pricing_id),
          pricing_name: textOrNull(i.pricing_name),
          pricing_multiplier: i.pricing_multiplier == null ? null : num(i.pricing_multiplier),
          line_note: textOrNull(i.line_note),
        })),
        reminder: reminder
          ? { id: String(reminder.id), dueOn: String(reminder.due_on ?? "").slice(0, 10), remindOn: String(reminder.remind_on ?? "").slice(0, 10) }
          : null,
      };
    } catch (e) {
      throw localFailure("SalesLogLocalDetailsRepo.getSaleDetail", SALES_LOG_TEXTS.detailFailed, e);
    }
  },
};

/** The facade the screen's loader calls: local for the till's own window, the server for the rest. */
export const SalesListRepo = {
  getSalesLog(shopId: string, p: SalesLogParams, withKpis = true, now = Date.now()): Promise<SalesLogPage> {
    if (isWebRuntime() || SalesLogRange.needsRemote(p, now)) return SalesListRemoteRepo.getSalesLog(shopId, p, withKpis, now);
    return SalesListLocalRepo.getSalesLog(shopId, p, withKpis, now);
  },

  async getSaleDetail(shopId: string, saleId: string, userId: string | null = null): Promise<SaleDetail | null> {
    if (!isWebRuntime()) {
      const local = await SalesLogLocalDetailsRepo.getSaleDetail(shopId, saleId, userId);
      if (local) return local;
    }
    return SalesListRemoteRepo.getSaleDetail(shopId, saleId);
  },
};
