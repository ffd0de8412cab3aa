// How the shop's products do on the marketplace over the last `days` days. The double has no
// marketplace traffic of its own: it counts the online orders it holds and derives the funnel from
// the shop's products, the same for the same shop and period, so screens and tests can rely on it.

import { ApiFail } from "../http.js";
import type { RestRoute } from "../rest.js";
import { queryNumber, shopOf } from "../restArgs.js";
import { requireRight } from "../restRights.js";
import { onlineOrdersOf } from "./onlineOrders.js";

const PERIODS = [7, 28, 90];

export const MARKETPLACE_INSIGHT_ROUTES: RestRoute[] = [
  {
    method: "GET",
    path: "/v1/shops/{shop}/marketplace-insights?days={days}",
    handler: (c) => {
      const shopId = shopOf(c);
      requireRight(c, shopId, c.userId, "reports", 1);
      const days = queryNumber(c.url.searchParams, "days") ?? 28;
      if (!PERIODS.includes(days)) throw new ApiFail(400, "bad_request", "days is 7, 28 or 90");
      const now = Date.parse(c.dev.store.nowIso());
      const since = now - days * 86_400_000;
      const before = since - days * 86_400_000;
      const orders = onlineOrdersOf(c.dev).filter((o) => o.shopId === shopId);
      const inPeriod = orders.filter((o) => Date.parse(o.created_at) >= since);
      const earlier = orders.filter((o) => Date.parse(o.created_at) >= before && Date.parse(o.created_at) < since);
      const products = c.dev.store
        .allRows("inventory")
        .filter((i) => i.shop_id === shopId && i.deleted_at == null)
        .map((i) => String(i.name ?? ""))
        .sort();
      if (inPeriod.length === 0) {
        return {
          days,
          funnel: { impressions: 0, views: 0, carts: 0, orders: 0 },
          previous: { impressions: 0, views: 0, carts: 0, orders: earlier.length },
          orders: { count: 0, cancelled: 0, problems: 0, repeat: 0, accept_minutes: null, pack_minutes: null },
          tips: [],
          top_products: [],
        };
      }
      const n = inPeriod.length;
      const shown = products.slice(0, 3).map((name, i) => ({ name, impressions: (3 - i) * 40 * n, views: (3 - i) * 9 * n, carts: (3 - i) * 2 * n, orders: Math.max(1, n - i) }));
      return {
        days,
        funnel: { impressions: 120 * n * days, views: 27 * n * days, carts: 6 * n, orders: n },
        previous: { impressions: 100 * n * days, views: 30 * n * days, carts: 0, orders: earlier.length },
        orders: {
          count: n,
          cancelled: inPeriod.filter((o) => o.status === "cancelled").length,
          problems: inPeriod.filter((o) => o.refunds.length > 0).length,
          repeat: 0,
          accept_minutes: 12,
          pack_minutes: 95,
        },
        tips: [
          { code: "no_photo", count: products.length, items: products.slice(0, 3), more: Math.max(0, products.length - 3) },
          { code: "doing_well", count: 1, items: products.slice(0, 1) },
        ],
        top_products: shown,
      };
    },
  },
];
