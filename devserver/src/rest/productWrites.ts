// A product written from a browser: its creation with variants, barcodes, base prices, opening stock
// and first category, and its edit. Each write is one commit of the shop store, so tills get every row
// of it together through the change feed. The till draws the product's id and its new variants' ids:
// a create sent again after a lost answer names the product the shop already holds, and is answered
// with it instead of making a second copy.

import { randomUUID } from "node:crypto";
import { ApiFail } from "../http.js";
import type { Answer, RestContext, RestRoute } from "../rest.js";
import { obj } from "../restArgs.js";
import { shopWithRight } from "../restRights.js";
import type { Row, Writer } from "../store.js";
import { sameBarcode } from "../barcodeForm.js";
import {
  MAX_TEXT, amount, bad, barcodeText, hasStock, id, list, name, optId, optText, readNewVariant, refuseRepeatedNames, stock, taxMode, whole,
  type NewVariant,
} from "./productBody.js";
import { FOR_EDIT_ROUTES } from "./productForEdit.js";
import { baseMeasurement } from "./productImport.js";
import {
  assetPositions, assetRow, barcodeRow, basePriceRow, basePrices, itemOf, live, locationOf, ownRow, readAssets, refuseTakenBarcodes, writeOpeningStock, writePhotos,
  type Place,
} from "./productRows.js";
import { PRODUCT_SWITCH_ROUTES } from "./productSwitches.js";
import { SHOP_CHOICE_ROUTES } from "./shopChoices.js";

const CREATE = 2;
const UPDATE = 4;
const MAX_BARCODES = 5;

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
  const assets = readAssets(b.assets, true);
  const cost = amount(b.cost_price, "cost_price");
  const price = amount(b.selling_price, "selling_price");
  const measurementId = baseMeasurement(c, shopId);

  store.write(shopId, (w) => {
    w.upsert("inventory", row);
    const positions = assetPositions(assets);
    assets.forEach((a, i) => w.upsert("product_assets", assetRow(place, a, positions[i]!)));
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
  if (current && v.barcode && !sameBarcode(current.barcode, v.barcode)) w.upsert("item_barcodes", { id: current.id, barcode: v.barcode, is_primary: 1, deleted_at: null });
  else if (current && !v.barcode) w.upsert("item_barcodes", { id: current.id, deleted_at: now });
  else if (!current && v.barcode) w.upsert("item_barcodes", barcodeRow(p, randomUUID(), v.id, v.barcode, true));
}

export const PRODUCT_WRITE_ROUTES: RestRoute[] = [
  { method: "POST", path: "/v1/shops/{shop}/inventory/products", handler: createProduct },
  { method: "PATCH", path: "/v1/shops/{shop}/inventory/products/{item}", handler: editProduct },
  ...FOR_EDIT_ROUTES,
  ...PRODUCT_SWITCH_ROUTES,
  ...SHOP_CHOICE_ROUTES,
];
