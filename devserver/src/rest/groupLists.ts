// The brands and categories screens' lists for a browser, which has no shop database to read them
// from: brands with their live product counts, the shop's categories by name alone, and the products
// in a brand or category or not in it, a page at a time, searched by the words of their names.
// Reading them needs the inventory read right, as the screens do; the simple category list, which
// pickers use, any member of the shop.

import { ApiFail } from "../http.js";
import type { RestContext, RestRoute } from "../rest.js";
import { shopOf } from "../restArgs.js";
import { shopWithRight } from "../restRights.js";
import type { Row } from "../store.js";
import { live } from "./productRows.js";
import { normalBarcode } from "../barcodeForm.js";

const READ = 1;
const PAGE_DEFAULT = 20;
const PAGE_MAX = 100;

const byName = (a: Row, b: Row) => String(a.name ?? "").localeCompare(String(b.name ?? ""), "en", { sensitivity: "base" }) || String(a.id).localeCompare(String(b.id));

function pageArgs(c: RestContext): { limit: number; offset: number; search: string } {
  const q = c.url.searchParams;
  const whole = (k: string, fallback: number, min: number, max: number) => {
    const v = q.get(k);
    if (v === null || v === "") return fallback;
    const n = Number(v);
    if (!Number.isInteger(n) || n < min || n > max) throw new ApiFail(400, "bad_request", `${k} must be a whole number from ${min} to ${max}`);
    return n;
  };
  return { limit: whole("limit", PAGE_DEFAULT, 1, PAGE_MAX), offset: whole("offset", 0, 0, Number.MAX_SAFE_INTEGER), search: (q.get("search") ?? "").trim() };
}

function page<T>(rows: T[], limit: number, offset: number): { data: T[]; has_more: boolean } {
  return { data: rows.slice(offset, offset + limit), has_more: rows.length > offset + limit };
}

/** Every word of the search starts a word of the name, or the text is part of one of the product's barcodes. */
function matches(item: Row, search: string, codes: readonly string[]): boolean {
  if (search === "") return true;
  const words = String(item.name ?? "").toLowerCase().split(/[^\p{L}\p{N}]+/u).filter(Boolean);
  const wanted = search.toLowerCase().split(/\s+/).filter(Boolean);
  const code = normalBarcode(search);
  return wanted.every((w) => words.some((x) => x.startsWith(w))) || (code !== "" && codes.some((x) => x.includes(code)));
}

/** The shop's live barcodes by product, in the form codes are compared in; a product's own old code among them. */
function codesByItem(c: RestContext, shopId: string): Map<string, string[]> {
  const out = new Map<string, string[]>();
  const add = (item: unknown, code: unknown) => {
    const n = normalBarcode(code);
    if (n !== "") out.set(String(item), [...(out.get(String(item)) ?? []), n]);
  };
  for (const b of c.dev.store.allRows("item_barcodes")) if (live(b) && b.shop_id === shopId) add(b.item_id, b.barcode);
  for (const i of c.dev.store.allRows("inventory")) if (live(i) && i.shop_id === shopId) add(i.id, i.barcode);
  return out;
}

function groupOf(c: RestContext, shopId: string, table: string, id: string, what: string): Row {
  const row = c.dev.store.getRow(table, id);
  if (!live(row) || row.shop_id !== shopId) throw new ApiFail(404, "not_found", `${what} not found`);
  return row;
}

/** A product as the screens' pickers show it: its first photo and its base selling price. */
function productLine(c: RestContext, item: Row): Record<string, unknown> {
  const photo = c.dev.store
    .allRows("product_assets")
    .filter((a) => live(a) && a.item_id === item.id && a.type === "image")
    .sort((a, b) => Number(b.is_primary ?? 0) - Number(a.is_primary ?? 0) || Number(a.position ?? 0) - Number(b.position ?? 0))[0];
  const price = c.dev.store.allRows("item_pricing").find((p) => live(p) && p.item_id === item.id && p.option_id == null && Number(p.is_base ?? 0) === 1);
  return { id: item.id, name: item.name ?? "", img_path: photo?.base_path ?? null, price: price?.selling_price == null ? null : Number(price.selling_price) };
}

function products(c: RestContext, shopId: string, inGroup: (item: Row) => boolean, inside: boolean) {
  const { limit, offset, search } = pageArgs(c);
  const codes = search === "" ? new Map<string, string[]>() : codesByItem(c, shopId);
  const rows = c.dev.store
    .allRows("inventory")
    .filter((i) => live(i) && i.shop_id === shopId && inGroup(i) === inside && matches(i, search, codes.get(String(i.id)) ?? []))
    .sort(byName);
  const shown = page(rows, limit, offset);
  return { data: shown.data.map((i) => productLine(c, i)), has_more: shown.has_more };
}

function brandProducts(inside: boolean) {
  return (c: RestContext) => {
    const shopId = shopWithRight(c, "inventory", READ);
    const brand = groupOf(c, shopId, "item_brands", c.params.brand, "Brand");
    return products(c, shopId, (i) => i.brand_id === brand.id, inside);
  };
}

function categoryProducts(inside: boolean) {
  return (c: RestContext) => {
    const shopId = shopWithRight(c, "inventory", READ);
    const category = groupOf(c, shopId, "item_categories", c.params.category, "Category");
    const linked = new Set(c.dev.store.allRows("item_category_lists").filter((l) => live(l) && l.category_id === category.id).map((l) => l.item_id));
    return products(c, shopId, (i) => linked.has(i.id), inside);
  };
}

export const GROUP_LIST_ROUTES: RestRoute[] = [
  {
    method: "GET",
    path: "/v1/shops/{shop}/inventory/brands",
    handler: (c) => {
      const shopId = shopWithRight(c, "inventory", READ);
      const { limit, offset } = pageArgs(c);
      const counts = new Map<unknown, number>();
      for (const i of c.dev.store.allRows("inventory")) if (live(i) && i.shop_id === shopId && i.brand_id != null) counts.set(i.brand_id, (counts.get(i.brand_id) ?? 0) + 1);
      const brands = c.dev.store
        .allRows("item_brands")
        .filter((b) => live(b) && b.shop_id === shopId)
        .sort(byName)
        .map((b) => ({ id: b.id, name: b.name ?? "", description: b.description ?? null, count: counts.get(b.id) ?? 0 }));
      return page(brands, limit, offset);
    },
  },
  { method: "GET", path: "/v1/shops/{shop}/inventory/brands/{brand}/items?…", handler: brandProducts(true) },
  { method: "GET", path: "/v1/shops/{shop}/inventory/brands/{brand}/available-items?…", handler: brandProducts(false) },
  {
    method: "GET",
    path: "/v1/shops/{shop}/inventory/categories/simple",
    handler: (c) => {
      const shopId = shopOf(c);
      return c.dev.store
        .allRows("item_categories")
        .filter((r) => live(r) && r.shop_id === shopId)
        .sort(byName)
        .map((r) => ({ id: r.id, name: r.name ?? "" }));
    },
  },
  { method: "GET", path: "/v1/shops/{shop}/inventory/categories/{category}/items?…", handler: categoryProducts(true) },
  { method: "GET", path: "/v1/shops/{shop}/inventory/categories/{category}/available-items?…", handler: categoryProducts(false) },
];
