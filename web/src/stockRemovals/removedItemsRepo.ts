// Where the removed-items log, its category breakdown and the product search of a removal come from:
// the till's own rows on the desktop (a role limited to its own records sees only its own removals),
// the server in a browser. Sorts go through a fixed table; values are always bound.
import { ApiClient } from "../api/client";
import { AppError } from "../api/errors";
import { queryOf } from "../api/endpoints";
import { SQLite } from "../db/registry";
import { EnsureLocalArgsRepo } from "../db/repo/guards";
import { isWebRuntime, localFailure, pageOf, pageWindow, remoteFailure, type Page } from "../db/repo/conventions";
import { searchProductsForRemoval } from "../db/search";
import { lossValue, removalWindow, REMOVED_ITEMS_PAGE_SIZE, REMOVED_TEXTS, type RemovedItemFilters, type RemovedSort } from "./removedItemsRules";

export interface RemovedItem {
  id: string;
  itemId: string | null;
  optionId: string | null;
  itemName: string | null;
  variantName: string | null;
  quantity: number;
  unitCost: number | null;
  lossValue: number;
  reason: string | null;
  removedBy: string | null;
  removedByName: string | null;
  categoryId: string | null;
  categoryName: string | null;
  categoryColor: string | null;
  affectsPnl: boolean;
  locationId: string | null;
  locationName: string | null;
  createdAt: string;
}

export interface RemovedKpis {
  totalRemovals: number;
  distinctProducts: number;
  distinctCategories: number;
  /** The loss value of removals whose category counts against profit. */
  totalLosses: number;
}

export interface RemovedItemsPage extends Page<RemovedItem> {
  kpis: { current: RemovedKpis; previous: Pick<RemovedKpis, "totalRemovals" | "totalLosses"> };
  /** How the previous window is named beside the figures ("vs …"). */
  comparedWith: string;
}

export interface RemovedBreakdownRow {
  categoryId: string | null;
  name: string | null;
  color: string | null;
  affectsPnl: boolean;
  count: number;
  quantity: number;
  lossValue: number;
}

export interface RemovalProduct {
  id: string;
  name: string;
  barcode: string | null;
  costPrice: number;
  sellingPrice: number;
  qtyLeft: number;
}

type Raw = Record<string, unknown>;
const num = (v: unknown): number => Number(v) || 0;
const textOrNull = (v: unknown): string | null => (typeof v === "string" && v !== "" ? v : null);

const SORT_SQL: Record<RemovedSort, string> = {
  itemName: "LOWER(i.name)",
  quantity: "r.quantity",
  lossValue: "(r.quantity * COALESCE(r.unit_cost, 0))",
  createdAt: "NULLIF(r.created_at, '')",
};

const FROM_SQL = `FROM removed_items r
  LEFT JOIN inventory i ON i.id = r.item_id
  LEFT JOIN item_options o ON o.id = r.option_id
  LEFT JOIN removed_item_categories c ON c.id = r.category_id AND c.deleted_at IS NULL
  LEFT JOIN users u ON u.id = r.removed_by
  LEFT JOIN shop_locations l ON l.id = r.location_id`;

const WHERE_SQL = (p: string) => `r.shop_id = :shop AND r.deleted_at IS NULL AND r.created_at >= :${p}from AND r.created_at <= :${p}to
  AND (:by IS NULL OR r.removed_by = :by) AND (:item IS NULL OR r.item_id = :item)
  AND (:category IS NULL OR r.category_id = :category) AND (:location IS NULL OR r.location_id = :location)`;

const PNL_LOSS = "CASE WHEN COALESCE(c.affects_pnl, 1) = 1 THEN r.quantity * COALESCE(r.unit_cost, 0) ELSE 0 END";

function rowOf(r: Raw): RemovedItem {
  const quantity = num(r.quantity);
  const unitCost = r.unit_cost == null ? null : num(r.unit_cost);
  return {
    id: String(r.id),
    itemId: textOrNull(r.item_id),
    optionId: textOrNull(r.option_id),
    itemName: textOrNull(r.item_name),
    variantName: textOrNull(r.variant_name),
    quantity,
    unitCost,
    lossValue: lossValue(quantity, unitCost),
    reason: textOrNull(r.reason),
    removedBy: textOrNull(r.removed_by),
    removedByName: textOrNull(r.removed_by_name),
    categoryId: textOrNull(r.category_id),
    categoryName: textOrNull(r.category_name),
    categoryColor: textOrNull(r.category_color),
    affectsPnl: r.affects_pnl == null ? true : num(r.affects_pnl) === 1,
    locationId: textOrNull(r.location_id),
    locationName: textOrNull(r.location_name),
    createdAt: String(r.created_at ?? ""),
  };
}

interface LocalScope {
  params: Record<string, unknown>;
  window: ReturnType<typeof removalWindow>;
}

/** The bound values of a read, after the read right is checked and a role's own-records limit applied. */
async function localScope(shopId: string, f: RemovedItemFilters, userId: string | null, now: number): Promise<LocalScope> {
  let by = f.removedBy;
  if (userId) {
    const scope = { resource: "inventory", shopId, userId };
    await EnsureLocalArgsRepo.ensurePermissions({ ...scope, action: "READ" });
    if (await EnsureLocalArgsRepo.hasViewOwnRecords(scope)) by = userId;
  }
  const window = removalWindow(f, now);
  return {
    window,
    params: {
      shop: shopId, from: window.from, to: window.to, prev_from: window.previous.from, prev_to: window.previous.to,
      by, item: f.itemId, category: f.categoryId, location: f.locationId,
    },
  };
}

function localError(where: string, message: string, e: unknown): AppError {
  if (e instanceof AppError && e.code === "NO_PERMISSIONS") return e;
  return localFailure(where, message, e);
}

export const RemovedItemListLocalRepo = {
  /** A page of the log with the window's key figures and those of the window before. */
  async list(shopId: string, f: RemovedItemFilters, page = 1, userId: string | null = null, now = Date.now()): Promise<RemovedItemsPage> {
    try {
      const db = await SQLite.getDb();
      const { params, window } = await localScope(shopId, f, userId, now);
      const order = SORT_SQL[f.sort] ?? SORT_SQL.createdAt;
      const dir = f.sortDir === "asc" ? "ASC" : "DESC";
      const win = pageWindow(page, REMOVED_ITEMS_PAGE_SIZE)!;
      const rows = await db.query(
        `SELECT r.*, i.name AS item_name, o.name AS variant_name, c.name AS category_name, c.color AS category_color,
           c.affects_pnl AS affects_pnl, u.full_name AS removed_by_name, l.name AS location_name
         ${FROM_SQL} WHERE ${WHERE_SQL("")}
         ORDER BY ${order} IS NULL, ${order} ${dir}, r.created_at DESC, r.id DESC LIMIT :lim OFFSET :off`,
        { ...params, lim: win.limit, off: win.offset },
      );
      const cur = await db.queryOne(
        `SELECT COUNT(*) AS n, COUNT(DISTINCT r.item_id || '/' || COALESCE(r.option_id, '')) AS products,
           COUNT(DISTINCT r.category_id) AS categories, SUM(${PNL_LOSS}) AS losses ${FROM_SQL} WHERE ${WHERE_SQL("")}`,
        params,
      );
      const prev = await db.queryOne(`SELECT COUNT(*) AS n, SUM(${PNL_LOSS}) AS losses ${FROM_SQL} WHERE ${WHERE_SQL("prev_")}`, params);
      return {
        ...pageOf(rows.map((r) => rowOf(r as Raw)), REMOVED_ITEMS_PAGE_SIZE),
        kpis: {
          current: { totalRemovals: num(cur?.n), distinctProducts: num(cur?.products), distinctCategories: num(cur?.categories), totalLosses: num(cur?.losses) },
          previous: { totalRemovals: num(prev?.n), totalLosses: num(prev?.losses) },
        },
        comparedWith: window.previous.label,
      };
    } catch (e) {
      throw localError("RemovedItemListDbRepo.list", REMOVED_TEXTS.loadFailed, e);
    }
  },

  async breakdown(shopId: string, f: RemovedItemFilters, userId: string | null = null, now = Date.now()): Promise<RemovedBreakdownRow[]> {
    try {
      const db = await SQLite.getDb();
      const { params } = await localScope(shopId, f, userId, now);
      const rows = await db.query(
        `SELECT r.category_id, c.name, c.color, c.affects_pnl, COUNT(*) AS n, SUM(r.quantity) AS quantity,
           SUM(r.quantity * COALESCE(r.unit_cost, 0)) AS loss
         ${FROM_SQL} WHERE ${WHERE_SQL("")}
         GROUP BY r.category_id ORDER BY loss DESC, LOWER(c.name) ASC`,
        params,
      );
      return rows.map((r) => ({
        categoryId: textOrNull(r.category_id),
        name: textOrNull(r.name),
        color: textOrNull(r.color),
        affectsPnl: r.affects_pnl == null ? true : num(r.affects_pnl) === 1,
        count: num(r.n),
        quantity: num(r.quantity),
        lossValue: num(r.loss),
      }));
    } catch (e) {
      throw localError("RemovedItemBreakdownDbRepo.breakdown", REMOVED_TEXTS.breakdownFailed, e);
    }
  },

  /** Products for a removal, found by barcode or text, with their base prices and what is left of them. */
  async search(shopId: string, search: string | null, barcode: string | null = null): Promise<RemovalProduct[]> {
    try {
      const hits = await searchProductsForRemoval(shopId, search, barcode);
      if (hits.length === 0) return [];
      const db = await SQLite.getDb();
      const ids = hits.map((h) => String(h.id));
      const facts = await db.query(
        `SELECT i.id,
           (SELECT x.barcode FROM item_barcodes x WHERE x.shop_id = i.shop_id AND x.item_id = i.id AND x.option_id IS NULL
              AND x.is_primary = 1 AND x.deleted_at IS NULL ORDER BY x.created_at LIMIT 1) AS barcode,
           (SELECT p.cost_price FROM item_pricing p WHERE p.item_id = i.id AND p.option_id IS NULL AND p.is_base = 1 AND p.deleted_at IS NULL LIMIT 1) AS cost_price,
           (SELECT p.selling_price FROM item_pricing p WHERE p.item_id = i.id AND p.option_id IS NULL AND p.is_base = 1 AND p.deleted_at IS NULL LIMIT 1) AS selling_price,
           (SELECT SUM(b.qty_remaining) FROM stock_batches_effective b WHERE b.shop_id = i.shop_id AND b.item_id = i.id
              AND b.deleted_at IS NULL AND b.qty_remaining > 0) AS qty_left
         FROM inventory i WHERE i.id IN (SELECT value FROM json_each(:ids))`,
        { ids: JSON.stringify(ids) },
      );
      const byId = new Map(facts.map((r) => [String(r.id), r]));
      return hits.map((h) => {
        const r = byId.get(String(h.id));
        return {
          id: String(h.id),
          name: String(h.name ?? ""),
          barcode: textOrNull(r?.barcode),
          costPrice: num(r?.cost_price),
          sellingPrice: num(r?.selling_price),
          qtyLeft: num(r?.qty_left),
        };
      });
    } catch (e) {
      throw localError("RemovedItemSearchDbRepo.search", REMOVED_TEXTS.searchFailed, e);
    }
  },
};

const inventoryBase = (shopId: string) => `/v1/shops/${encodeURIComponent(shopId)}/inventory`;

function remoteQuery(f: RemovedItemFilters, now: number, extra: Record<string, unknown> = {}): string {
  const w = removalWindow(f, now);
  return queryOf({
    date_from: w.from,
    date_to: f.dateTo,
    prev_from: w.previous.from,
    prev_to: w.previous.to,
    removed_by: f.removedBy,
    item_id: f.itemId,
    category_id: f.categoryId,
    location_id: f.locationId,
    ...extra,
  });
}

export const RemovedItemListRemoteRepo = {
  async list(shopId: string, f: RemovedItemFilters, page = 1, _userId: string | null = null, now = Date.now()): Promise<RemovedItemsPage> {
    const query = remoteQuery(f, now, { sort: f.sort, sort_dir: f.sortDir, page, limit: REMOVED_ITEMS_PAGE_SIZE });
    try {
      const a = await ApiClient.request<RemovedItemsPage | null>(`${inventoryBase(shopId)}/removed${query}`);
      const zero = { totalRemovals: 0, distinctProducts: 0, distinctCategories: 0, totalLosses: 0 };
      return {
        data: a?.data ?? [],
        has_more: a?.has_more === true,
        kpis: { current: a?.kpis?.current ?? zero, previous: a?.kpis?.previous ?? { totalRemovals: 0, totalLosses: 0 } },
        comparedWith: removalWindow(f, now).previous.label,
      };
    } catch (e) {
      throw remoteFailure(REMOVED_TEXTS.loadFailed, e);
    }
  },

  async breakdown(shopId: string, f: RemovedItemFilters, _userId: string | null = null, now = Date.now()): Promise<RemovedBreakdownRow[]> {
    try {
      return (await ApiClient.request<RemovedBreakdownRow[] | null>(`${inventoryBase(shopId)}/removed/breakdown${remoteQuery(f, now)}`)) ?? [];
    } catch (e) {
      throw remoteFailure(REMOVED_TEXTS.breakdownFailed, e);
    }
  },

  async search(shopId: string, search: string | null, barcode: string | null = null): Promise<RemovalProduct[]> {
    try {
      return (await ApiClient.request<RemovalProduct[] | null>(`${inventoryBase(shopId)}/removed/search${queryOf({ search: search?.trim(), barcode: barcode?.trim() })}`)) ?? [];
    } catch (e) {
      throw remoteFailure(REMOVED_TEXTS.searchFailed, e);
    }
  },
};

const source = () => (isWebRuntime() ? RemovedItemListRemoteRepo : RemovedItemListLocalRepo);

/** The log as the screen reads it. `userId` is who acts, for the read right and the own-records limit. */
export const RemovedItemListDbRepo = {
  list: (shopId: string, f: RemovedItemFilters, page = 1, userId: string | null = null, now = Date.now()) => source().list(shopId, f, page, userId, now),
};

export const RemovedItemBreakdownDbRepo = {
  breakdown: (shopId: string, f: RemovedItemFilters, userId: string | null = null, now = Date.now()) => source().breakdown(shopId, f, userId, now),
};

export const RemovedItemSearchDbRepo = {
  search: (shopId: string, search: string | null, barcode: string | null = null) => source().search(shopId, search, barcode),
};
