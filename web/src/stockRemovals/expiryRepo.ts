// Where the expiring-stock list comes from: the till's own batches (with its unsent sales taken off)
// on the desktop, the server in a browser. Sort columns go through a fixed table; values are bound.
import { ApiClient } from "../api/client";
import { queryOf } from "../api/endpoints";
import { SQLite } from "../db/registry";
import { isWebRuntime, localFailure, pageOf, pageWindow, remoteFailure, type Page } from "../db/repo/conventions";
import { buildFts5MatchQuery } from "../db/search";
import {
  addDays,
  daysToExpiry,
  EXPIRY_HORIZON_DAYS,
  EXPIRY_ITEMS_PAGE_SIZE,
  localDay,
  urgencyOf,
  type ExpiryFilters,
  type ExpirySortCol,
  type Urgency,
} from "./expiryRules";
import { BarcodeForm } from "../products/barcodeForm";

export interface ExpiryItem {
  batchId: string;
  itemId: string;
  optionId: string | null;
  itemName: string;
  variantName: string | null;
  locationId: string;
  locationName: string | null;
  /** The product's primary barcode. */
  barcode: string | null;
  /** A barcode of the batch's variant other than the primary one. */
  variantBarcode: string | null;
  expiryDate: string;
  daysToExpiry: number;
  urgency: Urgency;
  qtyRemaining: number;
  qtyInitial: number;
  cost: number | null;
}

export const EXPIRY_LOAD_FAILED = "Couldn't load expiring stock";

const SORT_SQL: Record<ExpirySortCol, string> = {
  expiry_date: "substr(b.expiry_date, 1, 10)",
  cost: "COALESCE(b.cost, 0)",
  qty_remaining: "b.qty_remaining",
};

type Raw = Record<string, unknown>;
const num = (v: unknown): number => Number(v) || 0;
const textOrNull = (v: unknown): string | null => (typeof v === "string" && v !== "" ? v : null);

function itemOf(r: Raw, today: string): ExpiryItem {
  const expiryDate = String(r.expiry_date).slice(0, 10);
  const days = daysToExpiry(expiryDate, today);
  return {
    batchId: String(r.batch_id),
    itemId: String(r.item_id),
    optionId: textOrNull(r.option_id),
    itemName: String(r.item_name ?? ""),
    variantName: textOrNull(r.variant_name),
    locationId: String(r.location_id),
    locationName: textOrNull(r.location_name),
    barcode: textOrNull(r.barcode),
    variantBarcode: textOrNull(r.variant_barcode),
    expiryDate,
    daysToExpiry: days,
    urgency: urgencyOf(days),
    qtyRemaining: num(r.qty_remaining),
    qtyInitial: num(r.qty_initial),
    cost: r.cost == null ? null : num(r.cost),
  };
}

/** The list's statement: `text` adds the full-text hits (an expression that is empty filters nothing). */
function expirySql(text: boolean, f: ExpiryFilters): string {
  const dir = f.sortDir === "desc" ? "DESC" : "ASC";
  return `${text ? "WITH text_hits AS MATERIALIZED (SELECT inventory_id AS id, cached_bm25(inventory_fts, 'inventory_fts') AS score FROM inventory_fts WHERE inventory_fts MATCH :q)" : ""}
    SELECT b.id AS batch_id, b.item_id, b.option_id, b.location_id, b.expiry_date, b.qty_remaining, b.qty_initial, b.cost,
      i.name AS item_name, o.name AS variant_name, l.name AS location_name,
      (SELECT x.barcode FROM item_barcodes x WHERE x.shop_id = b.shop_id AND x.item_id = b.item_id AND x.option_id IS NULL
         AND x.is_primary = 1 AND x.deleted_at IS NULL ORDER BY x.created_at LIMIT 1) AS barcode,
      (SELECT x.barcode FROM item_barcodes x WHERE x.shop_id = b.shop_id AND b.option_id IS NOT NULL AND x.option_id = b.option_id
         AND x.is_primary = 0 AND x.deleted_at IS NULL ORDER BY x.created_at LIMIT 1) AS variant_barcode,
      (:code IS NOT NULL AND EXISTS (SELECT 1 FROM item_barcodes x WHERE x.shop_id = b.shop_id AND x.item_id = b.item_id
         AND (x.option_id IS NULL OR x.option_id = b.option_id) AND x.deleted_at IS NULL AND ${BarcodeForm.matches("x.barcode", ":code")})) AS barcode_hit,
      ${text ? "t.score" : "NULL"} AS text_score
    FROM stock_batches_effective b
    JOIN inventory i ON i.id = b.item_id AND i.deleted_at IS NULL
    LEFT JOIN item_options o ON o.id = b.option_id
    LEFT JOIN shop_locations l ON l.id = b.location_id
    ${text ? "LEFT JOIN text_hits t ON t.id = b.item_id" : ""}
    WHERE b.shop_id = :shop AND b.deleted_at IS NULL AND b.expiry_date IS NOT NULL AND b.expiry_date <> ''
      AND substr(b.expiry_date, 1, 10) <= :horizon
      AND (:expired_only = 0 OR substr(b.expiry_date, 1, 10) < :today)
      AND (:location IS NULL OR b.location_id = :location)
      AND (:in_stock = 0 OR b.qty_remaining > 0)
      AND (:code IS NULL OR barcode_hit = 1 ${text ? "OR t.id IS NOT NULL" : ""})
    ORDER BY barcode_hit DESC, COALESCE(text_score, 0) ASC, ${SORT_SQL[f.sortCol] ?? SORT_SQL.expiry_date} ${dir},
      substr(b.expiry_date, 1, 10) ASC, b.id ASC
    LIMIT :lim OFFSET :off`;
}

export const ExpiryItemsLocalPull = {
  async list(shopId: string, f: ExpiryFilters, page = 1, today = localDay()): Promise<Page<ExpiryItem>> {
    try {
      const db = await SQLite.getDb();
      const search = f.search.trim();
      const expression = search === "" ? "" : buildFts5MatchQuery(search);
      const win = pageWindow(page, EXPIRY_ITEMS_PAGE_SIZE)!;
      const rows = await db.query(expirySql(expression !== "", f), {
        shop: shopId,
        q: expression,
        // A search that is all punctuation has no words for the index, so only an exact barcode can match it.
        code: search === "" ? null : BarcodeForm.normal(search) || search,
        today,
        horizon: addDays(today, EXPIRY_HORIZON_DAYS),
        expired_only: f.expiredOnly ? 1 : 0,
        location: f.locationId,
        in_stock: f.inStockOnly ? 1 : 0,
        lim: win.limit,
        off: win.offset,
      });
      return pageOf(rows.map((r) => itemOf(r as Raw, today)), EXPIRY_ITEMS_PAGE_SIZE);
    } catch (e) {
      throw localFailure("ExpiryItemsPull.list", EXPIRY_LOAD_FAILED, e);
    }
  },
};

const shopBase = (shopId: string) => `/v1/shops/${encodeURIComponent(shopId)}/inventory`;

export const ExpiryItemsRemotePull = {
  async list(shopId: string, f: ExpiryFilters, page = 1, today = localDay()): Promise<Page<ExpiryItem>> {
    const query = queryOf({
      location_id: f.locationId,
      expired_only: f.expiredOnly ? "true" : null,
      in_stock_only: f.inStockOnly ? "true" : "false",
      search: f.search.trim(),
      sort_col: f.sortCol,
      sort_dir: f.sortDir,
      today,
      page,
      limit: EXPIRY_ITEMS_PAGE_SIZE,
    });
    try {
      const a = await ApiClient.request<Page<ExpiryItem> | null>(`${shopBase(shopId)}/expiry${query}`);
      return { data: a?.data ?? [], has_more: a?.has_more === true };
    } catch (e) {
      throw remoteFailure(EXPIRY_LOAD_FAILED, e);
    }
  },
};

/** The expiring list as the screen pulls it, page by page, from wherever this runtime reads. */
export const ExpiryItemsPull = {
  list(shopId: string, f: ExpiryFilters, page = 1, today = localDay()): Promise<Page<ExpiryItem>> {
    return (isWebRuntime() ? ExpiryItemsRemotePull : ExpiryItemsLocalPull).list(shopId, f, page, today);
  },
};
