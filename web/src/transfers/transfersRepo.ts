// Transfers as this device reads them: the log (a page of rows with names and live item counts, and
// its key figures), a transfer's detail and the stock at both ends of its items. On the desktop they
// come from the shop database the server's rows sync into; in a browser from the REST API. Filters
// map to fixed SQL; every value is bound. Page thread only; stateless.
import { ApiClient } from "../api/client";
import { AppError, failedBecause } from "../api/errors";
import type { HostDbAdapter } from "../db/host";
import { SQLite } from "../db/registry";
import { isWebRuntime, localFailure, pageOf, pageWindow, remoteRead, type Page } from "../db/repo/conventions";
import { EnsureLocalArgsRepo } from "../db/repo/guards";
import { TRANSFER_TEXTS } from "./transferRules";

export const TRANSFERS_LOG_LIMIT = 25;
/** The log reaches back this far. */
export const TRANSFERS_LOG_DAYS = 90;
const DAY_MS = 86_400_000;

export interface TransfersFilters {
  fromLocationId: string | null;
  toLocationId: string | null;
  minItems: number | null;
  maxItems: number | null;
  /** ISO instants; null: the log's own window. */
  start: string | null;
  end: string | null;
}

export const NO_TRANSFER_FILTERS: TransfersFilters = { fromLocationId: null, toLocationId: null, minItems: null, maxItems: null, start: null, end: null };

export interface TransferRow {
  id: string;
  createdAt: string;
  fromId: string;
  fromName: string | null;
  toId: string;
  toName: string | null;
  userId: string;
  userName: string | null;
  /** Live items only. */
  itemCount: number;
  /** Units moved over the live items. */
  quantity: number;
}

export interface TransferTotals {
  totalTransfers: number;
  itemsMoved: number;
}

export interface TransfersLog extends Page<TransferRow> {
  totals: TransferTotals;
}

export interface TransferDetailItem {
  id: string;
  productId: string;
  productName: string | null;
  optionId: string | null;
  optionName: string | null;
  quantityMoved: number;
}

export interface TransferDetail extends TransferRow {
  items: TransferDetailItem[];
}

export interface TransferBalance {
  source: number;
  destination: number;
}

interface Scope {
  shopId: string;
  userId: string;
  now?: number;
}

const shopPath = (shopId: string) => `/v1/shops/${encodeURIComponent(shopId)}/transfers`;
const num = (v: unknown) => Number(v ?? 0) || 0;
const textOrNull = (v: unknown) => (v === null || v === undefined ? null : String(v));

// Live items per transfer, counted once; the outer filters and figures read from it.
const COUNTED = `SELECT t.id AS id, t.created_at AS createdAt, t.transfer_from AS fromId, t.transfer_to AS toId, t.transferred_by AS userId,
    COUNT(i.id) AS itemCount, COALESCE(SUM(i.quantity_moved), 0) AS quantity
  FROM inventory_transfers t
  JOIN transfer_items i ON i.transfer_id = t.id AND i.deleted_at IS NULL
  WHERE %WHERE%
  GROUP BY t.id`;

/** Each filter's fixed condition on the transfer; its value is bound. */
const TRANSFER_FILTER_SQL = { fromLocationId: "t.transfer_from = ?", toLocationId: "t.transfer_to = ?" } as const;
const COUNT_FILTER_SQL = { minItems: "c.itemCount >= ?", maxItems: "c.itemCount <= ?" } as const;

const laterOf = (a: string, b: string) => (Date.parse(a) >= Date.parse(b) ? a : b);

async function localLog(f: TransfersFilters, s: Scope, page: number, db: HostDbAdapter): Promise<TransfersLog> {
  const now = s.now ?? Date.now();
  const floor = new Date(now - TRANSFERS_LOG_DAYS * DAY_MS).toISOString();
  const read = await EnsureLocalArgsRepo.getReadWindow({ resource: "transfers", shopId: s.shopId, userId: s.userId, p_date_from: f.start, p_date_to: f.end }, now, db);
  const from = laterOf(read.p_date_from ?? floor, floor);
  const to = read.p_date_to ?? new Date(now).toISOString();
  const inner = ["t.shop_id = ?", "t.deleted_at IS NULL", "t.created_at >= ?", "t.created_at <= ?"];
  const values: unknown[] = [s.shopId, from, to];
  for (const k of Object.keys(TRANSFER_FILTER_SQL) as Array<keyof typeof TRANSFER_FILTER_SQL>) {
    if (!f[k]) continue;
    inner.push(TRANSFER_FILTER_SQL[k]);
    values.push(f[k]);
  }
  if (await EnsureLocalArgsRepo.hasViewOwnRecords({ resource: "transfers", shopId: s.shopId, userId: s.userId }, db)) {
    inner.push("t.transferred_by = ?");
    values.push(s.userId);
  }
  const outer = ["1 = 1"];
  for (const k of Object.keys(COUNT_FILTER_SQL) as Array<keyof typeof COUNT_FILTER_SQL>) {
    const v = f[k];
    if (v === null || v === undefined || !Number.isFinite(v)) continue;
    outer.push(COUNT_FILTER_SQL[k]);
    values.push(v);
  }
  const counted = `WITH c AS (${COUNTED.replace("%WHERE%", inner.join(" AND "))})`;
  const w = pageWindow(page, TRANSFERS_LOG_LIMIT)!;
  const rows = await db.query(
    `${counted}
     SELECT c.*, lf.name AS fromName, lt.name AS toName, u.full_name AS userName FROM c
     LEFT JOIN shop_locations lf ON lf.id = c.fromId
     LEFT JOIN shop_locations lt ON lt.id = c.toId
     LEFT JOIN users u ON u.id = c.userId
     WHERE ${outer.join(" AND ")}
     ORDER BY c.createdAt DESC, c.id DESC LIMIT ? OFFSET ?`,
    [...values, w.limit, w.offset],
  );
  const totals = await db.query(`${counted} SELECT COUNT(*) AS n, COALESCE(SUM(c.quantity), 0) AS moved FROM c WHERE ${outer.join(" AND ")}`, values);
  return { ...pageOf(rows.map(asRow), TRANSFERS_LOG_LIMIT), totals: { totalTransfers: num(totals[0]?.n), itemsMoved: num(totals[0]?.moved) } };
}

function asRow(r: Record<string, unknown>): TransferRow {
  return {
    id: String(r.id), createdAt: String(r.createdAt), fromId: String(r.fromId ?? ""), fromName: textOrNull(r.fromName), toId: String(r.toId ?? ""),
    toName: textOrNull(r.toName), userId: String(r.userId ?? ""), userName: textOrNull(r.userName), itemCount: num(r.itemCount), quantity: num(r.quantity),
  };
}

function asItem(i: Record<string, unknown>): TransferDetailItem {
  return {
    id: String(i.id), productId: String(i.productId), productName: textOrNull(i.productName), optionId: textOrNull(i.optionId),
    optionName: textOrNull(i.optionName), quantityMoved: num(i.quantityMoved),
  };
}

export function remoteQuery(f: TransfersFilters, page: number): string {
  const q = new URLSearchParams({ limit: String(TRANSFERS_LOG_LIMIT), page: String(page) });
  const put = (k: string, v: string | number | null) => {
    if (v !== null && v !== "") q.set(k, String(v));
  };
  put("from_location", f.fromLocationId);
  put("to_location", f.toLocationId);
  put("min_items", f.minItems);
  put("max_items", f.maxItems);
  put("start_date", f.start);
  put("end_date", f.end);
  return q.toString();
}

export const TransfersListDbRepo = {
  getTransfersLog(f: TransfersFilters, s: Scope, page = 1, db?: HostDbAdapter): Promise<TransfersLog> {
    if (isWebRuntime()) {
      return remoteRead(TRANSFER_TEXTS.remoteLogFailed, async () => {
        const a = await ApiClient.request<{ data?: unknown[]; has_more?: boolean; totals?: Partial<TransferTotals> } | null>(`${shopPath(s.shopId)}?${remoteQuery(f, page)}`);
        return {
          data: (a?.data ?? []).map((r) => asRow(r as Record<string, unknown>)),
          has_more: a?.has_more === true,
          totals: { totalTransfers: num(a?.totals?.totalTransfers), itemsMoved: num(a?.totals?.itemsMoved) },
        };
      });
    }
    return localLog(f, s, page, db ?? SQLite.getLocalStore().db).catch((e) => {
      if (e instanceof AppError) throw e;
      throw localFailure("TransfersListDbRepo.getTransfersLog", failedBecause(TRANSFER_TEXTS.logFailed, "DB_ERROR", e).message, e);
    });
  },

  /** The transfer with its user, locations and live items; "Transfer not found" when it is missing or deleted. */
  async getTransferDetail(shopId: string, transferId: string, db?: HostDbAdapter): Promise<TransferDetail> {
    if (isWebRuntime()) {
      return remoteRead(TRANSFER_TEXTS.remoteDetailFailed, async () => {
        const a = await ApiClient.request<Record<string, unknown>>(`${shopPath(shopId)}/${encodeURIComponent(transferId)}`);
        return { ...asRow(a), items: Array.isArray(a.items) ? a.items.map((i) => asItem(i as Record<string, unknown>)) : [] };
      });
    }
    const d = db ?? SQLite.getLocalStore().db;
    const rows = await d.query(
      `SELECT t.id AS id, t.created_at AS createdAt, t.transfer_from AS fromId, t.transfer_to AS toId, t.transferred_by AS userId,
         lf.name AS fromName, lt.name AS toName, u.full_name AS userName
       FROM inventory_transfers t
       LEFT JOIN shop_locations lf ON lf.id = t.transfer_from
       LEFT JOIN shop_locations lt ON lt.id = t.transfer_to
       LEFT JOIN users u ON u.id = t.transferred_by
       WHERE t.id = ? AND t.shop_id = ? AND t.deleted_at IS NULL`,
      [transferId, shopId],
    );
    if (!rows[0]) throw new AppError(TRANSFER_TEXTS.notFound, "NOT_FOUND");
    const items = (
      await d.query(
        `SELECT i.id AS id, i.inventory_id AS productId, inv.name AS productName, i.option_id AS optionId, o.name AS optionName, i.quantity_moved AS quantityMoved
         FROM transfer_items i LEFT JOIN inventory inv ON inv.id = i.inventory_id LEFT JOIN item_options o ON o.id = i.option_id
         WHERE i.transfer_id = ? AND i.deleted_at IS NULL ORDER BY i.created_at, i.id`,
        [transferId],
      )
    ).map(asItem);
    return { ...asRow({ ...rows[0], itemCount: items.length, quantity: items.reduce((n, i) => n + i.quantityMoved, 0) }), items };
  },
};

const LOCAL_BALANCES_SQL = `
SELECT i.id AS id, COALESCE(bs.quantity, 0) AS source, COALESCE(bd.quantity, 0) AS destination
FROM transfer_items i
JOIN inventory_transfers t ON t.id = i.transfer_id
LEFT JOIN stock_balance_lc bs ON bs.shop_id = t.shop_id AND bs.item_id = i.inventory_id
  AND COALESCE(bs.option_id, '') = COALESCE(i.option_id, '') AND bs.location_id = t.transfer_from
LEFT JOIN stock_balance_lc bd ON bd.shop_id = t.shop_id AND bd.item_id = i.inventory_id
  AND COALESCE(bd.option_id, '') = COALESCE(i.option_id, '') AND bd.location_id = t.transfer_to
WHERE i.transfer_id = ? AND t.shop_id = ? AND i.deleted_at IS NULL`;

export const TransferStockBalancesRepo = {
  /** Per live item of the transfer: the stock at its source and at its destination (0 when none). */
  async get(shopId: string, transferId: string, db?: HostDbAdapter): Promise<Record<string, TransferBalance>> {
    if (isWebRuntime()) {
      return remoteRead(TRANSFER_TEXTS.remoteDetailFailed, async () => {
        const a = await ApiClient.request<{ balances?: Record<string, Partial<TransferBalance>> } | null>(`${shopPath(shopId)}/${encodeURIComponent(transferId)}/stock-balances`);
        return Object.fromEntries(Object.entries(a?.balances ?? {}).map(([k, v]) => [k, { source: num(v?.source), destination: num(v?.destination) }]));
      });
    }
    const rows = await (db ?? SQLite.getLocalStore().db).query(LOCAL_BALANCES_SQL, [transferId, shopId]);
    return Object.fromEntries(rows.map((r) => [String(r.id), { source: num(r.source), destination: num(r.destination) }]));
  },
};
