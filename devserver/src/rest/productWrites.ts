// A product written from a browser: its creation with variants, barcodes, base prices, opening stock
// and first category; its edit; the product as an edit starts from; and the switches (on/off, a
// variant on/off, online or not). Each write is one commit of the shop store, so tills get every row
// of it together through the change feed. The till draws the product's id and its new variants' ids:
// a create sent again after a lost answer names the product the shop already holds, and is answered
// with it instead of making a second copy.

import { randomUUID } from "node:crypto";
import { ApiFail } from "../http.js";
import type { Answer, RestContext, RestRoute } from "../rest.js";
import { obj, shopOf } from "../restArgs.js";
import { shopWithRight } from "../restRights.js";
import { serverColumns } from "../saleEffects.js";
import type { Row, Writer } from "../store.js";
import { baseMeasurement } from "./productImport.js";
import { convertToVariants } from "./products.js";

type Json = Record<string, unknown>;

const READ = 1;
const CREATE = 2;
const UPDATE = 4;
const MAX_MONEY = 100000000;
const MAX_QTY = 100000;
const MAX_NAME = 120;
const MAX_TEXT = 500;
const MAX_BARCODE = 120;
const MAX_LIST = 500;
const MAX_PHOTOS = 5;
const MAX_BARCODES = 5;
const TAX_MODES = ["inclusive", "exclusive", "none", "global"];
const DAY = /^\d{4}-\d{2}-\d{2}$/;
// The name a real database gives the shop's one-owner-per-barcode rule; the page explains it by name.
const BARCODE_INDEX = "item_barcodes_shop_barcode_unique_idx";

const live = (r: Row | null): r is Row => r != null && r.deleted_at == null;
const bad = (message: string) => new ApiFail(400, "bad_request", message);

// ---- reading the body -------------------------------------------------------------------------

function list(v: unknown, what: string): Json[] {
  if (v == null) return [];
  if (!Array.isArray(v) || v.some((x) => typeof x !== "object" || x === null || Array.isArray(x))) throw bad(`${what} must be a list of objects`);
  if (v.length > MAX_LIST) throw bad(`At most ${MAX_LIST} ${what}`);
  return v as Json[];
}

function id(v: unknown, what: string): string {
  if (typeof v !== "string" || v.trim() === "" || v.length > 100) throw bad(`${what} must be an id`);
  return v;
}

const optId = (v: unknown, what: string): string | null => (v == null || v === "" ? null : id(v, what));

function optText(v: unknown, what: string, max: number): string | null {
  if (v == null) return null;
  if (typeof v !== "string") throw bad(`${what} must be text`);
  const t = v.trim();
  if (t.length > max) throw bad(`${what} can be at most ${max} characters`);
  return t === "" ? null : t;
}

function name(v: unknown, what: string): string {
  const t = optText(v, what, MAX_NAME);
  if (t === null) throw bad(`${what} is required`);
  return t;
}

function amount(v: unknown, what: string, max = MAX_MONEY): number {
  if (v == null) return 0;
  if (typeof v !== "number" || !Number.isFinite(v) || v < 0 || v > max) throw bad(`${what} must be a number from 0 to ${max}`);
  return v;
}

function whole(v: unknown, what: string): number {
  const n = amount(v, what, MAX_QTY);
  if (!Number.isInteger(n)) throw bad(`${what} must be a whole number`);
  return n;
}

function taxMode(v: unknown): string {
  if (v == null || v === "") return "global";
  if (typeof v !== "string" || !TAX_MODES.includes(v)) throw bad(`tax_mode must be one of ${TAX_MODES.join(", ")}`);
  return v;
}

interface Stock {
  trackExpiry: boolean;
  qty: number;
  groups: Array<{ day: string; qty: number }>;
}

function stock(b: Json, what: string): Stock {
  const trackExpiry = b.track_expiry === true || b.track_expiry === 1;
  const groups = list(b.qtys_with_expiry, `${what}.qtys_with_expiry`).map((g, i) => {
    const at = `${what}.qtys_with_expiry[${i}]`;
    if (typeof g.expiry_date !== "string" || !DAY.test(g.expiry_date) || Number.isNaN(Date.parse(g.expiry_date))) throw bad(`${at}.expiry_date must be a day like 2026-12-31`);
    return { day: g.expiry_date, qty: whole(g.qty, `${at}.qty`) };
  });
  return { trackExpiry, qty: trackExpiry ? 0 : whole(b.initial_qty, `${what}.initial_qty`), groups: trackExpiry ? groups : [] };
}

const hasStock = (s: Stock) => s.qty > 0 || s.groups.some((g) => g.qty > 0);

function barcodeText(v: unknown, what: string): string {
  const t = optText(v, what, MAX_BARCODE);
  if (t === null) throw bad(`${what} is required`);
  return t;
}

// ---- the shop's rows --------------------------------------------------------------------------

function itemOf(c: RestContext, shopId: string): Row {
  const item = c.dev.store.getRow("inventory", c.params.item!);
  if (!live(item) || item.shop_id !== shopId) throw new ApiFail(404, "not_found", "Item not found");
  return item;
}

function locationOf(c: RestContext, shopId: string, v: unknown): string {
  const locationId = id(v, "location_id");
  const l = c.dev.store.getRow("shop_locations", locationId);
  if (!live(l) || l.shop_id !== shopId) throw bad("Unknown location");
  return locationId;
}

/** A brand or category id of the shop, or null. */
function ownRow(c: RestContext, shopId: string, table: string, v: unknown, what: string): string | null {
  const rowId = optId(v, what);
  if (rowId === null) return null;
  const r = c.dev.store.getRow(table, rowId);
  if (!live(r) || r.shop_id !== shopId) throw bad(`Unknown ${what}`);
  return rowId;
}

/** Refuses codes repeated among themselves or held by a live barcode of another product of the shop. */
function refuseTakenBarcodes(c: RestContext, shopId: string, itemId: string, codes: string[]): void {
  const asked = new Set<string>();
  for (const code of codes) {
    if (asked.has(code)) throw bad(`${code} is on this product twice`);
    asked.add(code);
  }
  const taken = c.dev.store
    .allRows("item_barcodes")
    .find((b) => b.shop_id === shopId && live(b) && b.item_id !== itemId && asked.has(String(b.barcode)));
  if (taken) throw new ApiFail(409, "duplicate_barcode", `duplicate key value violates unique constraint "${BARCODE_INDEX}" (${String(taken.barcode)})`);
}

/** Live base price rows of the item by variant ("" for the product's own), oldest first. */
function basePrices(c: RestContext, itemId: string, measurementId: string): Map<string, string> {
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

interface Place {
  shopId: string;
  itemId: string;
  userId: string;
  locationId: string | null;
}

/** One ledger entry and one batch per expiry day, else one undated batch; the batch costs `cost`. */
function writeOpeningStock(c: RestContext, w: Writer, p: Place, optionId: string | null, s: Stock, cost: number): void {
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

function basePriceRow(p: Place, optionId: string | null, measurementId: string, price: number, cost: number): Row {
  return {
    id: randomUUID(), shop_id: p.shopId, item_id: p.itemId, option_id: optionId, measurement_id: measurementId, multiplier: 1,
    selling_price: price, cost_price: cost, is_base: 1, deleted_at: null,
  };
}

function barcodeRow(p: Place, rowId: string, optionId: string | null, code: string, primary: boolean): Row {
  return { id: rowId, shop_id: p.shopId, item_id: p.itemId, option_id: optionId, barcode: code, is_primary: primary ? 1 : 0, deleted_at: null };
}

// ---- create -----------------------------------------------------------------------------------

interface NewVariant {
  id: string;
  name: string;
  type: string;
  barcode: string | null;
  cost: number;
  price: number;
  stock: Stock;
}

function readNewVariant(v: Json, at: string): NewVariant {
  return {
    id: v.id == null ? randomUUID() : id(v.id, `${at}.id`), name: name(v.name, `${at}.name`),
    type: optText(v.variant_type, `${at}.variant_type`, 40) ?? "custom", barcode: optText(v.barcode, `${at}.barcode`, MAX_BARCODE),
    cost: amount(v.cost_price, `${at}.cost_price`), price: amount(v.selling_price, `${at}.selling_price`), stock: stock(v, at),
  };
}

function refuseRepeatedNames(variants: Array<{ name: string }>): void {
  const seen = new Set<string>();
  for (const v of variants) {
    const k = v.name.toLowerCase();
    if (seen.has(k)) throw bad(`There's already a variant called ${v.name}`);
    seen.add(k);
  }
}

function createProduct(c: RestContext): Answer {
  const shopId = shopWithRight(c, "inventory", CREATE);
  const store = c.dev.store;
  const b = obj(c.body);
  const itemId = id(b.id, "id");
  const productName = name(b.name, "name");
  const held = store.getRow("inventory", itemId);
  if (held) {
    // The same create sent again: the product is already the shop's.
    if (held.shop_id === shopId && String(held.name ?? "").trim().toLowerCase() === productName.toLowerCase()) return { id: itemId };
    throw new ApiFail(409, "id_conflict", "This product id is already in use");
  }
  const hasOptions = b.has_options === true || b.has_options === 1;
  const variants = hasOptions ? list(b.variants, "variants").map((v, i) => readNewVariant(v, `variants[${i}]`)) : [];
  if (hasOptions && variants.length === 0) throw bad("Add at least one variant, or turn variants off");
  refuseRepeatedNames(variants);
  if (variants.some((v) => store.getRow("item_options", v.id) !== null) || new Set(variants.map((v) => v.id)).size !== variants.length) {
    throw new ApiFail(409, "id_conflict", "A variant id is already in use");
  }
  const barcodes = list(b.barcodes, "barcodes").map((x, i) => barcodeText(x.barcode, `barcodes[${i}].barcode`));
  if (barcodes.length > MAX_BARCODES) throw bad(`At most ${MAX_BARCODES} barcodes`);
  refuseTakenBarcodes(c, shopId, itemId, [...barcodes, ...variants.flatMap((v) => (v.barcode ? [v.barcode] : []))]);
  const own = stock(b, "product");
  const taxRate = amount(b.tax_rate, "tax_rate", 100);
  const place: Place = { shopId, itemId, userId: c.userId, locationId: b.location_id == null ? null : locationOf(c, shopId, b.location_id) };
  const row: Row = {
    id: itemId, shop_id: shopId, name: productName, description: optText(b.description, "description", MAX_TEXT), specs: optText(b.specs, "specs", MAX_TEXT),
    notes: optText(b.notes, "notes", MAX_TEXT), brand_id: ownRow(c, shopId, "item_brands", b.brand_id, "brand_id"), tax_rate: taxRate, tax_mode: taxMode(b.tax_mode),
    has_options: hasOptions ? 1 : 0, is_active: 1, is_public: 0, low_stock_alert: b.low_stock_alert == null ? 3 : whole(b.low_stock_alert, "low_stock_alert"),
    created_by: c.userId, updated_by: c.userId,
  };
  const categoryId = ownRow(c, shopId, "item_categories", b.category_id, "category_id");
  const assets = readAssets(b.assets);
  const cost = amount(b.cost_price, "cost_price");
  const price = amount(b.selling_price, "selling_price");
  const measurementId = baseMeasurement(c, shopId);

  store.write(shopId, (w) => {
    w.upsert("inventory", row);
    assets.forEach((a, i) => w.upsert("product_assets", assetRow(place, a, i)));
    for (const v of variants) w.upsert("item_options", { id: v.id, shop_id: shopId, item_id: itemId, name: v.name, option_type: v.type, is_active: 1, updated_by: c.userId });
    for (const v of variants) if (v.barcode) w.upsert("item_barcodes", barcodeRow(place, randomUUID(), v.id, v.barcode, true));
    barcodes.forEach((code, i) => w.upsert("item_barcodes", barcodeRow(place, randomUUID(), null, code, i === 0)));
    if (!hasOptions) w.upsert("item_pricing", basePriceRow(place, null, measurementId, price, cost));
    for (const v of variants) w.upsert("item_pricing", basePriceRow(place, v.id, measurementId, v.price, v.cost));
    if (!hasOptions) writeOpeningStock(c, w, place, null, own, cost);
    for (const v of variants) writeOpeningStock(c, w, place, v.id, v.stock, v.cost);
    if (categoryId) w.upsert("item_category_lists", { id: randomUUID(), shop_id: shopId, item_id: itemId, category_id: categoryId, deleted_at: null });
  });
  return { status: 201, body: { id: itemId } };
}

// ---- photos -----------------------------------------------------------------------------------

const ASSET_FIELDS = ["sha256", "base_path", "mime_type", "size_bytes", "width", "height", "duration_ms", "blurhash"] as const;

function readAssets(v: unknown): Json[] {
  const assets = list(v, "assets");
  if (assets.length > MAX_PHOTOS) throw bad(`At most ${MAX_PHOTOS} photos`);
  return assets.map((a, i) => ({ ...a, id: id(a.id, `assets[${i}].id`) }));
}

function assetRow(p: Place, a: Json, position: number): Row {
  const type = a.type === "video" ? "video" : "image";
  const row: Row = { id: a.id, shop_id: p.shopId, item_id: p.itemId, type, position, is_primary: position === 0 && type === "image" ? 1 : 0, deleted_at: null };
  for (const f of ASSET_FIELDS) if (a[f] !== undefined) row[f] = a[f];
  return row;
}

/** The photo list as sent: stored photos move, new ones need their file, those left out are removed. */
function writePhotos(c: RestContext, w: Writer, p: Place, assets: Json[]): void {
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

// ---- edit -------------------------------------------------------------------------------------

interface VariantEdit extends NewVariant {
  isNew: boolean;
}

function readItemPatch(v: unknown): Row {
  const p = obj(v);
  return {
    name: name(p.name, "item.name"), description: optText(p.description, "item.description", MAX_TEXT), specs: optText(p.specs, "item.specs", MAX_TEXT),
    notes: optText(p.notes, "item.notes", MAX_TEXT), tax_rate: amount(p.taxRate, "item.taxRate", 100), tax_mode: taxMode(p.taxMode),
    low_stock_alert: p.lowStockAlert == null ? 3 : whole(p.lowStockAlert, "item.lowStockAlert"),
  };
}

function editProduct(c: RestContext): Answer {
  const shopId = shopWithRight(c, "inventory", UPDATE);
  const store = c.dev.store;
  const item = itemOf(c, shopId);
  const itemId = String(item.id);
  const b = obj(c.body);
  const patch = b.item == null ? null : { ...readItemPatch(b.item), brand_id: ownRow(c, shopId, "item_brands", obj(b.item).brandId, "item.brandId") };
  const options = new Map(store.allRows("item_options").filter((o) => o.item_id === itemId && live(o)).map((o) => [String(o.id), o]));
  const variants: VariantEdit[] = list(b.variants, "variants").map((v, i) => {
    const read = readNewVariant({ ...v, id: id(v.id, `variants[${i}].id`) }, `variants[${i}]`);
    const other = store.getRow("item_options", read.id);
    if (other && other.item_id !== itemId) throw new ApiFail(409, "id_conflict", "A variant id is already in use");
    // A new variant the shop already holds came with an earlier copy of this edit: it is not new now.
    return { ...read, isNew: v.is_new === true && other === null };
  });
  for (const v of variants) if (!v.isNew && !options.has(v.id)) throw new ApiFail(404, "not_found", "Variant not found");
  const names = new Map([...options].map(([k, o]) => [k, String(o.name ?? "")]));
  for (const v of variants) names.set(v.id, v.name);
  refuseRepeatedNames([...names.values()].map((n) => ({ name: n })));
  const newIds = new Set(variants.filter((v) => v.isNew).map((v) => v.id));
  const prices = list(b.prices, "prices").map((p, i) => {
    const optionId = optId(p.option_id, `prices[${i}].option_id`);
    if (optionId !== null && !options.has(optionId) && !newIds.has(optionId)) throw new ApiFail(404, "not_found", "Variant not found");
    return { optionId, price: amount(p.selling_price, `prices[${i}].selling_price`), cost: amount(p.cost_price, `prices[${i}].cost_price`) };
  });
  const barcodes = list(b.barcodes, "barcodes").map((x, i) => {
    const rowId = id(x.id, `barcodes[${i}].id`);
    const current = store.getRow("item_barcodes", rowId);
    if (current && (current.item_id !== itemId || current.option_id != null)) throw new ApiFail(409, "id_conflict", "A barcode id is already in use");
    return { id: rowId, code: barcodeText(x.barcode, `barcodes[${i}].barcode`), primary: x.is_primary === true, deleted: x.deleted === true };
  });
  const codes = [...barcodes.filter((x) => !x.deleted).map((x) => x.code), ...variants.flatMap((v) => (v.barcode ? [v.barcode] : []))];
  refuseTakenBarcodes(c, shopId, itemId, codes);
  const assets = b.assets == null ? null : readAssets(b.assets);
  const place: Place = {
    shopId, itemId, userId: c.userId,
    locationId: variants.some((v) => v.isNew && hasStock(v.stock)) ? locationOf(c, shopId, b.location_id) : null,
  };
  const measurementId = baseMeasurement(c, shopId);
  const priceRows = basePrices(c, itemId, measurementId);
  const now = store.nowIso();

  store.write(shopId, (w) => {
    if (patch) w.upsert("inventory", { id: itemId, ...patch, updated_by: c.userId });
    for (const v of variants) {
      if (v.isNew) w.upsert("item_options", { id: v.id, shop_id: shopId, item_id: itemId, name: v.name, option_type: v.type, is_active: 1, updated_by: c.userId });
      else w.upsert("item_options", { id: v.id, name: v.name, option_type: v.type, updated_by: c.userId });
    }
    const priced = new Map(prices.map((p) => [p.optionId ?? "", p]));
    for (const v of variants) if (v.isNew && !priced.has(v.id)) priced.set(v.id, { optionId: v.id, price: v.price, cost: v.cost });
    for (const [key, p] of priced) {
      const existing = priceRows.get(key);
      if (existing) w.upsert("item_pricing", { id: existing, selling_price: p.price, cost_price: p.cost });
      else w.upsert("item_pricing", basePriceRow(place, p.optionId, measurementId, p.price, p.cost));
    }
    for (const v of variants) writeVariantBarcode(c, w, place, v, now);
    // One primary per product: the others step down before the new one is written.
    const primaries = new Set(barcodes.filter((x) => x.primary && !x.deleted).map((x) => x.id));
    if (primaries.size > 0) {
      for (const r of store.allRows("item_barcodes")) {
        if (r.item_id === itemId && r.option_id == null && live(r) && Number(r.is_primary) === 1 && !primaries.has(String(r.id))) w.upsert("item_barcodes", { id: r.id, is_primary: 0 });
      }
    }
    for (const x of barcodes) w.upsert("item_barcodes", { ...barcodeRow(place, x.id, null, x.code, x.primary && !x.deleted), deleted_at: x.deleted ? now : null });
    for (const v of variants) if (v.isNew) writeOpeningStock(c, w, place, v.id, v.stock, v.cost);
    if (assets) writePhotos(c, w, place, assets);
  });
  return { id: itemId };
}

/** A variant's one barcode: kept when equal, the row reused for a new code, marked deleted when cleared. */
function writeVariantBarcode(c: RestContext, w: Writer, p: Place, v: VariantEdit, now: string): void {
  const current = c.dev.store
    .allRows("item_barcodes")
    .filter((r) => r.item_id === p.itemId && r.option_id === v.id && live(r))
    .sort((a, b) => Number(b.is_primary) - Number(a.is_primary) || String(a.created_at ?? "").localeCompare(String(b.created_at ?? "")))[0];
  if (current && v.barcode && current.barcode !== v.barcode) w.upsert("item_barcodes", { id: current.id, barcode: v.barcode, is_primary: 1, deleted_at: null });
  else if (current && !v.barcode) w.upsert("item_barcodes", { id: current.id, deleted_at: now });
  else if (!current && v.barcode) w.upsert("item_barcodes", barcodeRow(p, randomUUID(), v.id, v.barcode, true));
}

// ---- the product as an edit starts from -------------------------------------------------------

const byCreation = (a: Row, b: Row) => String(a.created_at ?? "").localeCompare(String(b.created_at ?? "")) || String(a.id).localeCompare(String(b.id));

function forEdit(c: RestContext): Json {
  const shopId = shopWithRight(c, "inventory", READ);
  const store = c.dev.store;
  const item = itemOf(c, shopId);
  const prices = store.allRows("item_pricing").filter((p) => live(p) && p.item_id === item.id && Number(p.is_base) === 1).sort(byCreation);
  const priceOf = (optionId: string | null) => prices.find((p) => (p.option_id ?? null) === optionId);
  const barcodes = store.allRows("item_barcodes").filter((b) => live(b) && b.item_id === item.id);
  const codeOf = (optionId: string) =>
    barcodes.filter((b) => b.option_id === optionId).sort((a, b) => Number(b.is_primary) - Number(a.is_primary) || byCreation(a, b))[0]?.barcode ?? null;
  const base = priceOf(null);
  const assets = store.allRows("product_assets").filter((a) => live(a) && a.item_id === item.id);
  const ofType = (t: string) => assets.filter((a) => (a.type ?? "image") === t).sort((a, b) => Number(a.position ?? 0) - Number(b.position ?? 0) || byCreation(a, b));
  return {
    product: { ...item, selling_price: base?.selling_price ?? null, cost_price: base?.cost_price ?? null },
    barcodes: barcodes
      .filter((b) => b.option_id == null)
      .sort((a, b) => Number(b.is_primary) - Number(a.is_primary) || byCreation(a, b))
      .map((b) => ({ id: b.id, barcode: b.barcode, is_primary: Number(b.is_primary) })),
    variants: store
      .allRows("item_options")
      .filter((o) => live(o) && o.item_id === item.id)
      .sort((a, b) => String(a.name ?? "").localeCompare(String(b.name ?? "")) || String(a.id).localeCompare(String(b.id)))
      .map((o) => ({
        id: o.id, name: o.name, option_type: o.option_type ?? null, is_active: Number(o.is_active ?? 1), barcode: codeOf(String(o.id)),
        selling_price: priceOf(String(o.id))?.selling_price ?? null, cost_price: priceOf(String(o.id))?.cost_price ?? null,
      })),
    images: ofType("image").slice(0, MAX_PHOTOS),
    video: ofType("video")[0] ?? null,
  };
}

// ---- switches ---------------------------------------------------------------------------------

/** The product and every live variant of it, switched together: a variant never sells on its own. */
function setActive(c: RestContext, shopId: string, item: Row, active: boolean): void {
  const flag = active ? 1 : 0;
  const options = c.dev.store.allRows("item_options").filter((o) => o.item_id === item.id && live(o));
  c.dev.store.write(shopId, (w) => {
    w.upsert("inventory", { id: item.id, is_active: flag, updated_by: c.userId });
    for (const o of options) w.upsert("item_options", { id: o.id, is_active: flag, updated_by: c.userId });
  });
}

function setVariantActive(c: RestContext, shopId: string, item: Row, active: boolean): void {
  const optionId = id(obj(c.body).option_id, "option_id");
  const o = c.dev.store.getRow("item_options", optionId);
  if (!live(o) || o.item_id !== item.id) throw new ApiFail(404, "not_found", "Variant not found");
  c.dev.store.write(shopId, (w) => w.upsert("item_options", { id: optionId, is_active: active ? 1 : 0, updated_by: c.userId }));
}

function productAction(c: RestContext): Answer {
  const action = obj(c.body).action;
  if (action === "convert_to_variants") return convertToVariants(c);
  // Being listed online is the shop's storefront, which its settings right governs.
  const online = action === "set_public" || action === "set_private";
  const shopId = online ? shopWithRight(c, "store_settings", UPDATE) : shopWithRight(c, "inventory", UPDATE);
  const item = itemOf(c, shopId);
  if (action === "deactivate" || action === "reactivate") setActive(c, shopId, item, action === "reactivate");
  else if (action === "deactivate_option" || action === "reactivate_option") setVariantActive(c, shopId, item, action === "reactivate_option");
  else if (online) c.dev.store.write(shopId, (w) => w.upsert("inventory", { id: item.id, is_public: action === "set_public" ? 1 : 0, updated_by: c.userId }));
  else throw bad("Unknown action");
  return { ok: true };
}

/** The shop's stock locations for pickers: the default first, archived ones left out. */
function locations(c: RestContext): Json[] {
  const shopId = shopOf(c);
  return c.dev.store
    .allRows("shop_locations")
    .filter((l) => live(l) && l.shop_id === shopId && Number(l.is_archived ?? 0) !== 1)
    .sort((a, b) => Number(b.is_default ?? 0) - Number(a.is_default ?? 0) || String(a.name ?? "").localeCompare(String(b.name ?? "")))
    .map((l) => ({ id: l.id, name: l.name, is_default: Number(l.is_default ?? 0) === 1 }));
}

export const PRODUCT_WRITE_ROUTES: RestRoute[] = [
  { method: "POST", path: "/v1/shops/{shop}/inventory/products", handler: createProduct },
  { method: "PATCH", path: "/v1/shops/{shop}/inventory/products/{item}", handler: editProduct },
  { method: "GET", path: "/v1/shops/{shop}/inventory/products/{item}/for-edit", handler: forEdit },
  { method: "POST", path: "/v1/shops/{shop}/inventory/products/{item}/action", handler: productAction },
  { method: "GET", path: "/v1/shops/{shop}/locations", handler: locations },
];
