// The shop's rows a product write reads and writes: the product, its location, brand and category, the
// barcodes other products hold, base prices, opening stock with its ledger entries, and photos. Every
// helper writes through the caller's one commit.

import { randomUUID } from "node:crypto";
import { ApiFail } from "../http.js";
import type { RestContext } from "../rest.js";
import { serverColumns } from "../saleEffects.js";
import type { Row, Writer } from "../store.js";
import { bad, id, list, optId, type Json, type Stock } from "./productBody.js";
import { normalBarcode, sameBarcode, takenByText } from "../barcodeForm.js";

const MAX_PHOTOS = 5;

export const live = (r: Row | null): r is Row => r != null && r.deleted_at == null;

export function itemOf(c: RestContext, shopId: string): Row {
  const item = c.dev.store.getRow("inventory", c.params.item!);
  if (!live(item) || item.shop_id !== shopId) throw new ApiFail(404, "not_found", "Item not found");
  return item;
}

export function locationOf(c: RestContext, shopId: string, v: unknown): string {
  const locationId = id(v, "location_id");
  const l = c.dev.store.getRow("shop_locations", locationId);
  if (!live(l) || l.shop_id !== shopId) throw bad("Unknown location");
  return locationId;
}

/** A brand or category id of the shop, or null. */
export function ownRow(c: RestContext, shopId: string, table: string, v: unknown, what: string): string | null {
  const rowId = optId(v, what);
  if (rowId === null) return null;
  const r = c.dev.store.getRow(table, rowId);
  if (!live(r) || r.shop_id !== shopId) throw bad(`Unknown ${what}`);
  return rowId;
}

/**
 * Refuses codes repeated among themselves or held by a live barcode of another product of the shop,
 * naming what holds the code as a look-up of its spelling names it (as a refused push does).
 */
export function refuseTakenBarcodes(c: RestContext, shopId: string, itemId: string, codes: string[]): void {
  const asked = new Set<string>();
  for (const code of codes) {
    if (asked.has(normalBarcode(code))) throw bad(`${code} is on this product twice`);
    asked.add(normalBarcode(code));
  }
  // A code the product already holds as written is not given again: shops kept before the barcode
  // form was the rule may hold it in another spelling on another product, and an edit that leaves it
  // alone must save. Only new or changed codes are judged.
  const rows = c.dev.store.allRows("item_barcodes").filter((b) => b.shop_id === shopId && live(b));
  const held = new Set(rows.filter((b) => b.item_id === itemId).map((b) => String(b.barcode)));
  for (const code of codes) {
    if (held.has(code)) continue;
    const others = rows.filter((b) => b.item_id !== itemId && sameBarcode(b.barcode, code));
    if (others.length === 0) continue;
    const key = (b: Row) => `${String(b.item_id)}/${String(b.option_id ?? "")}`;
    throw new ApiFail(409, "duplicate_barcode", `${code} already belongs to ${takenByText(others, code, key, (b) => holderName(c, b))}`);
  }
}

/** "Product" or "Product · Variant" of a barcode row. */
function holderName(c: RestContext, b: Row): string {
  const item = c.dev.store.getRow("inventory", String(b.item_id));
  const option = b.option_id == null ? null : c.dev.store.getRow("item_options", String(b.option_id));
  return item ? (option ? `${String(item.name)} · ${String(option.name)}` : String(item.name)) : "another product";
}

/** Live base price rows of the item by variant ("" for the product's own), oldest first. */
export function basePrices(c: RestContext, itemId: string, measurementId: string): Map<string, string> {
  const out = new Map<string, string>();
  const rows = c.dev.store
    .allRows("item_pricing")
    .filter((p) => live(p) && p.item_id === itemId && Number(p.is_base) === 1 && p.measurement_id === measurementId)
    .sort((a, b) => String(a.created_at ?? "").localeCompare(String(b.created_at ?? "")));
  for (const p of rows) {
    const key = String(p.option_id ?? "");
    if (!out.has(key)) out.set(key, String(p.id));
  }
  return out;
}

export interface Place {
  shopId: string;
  itemId: string;
  userId: string;
  locationId: string | null;
}

/** One ledger entry and one batch per expiry day, else one undated batch; the batch costs `cost`. */
export function writeOpeningStock(c: RestContext, w: Writer, p: Place, optionId: string | null, s: Stock, cost: number): void {
  const lots = s.trackExpiry ? s.groups.filter((g) => g.qty > 0) : s.qty > 0 ? [{ day: null as string | null, qty: s.qty }] : [];
  for (const lot of lots) {
    if (!p.locationId) throw bad("location_id is required for opening stock");
    const ledger: Row = {
      id: randomUUID(), shop_id: p.shopId, item_id: p.itemId, option_id: optionId, location_id: p.locationId, delta: lot.qty,
      reason: "opening_stock", ref_type: null, ref_id: null, created_by: p.userId, occurred_at: c.dev.store.nowIso(),
    };
    w.upsert("stock_ledger", { ...ledger, ...serverColumns(c.dev.store, w, "stock_ledger", ledger, null) });
    w.upsert("stock_batches", {
      id: randomUUID(), shop_id: p.shopId, item_id: p.itemId, option_id: optionId, location_id: p.locationId, batch_source: "opening_stock",
      qty_initial: lot.qty, qty_remaining: lot.qty, cost, expiry_date: lot.day, source_ledger_id: ledger.id, created_by: p.userId,
    });
  }
}

export function basePriceRow(p: Place, optionId: string | null, measurementId: string, price: number, cost: number): Row {
  return {
    id: randomUUID(), shop_id: p.shopId, item_id: p.itemId, option_id: optionId, measurement_id: measurementId, multiplier: 1,
    selling_price: price, cost_price: cost, is_base: 1, deleted_at: null,
  };
}

export function barcodeRow(p: Place, rowId: string, optionId: string | null, code: string, primary: boolean): Row {
  return { id: rowId, shop_id: p.shopId, item_id: p.itemId, option_id: optionId, barcode: code, is_primary: primary ? 1 : 0, deleted_at: null };
}

const ASSET_FIELDS = ["sha256", "base_path", "mime_type", "size_bytes", "width", "height", "duration_ms", "blurhash"] as const;

/** Photos, and with `withVideo` (a new product's list) at most one video beside them. */
export function readAssets(v: unknown, withVideo = false): Json[] {
  const assets = list(v, "assets");
  const videos = assets.filter((a) => a.type === "video").length;
  if (videos > (withVideo ? 1 : 0)) throw bad(withVideo ? "At most one video" : "Videos are recorded on their own");
  if (assets.length - videos > MAX_PHOTOS) throw bad(`At most ${MAX_PHOTOS} photos`);
  return assets.map((a, i) => ({ ...a, id: id(a.id, `assets[${i}].id`) }));
}

/** Each asset's position: photos 0, 1, … in list order, the video 0. */
export function assetPositions(assets: readonly Json[]): number[] {
  let photo = 0;
  return assets.map((a) => (a.type === "video" ? 0 : photo++));
}

export function assetRow(p: Place, a: Json, position: number): Row {
  const type = a.type === "video" ? "video" : "image";
  const row: Row = { id: a.id, shop_id: p.shopId, item_id: p.itemId, type, position, is_primary: position === 0 && type === "image" ? 1 : 0, deleted_at: null };
  for (const f of ASSET_FIELDS) if (a[f] !== undefined) row[f] = a[f];
  return row;
}

/** The photo list as sent: stored photos move, new ones need their file, those left out are removed. */
export function writePhotos(c: RestContext, w: Writer, p: Place, assets: Json[]): void {
  const kept = new Set(assets.map((a) => String(a.id)));
  assets.forEach((a, i) => {
    const current = c.dev.store.getRow("product_assets", String(a.id));
    if (current && current.item_id !== p.itemId) throw new ApiFail(409, "id_conflict", "A photo id is already in use");
    if (!current && typeof a.base_path !== "string") throw bad(`assets[${i}].base_path is required for a new photo`);
    w.upsert("product_assets", current ? { id: a.id, position: i, is_primary: i === 0 ? 1 : 0, deleted_at: null } : assetRow(p, a, i));
  });
  for (const r of c.dev.store.allRows("product_assets")) {
    if (r.item_id === p.itemId && live(r) && r.type !== "video" && !kept.has(String(r.id))) w.upsert("product_assets", { id: r.id, deleted_at: c.dev.store.nowIso() });
  }
}
