// A product's stock views: its ledger with the balance after each entry, and its batches. The desktop
// reads the shop database (batches with this computer's unsent sales applied); the browser runtime
// reads the REST API. Page thread only; nothing kept.
import { ApiClient } from "../api/client";
import { useStartupStore } from "../app/startupStore";
import { ProductExtrasRemoteRepo } from "../catalogue/productExtrasRepo";
import { SQLite } from "../db/registry";
import { isWebRuntime, localRead, pageOf, pageWindow, remoteRead, type Page } from "../db/repo/conventions";
import { LEDGER_BALANCES, LEDGER_FIGURES, LEDGER_PAGE } from "./ledgerHistorySql";
import { balanceAsk, syncedLate } from "./runningBalance";
import { readBatch, StockServer, stockQuery } from "./stockServer";

export const STOCK_PAGE_SIZE = 20;
const DAY_MS = 86_400_000;

export interface StockLedgerFilters {
  shopId: string;
  itemId: string;
  /** Null: every variant. */
  optionId: string | null;
  /** Null: every location. */
  locationId: string | null;
  reasons: readonly string[];
  page: number;
}

export interface StockLedgerEntry {
  id: string;
  optionId: string | null;
  locationId: string;
  /** Only when no location is chosen. */
  locationName: string | null;
  delta: number;
  reason: string;
  userName: string | null;
  balanceAfter: number | null;
  occurredAt: string;
  /** When it was made: `made_at`, else `occurred_at`. */
  madeAt: string;
  syncedLate: boolean;
  unsent: boolean;
}

export interface StockLedgerFigures {
  /** Last 30 days. */
  qtyIn: number;
  qtyOut: number;
  /** Now, for the filters. */
  current: number;
}

export interface StockBatchFilters {
  shopId: string;
  itemId: string;
  optionId: string | null;
  locationId: string | null;
  sources: readonly string[];
  onlyRemaining: boolean;
  page: number;
}

export interface StockBatchRow {
  id: string;
  source: string;
  qtyInitial: number;
  /** With this computer's unsent sales taken off. */
  qtyRemaining: number;
  serverQtyRemaining: number;
  cost: number | null;
  expiryDate: string | null;
  reason: string | null;
  createdAt: string;
  sourceLedgerId: string | null;
  optionId: string | null;
  locationId: string;
  createdByName: string | null;
  locationName: string | null;
}

export interface StockBatchFigures {
  totalRemaining: number;
  /** Batches with stock left whose day falls within the next 30 days. */
  expiringSoon: number;
}

const str = (v: unknown): string | null => (v == null || v === "" ? null : String(v));
const num = (v: unknown): number => Number(v ?? 0) || 0;
const day = (ms: number) => new Date(ms).toISOString().slice(0, 10);

/** The fixed filter of both views; values are always bound. */
const KEY_FILTER = `shop_id = :shop AND item_id = :item AND deleted_at IS NULL
  AND (:option IS NULL OR option_id = :option) AND (:location IS NULL OR location_id = :location)`;

function ledgerRow(r: Record<string, unknown>, balances: Map<string, number>, withLocation: boolean): StockLedgerEntry {
  const id = String(r.id);
  const occurredAt = String(r.occurred_at ?? r.created_at ?? "");
  const madeAt = str(r.made_at);
  return {
    id, optionId: str(r.option_id), locationId: String(r.location_id ?? ""), locationName: withLocation ? str(r.location_name) : null,
    delta: num(r.delta), reason: String(r.reason ?? ""), userName: str(r.user_name ?? r.created_by_name),
    balanceAfter: balances.get(id) ?? (r.balance_after == null ? null : num(r.balance_after)),
    occurredAt, madeAt: madeAt ?? occurredAt, syncedLate: syncedLate(madeAt, occurredAt), unsent: r.sync_seq !== undefined && num(r.sync_seq) === 0,
  };
}

function batchRow(r: Record<string, unknown>, withLocation: boolean): StockBatchRow {
  return {
    id: String(r.id), source: String(r.batch_source ?? ""), qtyInitial: num(r.qty_initial), qtyRemaining: num(r.qty_remaining),
    serverQtyRemaining: num(r.server_qty_remaining ?? r.qty_remaining), cost: r.cost == null ? null : num(r.cost),
    expiryDate: str(r.expiry_date)?.slice(0, 10) ?? null, reason: str(r.reason), createdAt: String(r.created_at ?? ""),
    sourceLedgerId: str(r.source_ledger_id), optionId: str(r.option_id), locationId: String(r.location_id ?? ""),
    createdByName: str(r.created_by_name), locationName: withLocation ? str(r.location_name) : null,
  };
}

async function localLedger(f: StockLedgerFilters, now: number): Promise<Page<StockLedgerEntry> & { figures: StockLedgerFigures }> {
  const db = await SQLite.getDb();
  const key = { shop: f.shopId, item: f.itemId, option: f.optionId, location: f.locationId, reasons: f.reasons.length ? JSON.stringify(f.reasons) : null };
  const [figures] = await db.query(LEDGER_FIGURES, { ...key, since: new Date(now - 30 * DAY_MS).toISOString() });
  const w = pageWindow(f.page, STOCK_PAGE_SIZE)!;
  const rows = await db.query(LEDGER_PAGE, { ...key, since: new Date(now - 90 * DAY_MS).toISOString(), limit: w.limit, offset: w.offset });
  const ask = balanceAsk(rows.map((r) => ({
    id: String(r.id), optionId: (r.option_id as string | null) ?? null, locationId: String(r.location_id), delta: num(r.delta),
    balanceAfter: r.balance_after == null ? null : num(r.balance_after), entryNo: r.entry_no == null ? null : num(r.entry_no),
    occurredAt: String(r.occurred_at), createdAt: String(r.created_at), unsent: num(r.sync_seq) === 0,
  })));
  const balances = new Map<string, number>();
  if (ask) {
    for (const b of await db.query(LEDGER_BALANCES, { shop: f.shopId, item: f.itemId, ...ask })) balances.set(String(b.id), num(b.balance));
  }
  const page = pageOf(rows.map((r) => ledgerRow(r, balances, f.locationId === null)), STOCK_PAGE_SIZE);
  return { ...page, figures: { qtyIn: num(figures?.qty_in), qtyOut: num(figures?.qty_out), current: num(figures?.current) } };
}

async function localBatches(f: StockBatchFilters, now: number): Promise<Page<StockBatchRow> & { figures: StockBatchFigures }> {
  const db = await SQLite.getDb();
  const params = {
    shop: f.shopId, item: f.itemId, option: f.optionId, location: f.locationId, sources: f.sources.length ? JSON.stringify(f.sources) : null,
    onlyRemaining: f.onlyRemaining ? 1 : 0, today: day(now), soon: day(now + 30 * DAY_MS),
  };
  const where = `${KEY_FILTER} AND (:sources IS NULL OR batch_source IN (SELECT value FROM json_each(:sources)))
    AND (:onlyRemaining = 0 OR qty_remaining > 0)`;
  const [figures] = await db.query(
    `SELECT COALESCE(SUM(qty_remaining), 0) AS total,
       COALESCE(SUM(CASE WHEN qty_remaining > 0 AND expiry_date IS NOT NULL AND substr(expiry_date, 1, 10) BETWEEN :today AND :soon THEN 1 ELSE 0 END), 0) AS expiring
     FROM stock_batches_effective WHERE ${where}`,
    params,
  );
  const w = pageWindow(f.page, STOCK_PAGE_SIZE)!;
  const rows = await db.query(
    `SELECT b.*, u.full_name AS created_by_name, loc.name AS location_name
       FROM (SELECT * FROM stock_batches_effective WHERE ${where}) b
       LEFT JOIN users u ON u.id = b.created_by
       LEFT JOIN shop_locations loc ON loc.id = b.location_id
      ORDER BY (b.expiry_date IS NULL), b.expiry_date ASC, b.created_at DESC, b.id DESC
      LIMIT :limit OFFSET :offset`,
    { ...params, limit: w.limit, offset: w.offset },
  );
  const page = pageOf(rows.map((r) => batchRow(r, f.locationId === null)), STOCK_PAGE_SIZE);
  return { ...page, figures: { totalRemaining: num(figures?.total), expiringSoon: num(figures?.expiring) } };
}

export const StockDetailRepo = {
  /** A page of the product's ledger of the last 90 days (unsent entries first), with the figures; figures are null in the browser. */
  getStockLedger(f: StockLedgerFilters, now = Date.now()): Promise<Page<StockLedgerEntry> & { figures: StockLedgerFigures | null }> {
    if (isWebRuntime()) {
      return remoteRead("Error getting item stock ledger", async () => {
        const q = stockQuery({ option_id: f.optionId, location_id: f.locationId, reasons: f.reasons.join(",") || null, page: f.page, limit: STOCK_PAGE_SIZE });
        const { rows, hasMore } = await StockServer.page(f.shopId, f.itemId, "stock-ledger", q);
        return { data: rows.map((r) => ledgerRow(r as Record<string, unknown>, new Map(), f.locationId === null)), has_more: hasMore, figures: null };
      });
    }
    return localRead("StockDetailRepo.getStockLedger", "Error getting item stock ledger", () => localLedger(f, now));
  },

  /** A page of the product's batches, soonest expiry first, with the figures; figures are null in the browser. */
  getStockBatches(f: StockBatchFilters, now = Date.now()): Promise<Page<StockBatchRow> & { figures: StockBatchFigures | null }> {
    if (isWebRuntime()) {
      return remoteRead("Error getting item stock batches", async () => {
        const q = stockQuery({ option_id: f.optionId, location_id: f.locationId, sources: f.sources.join(",") || null, only_remaining: f.onlyRemaining, page: f.page, limit: STOCK_PAGE_SIZE });
        const { rows, hasMore } = await StockServer.page(f.shopId, f.itemId, "stock-batches", q);
        const data = rows.flatMap((r) => (readBatch(r) ? [batchRow(r as Record<string, unknown>, f.locationId === null)] : []));
        return { data, has_more: hasMore, figures: null };
      });
    }
    return localRead("StockDetailRepo.getStockBatches", "Error getting item stock batches", () => localBatches(f, now));
  },
};

export interface StockBatchKey {
  shopId: string;
  itemId: string;
  optionId: string | null;
  locationId: string | null;
}

/** One batch of the product as the batches view shows it, or null when it is gone. */
export function getStockBatch(k: StockBatchKey, batchId: string): Promise<StockBatchRow | null> {
  if (isWebRuntime()) {
    return remoteRead("Error getting item stock batches", async () => {
      const b = (await StockServer.list(k)).find((x) => x.id === batchId);
      return b ? { ...b, locationId: b.locationId ?? "", serverQtyRemaining: b.qtyRemaining, sourceLedgerId: null } : null;
    });
  }
  return localRead("StockDetailRepo.getStockBatch", "Error getting item stock batches", async () => {
    const db = await SQLite.getDb();
    const r = await db.queryOne(
      `SELECT b.*, u.full_name AS created_by_name, loc.name AS location_name
         FROM stock_batches_effective b
         LEFT JOIN users u ON u.id = b.created_by
         LEFT JOIN shop_locations loc ON loc.id = b.location_id
        WHERE b.id = :id AND b.shop_id = :shop AND b.item_id = :item AND b.deleted_at IS NULL`,
      { id: batchId, shop: k.shopId, item: k.itemId },
    );
    return r ? batchRow(r, true) : null;
  });
}

export interface StockAddFacts {
  hasVariants: boolean;
  /** Turned-on variants. */
  variants: Array<{ id: string; name: string }>;
  /** Live, unarchived locations. */
  locations: Array<{ id: string; name: string }>;
  /** The base cost. */
  defaultCost: number | null;
  /** Quantity on hand per variant and location: key `${optionId ?? ""}|${locationId}`. */
  onHand: Record<string, number>;
}

export const onHandKey = (optionId: string | null, locationId: string | null): string => `${optionId ?? ""}|${locationId ?? ""}`;

/**
 * What a browser's "Add stock" form knows of the product: the details give its variants and stock per
 * location (a variant's per location from the details at that location), the price tiers its base
 * cost, the start-up data the person's locations.
 */
const turnedOn = (variants: ReadonlyArray<{ id: string; name: string; isActive: boolean }>) =>
  variants.filter((v) => v.isActive).map((v) => ({ id: v.id, name: v.name }));

async function remoteAddFacts(shopId: string, itemId: string): Promise<StockAddFacts> {
  const locations = useStartupStore.getState().data?.locations ?? [];
  const [all, tiers, atLocations] = await Promise.all([
    ProductExtrasRemoteRepo.getProductExtraDetails(shopId, itemId, null),
    remoteRead("Error getting item stock batches", () =>
      ApiClient.request<unknown>(`/v1/shops/${encodeURIComponent(shopId)}/inventory/products/${encodeURIComponent(itemId)}/pricing`),
    ),
    Promise.all(locations.map((l) => ProductExtrasRemoteRepo.getProductExtraDetails(shopId, itemId, l.id))),
  ]);
  const base = (Array.isArray(tiers) ? (tiers as Array<Record<string, unknown>>) : []).find((t) => t.is_base === true || num(t.is_base) === 1);
  const onHand: Record<string, number> = {};
  for (const at of all?.stockByLocation ?? []) onHand[onHandKey(null, at.locationId)] = at.quantity;
  locations.forEach((l, i) => {
    for (const v of atLocations[i]?.variants ?? []) onHand[onHandKey(v.id, l.id)] = v.stock;
  });
  return {
    hasVariants: (all?.variants.length ?? 0) > 0,
    variants: turnedOn(all?.variants ?? []),
    locations,
    defaultCost: base && base.cost_price != null ? num(base.cost_price) : null,
    onHand,
  };
}

/** What the "Add stock" form needs of the product: the shop database, or the REST API in a browser. */
export function getStockAddFacts(shopId: string, itemId: string): Promise<StockAddFacts> {
  if (isWebRuntime()) return remoteAddFacts(shopId, itemId);
  return localRead("StockDetailRepo.getStockAddFacts", "Error getting item stock batches", async () => {
    const db = await SQLite.getDb();
    const [item] = await db.query(
      `SELECT i.has_options,
          (SELECT p.cost_price FROM item_pricing p WHERE p.item_id = i.id AND p.option_id IS NULL AND p.is_base = 1 AND p.deleted_at IS NULL LIMIT 1) AS cost
         FROM inventory i WHERE i.id = :item AND i.shop_id = :shop`,
      { shop: shopId, item: itemId },
    );
    const variants = await db.query(
      "SELECT id, name FROM item_options WHERE item_id = :item AND deleted_at IS NULL AND COALESCE(is_active, 1) = 1 ORDER BY name COLLATE NOCASE, id",
      { item: itemId },
    );
    const locations = await db.query(
      "SELECT id, name FROM shop_locations WHERE shop_id = :shop AND deleted_at IS NULL AND is_archived = 0 ORDER BY is_default DESC, name COLLATE NOCASE, id",
      { shop: shopId },
    );
    const balances = await db.query("SELECT option_id, location_id, quantity FROM stock_balance_lc WHERE shop_id = :shop AND item_id = :item", { shop: shopId, item: itemId });
    const onHand: Record<string, number> = {};
    for (const b of balances) onHand[onHandKey(str(b.option_id), str(b.location_id))] = num(b.quantity);
    return {
      hasVariants: num(item?.has_options) === 1,
      variants: variants.map((v) => ({ id: String(v.id), name: String(v.name ?? "") })),
      locations: locations.map((l) => ({ id: String(l.id), name: String(l.name ?? "") })),
      defaultCost: item?.cost == null ? null : num(item.cost),
      onHand,
    };
  });
}

export type StockChoices = Pick<StockAddFacts, "variants" | "locations">;

/**
 * The stock panel's variant and location choices. A browser has no shop database: the turned-on
 * variants come from the product's details and the locations from the person's start-up data.
 */
export async function getStockChoices(shopId: string, itemId: string): Promise<StockChoices> {
  if (!isWebRuntime()) return getStockAddFacts(shopId, itemId);
  const details = await ProductExtrasRemoteRepo.getProductExtraDetails(shopId, itemId, null);
  return { variants: turnedOn(details?.variants ?? []), locations: useStartupStore.getState().data?.locations ?? [] };
}
