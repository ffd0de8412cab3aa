// The till's favourite items, per shop and person: at most 24 item ids of the shop's own live items.
// Kept in memory beside the shop store and forgotten on the control API's reset.

import { ApiFail } from "../http.js";
import type { RestContext, RestRoute } from "../rest.js";
import { obj, shopOf } from "../restArgs.js";
import type { DevServer } from "../server.js";
import { keepPerServer } from "../keep.js";

export const MAX_FAVOURITES = 24;

const books = new WeakMap<DevServer, Map<string, string[]>>();
keepPerServer("favourites", books);

function book(dev: DevServer): Map<string, string[]> {
  let b = books.get(dev);
  if (!b) books.set(dev, (b = new Map()));
  return b;
}

export function resetFavourites(dev: DevServer): void {
  books.delete(dev);
}

const keyOf = (shopId: string, userId: string) => `${shopId}\u0000${userId}`;

function itemIds(c: RestContext, shopId: string): string[] {
  const raw = obj(c.body).item_ids;
  if (!Array.isArray(raw) || raw.some((v) => typeof v !== "string" || v === "")) {
    throw new ApiFail(400, "bad_request", "item_ids must be a list of item ids");
  }
  const ids = [...new Set(raw as string[])];
  if (ids.length > MAX_FAVOURITES) throw new ApiFail(400, "bad_request", `You can keep up to ${MAX_FAVOURITES} favourites`);
  for (const id of ids) {
    const item = c.dev.store.getRow("inventory", id);
    if (!item || item.shop_id !== shopId || item.deleted_at != null) throw new ApiFail(400, "bad_request", "Unknown item");
  }
  return ids;
}

export const FAVOURITE_ROUTES: RestRoute[] = [
  {
    method: "GET",
    path: "/v1/shops/{shop}/inventory/favourites",
    handler: (c) => {
      const shopId = shopOf(c);
      return { item_ids: book(c.dev).get(keyOf(shopId, c.userId)) ?? [] };
    },
  },
  {
    method: "PUT",
    path: "/v1/shops/{shop}/inventory/favourites",
    handler: (c) => {
      const shopId = shopOf(c);
      const ids = itemIds(c, shopId);
      book(c.dev).set(keyOf(shopId, c.userId), ids);
      return { item_ids: ids };
    },
  },
];
