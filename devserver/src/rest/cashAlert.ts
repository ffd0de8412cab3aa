// The cash shortage alert: the amount a drawer count may come up short before the owner is told. Any
// member may read it; only the owner may change it (`canChange` tells the screen which).

import { ApiFail } from "../http.js";
import type { RestRoute } from "../rest.js";
import { obj, shopOf } from "../restArgs.js";
import { isOwner } from "../rest_pins.js";
import type { DevServer } from "../server.js";
import { keepPerServer } from "../keep.js";

const books = new WeakMap<DevServer, Map<string, number>>();
keepPerServer("cash-alert", books);

function book(dev: DevServer): Map<string, number> {
  let b = books.get(dev);
  if (!b) books.set(dev, (b = new Map()));
  return b;
}

/** The shortfall a drawer count may show before the owner is told. */
export function shortAlertOf(dev: DevServer, shopId: string): number {
  return book(dev).get(shopId) ?? 0;
}

export function resetCashAlert(dev: DevServer): void {
  books.delete(dev);
}

export const CASH_ALERT_ROUTES: RestRoute[] = [
  {
    method: "GET",
    path: "/v1/shops/{shop}/cash-counts/settings",
    handler: (c) => {
      const shopId = shopOf(c);
      return { shortAlert: book(c.dev).get(shopId) ?? 0, canChange: isOwner(c, shopId, c.userId) };
    },
  },
  {
    method: "PUT",
    path: "/v1/shops/{shop}/cash-counts/settings",
    handler: (c) => {
      const shopId = shopOf(c);
      if (!isOwner(c, shopId, c.userId)) throw new ApiFail(403, "forbidden", "Only the owner can change this.");
      const v = obj(c.body).shortAlert;
      if (typeof v !== "number" || !Number.isFinite(v) || v < 0) throw new ApiFail(400, "bad_request", "shortAlert must be an amount of 0 or more");
      book(c.dev).set(shopId, Math.round(v * 100) / 100);
      return { shortAlert: book(c.dev).get(shopId), canChange: true };
    },
  },
];
