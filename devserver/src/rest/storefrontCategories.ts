// The online store's categories: which of the shop's product categories the store shows, at most
// ten, in the owner's order (positions from 0 without gaps).

import { ApiFail } from "../http.js";
import type { RestContext, RestRoute } from "../rest.js";
import { obj, text } from "../restArgs.js";
import { storefrontWriter } from "./storefront.js";
import { MAX_STORE_CATEGORIES, reorderByIds, storeCategoriesOf, storefrontOf, type StoreCategory } from "./storefrontBook.js";

const renumber = (list: StoreCategory[]) => list.sort((a, b) => a.position - b.position).forEach((x, i) => (x.position = i));

function add(c: RestContext) {
  const shopId = storefrontWriter(c);
  const b = obj(c.body);
  const categoryId = text(b.category_id, "category_id");
  const cat = c.dev.store.getRow("item_categories", categoryId);
  if (!cat || cat.shop_id !== shopId || cat.deleted_at != null) throw new ApiFail(404, "not_found", "Category not found");
  const list = storefrontOf(c.dev, shopId).categories;
  // A category deleted from the shop no longer counts against the limit.
  const shown = new Set(storeCategoriesOf(c.dev, shopId).map((x) => x.category_id));
  for (let i = list.length - 1; i >= 0; i--) if (!shown.has(list[i]!.category_id)) list.splice(i, 1);
  if (list.some((x) => x.category_id === categoryId)) throw new ApiFail(409, "conflict", "That category is already on your store");
  if (list.length >= MAX_STORE_CATEGORIES) throw new ApiFail(400, "too_many_categories", `Your store can show at most ${MAX_STORE_CATEGORIES} categories`);
  const at = typeof b.position === "number" && Number.isInteger(b.position) && b.position >= 0 ? Math.min(b.position, list.length) : list.length;
  renumber(list);
  for (const x of list) if (x.position >= at) x.position += 1;
  list.push({ category_id: categoryId, position: at });
  renumber(list);
  return { status: 201, body: storeCategoriesOf(c.dev, shopId) };
}

function remove(c: RestContext) {
  const shopId = storefrontWriter(c);
  const list = storefrontOf(c.dev, shopId).categories;
  const i = list.findIndex((x) => x.category_id === c.params.category);
  if (i < 0) throw new ApiFail(404, "not_found", "That category is not on your store");
  list.splice(i, 1);
  renumber(list);
  return storeCategoriesOf(c.dev, shopId);
}

function reorder(c: RestContext) {
  const shopId = storefrontWriter(c);
  reorderByIds(storefrontOf(c.dev, shopId).categories, obj(c.body), (x) => x.category_id, { get: (x) => x.position, set: (x, n) => (x.position = n) });
  return storeCategoriesOf(c.dev, shopId);
}

export const STOREFRONT_CATEGORY_ROUTES: RestRoute[] = [
  { method: "POST", path: "/v1/shops/{shop}/storefront/categories", handler: add },
  { method: "DELETE", path: "/v1/shops/{shop}/storefront/categories/{category}", handler: remove },
  { method: "PATCH", path: "/v1/shops/{shop}/storefront/categories/reorder", handler: reorder },
];
