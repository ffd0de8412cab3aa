// When units near their expiry stop selling online: the shop's cut-off (part of its marketplace
// settings) and a product's own. Kept with the shop's store in storefrontBook.ts.

import { ApiFail } from "../http.js";
import type { RestContext, RestRoute } from "../rest.js";
import { obj, shopOf } from "../restArgs.js";
import { holdsRight } from "../restRights.js";
import type { DevServer } from "../server.js";
import { storefrontOf } from "./storefrontBook.js";

/** The marketplace's cut-off for a shop without one of its own. */
export const EXPIRY_DEFAULT_DAYS = 2;
const MAX_DAYS = 30;

/** A cut-off from a body: null (follow the default) or a whole number of days from 0 to 30. */
export function expiryDaysOf(v: unknown, key: string): number | null {
  if (v === null) return null;
  if (typeof v !== "number" || !Number.isInteger(v) || v < 0 || v > MAX_DAYS) throw new ApiFail(400, "bad_request", `${key} is null or a whole number from 0 to ${MAX_DAYS}`);
  return v;
}

/** The shop's expiry fields of its marketplace settings. */
export function shopExpiry(dev: DevServer, shopId: string) {
  return { expiry_days: storefrontOf(dev, shopId).expiryDays, expiry_default: EXPIRY_DEFAULT_DAYS, expiry_enabled: true };
}

export function setShopExpiry(dev: DevServer, shopId: string, days: number | null): void {
  storefrontOf(dev, shopId).expiryDays = days;
}

function itemOf(c: RestContext, shopId: string): string {
  const item = c.dev.store.getRow("inventory", c.params.item);
  if (!item || item.shop_id !== shopId || item.deleted_at != null) throw new ApiFail(404, "not_found", "Product not found");
  return String(item.id);
}

function answer(dev: DevServer, shopId: string, itemId: string) {
  const s = storefrontOf(dev, shopId);
  return { days: s.itemExpiry.get(itemId) ?? null, shop_days: s.expiryDays ?? EXPIRY_DEFAULT_DAYS, enabled: true };
}

export const ONLINE_EXPIRY_ROUTES: RestRoute[] = [
  {
    method: "GET",
    path: "/v1/shops/{shop}/items/{item}/online-expiry",
    handler: (c) => {
      const shopId = shopOf(c);
      return answer(c.dev, shopId, itemOf(c, shopId));
    },
  },
  {
    method: "PUT",
    path: "/v1/shops/{shop}/items/{item}/online-expiry",
    handler: (c) => {
      const shopId = shopOf(c);
      if (!holdsRight(c, shopId, c.userId, "inventory", 4)) throw new ApiFail(403, "forbidden", "Your role may not do this");
      const itemId = itemOf(c, shopId);
      const days = expiryDaysOf(obj(c.body).days, "days");
      const map = storefrontOf(c.dev, shopId).itemExpiry;
      if (days === null) map.delete(itemId);
      else map.set(itemId, days);
      return answer(c.dev, shopId, itemId);
    },
  },
];
