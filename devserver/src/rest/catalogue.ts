// Categories and brands: category names, product links and deletes (brand names are in rest.ts). Rows of the shop store, so every change
// reaches tills through the change feed; a delete marks rows deleted, as tills keep them.

import { randomUUID } from "node:crypto";
import { ApiFail } from "../http.js";
import type { RestContext, RestRoute } from "../rest.js";
import { obj } from "../restArgs.js";
import { shopWithRight } from "../restRights.js";
import type { Row, Writer } from "../store.js";
import { NAME_LIMITS, pastLimit } from "../textLimits.js";

const CREATE = 2;
const UPDATE = 4;
const DELETE = 8;
const MAX_IDS = 100;
const CATEGORY_NAME_MAX = NAME_LIMITS.item_categories.name.max;

const live = (r: Row | null): r is Row => r != null && r.deleted_at == null;
const shopWith = (c: RestContext, bits: number): string => shopWithRight(c, "inventory", bits);

function rowOf(c: RestContext, table: string, id: string, shopId: string, what: string): Row {
  const row = c.dev.store.getRow(table, id);
  if (!live(row) || row.shop_id !== shopId) throw new ApiFail(404, "not_found", `${what} not found`);
  return row;
}

export function categoryName(c: RestContext, shopId: string, raw: unknown, except: string | null): string {
  const name = typeof raw === "string" ? raw.replace(/\s+/g, " ").trim() : "";
  if (name === "") throw new ApiFail(400, "bad_request", `name must have 1 to ${CATEGORY_NAME_MAX} characters`);
  const long = pastLimit(NAME_LIMITS.item_categories.name, name);
  if (long) throw new ApiFail(400, "bad_request", long);
  const taken = c.dev.store.allRows("item_categories").find((r) => live(r) && r.shop_id === shopId && r.id !== except && String(r.name ?? "").toLowerCase() === name.toLowerCase());
  if (taken) throw new ApiFail(409, "conflict", `You already have "${taken.name}".`);
  return name;
}

/** The shop's live products among `item_ids` (at most 100 at a time). */
function productsOf(c: RestContext, shopId: string): Row[] {
  const raw = obj(c.body).item_ids;
  if (!Array.isArray(raw) || raw.some((v) => typeof v !== "string")) throw new ApiFail(400, "bad_request", "item_ids must be a list of ids");
  if (raw.length > MAX_IDS) throw new ApiFail(400, "bad_request", `At most ${MAX_IDS} item_ids at a time`);
  return [...new Set(raw as string[])].map((id) => c.dev.store.getRow("inventory", id)).filter((r): r is Row => live(r) && r.shop_id === shopId);
}

const links = (c: RestContext, shopId: string, categoryId: string) =>
  c.dev.store.allRows("item_category_lists").filter((l) => l.shop_id === shopId && l.category_id === categoryId);

/** Links each product, reviving an old link before making one; answers the ids of the links it brought to life. */
export function linkProducts(w: Writer, c: RestContext, shopId: string, categoryId: string, items: Row[]): string[] {
  const all = links(c, shopId, categoryId);
  const touched: string[] = [];
  for (const item of items) {
    const mine = all.filter((l) => l.item_id === item.id).sort((a, b) => Number(live(b)) - Number(live(a)) || String(b.created_at).localeCompare(String(a.created_at)));
    const link: Row | undefined = mine[0];
    if (link && link.deleted_at == null) continue;
    const id = link ? String(link.id) : randomUUID();
    if (link) w.upsert("item_category_lists", { id, deleted_at: null });
    else w.upsert("item_category_lists", { id, shop_id: shopId, category_id: categoryId, item_id: item.id, deleted_at: null });
    touched.push(id);
  }
  return touched;
}

export const CATALOGUE_ROUTES: RestRoute[] = [
  {
    method: "POST",
    path: "/v1/shops/{shop}/inventory/categories",
    handler: (c) => {
      const shopId = shopWith(c, CREATE);
      const name = categoryName(c, shopId, obj(c.body).name, null);
      const { value } = c.dev.store.write(shopId, (w) => w.upsert("item_categories", { id: randomUUID(), shop_id: shopId, name }));
      return { status: 201, body: { id: value.id, name: value.name } };
    },
  },
  {
    method: "PATCH",
    path: "/v1/shops/{shop}/inventory/categories/{category}",
    handler: (c) => {
      const shopId = shopWith(c, UPDATE);
      const row = rowOf(c, "item_categories", c.params.category, shopId, "Category");
      const name = categoryName(c, shopId, obj(c.body).name, String(row.id));
      const { value } = c.dev.store.write(shopId, (w) => w.upsert("item_categories", { id: row.id, name }));
      return { id: value.id, name: value.name };
    },
  },
  {
    // The links go first, then the category, in one tick: a till never holds a link to a deleted category.
    method: "DELETE",
    path: "/v1/shops/{shop}/inventory/categories/{category}",
    handler: (c) => {
      const shopId = shopWith(c, DELETE);
      const row = rowOf(c, "item_categories", c.params.category, shopId, "Category");
      const at = c.dev.store.nowIso();
      c.dev.store.write(shopId, (w) => {
        for (const l of links(c, shopId, String(row.id)).filter(live)) w.upsert("item_category_lists", { id: l.id, deleted_at: at });
        w.upsert("item_categories", { id: row.id, deleted_at: at });
      });
      return { status: 204 };
    },
  },
  {
    method: "POST",
    path: "/v1/shops/{shop}/inventory/categories/{category}/items",
    handler: (c) => {
      const shopId = shopWith(c, UPDATE);
      const row = rowOf(c, "item_categories", c.params.category, shopId, "Category");
      const items = productsOf(c, shopId);
      c.dev.store.write(shopId, (w) => linkProducts(w, c, shopId, String(row.id), items));
      return { linked: items.length };
    },
  },
  {
    method: "DELETE",
    path: "/v1/shops/{shop}/inventory/categories/{category}/items",
    handler: (c) => {
      const shopId = shopWith(c, UPDATE);
      const row = rowOf(c, "item_categories", c.params.category, shopId, "Category");
      const ids = new Set(productsOf(c, shopId).map((i) => i.id));
      const at = c.dev.store.nowIso();
      c.dev.store.write(shopId, (w) => {
        for (const l of links(c, shopId, String(row.id)).filter((l) => live(l) && ids.has(l.item_id))) w.upsert("item_category_lists", { id: l.id, deleted_at: at });
      });
      return { unlinked: ids.size };
    },
  },
  // Before "brands/{brand}", which would take "items" for a brand id.
  {
    method: "DELETE",
    path: "/v1/shops/{shop}/inventory/brands/items",
    handler: (c) => {
      const shopId = shopWith(c, UPDATE);
      const items = productsOf(c, shopId);
      c.dev.store.write(shopId, (w) => items.forEach((i) => w.upsert("inventory", { id: i.id, brand_id: null })));
      return { updated: items.length };
    },
  },
  {
    method: "DELETE",
    path: "/v1/shops/{shop}/inventory/brands/{brand}",
    handler: (c) => {
      const shopId = shopWith(c, DELETE);
      const row = rowOf(c, "item_brands", c.params.brand, shopId, "Brand");
      c.dev.store.write(shopId, (w) => {
        for (const i of c.dev.store.allRows("inventory").filter((i) => live(i) && i.shop_id === shopId && i.brand_id === row.id)) w.upsert("inventory", { id: i.id, brand_id: null });
        w.upsert("item_brands", { id: row.id, deleted_at: c.dev.store.nowIso() });
      });
      return { status: 204 };
    },
  },
  {
    method: "POST",
    path: "/v1/shops/{shop}/inventory/brands/{brand}/items",
    handler: (c) => {
      const shopId = shopWith(c, UPDATE);
      const row = rowOf(c, "item_brands", c.params.brand, shopId, "Brand");
      const items = productsOf(c, shopId);
      c.dev.store.write(shopId, (w) => items.forEach((i) => w.upsert("inventory", { id: i.id, brand_id: row.id })));
      return { updated: items.length };
    },
  },
];
