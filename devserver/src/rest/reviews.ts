// Marketplace buyers' reviews of the shop and its products, and the shop's replies, kept in memory
// per server and emptied by /reset. A shop's first read seeds a few reviews from its products, so a
// person running the double sees the screen filled. Replies need the orders update right.

import { ApiFail } from "../http.js";
import type { RestContext, RestRoute } from "../rest.js";
import { obj, shopOf } from "../restArgs.js";
import { requireRight } from "../restRights.js";
import type { DevServer } from "../server.js";
import { keepPerServer } from "../keep.js";

type Json = Record<string, unknown>;

const REPLY_MAX = 500;
const PAGE = 10;

export interface Review {
  id: string;
  kind: string;
  itemName: string | null;
  orderNo: number | null;
  rating: number;
  reviewerName: string;
  text: string | null;
  secondText: string | null;
  createdAt: string;
  reply: { text: string; createdAt: string } | null;
}

const books = new WeakMap<DevServer, Map<string, Review[]>>();
keepPerServer("reviews", books);

export function resetReviews(dev: DevServer): void {
  books.delete(dev);
}

function seeded(dev: DevServer, shopId: string): Review[] {
  const names = dev.store
    .allRows("inventory")
    .filter((i) => i.shop_id === shopId && i.deleted_at == null)
    .map((i) => String(i.name ?? ""))
    .sort()
    .slice(0, 2);
  const day = (n: number) => new Date(Date.parse(dev.store.nowIso()) - n * 86_400_000).toISOString();
  return [
    { id: "rv-shop-1", kind: "shop", itemName: null, orderNo: 1, rating: 5, reviewerName: "Tolu A.", text: "Quick and friendly, order was ready when I came.", secondText: null, createdAt: day(1), reply: null },
    { id: "rv-item-1", kind: "product", itemName: names[0] ?? null, orderNo: 2, rating: 2, reviewerName: "Emeka O.", text: "The pack was torn.", secondText: "Please check before packing.", createdAt: day(3), reply: null },
    { id: "rv-item-2", kind: "product", itemName: names[1] ?? null, orderNo: null, rating: 4, reviewerName: "Funke D.", text: "Good price.", secondText: null, createdAt: day(6), reply: { text: "Thank you, Funke!", createdAt: day(5) } },
  ];
}

function reviewsOf(dev: DevServer, shopId: string): Review[] {
  let shops = books.get(dev);
  if (!shops) books.set(dev, (shops = new Map()));
  let list = shops.get(shopId);
  if (!list) shops.set(shopId, (list = seeded(dev, shopId)));
  return list;
}

const matches = (filter: string | null) => (r: Review) =>
  filter === "unreplied" ? r.reply === null
  : filter === "low" ? r.rating <= 3
  : filter === "shop" ? r.kind === "shop"
  : filter === "products" ? r.kind !== "shop"
  : true;

function readShop(c: RestContext): string {
  const shopId = shopOf(c);
  requireRight(c, shopId, c.userId, "orders", 1);
  return shopId;
}

function reviewOf(c: RestContext): { shopId: string; r: Review } {
  const shopId = shopOf(c);
  requireRight(c, shopId, c.userId, "orders", 4);
  const r = reviewsOf(c.dev, shopId).find((x) => x.id === c.params.review && (x.kind === "shop") === (c.params.kind === "shop"));
  if (!r) throw new ApiFail(404, "not_found", "Review not found");
  return { shopId, r };
}

export const REVIEW_ROUTES: RestRoute[] = [
  {
    method: "GET",
    path: "/v1/shops/{shop}/reviews[?filter=…&cursor=…]",
    handler: (c) => {
      const shopId = readShop(c);
      const q = c.url.searchParams;
      const filter = q.get("filter");
      if (filter !== null && !["unreplied", "low", "shop", "products"].includes(filter)) throw new ApiFail(400, "bad_request", "filter is unreplied, low, shop or products");
      const cursor = Number(q.get("cursor") ?? "0");
      if (!Number.isInteger(cursor) || cursor < 0) throw new ApiFail(400, "bad_request", "cursor is not one this server gave");
      const hits = reviewsOf(c.dev, shopId).filter(matches(filter)).sort((a, b) => b.createdAt.localeCompare(a.createdAt));
      return { reviews: hits.slice(cursor, cursor + PAGE), next: cursor + PAGE < hits.length ? String(cursor + PAGE) : null };
    },
  },
  {
    method: "GET",
    path: "/v1/shops/{shop}/reviews/summary",
    handler: (c) => {
      const list = reviewsOf(c.dev, readShop(c));
      const sum = list.reduce((s, r) => s + r.rating, 0);
      return {
        count: list.length,
        average: list.length ? Math.round((sum / list.length) * 100) / 100 : null,
        unreplied: list.filter((r) => r.reply === null).length,
        unreplied_low: list.filter((r) => r.reply === null && r.rating <= 3).length,
      };
    },
  },
  {
    method: "PUT",
    path: "/v1/shops/{shop}/reviews/{kind}/{review}/reply",
    handler: (c) => {
      const { r } = reviewOf(c);
      const raw = obj(c.body).text;
      const t = typeof raw === "string" ? raw.trim() : "";
      if (!t) throw new ApiFail(400, "bad_request", "text is required");
      if ([...t].length > REPLY_MAX) throw new ApiFail(400, "bad_request", `text is longer than ${REPLY_MAX} characters`);
      r.reply = { text: t, createdAt: c.dev.store.nowIso() };
      return { reply: r.reply } satisfies Json;
    },
  },
  {
    method: "DELETE",
    path: "/v1/shops/{shop}/reviews/{kind}/{review}/reply",
    handler: (c) => {
      const { r } = reviewOf(c);
      r.reply = null;
      return { reply: null };
    },
  },
];
