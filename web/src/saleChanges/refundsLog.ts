// The refunds log: a page of rows with names joined in, a refund's lines, and the totals of a window
// against the window before it. The till's own copy of the server's refunds answers for its last 90
// days; a range reaching further back (and every read in a browser) goes to the server. Local sort
// columns and filters come from fixed tables of SQL; every value is bound. Page thread only; stateless.
import { SQLite } from "../db/registry";
import type { HostDbAdapter } from "../db/host";
import { EnsureLocalArgsRepo } from "../db/repo/guards";
import { isWebRuntime, pageOf, pageWindow, type Page } from "../db/repo/conventions";
import { SalesLogRange } from "../salesLog/salesLogRules";
import { SalesRefundsRemote } from "./refundsRemote";

export const SALES_REFUNDS_LOG_LIMIT = 25;
const DAY_MS = 86_400_000;
/** The till keeps this much history; older refunds are the server's. */
const LOCAL_DAYS = 90;

export type RefundSortCol = "created_at" | "refund_amount";
export type SortDir = "asc" | "desc";

export interface RefundsFilters {
  dateFrom: string | null;
  dateTo: string | null;
  customerId: string | null;
  customerName?: string | null;
  processedBy: string | null;
  locationId: string | null;
  amountMin: number | null;
  amountMax: number | null;
  sortCol: RefundSortCol;
  sortDir: SortDir;
}

export interface RefundRow {
  id: string;
  salesId: string;
  customerId: string;
  locationId: string;
  reason: string | null;
  refundAmount: number;
  processedBy: string;
  createdAt: string;
  receiptNo: string | null;
  customerName: string | null;
  locationName: string | null;
  processedByName: string | null;
  itemCount: number;
}

export interface RefundItem {
  id: string;
  itemId: string;
  optionId: string | null;
  itemName: string | null;
  optionName: string | null;
  qty: number;
  unitPrice: number;
}

export interface RefundTotals {
  totalRefunded: number;
  totalRefunds: number;
  avgRefundValue: number;
  affectedSales: number;
}

/** The only orderings a caller can ask for; anything else sorts by date. */
const SORT_SQL: Record<RefundSortCol, string> = { created_at: "r.created_at", refund_amount: "r.refund_amount" };
const DIR_SQL: Record<SortDir, string> = { asc: "ASC", desc: "DESC" };

/** Each filter's fixed condition; its value is bound. */
const FILTER_SQL = {
  customerId: "r.customer_id = ?",
  locationId: "r.location_id = ?",
  processedBy: "r.processed_by = ?",
  amountMin: "r.refund_amount >= ?",
  amountMax: "r.refund_amount <= ?",
} as const;

/** Thirty days ago at local midnight: where the log opens. */
export function defaultDateFrom(now = new Date()): string {
  const d = new Date(now.getFullYear(), now.getMonth(), now.getDate() - 30);
  return d.toISOString();
}

export function defaultFilters(now = new Date()): RefundsFilters {
  return {
    dateFrom: defaultDateFrom(now), dateTo: null, customerId: null, customerName: null, processedBy: null, locationId: null,
    amountMin: null, amountMax: null, sortCol: "created_at", sortDir: "desc",
  };
}

interface Scope {
  shopId: string;
  userId: string;
  now?: number;
}

interface Where {
  sql: string;
  values: unknown[];
}

const laterOf = (a: string, b: string) => (Date.parse(a) >= Date.parse(b) ? a : b);

/** The window the person may see: the later of the chosen start, the role's window and 90 days ago. */
async function windowOf(f: RefundsFilters, s: Scope, db: HostDbAdapter): Promise<{ from: string; to: string }> {
  const now = s.now ?? Date.now();
  const floor = new Date(now - LOCAL_DAYS * DAY_MS).toISOString();
  const read = await EnsureLocalArgsRepo.getReadWindow({ resource: "sales", shopId: s.shopId, userId: s.userId, p_date_from: f.dateFrom, p_date_to: f.dateTo }, now, db);
  return { from: laterOf(read.p_date_from ?? floor, floor), to: read.p_date_to ?? f.dateTo ?? new Date(now).toISOString() };
}

async function whereOf(f: RefundsFilters, s: Scope, win: { from: string; to: string }, db: HostDbAdapter): Promise<Where> {
  const parts = ["r.shop_id = ?", "r.deleted_at IS NULL", "r.created_at >= ?", "r.created_at <= ?"];
  const values: unknown[] = [s.shopId, win.from, win.to];
  for (const key of Object.keys(FILTER_SQL) as Array<keyof typeof FILTER_SQL>) {
    const v = f[key];
    if (v === null || v === undefined || v === "") continue;
    parts.push(FILTER_SQL[key]);
    values.push(v);
  }
  if (await EnsureLocalArgsRepo.hasViewOwnRecords({ resource: "sales", shopId: s.shopId, userId: s.userId }, db)) {
    parts.push("r.processed_by = ?");
    values.push(s.userId);
  }
  return { sql: parts.join(" AND "), values };
}

const ROW_SQL = `SELECT r.id AS id, r.sales_id AS salesId, r.customer_id AS customerId, r.location_id AS locationId, r.reason AS reason,
  r.refund_amount AS refundAmount, r.processed_by AS processedBy, r.created_at AS createdAt, s.receipt_no AS receiptNo,
  c.name AS customerName, l.name AS locationName, u.full_name AS processedByName,
  (SELECT COUNT(*) FROM sales_refund_items i WHERE i.sales_refund_id = r.id AND i.deleted_at IS NULL) AS itemCount
FROM sales_refunds r
LEFT JOIN sales s ON s.id = r.sales_id
LEFT JOIN customers c ON c.id = r.customer_id
LEFT JOIN shop_locations l ON l.id = r.location_id
LEFT JOIN users u ON u.id = r.processed_by`;

function orderOf(f: RefundsFilters): string {
  const col = SORT_SQL[f.sortCol] ?? SORT_SQL.created_at;
  const dir = DIR_SQL[f.sortDir] ?? DIR_SQL.desc;
  return `ORDER BY ${col} ${dir}, r.created_at DESC, r.id DESC`;
}

async function totalsOf(where: Where, db: HostDbAdapter): Promise<RefundTotals> {
  const rows = await db.query(
    `SELECT COALESCE(SUM(r.refund_amount), 0) AS total, COUNT(*) AS n, COUNT(DISTINCT r.sales_id) AS sales FROM sales_refunds r WHERE ${where.sql}`,
    where.values,
  );
  const total = Number(rows[0]?.total ?? 0);
  const n = Number(rows[0]?.n ?? 0);
  return { totalRefunded: total, totalRefunds: n, avgRefundValue: n > 0 ? total / n : 0, affectedSales: Number(rows[0]?.sales ?? 0) };
}

/**
 * The window before: as long as this one (in whole days, at least one) and ending where it starts,
 * never before `floor` (the till's 90 days unless the server answers an older range).
 */
export function comparisonWindow(from: string, to: string, now: number, floor: number | null = now - LOCAL_DAYS * DAY_MS): { from: string; to: string } {
  const start = Date.parse(from);
  const end = Math.min(Date.parse(to), now);
  const days = Math.max(1, Math.ceil((end - start) / DAY_MS));
  const prevStart = Math.max(start - days * DAY_MS, floor ?? -Infinity);
  return { from: new Date(prevStart).toISOString(), to: new Date(Math.max(prevStart, start - 1)).toISOString() };
}

const asRow = (r: Record<string, unknown>): RefundRow => ({
  id: String(r.id), salesId: String(r.salesId), customerId: String(r.customerId ?? ""), locationId: String(r.locationId ?? ""),
  reason: (r.reason as string | null) ?? null, refundAmount: Number(r.refundAmount ?? 0), processedBy: String(r.processedBy ?? ""),
  createdAt: String(r.createdAt), receiptNo: (r.receiptNo as string | null) ?? null, customerName: (r.customerName as string | null) ?? null,
  locationName: (r.locationName as string | null) ?? null, processedByName: (r.processedByName as string | null) ?? null, itemCount: Number(r.itemCount ?? 0),
});

export interface RefundsLogAnswer extends Page<RefundRow> {
  totals: RefundTotals;
  previous: RefundTotals;
}

export const SalesRefundsData = {
  async getSalesRefundsLog(f: RefundsFilters, s: Scope, page = 1, localDb?: HostDbAdapter): Promise<RefundsLogAnswer> {
    const now = s.now ?? Date.now();
    const older = startsBeforeTill(f, now);
    if (older || isWebRuntime()) {
      // The server keeps to the role's window itself; only the till's 90-day line is ours to apply.
      const from = f.dateFrom && (older || Date.parse(f.dateFrom) >= now - LOCAL_DAYS * DAY_MS) ? f.dateFrom : new Date(now - LOCAL_DAYS * DAY_MS).toISOString();
      const prev = comparisonWindow(from, f.dateTo ?? new Date(now).toISOString(), now, older ? null : undefined);
      return SalesRefundsRemote.getLog(s.shopId, f, { from, to: f.dateTo }, prev, page, SALES_REFUNDS_LOG_LIMIT);
    }
    const db = localDb ?? SQLite.getLocalStore().db;
    const win = await windowOf(f, s, db);
    const where = await whereOf(f, s, win, db);
    const w = pageWindow(page, SALES_REFUNDS_LOG_LIMIT)!;
    const rows = await db.query(`${ROW_SQL} WHERE ${where.sql} ${orderOf(f)} LIMIT ? OFFSET ?`, [...where.values, w.limit, w.offset]);
    const prevWin = comparisonWindow(win.from, win.to, now);
    const [totals, previous] = await Promise.all([totalsOf(where, db), whereOf(f, s, prevWin, db).then((p) => totalsOf(p, db))]);
    return { ...pageOf(rows.map(asRow), SALES_REFUNDS_LOG_LIMIT), totals, previous };
  },

  /**
   * The refund as this till holds it within its 90 days; else as the server does (in a browser, or
   * when older: the till may hold such a refund without its sale, customer or lines). Offline, an
   * older refund the till holds is shown as it is here.
   */
  async getSalesRefundDetail(shopId: string, refundId: string, db?: HostDbAdapter, now = Date.now()): Promise<(RefundRow & { items: RefundItem[] }) | null> {
    if (isWebRuntime()) return SalesRefundsRemote.getDetail(shopId, refundId);
    const local = await localDetail(shopId, refundId, db ?? SQLite.getLocalStore().db);
    if (local && Date.parse(local.createdAt) >= SalesLogRange.localStart(now).getTime()) return local;
    try {
      return (await SalesRefundsRemote.getDetail(shopId, refundId)) ?? local;
    } catch (e) {
      if (local) return local;
      throw e;
    }
  },
};

async function localDetail(shopId: string, refundId: string, db: HostDbAdapter): Promise<(RefundRow & { items: RefundItem[] }) | null> {
  const rows = await db.query(`${ROW_SQL} WHERE r.id = ? AND r.shop_id = ? AND r.deleted_at IS NULL`, [refundId, shopId]);
  if (!rows[0]) return null;
  const items = await db.query(
    `SELECT i.id AS id, i.item_id AS itemId, i.option_id AS optionId, inv.name AS itemName, o.name AS optionName, i.qty AS qty, i.unit_price AS unitPrice
     FROM sales_refund_items i LEFT JOIN inventory inv ON inv.id = i.item_id LEFT JOIN item_options o ON o.id = i.option_id
     WHERE i.sales_refund_id = ? AND i.deleted_at IS NULL ORDER BY i.created_at, i.id`,
    [refundId],
  );
  return {
    ...asRow(rows[0]),
    items: items.map((i) => ({
      id: String(i.id), itemId: String(i.itemId), optionId: (i.optionId as string | null) ?? null, itemName: (i.itemName as string | null) ?? null,
      optionName: (i.optionName as string | null) ?? null, qty: Number(i.qty ?? 0), unitPrice: Number(i.unitPrice ?? 0),
    })),
  };
}

/** Whether the chosen start lies before the till's own records (local midnight 90 days back). */
function startsBeforeTill(f: RefundsFilters, now: number): boolean {
  const from = f.dateFrom ? Date.parse(f.dateFrom) : NaN;
  return Number.isFinite(from) && from < SalesLogRange.localStart(now).getTime();
}

/** The loaded rows whose customer, receipt number or reason holds the text, ignoring case. */
export function searchRefunds(rows: readonly RefundRow[], text: string): RefundRow[] {
  const q = text.trim().toLowerCase();
  if (!q) return [...rows];
  return rows.filter((r) => [r.customerName, r.receiptNo, r.reason].some((v) => (v ?? "").toLowerCase().includes(q)));
}

/** A change against the window before, in percent; null when there was nothing before. */
export function changeOf(now: number, before: number): number | null {
  return before === 0 ? null : ((now - before) / Math.abs(before)) * 100;
}
