// The suppliers list with what the shop owes each and spent with each, one supplier's account, the
// summary over all of them, and a supplier's purchases. Page thread only; stateless. The desktop reads
// the local database; a browser calls REST. Only purchases naming a supplier count for one: a purchase
// without one belongs to no row here.
import { ApiClient } from "../api/client";
import { queryOf } from "../api/endpoints";
import { SQLite } from "../db/registry";
import { isWebRuntime, localRead, pageOf, pageWindow, remoteRead, type Page } from "../db/repo/conventions";

export const SUPPLIER_PAGE_SIZE = 20;
const DAY_MS = 86_400_000;

export type SupplierSortKey = "name" | "owed" | "spent30d" | "lastPurchase" | "createdAt";

export interface SupplierAccountsQuery {
  shopId: string;
  search?: string;
  balance?: "owing" | "settled" | null;
  status?: "active" | "inactive" | null;
  sort?: SupplierSortKey;
  ascending?: boolean;
  page?: number;
  limit?: number;
}

export interface SupplierAccount {
  id: string;
  name: string;
  phone: string;
  email: string;
  address: string;
  isActive: boolean;
  isDefault: boolean;
  createdAt: string | null;
  owed: number;
  spent30d: number;
  purchases30d: number;
  lastPurchaseAt: string | null;
}

export interface SuppliersSummary {
  total: number;
  owingCount: number;
  owedTotal: number;
  spent30d: number;
}

export interface SupplierPurchase {
  id: string;
  invoice_no: string | null;
  created_at: string;
  total_cost: number;
  amount_due: number;
  quantity: number;
}

/** The calendar day (UTC) 30 days before now, compared as text with `created_at`. */
export function cutoff30d(now = Date.now()): string {
  return new Date(now - 30 * DAY_MS).toISOString().slice(0, 10);
}

// Sort keys map to fixed SQL; nothing from the screen reaches the statement's text.
const SORTS: Record<SupplierSortKey, string> = {
  name: "s.name COLLATE NOCASE",
  owed: "owed",
  spent30d: "spent30d",
  lastPurchase: "lastPurchaseAt",
  createdAt: "s.created_at",
};

const ACCOUNTS = `
  WITH p AS (
    SELECT supplier_id,
      SUM(CASE WHEN amount_due > 0 THEN amount_due ELSE 0 END) AS owed,
      SUM(CASE WHEN created_at >= :cutoff THEN total_cost ELSE 0 END) AS spent30d,
      SUM(CASE WHEN created_at >= :cutoff THEN 1 ELSE 0 END) AS purchases30d,
      MAX(created_at) AS lastPurchaseAt
    FROM purchases WHERE shop_id = :shopId AND deleted_at IS NULL AND supplier_id IS NOT NULL GROUP BY supplier_id)
  SELECT s.id, s.name, s.phone, s.email, s.address, s.is_active, s.is_default, s.created_at,
    COALESCE(p.owed, 0) AS owed, COALESCE(p.spent30d, 0) AS spent30d, COALESCE(p.purchases30d, 0) AS purchases30d,
    p.lastPurchaseAt AS lastPurchaseAt
  FROM suppliers s LEFT JOIN p ON p.supplier_id = s.id`;

type Raw = Record<string, unknown>;
const str = (v: unknown) => (typeof v === "string" ? v : "");

function accountOf(r: Raw): SupplierAccount {
  return {
    id: String(r.id), name: str(r.name), phone: str(r.phone), email: str(r.email), address: str(r.address),
    isActive: r.isActive === true || Number(r.is_active ?? 1) === 1,
    isDefault: r.isDefault === true || Number(r.is_default ?? 0) === 1,
    createdAt: (r.createdAt ?? r.created_at ?? null) as string | null,
    owed: Number(r.owed ?? 0), spent30d: Number(r.spent30d ?? 0), purchases30d: Number(r.purchases30d ?? 0),
    lastPurchaseAt: (r.lastPurchaseAt as string | null) ?? null,
  };
}

function purchaseOf(r: Raw): SupplierPurchase {
  return {
    id: String(r.id), invoice_no: (r.invoice_no as string | null) || null, created_at: str(r.created_at),
    total_cost: Number(r.total_cost ?? 0), amount_due: Number(r.amount_due ?? 0), quantity: Number(r.quantity ?? 0),
  };
}

const db = () => SQLite.getDb();

export const SupplierAccountsLocalRepo = {
  page(q: SupplierAccountsQuery, now = Date.now()): Promise<Page<SupplierAccount>> {
    return localRead("SupplierAccountsRepo.page", "Error getting suppliers", async () => {
      const where = ["s.shop_id = :shopId", "s.deleted_at IS NULL"];
      const params: Record<string, unknown> = { shopId: q.shopId, cutoff: cutoff30d(now) };
      const search = q.search?.trim();
      if (search) {
        where.push("(s.name LIKE :search ESCAPE '\\' OR s.phone LIKE :search ESCAPE '\\' OR s.email LIKE :search ESCAPE '\\')");
        params.search = `%${search.replace(/[\\%_]/g, (m) => "\\" + m)}%`;
      }
      if (q.balance === "owing") where.push("COALESCE(p.owed, 0) > 0");
      if (q.balance === "settled") where.push("COALESCE(p.owed, 0) <= 0");
      if (q.status === "active") where.push("s.is_active = 1");
      if (q.status === "inactive") where.push("s.is_active = 0");
      const sort = SORTS[q.sort ?? "name"] ?? SORTS.name;
      const dir = q.ascending === false ? "DESC" : "ASC";
      const limit = q.limit ?? SUPPLIER_PAGE_SIZE;
      const win = pageWindow(q.page, limit)!;
      Object.assign(params, { lim: win.limit, off: win.offset });
      const rows = await (await db()).query(
        `${ACCOUNTS} WHERE ${where.join(" AND ")} ORDER BY ${sort} ${dir}, s.name COLLATE NOCASE ASC, s.id LIMIT :lim OFFSET :off`,
        params,
      );
      return pageOf(rows.map((r) => accountOf(r as Raw)), limit);
    });
  },

  one(shopId: string, supplierId: string, now = Date.now()): Promise<SupplierAccount | null> {
    return localRead("SupplierAccountsRepo.one", "Error getting suppliers", async () => {
      const r = await (await db()).queryOne(`${ACCOUNTS} WHERE s.shop_id = :shopId AND s.id = :id AND s.deleted_at IS NULL`, {
        shopId, id: supplierId, cutoff: cutoff30d(now),
      });
      return r ? accountOf(r as Raw) : null;
    });
  },

  summary(shopId: string, now = Date.now()): Promise<SuppliersSummary> {
    return localRead("SupplierAccountsRepo.summary", "Error getting suppliers", async () => {
      const r = await (await db()).queryOne(
        `WITH a AS (${ACCOUNTS} WHERE s.shop_id = :shopId AND s.deleted_at IS NULL)
         SELECT COUNT(*) AS total, SUM(CASE WHEN owed > 0 THEN 1 ELSE 0 END) AS owingCount,
                COALESCE(SUM(owed), 0) AS owedTotal, COALESCE(SUM(spent30d), 0) AS spent30d FROM a`,
        { shopId, cutoff: cutoff30d(now) },
      );
      return { total: Number(r?.total ?? 0), owingCount: Number(r?.owingCount ?? 0), owedTotal: Number(r?.owedTotal ?? 0), spent30d: Number(r?.spent30d ?? 0) };
    });
  },

  /** The latest purchases newest first (`limit`), or those still owed oldest first (`owing`). */
  purchases(shopId: string, supplierId: string, which: { owing: true } | { limit: number }): Promise<SupplierPurchase[]> {
    return localRead("SupplierAccountsRepo.purchases", "Error getting suppliers", async () => {
      const owing = "owing" in which;
      const rows = await (await db()).query(
        `SELECT p.id, p.invoice_no, p.created_at, p.total_cost, p.amount_due,
                (SELECT COALESCE(SUM(i.quantity), 0) FROM purchased_items i WHERE i.purchase_id = p.id AND i.deleted_at IS NULL) AS quantity
           FROM purchases p
          WHERE p.shop_id = :shopId AND p.supplier_id = :id AND p.deleted_at IS NULL ${owing ? "AND p.amount_due > 0" : ""}
          ORDER BY p.created_at ${owing ? "ASC" : "DESC"}, p.id ${owing ? "" : "LIMIT :lim"}`,
        owing ? { shopId, id: supplierId } : { shopId, id: supplierId, lim: Math.max(1, Math.trunc(which.limit)) },
      );
      return rows.map((r) => purchaseOf(r as Raw));
    });
  },
};

const base = (shopId: string) => `/v1/shops/${encodeURIComponent(shopId)}/suppliers`;
const one = (shopId: string, id: string) => `${base(shopId)}/${encodeURIComponent(id)}`;

export const SupplierAccountsRemoteRepo = {
  page(q: SupplierAccountsQuery): Promise<Page<SupplierAccount>> {
    return remoteRead("Error getting suppliers", async () => {
      const query = queryOf({
        sort: q.sort ?? "name", ascending: String(q.ascending !== false), page: q.page ?? 1, limit: q.limit ?? SUPPLIER_PAGE_SIZE,
        search: q.search?.trim() || null, balance: q.balance, status: q.status,
      });
      const a = await ApiClient.request<Page<Raw> | null>(`${base(q.shopId)}/accounts${query}`);
      return { data: (a?.data ?? []).map(accountOf), has_more: a?.has_more === true };
    });
  },
  one(shopId: string, supplierId: string): Promise<SupplierAccount | null> {
    return remoteRead("Error getting suppliers", async () => {
      try {
        const a = await ApiClient.request<Raw | null>(`${one(shopId, supplierId)}/account`);
        return a ? accountOf(a) : null;
      } catch (e) {
        if ((e as { status?: unknown }).status === 404) return null;
        throw e;
      }
    });
  },
  summary(shopId: string): Promise<SuppliersSummary> {
    return remoteRead("Error getting suppliers", async () => {
      const a = await ApiClient.request<Partial<SuppliersSummary> | null>(`${base(shopId)}/accounts/summary`);
      return { total: Number(a?.total ?? 0), owingCount: Number(a?.owingCount ?? 0), owedTotal: Number(a?.owedTotal ?? 0), spent30d: Number(a?.spent30d ?? 0) };
    });
  },
  purchases(shopId: string, supplierId: string, which: { owing: true } | { limit: number }): Promise<SupplierPurchase[]> {
    return remoteRead("Error getting suppliers", async () => {
      const query = "owing" in which ? queryOf({ owing: "true" }) : queryOf({ limit: which.limit });
      const a = await ApiClient.request<{ data?: Raw[] } | null>(`${one(shopId, supplierId)}/purchases${query}`);
      return (a?.data ?? []).map(purchaseOf);
    });
  },
};

const side = () => (isWebRuntime() ? SupplierAccountsRemoteRepo : SupplierAccountsLocalRepo);

export const SupplierAccountsRepo = {
  page: (q: SupplierAccountsQuery) => side().page(q),
  one: (shopId: string, supplierId: string) => side().one(shopId, supplierId),
  summary: (shopId: string) => side().summary(shopId),
  purchases: (shopId: string, supplierId: string, which: { owing: true } | { limit: number }) => side().purchases(shopId, supplierId, which),
};
