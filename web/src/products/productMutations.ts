// Creating and editing a product: the write sets on the shop database (one write-path transaction each,
// so the product and its companions commit together with their outbox rows) and the REST calls of the
// browser runtime. Page thread only; no state.
import { ApiClient } from "../api/client";
import { ApiError, AppError, failedBecause } from "../api/errors";
import { EnsureLocalArgsRepo } from "../db/repo/guards";
import { isWebRuntime } from "../db/repo/conventions";
import { SQLite } from "../db/registry";
import type { HostDbAdapter } from "../db/host";
import { log } from "../log";
import type { Writer } from "../sync/localStore";
import { BarcodeForm } from "./barcodeForm";
import { toCreateBody, type CreateArgs } from "./createArgs";
import type { EditArgs } from "./editArgs";
import { ProductFormIds, UNIQUE_BARCODE_INDEX } from "./formTypes";
import { assetRow, barcodeRow, basePriceRow, openingStockRows, type ProductRow } from "./productRows";

export interface ProductSeams {
  newId(): string;
  now(): Date;
}

const DEFAULT_SEAMS: ProductSeams = { newId: () => ProductFormIds.next(), now: () => new Date() };

export interface SaveResult {
  id: string;
  /** Parts saved after the product that did not go through ("categories", "photos"); the product stays. */
  failed: string[];
}

const shopPath = (shopId: string) => `/v1/shops/${encodeURIComponent(shopId)}`;

/** The shop's base measurement: the first live system measurement marked as base. */
async function baseMeasurement(db: HostDbAdapter, shopId: string): Promise<string> {
  const rows = await db.query(
    "SELECT id FROM measurements WHERE is_system = 1 AND base = 1 AND deleted_at IS NULL AND (shop_id IS NULL OR shop_id = ?) ORDER BY created_at, id LIMIT 1",
    [shopId],
  );
  const id = rows[0]?.id;
  if (typeof id !== "string" || id === "") throw new AppError("Base measurement not found", "DB_ERROR");
  return id;
}

async function writeAll(w: Writer, shopId: string, table: string, rows: readonly ProductRow[], isNew: boolean): Promise<void> {
  for (const row of rows) await w.write({ shopId, tableName: table, operation: "upsert", rowId: row.id, payload: row, isNew });
}

/** Every row of a new product, in the tables' write order. */
export function createRows(a: CreateArgs, measurementId: string, newId: () => string): Record<string, ProductRow[]> {
  const shop = a.p_shop_id;
  const item = a.p_item_id;
  const user = a.p_user_id;
  const rows: Record<string, ProductRow[]> = {
    inventory: [{
      id: item, name: a.p_name, description: a.p_description, brand_id: a.p_brand_id, tax_rate: a.p_tax_rate, tax_mode: a.p_tax_mode,
      shop_id: shop, has_options: a.p_has_options, low_stock_alert: a.p_low_stock_alert, specs: a.p_specs, notes: a.p_notes,
      updated_by: user, created_by: user,
    }],
    product_assets: a.p_assets.map((x, i) => assetRow(x, x.position ?? i, item, shop)),
    item_options: [],
    item_barcodes: [],
    item_pricing: [],
    stock_ledger: [],
    stock_batches: [],
    item_category_lists: [],
  };
  const stock = (optionId: string | null, s: Parameters<typeof openingStockRows>[1], cost: number) => {
    const r = openingStockRows({ shopId: shop, itemId: item, optionId, locationId: a.p_location_id, userId: user }, s, cost, newId);
    rows.stock_ledger!.push(...r.ledger);
    rows.stock_batches!.push(...r.batches);
  };
  if (!a.p_variants) {
    rows.item_pricing!.push(basePriceRow(newId(), shop, item, null, measurementId, a.p_selling_price, a.p_cost_price));
    stock(null, { track_expiry: a.p_track_expiry === 1, initial_qty: a.p_initial_qty, qtys_with_expiry: a.p_qtys_with_expiry }, a.p_cost_price ?? 0);
  } else {
    for (const v of a.p_variants) {
      rows.item_options!.push({ id: v.id, name: v.name, shop_id: shop, item_id: item, option_type: v.variant_type, updated_by: user });
      if (v.barcode) rows.item_barcodes!.push(barcodeRow(newId(), shop, item, v.id, v.barcode, true));
      stock(v.id, v, v.cost_price);
      rows.item_pricing!.push(basePriceRow(newId(), shop, item, v.id, measurementId, v.selling_price, v.cost_price));
    }
  }
  for (const b of a.p_barcodes) rows.item_barcodes!.push(barcodeRow(newId(), shop, item, null, b.barcode, b.is_primary));
  if (a.p_category_id) rows.item_category_lists!.push({ id: newId(), shop_id: shop, item_id: item, category_id: a.p_category_id, deleted_at: null });
  return rows;
}

async function createLocal(a: CreateArgs, seams: ProductSeams): Promise<string> {
  const userId = EnsureLocalArgsRepo.ensureId(a.p_user_id);
  const store = SQLite.getLocalStore();
  await EnsureLocalArgsRepo.ensurePermissions({ resource: "inventory", action: "CREATE", shopId: a.p_shop_id, userId }, store.db);
  const rows = createRows(a, await baseMeasurement(store.db, a.p_shop_id), seams.newId);
  // The product is written whole or not at all: a product without its price or stock would sell at 0.
  await store.transaction(async (w) => {
    for (const [table, list] of Object.entries(rows)) await writeAll(w, a.p_shop_id, table, list, true);
  });
  return a.p_item_id;
}

interface CurrentRows {
  basePrices: Map<string, string>;
  variantBarcodes: Map<string, { id: string; barcode: string }>;
  primaryProductBarcodes: string[];
}

const NO_OPTION = "\u0000";

async function currentRows(db: HostDbAdapter, a: EditArgs, measurementId: string): Promise<CurrentRows> {
  const prices = await db.query(
    "SELECT id, option_id FROM item_pricing WHERE item_id = ? AND shop_id = ? AND is_base = 1 AND measurement_id = ? AND deleted_at IS NULL ORDER BY created_at, rowid",
    [a.p_item_id, a.p_shop_id, measurementId],
  );
  const barcodes = await db.query(
    "SELECT id, option_id, barcode, is_primary FROM item_barcodes WHERE item_id = ? AND shop_id = ? AND deleted_at IS NULL ORDER BY created_at, rowid",
    [a.p_item_id, a.p_shop_id],
  );
  const basePrices = new Map<string, string>();
  for (const p of prices) {
    const key = (p.option_id as string | null) ?? NO_OPTION;
    if (!basePrices.has(key)) basePrices.set(key, String(p.id));
  }
  const variantBarcodes = new Map<string, { id: string; barcode: string }>();
  for (const b of barcodes) {
    if (b.option_id != null && !variantBarcodes.has(String(b.option_id))) variantBarcodes.set(String(b.option_id), { id: String(b.id), barcode: String(b.barcode) });
  }
  const primaryProductBarcodes = barcodes.filter((b) => b.option_id == null && Number(b.is_primary) === 1).map((b) => String(b.id));
  return { basePrices, variantBarcodes, primaryProductBarcodes };
}

async function editLocal(a: EditArgs, seams: ProductSeams): Promise<void> {
  const userId = EnsureLocalArgsRepo.ensureId(a.p_user_id);
  const store = SQLite.getLocalStore();
  await EnsureLocalArgsRepo.ensurePermissions({ resource: "inventory", action: "UPDATE", shopId: a.p_shop_id, userId }, store.db);
  const measurementId = await baseMeasurement(store.db, a.p_shop_id);
  const now = seams.now().toISOString();
  const cur = await currentRows(store.db, a, measurementId);
  const shop = a.p_shop_id;
  const item = a.p_item_id;
  const t: Record<string, Array<{ row: ProductRow; isNew: boolean }>> = {
    inventory: [], item_options: [], item_pricing: [], item_barcodes: [], stock_ledger: [], stock_batches: [],
  };
  const add = (table: string, row: ProductRow, isNew = false) => t[table]!.push({ row, isNew });

  if (a.p_item) {
    const p = a.p_item;
    add("inventory", {
      id: item, name: p.name ?? "", description: p.description, brand_id: p.brandId, tax_rate: p.taxRate ?? 0, tax_mode: p.taxMode ?? "",
      low_stock_alert: p.lowStockAlert ?? 3, specs: p.specs, notes: p.notes, updated_by: userId,
    });
  }
  const prices = new Map((a.p_prices ?? []).map((p) => [p.option_id ?? NO_OPTION, p]));
  for (const v of a.p_variants ?? []) {
    if (v.isNew) {
      add("item_options", { id: v.id, name: v.name, shop_id: shop, item_id: item, option_type: v.variant_type, updated_by: userId }, true);
      if (v.barcode) add("item_barcodes", barcodeRow(seams.newId(), shop, item, v.id, v.barcode, true), true);
      const s = openingStockRows(
        { shopId: shop, itemId: item, optionId: v.id, locationId: a.p_location_id, userId },
        { track_expiry: v.track_expiry === true, initial_qty: v.initial_qty ?? 0, qtys_with_expiry: v.qtys_with_expiry ?? [] },
        v.cost_price, seams.newId,
      );
      for (const r of s.ledger) add("stock_ledger", r, true);
      for (const r of s.batches) add("stock_batches", r, true);
      if (!prices.has(v.id)) prices.set(v.id, { option_id: v.id, selling_price: v.selling_price, cost_price: v.cost_price });
      continue;
    }
    add("item_options", { id: v.id, name: v.name, option_type: v.variant_type, updated_by: userId });
    const current = cur.variantBarcodes.get(v.id);
    // A variant's code is rewritten only when it is another code: the spelling stored stays its own.
    if (current && v.barcode && BarcodeForm.normal(current.barcode) !== BarcodeForm.normal(v.barcode)) add("item_barcodes", { id: current.id, barcode: v.barcode, is_primary: 1, deleted_at: null });
    else if (current && !v.barcode) add("item_barcodes", { id: current.id, deleted_at: now });
    else if (!current && v.barcode) add("item_barcodes", barcodeRow(seams.newId(), shop, item, v.id, v.barcode, true), true);
  }
  for (const [key, p] of prices) {
    const existing = cur.basePrices.get(key);
    if (existing) add("item_pricing", { id: existing, selling_price: p.selling_price, cost_price: p.cost_price });
    else add("item_pricing", basePriceRow(seams.newId(), shop, item, p.option_id, measurementId, p.selling_price, p.cost_price), true);
  }
  const sent = a.p_barcodes ?? [];
  // One primary per product: the others step down before the new one is written.
  const primaries = new Set(sent.filter((b) => b.is_primary && !b.deleted).map((b) => b.id));
  if (primaries.size > 0) {
    for (const id of cur.primaryProductBarcodes) if (!primaries.has(id)) t.item_barcodes!.unshift({ row: { id, is_primary: 0 }, isNew: false });
  }
  for (const b of sent) {
    add("item_barcodes", {
      ...barcodeRow(b.id, shop, item, null, b.barcode, b.is_primary && !b.deleted),
      deleted_at: b.deleted ? now : null,
    });
  }
  await store.transaction(async (w) => {
    for (const [table, list] of Object.entries(t)) {
      for (const { row, isNew } of list) await w.write({ shopId: shop, tableName: table, operation: "upsert", rowId: row.id, payload: row, isNew });
    }
  });
}

async function local<T>(what: "creating" | "editing", run: () => Promise<T>): Promise<T> {
  try {
    return await run();
  } catch (e) {
    if (e instanceof AppError) throw e;
    log.error(`Error ${what} product`, e);
    throw failedBecause(`Error ${what} product`, "DB_ERROR", e);
  }
}

export const ProductMutationsRepo = {
  async create(a: CreateArgs, seams: ProductSeams = DEFAULT_SEAMS): Promise<string> {
    if (isWebRuntime()) {
      const answer = await ApiClient.request<{ id?: string } | null>(`${shopPath(a.p_shop_id)}/inventory/products`, { method: "POST", body: toCreateBody(a) }).catch((e) => {
        // A barcode another product holds is a refusal the person can fix, not a save to try again: the
        // server names the product holding it, or a database names its index.
        const taken = ApiError.codeOf(e) === "duplicate_barcode" || (ApiError.is(e) && e instanceof Error && e.message.includes(UNIQUE_BARCODE_INDEX));
        if (taken && e instanceof Error) throw new AppError(e.message, "DB_ERROR", e);
        return null;
      });
      if (!answer || typeof answer.id !== "string") throw new AppError("We encountered an error while creating the product. Please try again.", "CREATE_PRODUCT_ERROR");
      return answer.id;
    }
    return local("creating", () => createLocal(a, seams));
  },

  /**
   * The edit's rows. On the desktop the photos go to the server after the rows, never through the shop
   * database; a refusal there leaves the saved edit and reports "photos" as failed.
   */
  async edit(a: EditArgs, seams: ProductSeams = DEFAULT_SEAMS): Promise<SaveResult> {
    if (isWebRuntime()) {
      const body = {
        item: a.p_item && { ...a.p_item, name: a.p_item.name ?? "", description: a.p_item.description ?? "", specs: a.p_item.specs ?? "", notes: a.p_item.notes ?? "" },
        prices: a.p_prices, variants: a.p_variants?.map(({ isNew, ...v }) => ({ ...v, is_new: isNew })) ?? null, assets: a.p_assets,
        location_id: a.p_location_id, barcodes: a.p_barcodes,
      };
      try {
        await ApiClient.request(`${shopPath(a.p_shop_id)}/inventory/products/${encodeURIComponent(a.p_item_id)}`, { method: "PATCH", body });
      } catch (e) {
        throw failedBecause("Failed to update inventory", "DB_ERROR", e);
      }
      return { id: a.p_item_id, failed: [] };
    }
    await local("editing", () => editLocal(a, seams));
    const photosSaved = await ProductMutationsRepo.syncPhotos(a);
    return { id: a.p_item_id, failed: photosSaved ? [] : ["photos"] };
  },

  /** The photos of an edit made on the desktop, sent to the server; false (and logged) when that failed. */
  async syncPhotos(a: EditArgs): Promise<boolean> {
    if (!a.p_assets) return true;
    const assets = a.p_assets.map((x) => ({
      id: x.id, position: x.position, type: x.type ?? "image", sha256: x.sha256 ?? null, base_path: x.base_path ?? null, mime_type: x.mime_type ?? null,
      size_bytes: x.size_bytes ?? null, width: x.width ?? null, height: x.height ?? null, duration_ms: x.duration_ms ?? null, blurhash: x.blurhash ?? null,
    }));
    try {
      await ApiClient.request(`${shopPath(a.p_shop_id)}/inventory/products/${encodeURIComponent(a.p_item_id)}/assets`, { method: "POST", body: { assets } });
      return true;
    } catch (e) {
      log.error("Product photos were not saved", e);
      return false;
    }
  },
};
