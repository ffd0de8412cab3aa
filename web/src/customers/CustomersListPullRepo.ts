// The customers list, a customer's detail and what they owe: the local database on the desktop
// (30-day figures from the pulled daily table), the REST API in a browser.
import { ApiClient } from "../api/client";
import { SQLite } from "../db/registry";
import { isWebRuntime, localFailure, pageOf, pageWindow, remoteFailure, type Page } from "../db/repo/conventions";
import { queryOf } from "../api/endpoints";
import { customerListStatement } from "./customerListSql";

export const CUSTOMER_LIST_PAGE_SIZE = 20;
const DAY_MS = 86_400_000;

export type CustomerSortKey = "name" | "spent30d" | "orders30d" | "avgOrder" | "lastPurchase" | "createdAt";

export interface CustomerListQuery {
  shopId: string;
  page?: number;
  /** null: every row (the web runtime always pages). */
  limit?: number | null;
  search?: string;
  sortKey?: CustomerSortKey;
  sortDir?: "asc" | "desc";
  status?: "active" | "inactive" | null;
  performance?: "no-sales" | "has-sales" | null;
  spendMin?: number | null;
  spendMax?: number | null;
  isOwing?: boolean | null;
}

export interface CustomerListRow {
  id: string;
  name: string;
  phone: string | null;
  email: string | null;
  isActive: boolean;
  createdAt: string | null;
  default_discount: number;
  owing_cap: number | null;
  spent30d: number;
  orders30d: number;
  avgOrder: number;
  lastPurchaseAt: string | null;
  isDefault: boolean;
  owed: number;
  isOwing: boolean;
}

/** The UTC day 30 days before now, as the daily table writes days. */
export function since30d(now = Date.now()): string {
  return new Date(now - 30 * DAY_MS).toISOString().slice(0, 10);
}

type Raw = Record<string, unknown>;

function rowOf(r: Raw): CustomerListRow {
  const owed = Number(r.owed ?? 0);
  return {
    id: String(r.id),
    name: String(r.name ?? ""),
    phone: (r.phone as string | null) ?? null,
    email: (r.email as string | null) ?? null,
    isActive: Number(r.is_active ?? 1) === 1,
    createdAt: (r.created_at as string | null) ?? null,
    default_discount: Number(r.default_discount ?? 0),
    owing_cap: r.owing_cap == null ? null : Number(r.owing_cap),
    spent30d: Number(r.spent30d ?? 0),
    orders30d: Number(r.orders30d ?? 0),
    avgOrder: Number(r.avgOrder ?? 0),
    lastPurchaseAt: (r.lastPurchaseAt as string | null) ?? null,
    isDefault: Number(r.is_default ?? 0) === 1,
    owed,
    isOwing: owed > 0,
  };
}

export interface CustomerDetail {
  id: string;
  name: string;
  address_details: string | null;
  created_at: string | null;
  default_discount: number;
  owing_cap: number | null;
  created_by_name: string | null;
  /** Today and the 29 days before, oldest first, 0 on days without sales. */
  sales: Array<{ date: string; total: number }>;
}

export const CustomersLocalPullRepo = {
  async getCustomers(q: CustomerListQuery, now = Date.now()): Promise<Page<CustomerListRow>> {
    try {
      const params: Record<string, unknown> = { shopId: q.shopId, since: since30d(now) };
      if (q.search) params.search = `%${q.search.replace(/[\\%_]/g, (m) => "\\" + m)}%`;
      if (q.spendMin != null) params.spendMin = q.spendMin;
      if (q.spendMax != null) params.spendMax = q.spendMax;
      const limit = q.limit === undefined ? CUSTOMER_LIST_PAGE_SIZE : q.limit;
      const win = pageWindow(q.page, limit);
      if (win) (params.lim = win.limit), (params.off = win.offset);
      const db = await SQLite.getDb();
      const rows = await db.query(customerListStatement(q, win !== null), params);
      return pageOf(rows.map((r) => rowOf(r as Raw)), limit);
    } catch (e) {
      throw localFailure("CustomersLocalPullRepo.getCustomers", "Error getting customers", e);
    }
  },

  async getCustomerTotalOwing(shopId: string, customerId: string): Promise<number> {
    try {
      const db = await SQLite.getDb();
      const r = await db.queryOne(
        "SELECT COALESCE(SUM(amount_due), 0) AS owing FROM sales WHERE shop_id = :shopId AND customer_id = :customerId AND deleted_at IS NULL AND amount_due > 0",
        { shopId, customerId },
      );
      return Number(r?.owing ?? 0);
    } catch (e) {
      throw localFailure("CustomersLocalPullRepo.getCustomerTotalOwing", "Error getting customer owing", e);
    }
  },

  async getCustomerDetailsWithSales(shopId: string, customerId: string, now = Date.now()): Promise<CustomerDetail | null> {
    try {
      const db = await SQLite.getDb();
      const c = await db.queryOne(
        `SELECT c.id, c.name, c.address_details, c.created_at, c.default_discount, c.owing_cap, u.full_name AS created_by_name
           FROM customers c LEFT JOIN users u ON u.id = c.created_by
          WHERE c.id = :customerId AND c.shop_id = :shopId AND c.deleted_at IS NULL`,
        { shopId, customerId },
      );
      if (!c) return null;
      const days = Array.from({ length: 30 }, (_, i) => new Date(now - (29 - i) * DAY_MS).toISOString().slice(0, 10));
      const rows = await db.query(
        `SELECT date, SUM(total_sales) AS total FROM daily_customer_sales
          WHERE shop_id = :shopId AND customer_id = :customerId AND date >= :from AND deleted_at IS NULL GROUP BY date`,
        { shopId, customerId, from: days[0] },
      );
      const byDay = new Map(rows.map((r) => [String(r.date).slice(0, 10), Number(r.total ?? 0)]));
      return {
        id: String(c.id),
        name: String(c.name ?? ""),
        address_details: (c.address_details as string | null) ?? null,
        created_at: (c.created_at as string | null) ?? null,
        default_discount: Number(c.default_discount ?? 0),
        owing_cap: c.owing_cap == null ? null : Number(c.owing_cap),
        created_by_name: (c.created_by_name as string | null) ?? null,
        sales: days.map((date) => ({ date, total: byDay.get(date) ?? 0 })),
      };
    } catch (e) {
      throw localFailure("CustomersLocalPullRepo.getCustomerDetailsWithSales", "Error getting customer details", e);
    }
  },
};

const base = (shopId: string) => `/v1/shops/${encodeURIComponent(shopId)}/customers`;

/** The list's REST query keys (an export of the list takes the same ones). */
export function customerQueryKeys(q: CustomerListQuery): Record<string, unknown> {
  return {
    limit: q.limit ?? CUSTOMER_LIST_PAGE_SIZE, page: q.page ?? 1, search: q.search, sort_key: q.sortKey, sort_dir: q.sortDir,
    status: q.status, performance: q.performance, spend_min: q.spendMin, spend_max: q.spendMax,
    is_owing: q.isOwing == null ? null : String(q.isOwing),
  };
}

export const CustomersRemotePullRepo = {
  async getCustomers(q: CustomerListQuery): Promise<Page<CustomerListRow>> {
    try {
      const query = queryOf(customerQueryKeys(q));
      const a = await ApiClient.request<Page<CustomerListRow> | null>(`${base(q.shopId)}/list${query}`);
      return { data: a?.data ?? [], has_more: a?.has_more === true };
    } catch (e) {
      throw remoteFailure("Error getting customers", e);
    }
  },
  async getCustomerTotalOwing(shopId: string, customerId: string): Promise<number> {
    try {
      const a = await ApiClient.request<{ owing?: number } | null>(`${base(shopId)}/${encodeURIComponent(customerId)}/owing`);
      return Number(a?.owing ?? 0);
    } catch (e) {
      throw remoteFailure("Error getting customer owing", e);
    }
  },
  async getCustomerDetailsWithSales(shopId: string, customerId: string): Promise<CustomerDetail | null> {
    try {
      return await ApiClient.request<CustomerDetail | null>(`${base(shopId)}/${encodeURIComponent(customerId)}`);
    } catch (e) {
      if ((e as { status?: unknown }).status === 404) return null;
      throw remoteFailure("Error getting customer details", e);
    }
  },
};

export const CustomersListPullRepo = {
  getCustomers(q: CustomerListQuery): Promise<Page<CustomerListRow>> {
    // The web runtime always pages.
    if (isWebRuntime()) return CustomersRemotePullRepo.getCustomers({ ...q, limit: q.limit ?? CUSTOMER_LIST_PAGE_SIZE });
    return CustomersLocalPullRepo.getCustomers(q);
  },
  getCustomerTotalOwing: (shopId: string, customerId: string) =>
    (isWebRuntime() ? CustomersRemotePullRepo : CustomersLocalPullRepo).getCustomerTotalOwing(shopId, customerId),
  getCustomerDetailsWithSales: (shopId: string, customerId: string) =>
    (isWebRuntime() ? CustomersRemotePullRepo : CustomersLocalPullRepo).getCustomerDetailsWithSales(shopId, customerId),
};

