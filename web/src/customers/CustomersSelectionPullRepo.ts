// The till's customer picker: live, active customers found through the full-text table, each with
// what they owe, and the picker's quick add. Page thread only; stateless. The desktop reads the local
// database; a browser calls REST.
import { ApiClient } from "../api/client";
import { AppError } from "../api/errors";
import { queryOf } from "../api/endpoints";
import { SQLite } from "../db/registry";
import { isWebRuntime, localFailure, remoteFailure, type Page } from "../db/repo/conventions";
import { searchCustomers } from "../db/search";
import { CustomersMutationsRepo } from "./CustomersMutationsRepo";

export const CUSTOMER_PICKER_PAGE_SIZE = 10;

export interface PickerCustomer {
  id: string;
  name: string;
  phone: string | null;
  email: string | null;
  isDefault: boolean;
  owing_cap: number | null;
  /** What they owe on live sales; null where it is not known (a browser's list does not carry it). */
  owed: number | null;
}

export interface PickerQuery {
  shopId: string;
  search?: string;
  page?: number;
  limit?: number;
}

const text = (v: unknown): string | null => (typeof v === "string" && v !== "" ? v : null);

function rowOf(r: Record<string, unknown>, owed: number | null): PickerCustomer {
  return {
    id: String(r.id), name: String(r.name ?? ""), phone: text(r.phone), email: text(r.email),
    isDefault: r.isDefault === true || Number(r.is_default ?? 0) === 1,
    owing_cap: r.owing_cap == null ? null : Number(r.owing_cap), owed,
  };
}

async function owedOf(shopId: string, ids: string[]): Promise<Map<string, number>> {
  if (ids.length === 0) return new Map();
  const db = await SQLite.getDb();
  const params: Record<string, unknown> = { shop: shopId };
  ids.forEach((id, n) => (params[`c${n}`] = id));
  const rows = await db.query(
    `SELECT customer_id, SUM(amount_due) AS owed FROM sales
      WHERE shop_id = :shop AND deleted_at IS NULL AND amount_due > 0 AND customer_id IN (${ids.map((_, n) => `:c${n}`).join(", ")})
      GROUP BY customer_id`,
    params,
  );
  return new Map(rows.map((r) => [String(r.customer_id), Number(r.owed ?? 0)]));
}

export interface QuickAddInput {
  shopId: string | null | undefined;
  userId: string | null | undefined;
  name: string;
  phone?: string | null;
  email?: string | null;
}

export const CustomersSelectionPullRepo = {
  async getCustomers(q: PickerQuery): Promise<Page<PickerCustomer>> {
    const limit = q.limit ?? CUSTOMER_PICKER_PAGE_SIZE;
    if (isWebRuntime()) {
      try {
        const query = queryOf({ limit, page: q.page ?? 1, search: q.search?.trim() });
        const a = await ApiClient.request<Page<Record<string, unknown>> | null>(`/v1/shops/${encodeURIComponent(q.shopId)}/customers${query}`);
        return { data: (a?.data ?? []).map((r) => rowOf(r, null)), has_more: a?.has_more === true };
      } catch (e) {
        throw remoteFailure("Error getting customers", e);
      }
    }
    try {
      const got = await searchCustomers({ shopId: q.shopId, search: q.search, page: q.page, pageSize: limit });
      const owed = await owedOf(q.shopId, got.data.map((r) => String(r.id)));
      return { data: got.data.map((r) => rowOf(r, owed.get(String(r.id)) ?? 0)), has_more: got.has_more };
    } catch (e) {
      throw localFailure("CustomersSelectionPullRepo.getCustomers", "Error getting customers", e);
    }
  },

  /** The picker's "New customer": the trimmed name is required; an empty phone or e-mail is none. */
  async quickAdd(i: QuickAddInput): Promise<PickerCustomer> {
    const name = (i.name ?? "").trim();
    if (!name) throw new AppError("Customer name is required", "INVALID_INPUT");
    if (!i.shopId) throw new AppError("Shop ID is required", "NO_SHOP_ID");
    if (!i.userId) throw new AppError("Session expired", "NO_USER_ID");
    const phone = (i.phone ?? "").trim() || null;
    const email = (i.email ?? "").trim() || null;
    const id = await CustomersMutationsRepo.add({ shopId: i.shopId, userId: i.userId }, { name, phone, email });
    return { id, name, phone, email, isDefault: false, owing_cap: null, owed: 0 };
  },
};
