// The home figures from the till's own shop database: who the signed-in person is there, what their
// role lets them see of sales and profit, and the totals and latest sales of a window. Page thread
// only; every value is bound, the SQL fixed.

import type { HostDb } from "../db/host";
import { avgOrderValue } from "./overviewRules";

type Raw = Record<string, unknown>;
const num = (v: unknown): number => Number(v) || 0;
const textOrNull = (v: unknown): string | null => (typeof v === "string" && v !== "" ? v : null);

/** What the person may see of sales on the home screen. */
export interface HomeAccess {
  userId: string;
  isOwner: boolean;
  /** "sales" read: revenue, orders, payments. */
  sales: boolean;
  /** "finances" read: profit. */
  finances: boolean;
  ownOnly: boolean;
  windowHours: number | null;
}

/** The sales a read covers: a window, and the seller when the role keeps a person to their own. */
export interface SalesScope {
  from: string;
  to: string;
  soldBy: string | null;
  /** The window's start was moved up to the role's read window. */
  trimmed: boolean;
}

export interface HomeTotals {
  revenue: number | null;
  profit: number | null;
  orders: number | null;
  outstanding: number | null;
  avg_order_value: number | null;
}

export interface RecentSale {
  id: string;
  receipt_no: string;
  created_at: string;
  total: number;
  outstanding: number;
  customer_name: string | null;
}

const HOURS_MS = 3_600_000;

export const HomeLocalRepo = {
  /** The local user whose id, or whose sign-in subject, is the signed-in id. */
  async resolveUser(db: HostDb, signedInId: string): Promise<string | null> {
    const r = await db.queryOne("SELECT id FROM users WHERE (id = :id OR cognito_sub = :id) AND deleted_at IS NULL ORDER BY id = :id DESC LIMIT 1", { id: signedInId });
    return textOrNull(r?.id);
  },

  async access(db: HostDb, shopId: string, userId: string): Promise<HomeAccess> {
    const owner = await db.queryOne("SELECT 1 AS yes FROM shops WHERE id = :shop AND owner_id = :user AND deleted_at IS NULL", { shop: shopId, user: userId });
    if (owner) return { userId, isOwner: true, sales: true, finances: true, ownOnly: false, windowHours: null };
    const rows = await db.query(
      `SELECT resource, actions_mask, view_own_records, read_window_hours FROM effective_role_permissions
        WHERE user_id = :user AND shop_id = :shop AND resource IN ('sales', 'finances')`,
      { user: userId, shop: shopId },
    );
    const of = (resource: string) => rows.find((r) => r.resource === resource);
    const sales = of("sales");
    const hours = sales?.read_window_hours == null ? null : num(sales.read_window_hours);
    return {
      userId,
      isOwner: false,
      sales: (num(sales?.actions_mask) & 1) === 1,
      finances: (num(of("finances")?.actions_mask) & 1) === 1,
      ownOnly: num(sales?.view_own_records) === 1,
      windowHours: hours !== null && hours > 0 ? hours : null,
    };
  },

  /** Whether the "sales" right is limited to the person's own sales or a read window. */
  limited(a: HomeAccess): boolean {
    return !a.isOwner && (a.ownOnly || a.windowHours !== null);
  },

  /** The sales of `from`…`to` the person may read: clipped to the read window, their own when limited. */
  scope(a: HomeAccess, from: string, to: string, now: number): SalesScope {
    const limited = HomeLocalRepo.limited(a);
    let start = from;
    let trimmed = false;
    if (limited && a.windowHours !== null) {
      const floor = new Date(now - a.windowHours * HOURS_MS).toISOString();
      if (floor > start) {
        start = floor < to ? floor : to;
        trimmed = true;
      }
    }
    return { from: start, to, soldBy: limited ? a.userId : null, trimmed };
  },

  /** Revenue, profit, orders and what is still owed over a scope; null for what the person may not see. */
  async totals(db: HostDb, shopId: string, a: HomeAccess, s: SalesScope): Promise<HomeTotals> {
    if (!a.sales) return { revenue: null, profit: null, orders: null, outstanding: null, avg_order_value: null };
    const r = await db.queryOne(
      `SELECT COUNT(*) AS orders, COALESCE(SUM(grand_total), 0) AS revenue, COALESCE(SUM(profit), 0) AS profit,
         COALESCE(SUM(CASE WHEN amount_due > 0 THEN amount_due ELSE 0 END), 0) AS outstanding
       FROM sales WHERE shop_id = :shop AND deleted_at IS NULL AND created_at >= :from AND created_at < :to
         AND (:by IS NULL OR sold_by = :by)`,
      { shop: shopId, from: s.from, to: s.to, by: s.soldBy },
    );
    const revenue = num(r?.revenue);
    const orders = num(r?.orders);
    return {
      revenue,
      profit: a.finances ? num(r?.profit) : null,
      orders,
      outstanding: num(r?.outstanding),
      avg_order_value: avgOrderValue(revenue, orders),
    };
  },

  /** The 8 latest sales of a scope, the walk-in customer unnamed. */
  async recentSales(db: HostDb, shopId: string, a: HomeAccess, s: SalesScope): Promise<RecentSale[]> {
    if (!a.sales) return [];
    const rows = await db.query(
      `SELECT s.id, s.receipt_no, s.created_at, s.grand_total, s.amount_due,
         CASE WHEN c.is_default = 1 THEN NULL ELSE c.name END AS customer_name
       FROM sales s LEFT JOIN customers c ON c.id = s.customer_id
       WHERE s.shop_id = :shop AND s.deleted_at IS NULL AND s.created_at >= :from AND s.created_at < :to
         AND (:by IS NULL OR s.sold_by = :by)
       ORDER BY s.created_at DESC, s.id DESC LIMIT 8`,
      { shop: shopId, from: s.from, to: s.to, by: s.soldBy },
    );
    return rows.map((r: Raw) => ({
      id: String(r.id),
      receipt_no: String(r.receipt_no ?? ""),
      created_at: String(r.created_at ?? ""),
      total: num(r.grand_total),
      outstanding: Math.max(0, num(r.amount_due)),
      customer_name: textOrNull(r.customer_name),
    }));
  },
};

export interface MemberLocations {
  userId: string;
  name: string;
  locations: string[];
}

/** Each live, active member of the shop with the names of their active locations. */
export async function memberLocations(db: HostDb, shopId: string): Promise<MemberLocations[]> {
  const rows = await db.query(
    `SELECT m.user_id, u.full_name, l.name AS location
     FROM shop_members m
       JOIN users u ON u.id = m.user_id AND u.deleted_at IS NULL
       LEFT JOIN member_locations ml ON ml.shop_id = m.shop_id AND ml.user_id = m.user_id AND ml.deleted_at IS NULL AND ml.is_active = 1
       LEFT JOIN shop_locations l ON l.id = ml.location_id AND l.deleted_at IS NULL AND l.is_archived = 0
     WHERE m.shop_id = :shop AND m.deleted_at IS NULL AND m.is_active = 1
     ORDER BY u.full_name COLLATE NOCASE, m.user_id, l.name COLLATE NOCASE`,
    { shop: shopId },
  );
  const out = new Map<string, MemberLocations>();
  for (const r of rows as Raw[]) {
    const id = String(r.user_id);
    const m = out.get(id) ?? { userId: id, name: String(r.full_name ?? ""), locations: [] };
    const loc = textOrNull(r.location);
    if (loc && !m.locations.includes(loc)) m.locations.push(loc);
    out.set(id, m);
  }
  return [...out.values()];
}
