// Products imported from a shop's spreadsheet: every product and variant of one file pair created in
// one write, with its base price, barcode and opening stock at the chosen location, so tills get the
// rows through the change feed. The ids come from the till: an import sent again after a lost answer
// carries the same ids, and ids the shop already holds count as imported rather than being made twice.

import { ApiFail } from "../http.js";
import type { RestContext, RestRoute } from "../rest.js";
import { obj } from "../restArgs.js";
import { shopWithRight } from "../restRights.js";
import type { Row, Writer } from "../store.js";
import { tooLongName } from "../textLimits.js";
import { noteFileRefs } from "./goLive.js";
import { normalBarcode, spelledBarcode } from "../barcodeForm.js";

type Json = Record<string, unknown>;

const CREATE = 2;
const MAX_ROWS = 5000;
const MAX_MONEY = 100000000;
const DAY = /^\d{4}-\d{2}-\d{2}$/;

const live = (r: Row | null): r is Row => r != null && r.deleted_at == null;
const bad = (message: string) => new ApiFail(400, "bad_request", message);

function list(b: Json, key: string): Json[] {
  const raw = b[key] ?? [];
  if (!Array.isArray(raw) || raw.some((x) => typeof x !== "object" || x === null || Array.isArray(x))) throw bad(`${key} must be a list of objects`);
  if (raw.length > MAX_ROWS) throw bad(`At most ${MAX_ROWS} ${key} at a time`);
  return raw as Json[];
}

function id(v: unknown, what: string): string {
  if (typeof v !== "string" || v.trim() === "" || v.length > 100) throw bad(`${what} must be an id`);
  return v;
}

function optText(v: unknown, what: string): string | null {
  if (v == null) return null;
  if (typeof v !== "string") throw bad(`${what} must be text`);
  return v.trim() === "" ? null : v.trim();
}

function amount(v: unknown, what: string, whole = false): number {
  if (v == null) return 0;
  if (typeof v !== "number" || !Number.isFinite(v) || v < 0 || v > MAX_MONEY || (whole && !Number.isInteger(v))) {
    throw bad(`${what} must be ${whole ? "a whole number" : "a number"} from 0 to ${MAX_MONEY}`);
  }
  return v;
}

function day(v: unknown, what: string): string | null {
  if (v == null) return null;
  if (typeof v !== "string" || !DAY.test(v)) throw bad(`${what} must be a day like 2026-12-31`);
  return v;
}

interface Lot {
  id: string;
  optionId: string | null;
  name: string;
  barcode: string | null;
  cost: number;
  price: number;
  qty: number;
  expiry: string | null;
}

interface Product extends Lot {
  ref: string | null;
  description: string | null;
  hasVariants: boolean;
  taxRate: number;
  lowStockAlert: number;
}

/** The row's name, held to the limit of the form the table's rows are made with. */
function nameOf(table: string, v: unknown, at: string): string {
  const name = optText(v, `${at}.name`);
  if (name === null) throw bad(`${at}.name is required`);
  const long = tooLongName(table, { name });
  if (long) throw bad(`${at}.name: ${long}`);
  return name;
}

function readProduct(p: Json, i: number): Product {
  const at = `products[${i}]`;
  const name = nameOf("inventory", p.name, at);
  return {
    id: id(p.id, `${at}.id`), optionId: null, name, ref: optText(p.ref, `${at}.ref`), description: optText(p.description, `${at}.description`),
    barcode: spelledBarcode(optText(p.barcode, `${at}.barcode`)), hasVariants: p.has_variants === true, taxRate: amount(p.tax_rate, `${at}.tax_rate`),
    cost: amount(p.cost_price, `${at}.cost_price`), price: amount(p.selling_price, `${at}.selling_price`),
    qty: amount(p.qty, `${at}.qty`, true), expiry: day(p.expiry_date, `${at}.expiry_date`),
    lowStockAlert: p.low_stock_alert == null ? 3 : amount(p.low_stock_alert, `${at}.low_stock_alert`, true),
  };
}

function readVariant(v: Json, i: number): Lot & { itemId: string } {
  const at = `variants[${i}]`;
  const name = nameOf("item_options", v.name, at);
  const variantId = id(v.id, `${at}.id`);
  return {
    id: variantId, optionId: variantId, itemId: id(v.product_id, `${at}.product_id`), name, barcode: spelledBarcode(optText(v.barcode, `${at}.barcode`)),
    cost: amount(v.cost_price, `${at}.cost_price`), price: amount(v.selling_price, `${at}.selling_price`),
    qty: amount(v.qty, `${at}.qty`, true), expiry: day(v.expiry_date, `${at}.expiry_date`),
  };
}

/** The shop's base measurement: the first live system one marked as base, by age. */
export function baseMeasurement(c: RestContext, shopId: string): string {
  const m = c.dev.store
    .allRows("measurements")
    .filter((r) => live(r) && Number(r.base) === 1 && (r.shop_id == null || r.shop_id === shopId))
    .sort((a, b) => String(a.created_at ?? "").localeCompare(String(b.created_at ?? "")) || String(a.id).localeCompare(String(b.id)))[0];
  if (!m) throw new ApiFail(500, "internal", "Base measurement not found");
  return String(m.id);
}

/** Whether the shop holds the id in `table` under the same name; any other holder of the id is refused. */
function held(c: RestContext, table: string, rowId: string, name: string, shopId: string): boolean {
  const row = c.dev.store.getRow(table, rowId);
  if (row === null) return false;
  if (row.shop_id !== shopId || String(row.name ?? "").trim().toLowerCase() !== name.toLowerCase()) {
    throw new ApiFail(409, "id_conflict", "An id of this import is already in use");
  }
  return true;
}

/** Names and barcodes the import would repeat, among the shop's live rows it does not itself hold. */
function refuseRepeats(c: RestContext, shopId: string, products: Product[], lots: Lot[], own: Set<string>): void {
  const names = new Set(products.map((p) => p.name.toLowerCase()));
  const codes = new Set(lots.map((l) => l.barcode).filter((b): b is string => b !== null).map(normalBarcode));
  const nameHit = c.dev.store
    .allRows("inventory")
    .some((i) => i.shop_id === shopId && live(i) && !own.has(String(i.id)) && names.has(String(i.name ?? "").trim().toLowerCase()));
  const codeHit = c.dev.store
    .allRows("item_barcodes")
    .some((b) => b.shop_id === shopId && live(b) && !own.has(String(b.item_id)) && codes.has(normalBarcode(b.barcode)));
  const inFile = new Set<string>();
  const fileHit = lots.some((l) => l.barcode !== null && (inFile.has(normalBarcode(l.barcode)) || !inFile.add(normalBarcode(l.barcode))));
  if (nameHit || codeHit || fileHit || names.size !== products.length) throw new ApiFail(409, "duplicate_values", "Duplicate values found");
}

function writeLot(w: Writer, shopId: string, itemId: string, lot: Lot, measurementId: string, locationId: string, userId: string, newId: () => string): void {
  w.upsert("item_pricing", {
    id: newId(), shop_id: shopId, item_id: itemId, option_id: lot.optionId, measurement_id: measurementId, multiplier: 1,
    cost_price: lot.cost, selling_price: lot.price, is_base: 1,
  });
  if (lot.barcode !== null) {
    w.upsert("item_barcodes", { id: newId(), shop_id: shopId, item_id: itemId, option_id: lot.optionId, barcode: lot.barcode, is_primary: 1 });
  }
  if (lot.qty <= 0) return;
  const ledgerId = newId();
  w.upsert("stock_ledger", {
    id: ledgerId, shop_id: shopId, item_id: itemId, option_id: lot.optionId, location_id: locationId, delta: lot.qty, reason: "opening_stock",
    ref_id: null, ref_type: null, balance_after: lot.qty, entry_no: 1, made_at: new Date().toISOString(), created_by: userId,
  });
  w.upsert("stock_batches", {
    id: newId(), shop_id: shopId, item_id: itemId, option_id: lot.optionId, location_id: locationId, batch_source: "opening_stock",
    qty_initial: lot.qty, qty_remaining: lot.qty, cost: lot.cost, expiry_date: lot.expiry, source_ledger_id: ledgerId, created_by: userId,
  });
}

function importProducts(c: RestContext): Json {
  const shopId = shopWithRight(c, "inventory", CREATE);
  const b = obj(c.body);
  const locationId = id(b.location_id, "location_id");
  const location = c.dev.store.getRow("shop_locations", locationId);
  if (!live(location) || location.shop_id !== shopId) throw bad("Unknown location");
  const products = list(b, "products").map(readProduct);
  const variants = list(b, "variants").map(readVariant);
  if (products.length === 0) throw bad("products must not be empty");
  const productIds = new Set(products.map((p) => p.id));
  if (productIds.size !== products.length || new Set(variants.map((v) => v.id)).size !== variants.length) throw bad("Ids must be unique");
  const withVariants = new Set(products.filter((p) => p.hasVariants).map((p) => p.id));
  if (variants.some((v) => !withVariants.has(v.itemId))) throw bad("Every variant needs a product with variants in the same import");

  // A product already held was written with all its variants by an earlier copy of this import.
  const heldProducts = new Set(products.filter((p) => held(c, "inventory", p.id, p.name, shopId)).map((p) => p.id));
  for (const v of variants) if (held(c, "item_options", v.id, v.name, shopId) && !heldProducts.has(v.itemId)) throw new ApiFail(409, "id_conflict", "An id of this import is already in use");
  const fresh = products.filter((p) => !heldProducts.has(p.id));
  const freshVariants = variants.filter((v) => !heldProducts.has(v.itemId));
  refuseRepeats(c, shopId, products, [...products, ...variants], heldProducts);

  if (fresh.length > 0) {
    const measurementId = baseMeasurement(c, shopId);
    const newId = () => crypto.randomUUID();
    c.dev.store.write(shopId, (w) => {
      for (const p of fresh) {
        w.upsert("inventory", {
          id: p.id, shop_id: shopId, name: p.name, description: p.description, has_options: p.hasVariants ? 1 : 0, is_active: 1,
          tax_rate: p.taxRate, tax_mode: "global", low_stock_alert: p.lowStockAlert, created_by: c.userId, updated_by: c.userId,
        });
        if (!p.hasVariants) writeLot(w, shopId, p.id, p, measurementId, locationId, c.userId, newId);
        else if (p.barcode !== null) w.upsert("item_barcodes", { id: newId(), shop_id: shopId, item_id: p.id, option_id: null, barcode: p.barcode, is_primary: 1 });
      }
      for (const v of freshVariants) {
        w.upsert("item_options", { id: v.id, shop_id: shopId, item_id: v.itemId, name: v.name, is_active: 1, updated_by: c.userId });
        writeLot(w, shopId, v.itemId, v, measurementId, locationId, c.userId, newId);
      }
    });
  }
  noteFileRefs(c.dev, shopId, fresh.map((p) => ({ itemId: p.id, ref: p.ref })));
  return { products_inserted: products.length, variants_inserted: variants.length };
}

export const PRODUCT_IMPORT_ROUTES: RestRoute[] = [
  { method: "POST", path: "/v1/shops/{shop}/inventory/products/import", handler: importProducts },
];
