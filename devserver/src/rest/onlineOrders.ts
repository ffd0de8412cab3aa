// Orders that marketplace buyers place with the shop's online store, kept in memory per server and
// emptied by /reset (the backend keeps them on its side; tills never sync them). Tests place them
// through the control call `POST /online-orders`. Every change sends an "online_orders" frame with
// the order's list row to the shop's connections; an order that closes (picked up, delivered,
// cancelled) also sends "order_history".
//
// Status changes follow the backend's rule: pending and confirmed move to preparing, preparing to
// ready_for_pickup; anything else answers 409 "conflict" and leaves the order as it was.
// Amounts are naira with kobo; every sum is taken in kobo so that refunds and fees add up exactly.

import { randomUUID } from "node:crypto";
import { ApiFail } from "../http.js";
import type { RestContext, RestRoute } from "../rest.js";
import { obj, queryNumber, queryTime, shopOf, text } from "../restArgs.js";
import { requireRight } from "../restRights.js";
import type { DevServer } from "../server.js";
import { serverLists } from "../serverLists.js";
import { keepPerServer } from "../keep.js";

type Json = Record<string, unknown>;

export const ORDER_STATUSES = [
  "pending", "confirmed", "preparing", "ready_for_pickup", "picked_up", "out_for_delivery", "delivered", "cancelled",
] as const;
type Status = (typeof ORDER_STATUSES)[number];
const CLOSED: ReadonlySet<Status> = new Set(["picked_up", "delivered", "cancelled"]);
const NEXT: Partial<Record<Status, Status>> = { pending: "preparing", confirmed: "preparing", preparing: "ready_for_pickup" };
const READ = 1;
const UPDATE = 4;

interface OrderItem {
  id: string;
  item_id: string;
  item_name: string;
  option_name: string | null;
  quantity: number;
  unit_price: number;
  cancelled_qty: number;
  replaced_qty: number;
  image_url: string | null;
}

interface Sub {
  id: string;
  order_item_id: string;
  qty: number;
  status: "asked" | "replaced" | "refunded";
  replacement_item_id: string | null;
  replacement_name: string | null;
  created_at: string;
}

interface Refund {
  id: string;
  order_item_id: string;
  item_name: string;
  option_name: string | null;
  quantity: number;
  unit_price: number;
  amount: number;
  reason: string | null;
}

export interface OnlineOrder {
  id: string;
  shopId: string;
  orderNo: number;
  customerName: string;
  customerPhone: string | null;
  status: Status;
  deliveryType: "pickup" | "delivery";
  subsEnabled: boolean;
  /** What the buyer chose for a missing item: "call", "refund" or "similar". */
  buyerChoice: string;
  items: OrderItem[];
  subs: Sub[];
  refunds: Refund[];
  offerDiscount: number;
  brenvikPays: number;
  deliveryOffer: number;
  feeRate: number;
  replacement: Json | null;
  created_at: string;
  confirmed_at: string | null;
  preparing_at: string | null;
  ready_for_pickup_at: string | null;
  picked_up_at: string | null;
  cancelled_at: string | null;
}

const books = serverLists<OnlineOrder>("online-orders");
export const onlineOrdersOf = books.of;
export const resetOnlineOrders = books.reset;

const kobo = (n: number) => Math.round(n * 100);
const naira = (k: number) => k / 100;

/** The order's money as the backend reports it, from its items, refunds and offer. */
function moneyOf(o: OnlineOrder): Json {
  const items = o.items.reduce((s, i) => s + kobo(i.unit_price) * i.quantity, 0);
  const discount = kobo(o.offerDiscount);
  const share = kobo(o.brenvikPays);
  const sale = Math.max(0, items - discount - share);
  const refunded = o.refunds.reduce((s, r) => s + kobo(r.amount), 0);
  const fee = Math.round(Math.max(0, sale + share - refunded) * o.feeRate);
  const delivery = kobo(o.deliveryOffer);
  const done = o.status === "picked_up" || o.status === "delivered";
  return {
    sale: naira(sale),
    brenvik_pays: naira(share),
    offer_discount: naira(discount),
    refunded: naira(refunded),
    fee: naira(fee),
    fee_rate: o.feeRate,
    delivery_offer: naira(delivery),
    you_get: naira(Math.max(0, sale + share - refunded - fee - delivery)),
    payout: done ? { state: "held", at: null, note: null } : null,
  };
}

function totalOf(o: OnlineOrder): number {
  return naira(o.items.reduce((s, i) => s + kobo(i.unit_price) * i.quantity, 0) - kobo(o.offerDiscount));
}

/** The list row, as the open orders and the "online_orders" frame carry it. */
function rowOf(o: OnlineOrder): Json {
  return {
    id: o.id,
    orderNo: o.orderNo,
    customerName: o.customerName,
    itemCount: o.items.reduce((s, i) => s + i.quantity, 0),
    total: totalOf(o),
    money: moneyOf(o),
    status: o.status,
    placedAt: o.created_at,
    confirmedAt: o.confirmed_at,
    preparingAt: o.preparing_at,
    readyAt: o.ready_for_pickup_at,
    pickedUpAt: o.picked_up_at,
    cancelledAt: o.cancelled_at,
    deliveryType: o.deliveryType,
    replacesOrderNo: o.replacement ? o.replacement.replaces_order_no : null,
  };
}

/** The detail: the order with its items, missing-item questions and refunds. */
function detailOf(o: OnlineOrder): Json {
  return {
    ...rowOf(o),
    customerPhone: o.customerPhone,
    subs_enabled: o.subsEnabled,
    buyer_choice: o.buyerChoice,
    created_at: o.created_at,
    confirmed_at: o.confirmed_at,
    preparing_at: o.preparing_at,
    ready_for_pickup_at: o.ready_for_pickup_at,
    picked_up_at: o.picked_up_at,
    cancelled_at: o.cancelled_at,
    items: o.items.map((i) => ({ ...i })),
    refunds: o.refunds.map((r) => ({ ...r })),
    replacement: o.replacement,
  };
}

function send(dev: DevServer, o: OnlineOrder): void {
  const frames: Json[] = [{ type: "online_orders", data: { shop_id: o.shopId, row: rowOf(o) } }];
  if (CLOSED.has(o.status)) frames.push({ type: "order_history", data: { shop_id: o.shopId, order_id: o.id } });
  for (const conn of dev.realtime.connections) {
    if (!conn.ready || conn.shopId !== o.shopId || conn.ws.readyState !== conn.ws.OPEN) continue;
    for (const f of frames) conn.ws.send(JSON.stringify(f));
  }
}

function orderOf(c: RestContext, shopId: string): OnlineOrder {
  const o = onlineOrdersOf(c.dev).find((x) => x.id === c.params.order && x.shopId === shopId);
  if (!o) throw new ApiFail(404, "NOT_FOUND", "Order not found");
  return o;
}

function readShop(c: RestContext): string {
  const shopId = shopOf(c);
  requireRight(c, shopId, c.userId, "orders", READ);
  return shopId;
}

function updateShop(c: RestContext): string {
  const shopId = shopOf(c);
  requireRight(c, shopId, c.userId, "orders", UPDATE);
  return shopId;
}

const left = (i: OrderItem) => Math.max(0, i.quantity - i.cancelled_qty - i.replaced_qty);
const asked = (o: OnlineOrder, itemId: string) => o.subs.some((s) => s.order_item_id === itemId && s.status === "asked");

function refund(o: OnlineOrder, item: OrderItem, qty: number, reason: string): void {
  item.cancelled_qty += qty;
  o.refunds.push({
    id: randomUUID(), order_item_id: item.id, item_name: item.item_name, option_name: item.option_name, quantity: qty,
    unit_price: item.unit_price, amount: naira(kobo(item.unit_price) * qty), reason,
  });
}

interface Product {
  id: string;
  name: string;
  price: number;
}

function productsOf(dev: DevServer, shopId: string): Product[] {
  const prices = new Map<string, number>();
  for (const p of dev.store.allRows("item_pricing")) {
    if (p.shop_id !== shopId || p.deleted_at != null || Number(p.is_base) !== 1 || p.option_id != null) continue;
    prices.set(String(p.item_id), Number(p.selling_price ?? 0));
  }
  return dev.store
    .allRows("inventory")
    .filter((i) => i.shop_id === shopId && i.deleted_at == null && prices.has(String(i.id)))
    .map((i) => ({ id: String(i.id), name: String(i.name ?? ""), price: prices.get(String(i.id)) ?? 0 }))
    .sort((a, b) => a.name.localeCompare(b.name));
}

/** Places an order as a marketplace buyer would (the control call). */
export function placeOnlineOrder(dev: DevServer, shopId: string, body: Json): Json {
  const products = productsOf(dev, shopId);
  const wanted = Array.isArray(body.items) && body.items.length > 0
    ? body.items.map((x, i) => {
        const w = obj(x);
        const p = products.find((q) => q.id === w.item_id);
        if (!p) throw new ApiFail(400, "bad_request", `items[${i}].item_id is not a priced product of this shop`);
        const qty = Number(w.quantity ?? 1);
        if (!Number.isInteger(qty) || qty < 1) throw new ApiFail(400, "bad_request", `items[${i}].quantity must be a whole number above 0`);
        return { p, qty };
      })
    : products.filter((p) => p.price > 0).slice(0, 2).map((p, i) => ({ p, qty: i === 0 ? 2 : 1 }));
  if (wanted.length === 0) throw new ApiFail(400, "bad_request", "The shop has no priced product to order");
  const list = onlineOrdersOf(dev);
  const status = typeof body.status === "string" ? body.status : "pending";
  if (!(ORDER_STATUSES as readonly string[]).includes(status)) throw new ApiFail(400, "bad_request", "status is not an order status");
  const now = dev.store.nowIso();
  const o: OnlineOrder = {
    id: randomUUID(),
    shopId,
    orderNo: list.filter((x) => x.shopId === shopId).reduce((m, x) => Math.max(m, x.orderNo), 0) + 1,
    customerName: typeof body.customer_name === "string" ? body.customer_name : "Ngozi Bello",
    customerPhone: typeof body.customer_phone === "string" ? body.customer_phone : "+2348011112222",
    status: status as Status,
    deliveryType: body.delivery_type === "delivery" ? "delivery" : "pickup",
    subsEnabled: body.subs_enabled !== false,
    buyerChoice: typeof body.buyer_choice === "string" ? body.buyer_choice : "similar",
    items: wanted.map(({ p, qty }) => ({
      id: randomUUID(), item_id: p.id, item_name: p.name, option_name: null, quantity: qty, unit_price: p.price,
      cancelled_qty: 0, replaced_qty: 0, image_url: null,
    })),
    subs: [],
    refunds: [],
    offerDiscount: Number(body.offer_discount ?? 0) || 0,
    brenvikPays: Number(body.brenvik_pays ?? 0) || 0,
    deliveryOffer: Number(body.delivery_offer ?? 0) || 0,
    feeRate: typeof body.fee_rate === "number" ? body.fee_rate : 0.05,
    replacement: typeof body.replacement === "object" && body.replacement !== null ? (body.replacement as Json) : null,
    created_at: typeof body.placed_at === "string" ? body.placed_at : now,
    confirmed_at: null,
    preparing_at: null,
    ready_for_pickup_at: null,
    picked_up_at: CLOSED.has(status as Status) && status !== "cancelled" ? now : null,
    cancelled_at: status === "cancelled" ? now : null,
  };
  list.push(o);
  send(dev, o);
  return { order: detailOf(o) };
}

function historyStats(rows: OnlineOrder[]): Json {
  const done = rows.filter((o) => o.status !== "cancelled");
  const revenue = done.reduce((s, o) => s + kobo(totalOf(o)), 0);
  return { total_orders: rows.length, total_revenue: naira(revenue), avg_order_value: done.length ? naira(Math.round(revenue / done.length)) : 0 };
}

export const ONLINE_ORDER_ROUTES: RestRoute[] = [
  {
    method: "GET",
    path: "/v1/shops/{shop}/orders?…",
    handler: (c) => {
      const shopId = readShop(c);
      const q = c.url.searchParams;
      const limit = Math.min(200, Math.max(1, queryNumber(q, "limit") ?? 100));
      const offset = Math.max(0, queryNumber(q, "offset") ?? 0);
      const search = q.get("search_order_no")?.trim().replace(/^#/, "") ?? "";
      const open = onlineOrdersOf(c.dev)
        .filter((o) => o.shopId === shopId && !CLOSED.has(o.status))
        .filter((o) => !search || String(o.orderNo).includes(String(Number(search) || search)))
        .sort((a, b) => b.created_at.localeCompare(a.created_at));
      return { data: open.slice(offset, offset + limit).map(rowOf), total_count: open.length };
    },
  },
  {
    method: "GET",
    path: "/v1/shops/{shop}/orders/count",
    handler: (c) => {
      const shopId = readShop(c);
      const open = onlineOrdersOf(c.dev).filter((o) => o.shopId === shopId && !CLOSED.has(o.status));
      return { pending_count: open.filter((o) => o.status === "pending").length, active_count: open.length };
    },
  },
  {
    method: "GET",
    path: "/v1/shops/{shop}/orders/history?…",
    handler: (c) => {
      const shopId = readShop(c);
      const q = c.url.searchParams;
      const page = Math.max(1, Math.floor(queryNumber(q, "page") ?? 1));
      const limit = Math.min(100, Math.max(1, Math.floor(queryNumber(q, "limit") ?? 25)));
      const sortCol = q.get("sort_col") ?? "created_at";
      if (sortCol !== "created_at" && sortCol !== "total_amount") throw new ApiFail(400, "bad_request", "sort_col is created_at or total_amount");
      const dir = q.get("sort_dir") === "asc" ? 1 : -1;
      const within = (from: number | null, to: number | null) => (o: OnlineOrder) => {
        const t = Date.parse(o.created_at);
        return (from === null || t >= from) && (to === null || t <= to);
      };
      const search = q.get("search_order_no")?.trim().replace(/^#/, "") ?? "";
      const closed = onlineOrdersOf(c.dev).filter((o) => o.shopId === shopId && CLOSED.has(o.status));
      const rows = closed
        .filter(within(queryTime(q, "date_from"), queryTime(q, "date_to")))
        .filter((o) => !search || String(o.orderNo) === String(Number(search)));
      const prev = closed.filter(within(queryTime(q, "compare_from"), queryTime(q, "compare_to")));
      const key = (o: OnlineOrder) => (sortCol === "total_amount" ? totalOf(o) : Date.parse(o.created_at));
      rows.sort((a, b) => (key(a) - key(b)) * dir);
      const slice = rows.slice((page - 1) * limit, page * limit);
      const stats = historyStats(rows);
      const before = historyStats(prev);
      return {
        data: slice.map((o) => {
          const { total, ...r } = rowOf(o);
          return { ...r, totalAmount: total };
        }),
        has_more: page * limit < rows.length,
        stats: {
          ...stats,
          prev_total_orders: before.total_orders, prev_total_revenue: before.total_revenue, prev_avg_order_value: before.avg_order_value,
        },
      };
    },
  },
  {
    method: "GET",
    path: "/v1/shops/{shop}/orders/{order}",
    handler: (c) => detailOf(orderOf(c, readShop(c))),
  },
  {
    method: "PATCH",
    path: "/v1/shops/{shop}/orders/{order}/status",
    handler: (c) => {
      const shopId = updateShop(c);
      const o = orderOf(c, shopId);
      const to = text(obj(c.body).status, "status");
      if (NEXT[o.status] !== to) throw new ApiFail(409, "conflict", `This order is ${o.status.replace(/_/g, " ")} and can't move to ${to.replace(/_/g, " ")}`);
      const now = c.dev.store.nowIso();
      if (to === "preparing") {
        o.confirmed_at ??= now;
        o.preparing_at = now;
      } else o.ready_for_pickup_at = now;
      o.status = to as Status;
      send(c.dev, o);
      return detailOf(o);
    },
  },
  {
    method: "POST",
    path: "/v1/shops/{shop}/orders/{order}/confirm-return",
    handler: (c) => {
      const shopId = updateShop(c);
      const o = orderOf(c, shopId);
      if (!o.replacement) throw new ApiFail(409, "conflict", "This order replaces nothing");
      if (o.status !== "delivered") throw new ApiFail(409, "conflict", "The replacement is not delivered yet");
      if (o.replacement.return_confirmed_at) throw new ApiFail(409, "conflict", "You already confirmed the faulty items are back");
      o.replacement = { ...o.replacement, return_confirmed_at: c.dev.store.nowIso() };
      send(c.dev, o);
      return detailOf(o);
    },
  },
  {
    method: "GET",
    path: "/v1/shops/{shop}/orders/{order}/links",
    handler: (c) => {
      const shopId = readShop(c);
      orderOf(c, shopId);
      // Tills record no sale for a marketplace order in this double.
      return { sales: [] };
    },
  },
  {
    method: "GET",
    path: "/v1/shops/{shop}/orders/{order}/subs",
    handler: (c) => {
      const o = orderOf(c, readShop(c));
      return { subs: o.subs.map((s) => ({ ...s })), buyer_choice: o.buyerChoice, customer_phone: o.customerPhone };
    },
  },
  {
    method: "GET",
    path: "/v1/shops/{shop}/orders/{order}/items/{item}/replacements",
    handler: (c) => {
      const shopId = readShop(c);
      const o = orderOf(c, shopId);
      const item = o.items.find((i) => i.id === c.params.item);
      if (!item) throw new ApiFail(404, "not_found", "Item not found");
      const options = productsOf(c.dev, shopId)
        .filter((p) => p.id !== item.item_id && p.price > 0 && p.price <= item.unit_price)
        .slice(0, 5)
        .map((p) => ({ id: p.id, name: p.name, price: p.price }));
      return { replacements: options };
    },
  },
  {
    method: "POST",
    path: "/v1/shops/{shop}/orders/{order}/missing",
    handler: (c) => {
      const shopId = updateShop(c);
      const o = orderOf(c, shopId);
      if (!o.subsEnabled) throw new ApiFail(409, "conflict", "This order doesn't allow changes to its items");
      if (o.status !== "pending" && o.status !== "preparing") throw new ApiFail(409, "conflict", "Items can only be marked missing on a new or preparing order");
      const b = obj(c.body);
      const item = o.items.find((i) => i.id === b.order_item_id);
      if (!item) throw new ApiFail(400, "bad_request", "order_item_id is not an item of this order");
      const qty = Number(b.qty);
      if (!Number.isInteger(qty) || qty < 1 || qty > left(item)) throw new ApiFail(400, "bad_request", `qty must be from 1 to ${left(item)}`);
      if (asked(o, item.id)) throw new ApiFail(409, "conflict", "The buyer is still being asked about this item");
      const replacementId = typeof b.replacement_item_id === "string" ? b.replacement_item_id : "";
      const replacement = replacementId ? productsOf(c.dev, shopId).find((p) => p.id === replacementId) : null;
      if (replacementId && !replacement) throw new ApiFail(400, "bad_request", "replacement_item_id is not a product of this shop");
      const sub: Sub = {
        id: randomUUID(), order_item_id: item.id, qty, status: "asked", replacement_item_id: replacement?.id ?? null,
        replacement_name: replacement?.name ?? null, created_at: c.dev.store.nowIso(),
      };
      // Without a replacement the missing quantity is refunded at once, unless the buyer asked to be called.
      if (!replacement && o.buyerChoice !== "call") {
        sub.status = "refunded";
        refund(o, item, qty, "Out of stock");
      }
      o.subs.push(sub);
      send(c.dev, o);
      return { sub };
    },
  },
  {
    method: "POST",
    path: "/v1/shops/{shop}/orders/{order}/subs/{sub}/decide",
    handler: (c) => {
      const shopId = updateShop(c);
      const o = orderOf(c, shopId);
      const sub = o.subs.find((s) => s.id === c.params.sub);
      if (!sub) throw new ApiFail(404, "not_found", "Missing item not found");
      if (sub.status !== "asked") throw new ApiFail(409, "conflict", "The buyer's answer is already in");
      const outcome = text(obj(c.body).outcome, "outcome");
      const item = o.items.find((i) => i.id === sub.order_item_id)!;
      if (outcome === "refunded") refund(o, item, sub.qty, "Out of stock");
      else if (outcome === "replaced") item.replaced_qty += sub.qty;
      else throw new ApiFail(400, "bad_request", "outcome is refunded or replaced");
      sub.status = outcome;
      send(c.dev, o);
      return { sub };
    },
  },
  {
    method: "GET",
    path: "/v1/shops/{shop}/settings/order-push",
    handler: (c) => {
      const shopId = shopOf(c);
      return { new_order_push: pushOf(c.dev).get(shopId) ?? true };
    },
  },
  {
    method: "PATCH",
    path: "/v1/shops/{shop}/settings/order-push",
    handler: (c) => {
      const shopId = updateShop(c);
      const v = obj(c.body).new_order_push;
      if (typeof v !== "boolean") throw new ApiFail(400, "bad_request", "new_order_push must be true or false");
      pushOf(c.dev).set(shopId, v);
      return { new_order_push: v };
    },
  },
];

const pushFlags = new WeakMap<DevServer, Map<string, boolean>>();
keepPerServer("online-order-push", pushFlags);
function pushOf(dev: DevServer): Map<string, boolean> {
  let m = pushFlags.get(dev);
  if (!m) pushFlags.set(dev, (m = new Map()));
  return m;
}
export function resetOrderPush(dev: DevServer): void {
  pushFlags.delete(dev);
}

