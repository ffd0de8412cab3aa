// The rows a product's creation or edit writes, built from its arguments. Pure: ids and the time come
// from the caller, so a retried build gives the same rows only when the caller keeps its ids.
import type { Payload } from "../sync/localStore";
import type { AssetArgs, ExpiryGroup } from "./createArgs";

export type ProductRow = Payload & { id: string };

export interface StockKey {
  shopId: string;
  itemId: string;
  optionId: string | null;
  locationId: string;
  userId: string;
}

export interface OpeningStock {
  track_expiry: boolean;
  initial_qty: number | null;
  qtys_with_expiry: readonly ExpiryGroup[] | null;
}

/** One ledger entry and one batch per expiry group above 0, else one undated batch for a count above 0. */
export function openingStockRows(k: StockKey, s: OpeningStock, cost: number, newId: () => string): { ledger: ProductRow[]; batches: ProductRow[] } {
  const lots = s.track_expiry
    ? (s.qtys_with_expiry ?? []).filter((g) => g.qty > 0).map((g) => ({ qty: g.qty, day: g.expiry_date as string | null }))
    : (s.initial_qty ?? 0) > 0
      ? [{ qty: s.initial_qty!, day: null }]
      : [];
  const ledger: ProductRow[] = [];
  const batches: ProductRow[] = [];
  for (const lot of lots) {
    const ledgerId = newId();
    ledger.push({
      id: ledgerId, item_id: k.itemId, option_id: k.optionId, delta: lot.qty, location_id: k.locationId, shop_id: k.shopId,
      reason: "opening_stock", ref_type: null, ref_id: null, created_by: k.userId,
    });
    batches.push({
      id: newId(), shop_id: k.shopId, item_id: k.itemId, option_id: k.optionId, location_id: k.locationId, batch_source: "opening_stock",
      qty_initial: lot.qty, qty_remaining: lot.qty, cost, expiry_date: lot.day, source_ledger_id: ledgerId, created_by: k.userId,
    });
  }
  return { ledger, batches };
}

export function basePriceRow(id: string, shopId: string, itemId: string, optionId: string | null, measurementId: string, price: number | null, cost: number | null): ProductRow {
  return {
    id, item_id: itemId, option_id: optionId, selling_price: price ?? 0, cost_price: cost ?? 0, measurement_id: measurementId,
    is_base: 1, deleted_at: null, shop_id: shopId,
  };
}

export function barcodeRow(id: string, shopId: string, itemId: string, optionId: string | null, code: string, primary: boolean): ProductRow {
  return { id, item_id: itemId, option_id: optionId, barcode: code, is_primary: primary ? 1 : 0, shop_id: shopId, deleted_at: null };
}

export function assetRow(a: AssetArgs, position: number, itemId: string, shopId: string): ProductRow {
  const type = a.type ?? "image";
  return {
    id: a.id, type, sha256: a.sha256 ?? null, base_path: a.base_path ?? null, mime_type: a.mime_type ?? null, size_bytes: a.size_bytes ?? null,
    width: a.width ?? null, height: a.height ?? null, duration_ms: a.duration_ms ?? null, blurhash: a.blurhash ?? null, position,
    item_id: itemId, shop_id: shopId, is_primary: position === 0 && type === "image" ? 1 : 0,
  };
}
