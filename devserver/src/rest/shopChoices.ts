// The shop's choices a product form offers in a browser: its stock locations and its categories. Every
// member of the shop sees them, as start-up shows them on a till.

import type { RestContext, RestRoute } from "../rest.js";
import { shopOf } from "../restArgs.js";
import type { Json } from "./productBody.js";
import { live } from "./productRows.js";
import { productCounts } from "./storefrontBook.js";

function locations(c: RestContext): Json[] {
  const shopId = shopOf(c);
  return c.dev.store
    .allRows("shop_locations")
    .filter((l) => live(l) && l.shop_id === shopId && Number(l.is_archived ?? 0) !== 1)
    .sort((a, b) => Number(b.is_default ?? 0) - Number(a.is_default ?? 0) || String(a.name ?? "").localeCompare(String(b.name ?? "")))
    .map((l) => ({ id: l.id, name: l.name, is_default: Number(l.is_default ?? 0) === 1 }));
}

/** The shop's live categories by name, each with its count of live products. */
function categories(c: RestContext): Json[] {
  const shopId = shopOf(c);
  const counts = productCounts(c.dev, shopId);
  return c.dev.store
    .allRows("item_categories")
    .filter((r) => live(r) && r.shop_id === shopId)
    .sort((a, b) => String(a.name ?? "").localeCompare(String(b.name ?? "")) || String(a.id).localeCompare(String(b.id)))
    .map((r) => ({ id: r.id, name: r.name, item_count: counts.get(String(r.id)) ?? 0 }));
}

export const SHOP_CHOICE_ROUTES: RestRoute[] = [
  { method: "GET", path: "/v1/shops/{shop}/locations", handler: locations },
  { method: "GET", path: "/v1/shops/{shop}/inventory/categories", handler: categories },
];
