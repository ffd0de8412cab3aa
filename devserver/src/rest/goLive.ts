// A shop going live from its spreadsheet: the file's rows matched against the shop's products (by the
// file's own product id once linked, else barcode, else name; a code two products hold names the one
// holding it as the file spells it, else neither, and the answer names them), and the links that tie
// a product to its id in the file and set its prices from the file. Stock goes through stock counts.
// The links of file ids to products are kept in memory per server and emptied by /reset; prices are
// written to the shop, so tills get them through the change feed.

import { ApiFail } from "../http.js";
import type { RestContext, RestRoute } from "../rest.js";
import { obj } from "../restArgs.js";
import { shopWithRight } from "../restRights.js";
import type { DevServer } from "../server.js";
import type { Row } from "../store.js";
import { baseMeasurement } from "./productImport.js";
import { keepPerServer } from "../keep.js";
import { normalBarcode, pickByCode } from "../barcodeForm.js";

type Json = Record<string, unknown>;

const READ = 1;
const UPDATE = 4;
const MAX_MATCH_ROWS = 10000;
const MAX_LINKS = 1000;
const MAX_MONEY = 100000000;

const refBooks = new WeakMap<DevServer, Map<string, Map<string, string>>>();
keepPerServer("go-live-refs", refBooks);

/** The shop's file ids, each to the product it names. */
function refsOf(dev: DevServer, shopId: string): Map<string, string> {
  let byShop = refBooks.get(dev);
  if (!byShop) refBooks.set(dev, (byShop = new Map()));
  let m = byShop.get(shopId);
  if (!m) byShop.set(shopId, (m = new Map()));
  return m;
}

export function resetGoLive(dev: DevServer): void {
  refBooks.delete(dev);
}

/** Notes each product's id in the file it came from, so the next file names it by that id. */
export function noteFileRefs(dev: DevServer, shopId: string, refs: Array<{ itemId: string; ref: string | null }>): void {
  const m = refsOf(dev, shopId);
  for (const { itemId, ref } of refs) {
    if (ref === null) continue;
    for (const [k, v] of m) if (v === itemId && k !== ref) m.delete(k);
    m.set(ref, itemId);
  }
}

const live = (r: Row | null | undefined): r is Row => r != null && r.deleted_at == null;
const text = (v: unknown) => (v == null ? "" : String(v));
const lower = (v: unknown) => text(v).trim().toLowerCase();
const num = (v: unknown) => Number(v ?? 0) || 0;
const bad = (message: string) => new ApiFail(400, "bad_request", message);

function optText(v: unknown, what: string): string | null {
  if (v == null) return null;
  if (typeof v !== "string" || v.length > 200) throw bad(`${what} must be text of at most 200 characters`);
  return v.trim() === "" ? null : v.trim();
}

function location(c: RestContext, shopId: string, v: unknown): string {
  if (typeof v !== "string" || v === "") throw bad("location_id is required");
  const loc = c.dev.store.getRow("shop_locations", v);
  if (!live(loc) || loc.shop_id !== shopId) throw bad("Unknown location");
  return v;
}

/** A code a live product or variant holds, as stored. */
interface Held {
  barcode: string;
  item_id: string;
  option_id: string | null;
}

interface Shelf {
  items: Map<string, Row>;
  optionsOf: Map<string, Row[]>;
  /** Every code held, by its form: rows kept before codes were compared by form may give one form to several products. */
  codes: Map<string, Held[]>;
  itemsByName: Map<string, string[]>;
  qty: Map<string, number>;
  price: Map<string, Row>;
}

const keyOf = (itemId: string, optionId: string | null) => `${itemId}/${optionId ?? ""}`;

function shelf(c: RestContext, shopId: string, locationId: string): Shelf {
  const store = c.dev.store;
  const of = (table: string) => store.allRows(table).filter((r) => r.shop_id === shopId && live(r));
  const items = new Map(of("inventory").map((i) => [text(i.id), i]));
  const optionsOf = new Map<string, Row[]>();
  for (const o of of("item_options")) {
    if (!items.has(text(o.item_id))) continue;
    optionsOf.set(text(o.item_id), [...(optionsOf.get(text(o.item_id)) ?? []), o]);
  }
  const codes = new Map<string, Held[]>();
  const hold = (barcode: unknown, itemId: string, optionId: string | null) => {
    const form = normalBarcode(barcode);
    if (form !== "") codes.set(form, [...(codes.get(form) ?? []), { barcode: text(barcode), item_id: itemId, option_id: optionId }]);
  };
  // An older product may carry its code on its own row as well.
  for (const i of items.values()) hold(i.barcode, text(i.id), null);
  for (const b of of("item_barcodes")) {
    if (!items.has(text(b.item_id))) continue;
    if (b.option_id == null) hold(b.barcode, text(b.item_id), null);
    else if ((optionsOf.get(text(b.item_id)) ?? []).some((x) => x.id === b.option_id)) hold(b.barcode, text(b.item_id), text(b.option_id));
  }
  const itemsByName = new Map<string, string[]>();
  for (const i of items.values()) itemsByName.set(lower(i.name), [...(itemsByName.get(lower(i.name)) ?? []), text(i.id)]);
  const qty = new Map<string, number>();
  for (const l of of("stock_ledger")) {
    if (l.location_id !== locationId) continue;
    const k = keyOf(text(l.item_id), l.option_id == null ? null : text(l.option_id));
    qty.set(k, (qty.get(k) ?? 0) + num(l.delta));
  }
  const price = new Map<string, Row>();
  for (const p of of("item_pricing")) {
    if (num(p.is_base) !== 1) continue;
    price.set(keyOf(text(p.item_id), p.option_id == null ? null : text(p.option_id)), p);
  }
  return { items, optionsOf, codes, itemsByName, qty, price };
}

interface MatchRow {
  key: string;
  parentKey: string | null;
  ref: string | null;
  barcode: string | null;
  name: string | null;
}

function readRow(v: unknown, i: number): MatchRow {
  const r = obj(v);
  const key = optText(r.key, `rows[${i}].key`);
  if (key === null) throw bad(`rows[${i}].key is required`);
  return {
    key, parentKey: optText(r.parent_key, `rows[${i}].parent_key`), ref: optText(r.ref, `rows[${i}].ref`),
    barcode: optText(r.barcode, `rows[${i}].barcode`), name: optText(r.name, `rows[${i}].name`),
  };
}

/** `holders`: for a code several products hold and none alone as the file spells it, their names. */
type Found = { by: string; itemId: string | null; optionId: string | null; holders?: string[] };

const heldKey = (h: Held) => keyOf(h.item_id, h.option_id);

/** "Product" or "Product · Variant". */
function holderName(s: Shelf, h: Held): string {
  const item = text(s.items.get(h.item_id)?.name);
  const option = h.option_id === null ? null : (s.optionsOf.get(h.item_id) ?? []).find((o) => o.id === h.option_id);
  return option ? `${item} · ${text(option.name)}` : item;
}

/**
 * What the row's code names, as a scan of it at the till would: the one product or variant holding
 * its form, or the one holding it exactly as spelt; a Found of "shared" when several hold it and none
 * alone as spelt, which no row takes on its own say.
 */
function byCode(s: Shelf, r: MatchRow): Held | Found | null {
  if (r.barcode === null) return null;
  const held = s.codes.get(normalBarcode(r.barcode)) ?? [];
  const pick = pickByCode(held, r.barcode, heldKey);
  if (pick !== "shared") return pick;
  const names = new Map(held.map((h) => [heldKey(h), holderName(s, h)]));
  return { by: "shared", itemId: null, optionId: null, holders: [...names.values()].sort((a, b) => a.localeCompare(b)) };
}

function findProduct(s: Shelf, refs: Map<string, string>, r: MatchRow): Found | null {
  const byRef = r.ref === null ? undefined : refs.get(r.ref);
  if (byRef !== undefined && s.items.has(byRef)) return { by: "ref", itemId: byRef, optionId: null };
  const code = byCode(s, r);
  if (code !== null && "by" in code) return code;
  // A variant's code names no product row: the row is then matched by its name, as before codes.
  if (code !== null && code.option_id === null) return { by: "barcode", itemId: code.item_id, optionId: null };
  const named = r.name === null ? [] : (s.itemsByName.get(r.name.toLowerCase()) ?? []);
  if (named.length > 1) return { by: "ambiguous", itemId: null, optionId: null };
  if (named.length === 1) return { by: "name", itemId: named[0]!, optionId: null };
  return null;
}

function findVariant(s: Shelf, itemId: string, r: MatchRow): Found | null {
  const options = s.optionsOf.get(itemId) ?? [];
  const code = byCode(s, r);
  if (code !== null && "by" in code) return code;
  if (code !== null && code.item_id === itemId && code.option_id !== null) return { by: "barcode", itemId, optionId: code.option_id };
  const named = r.name === null ? [] : options.filter((o) => lower(o.name) === r.name!.toLowerCase());
  if (named.length > 1) return { by: "ambiguous", itemId: null, optionId: null };
  if (named.length === 1) return { by: "name", itemId, optionId: text(named[0]!.id) };
  return null;
}

function answerRow(s: Shelf, key: string, f: Found | null): Json {
  if (f === null || f.itemId === null) {
    const none = { key, by: f?.by ?? null, item_id: null, option_id: null, has_variants: null, qty: null, selling_price: null, cost_price: null };
    return f?.holders ? { ...none, holders: f.holders } : none;
  }
  const k = keyOf(f.itemId, f.optionId);
  const p = s.price.get(k);
  const hasVariants = f.optionId === null && (s.optionsOf.get(f.itemId) ?? []).length > 0;
  return {
    key, by: f.by, item_id: f.itemId, option_id: f.optionId, has_variants: hasVariants,
    // A product with variants keeps its stock on its variants.
    qty: hasVariants ? null : (s.qty.get(k) ?? 0),
    selling_price: p ? num(p.selling_price) : null, cost_price: p?.cost_price == null ? null : num(p.cost_price),
  };
}

function match(c: RestContext): Json {
  const shopId = shopWithRight(c, "inventory", READ);
  const b = obj(c.body);
  const locationId = location(c, shopId, b.location_id);
  if (!Array.isArray(b.rows)) throw bad("rows must be a list");
  if (b.rows.length > MAX_MATCH_ROWS) throw bad(`At most ${MAX_MATCH_ROWS} rows at a time`);
  const rows = b.rows.map(readRow);
  const s = shelf(c, shopId, locationId);
  const refs = refsOf(c.dev, shopId);
  const found = new Map<string, Found | null>();
  const taken = new Set<string>();
  const out: Json[] = [];
  for (const r of rows) {
    let f: Found | null;
    if (r.parentKey === null) f = findProduct(s, refs, r);
    else {
      const parent = found.get(r.parentKey);
      f = parent && parent.itemId !== null ? findVariant(s, parent.itemId, r) : null;
    }
    // A second row naming a product already matched is the same product twice.
    if (f && f.itemId !== null) {
      const k = keyOf(f.itemId, f.optionId);
      if (taken.has(k)) f = { by: "duplicate", itemId: null, optionId: null };
      else taken.add(k);
    }
    found.set(r.key, f);
    out.push(answerRow(s, r.key, f));
  }
  const missing: Json[] = [];
  for (const i of s.items.values()) {
    const id = text(i.id);
    const options = s.optionsOf.get(id) ?? [];
    if (options.length === 0) {
      if (!taken.has(keyOf(id, null))) missing.push({ item_id: id, option_id: null, name: text(i.name), variant_name: null, qty: s.qty.get(keyOf(id, null)) ?? 0 });
      continue;
    }
    for (const o of options) {
      const k = keyOf(id, text(o.id));
      if (!taken.has(k)) missing.push({ item_id: id, option_id: text(o.id), name: text(i.name), variant_name: text(o.name), qty: s.qty.get(k) ?? 0 });
    }
  }
  return { rows: out, missing };
}

function money(v: unknown, what: string): number | null {
  if (v == null) return null;
  if (typeof v !== "number" || !Number.isFinite(v) || v < 0 || v > MAX_MONEY) throw bad(`${what} must be a number from 0 to ${MAX_MONEY}`);
  return v;
}

interface Link {
  itemId: string;
  optionId: string | null;
  ref: string | null;
  sellingPrice: number | null;
  costPrice: number | null;
}

function readLink(c: RestContext, shopId: string, v: unknown, i: number): Link {
  const l = obj(v);
  const at = `links[${i}]`;
  const itemId = typeof l.item_id === "string" ? l.item_id : "";
  const item = c.dev.store.getRow("inventory", itemId);
  if (!live(item) || item.shop_id !== shopId) throw new ApiFail(404, "not_found", `${at}: no such product`);
  const optionId = l.option_id == null ? null : String(l.option_id);
  if (optionId !== null) {
    const o = c.dev.store.getRow("item_options", optionId);
    if (!live(o) || o.item_id !== itemId) throw new ApiFail(404, "not_found", `${at}: no such variant`);
  }
  const ref = optText(l.ref, `${at}.ref`);
  if (ref !== null && optionId !== null) throw bad(`${at}: a file id names a product, not a variant`);
  return { itemId, optionId, ref, sellingPrice: money(l.selling_price, `${at}.selling_price`), costPrice: money(l.cost_price, `${at}.cost_price`) };
}

function links(c: RestContext): Json {
  const shopId = shopWithRight(c, "inventory", UPDATE);
  const b = obj(c.body);
  if (!Array.isArray(b.links) || b.links.length === 0) throw bad("links must be a non-empty list");
  if (b.links.length > MAX_LINKS) throw bad(`At most ${MAX_LINKS} links at a time`);
  const list = b.links.map((l, i) => readLink(c, shopId, l, i));
  const store = c.dev.store;
  const base = store.allRows("item_pricing").filter((p) => p.shop_id === shopId && live(p) && num(p.is_base) === 1);
  const priceOf = new Map(base.map((p) => [keyOf(text(p.item_id), p.option_id == null ? null : text(p.option_id)), p]));
  const priced = list.filter((l) => l.sellingPrice !== null || l.costPrice !== null);
  if (priced.length > 0) {
    // Setting a price to what it already is writes nothing: a resent request changes nothing twice.
    store.write(shopId, (w) => {
      let measurementId: string | null = null;
      for (const l of priced) {
        const old = priceOf.get(keyOf(l.itemId, l.optionId));
        const values: Row = {};
        if (l.sellingPrice !== null && num(old?.selling_price) !== l.sellingPrice) values.selling_price = l.sellingPrice;
        if (l.costPrice !== null && (old?.cost_price == null || num(old.cost_price) !== l.costPrice)) values.cost_price = l.costPrice;
        if (Object.keys(values).length === 0 && old) continue;
        if (old) w.upsert("item_pricing", { id: old.id, ...values });
        else {
          measurementId ??= baseMeasurement(c, shopId);
          w.upsert("item_pricing", {
            id: crypto.randomUUID(), shop_id: shopId, item_id: l.itemId, option_id: l.optionId, measurement_id: measurementId, multiplier: 1,
            selling_price: l.sellingPrice ?? 0, cost_price: l.costPrice, is_base: 1,
          });
        }
      }
    });
  }
  noteFileRefs(c.dev, shopId, list.map((l) => ({ itemId: l.itemId, ref: l.ref })));
  return { updated: list.length };
}

export const GO_LIVE_ROUTES: RestRoute[] = [
  { method: "POST", path: "/v1/shops/{shop}/inventory/imports/match", handler: match },
  { method: "POST", path: "/v1/shops/{shop}/inventory/imports/links", handler: links },
];
