// The backend's online orders: open orders, counts, one order, its steps, missing items, links and
// history. Answers are read into the screen's shapes here, so a missing or mistyped field never
// reaches a screen as undefined. Page thread only; nothing kept.
import { ApiClient } from "../api/client";
import { ApiError } from "../api/errors";
import type { OrderItem, OrderSub, Refund, ReplacementInfo } from "./orderItemsText";
import type { OrderMoney, OrderPayout } from "./orderMoneyText";
import type { OrderStatus } from "./orderStatus";

type Json = Record<string, unknown>;

export interface OrderRow {
  id: string;
  orderNo: number;
  customerName: string;
  itemCount: number;
  total: number;
  money: OrderMoney | null;
  status: OrderStatus | string;
  placedAt: string | null;
  confirmedAt: string | null;
  preparingAt: string | null;
  readyAt: string | null;
  pickedUpAt: string | null;
  cancelledAt: string | null;
  deliveryType: "pickup" | "delivery";
  replacesOrderNo: number | null;
}

export interface OrderDetail extends OrderRow {
  customerPhone: string | null;
  subs_enabled: boolean;
  buyer_choice: string | null;
  items: OrderItem[];
  refunds: Refund[];
  replacement: ReplacementInfo | null;
}

export interface OrderCounts {
  pending: number;
  active: number;
}

export interface Replacement {
  id: string;
  name: string;
  price: number;
}

const isObj = (v: unknown): v is Json => typeof v === "object" && v !== null && !Array.isArray(v);
const num = (v: unknown, d = 0) => (typeof v === "number" && Number.isFinite(v) ? v : typeof v === "string" && v.trim() !== "" && Number.isFinite(Number(v)) ? Number(v) : d);
const str = (v: unknown): string | null => (typeof v === "string" && v !== "" ? v : null);
const list = <T>(v: unknown, read: (x: Json) => T | null): T[] => (Array.isArray(v) ? v.filter(isObj).map(read).filter((x): x is T => x !== null) : []);

function readPayout(v: unknown): OrderPayout | null {
  if (!isObj(v)) return null;
  return { state: (str(v.state) as OrderPayout["state"]) ?? null, at: str(v.at), note: str(v.note) };
}

export function readMoney(v: unknown): OrderMoney | null {
  if (!isObj(v)) return null;
  return {
    sale: num(v.sale), brenvik_pays: num(v.brenvik_pays), offer_discount: num(v.offer_discount), refunded: num(v.refunded),
    fee: num(v.fee), fee_rate: typeof v.fee_rate === "number" ? v.fee_rate : null, delivery_offer: num(v.delivery_offer),
    you_get: num(v.you_get), payout: readPayout(v.payout),
    inAt: str(v.inAt), inAmount: v.inAmount == null ? null : num(v.inAmount), payoutNo: (v.payoutNo as string | number | null) ?? null,
    payoutBank: str(v.payoutBank), payoutAmount: v.payoutAmount == null ? null : num(v.payoutAmount),
  };
}

export function readOrderRow(v: unknown): OrderRow | null {
  if (!isObj(v) || typeof v.id !== "string") return null;
  return {
    id: v.id,
    orderNo: num(v.orderNo),
    customerName: typeof v.customerName === "string" ? v.customerName : "",
    itemCount: num(v.itemCount),
    total: num(v.total ?? v.totalAmount),
    money: readMoney(v.money),
    status: typeof v.status === "string" ? v.status : "pending",
    placedAt: str(v.placedAt ?? v.created_at),
    confirmedAt: str(v.confirmedAt ?? v.confirmed_at),
    preparingAt: str(v.preparingAt ?? v.preparing_at),
    readyAt: str(v.readyAt ?? v.ready_for_pickup_at),
    pickedUpAt: str(v.pickedUpAt ?? v.picked_up_at),
    cancelledAt: str(v.cancelledAt ?? v.cancelled_at),
    deliveryType: v.deliveryType === "delivery" ? "delivery" : "pickup",
    replacesOrderNo: v.replacesOrderNo == null ? null : num(v.replacesOrderNo),
  };
}

function readItem(v: Json): OrderItem | null {
  if (typeof v.id !== "string") return null;
  return {
    id: v.id, item_name: typeof v.item_name === "string" ? v.item_name : "", option_name: str(v.option_name), quantity: num(v.quantity),
    unit_price: num(v.unit_price), cancelled_qty: num(v.cancelled_qty), replaced_qty: num(v.replaced_qty), image_url: str(v.image_url),
  };
}

function readRefund(v: Json): Refund {
  return {
    item_name: typeof v.item_name === "string" ? v.item_name : "", option_name: str(v.option_name), quantity: num(v.quantity),
    unit_price: num(v.unit_price), amount: num(v.amount), reason: str(v.reason),
  };
}

function readReplacement(v: unknown): ReplacementInfo | null {
  if (!isObj(v)) return null;
  return {
    replaces_order_no: (v.replaces_order_no as number | string) ?? "",
    items: list(v.items, (i) => ({ quantity: num(i.quantity), item_name: String(i.item_name ?? ""), option_name: str(i.option_name), reason: str(i.reason) })),
    waived: v.waived === true,
    charge: v.charge == null ? null : num(v.charge),
    returned_at: str(v.returned_at),
    return_confirmed_at: str(v.return_confirmed_at),
  };
}

export function readOrderDetail(v: unknown): OrderDetail | null {
  const row = readOrderRow(v);
  if (!row || !isObj(v)) return null;
  return {
    ...row,
    customerPhone: str(v.customerPhone),
    subs_enabled: v.subs_enabled === true,
    buyer_choice: str(v.buyer_choice),
    items: list(v.items, readItem),
    refunds: list(v.refunds, readRefund),
    replacement: readReplacement(v.replacement),
  };
}

function readSub(v: Json): OrderSub | null {
  if (typeof v.id !== "string" || typeof v.order_item_id !== "string") return null;
  return { id: v.id, order_item_id: v.order_item_id, qty: num(v.qty), status: String(v.status ?? ""), replacement_name: str(v.replacement_name) };
}

const shopBase = (shopId: string) => `/v1/shops/${encodeURIComponent(shopId)}`;
const orderBase = (shopId: string, id: string) => `${shopBase(shopId)}/orders/${encodeURIComponent(id)}`;

/** The server's message of a refused call; null for any other failure (offline, time-out). */
export const serverMessage = (e: unknown): string | null => (ApiError.is(e) ? (e as ApiError).message || null : null);

export const OnlineOrdersApi = {
  async open(shopId: string, searchOrderNo: string | null): Promise<{ rows: OrderRow[]; total: number }> {
    const q = new URLSearchParams({ limit: "100", offset: "0" });
    if (searchOrderNo) q.set("search_order_no", searchOrderNo);
    const r = await ApiClient.request<Json | null>(`${shopBase(shopId)}/orders?${q}`);
    return { rows: list(r?.data, readOrderRow), total: num(r?.total_count) };
  },
  async counts(shopId: string): Promise<OrderCounts> {
    const r = await ApiClient.request<Json | null>(`${shopBase(shopId)}/orders/count`);
    return { pending: num(r?.pending_count), active: num(r?.active_count) };
  },
  async order(shopId: string, id: string): Promise<OrderDetail> {
    const d = readOrderDetail(await ApiClient.request<unknown>(orderBase(shopId, id)));
    if (!d) throw new ApiError("Order not found", "NOT_FOUND", 404, null);
    return d;
  },
  setStatus: (shopId: string, id: string, status: OrderStatus) =>
    ApiClient.request<unknown>(`${orderBase(shopId, id)}/status`, { method: "PATCH", body: { status } }),
  confirmReturn: (shopId: string, id: string) => ApiClient.request<unknown>(`${orderBase(shopId, id)}/confirm-return`, { method: "POST", body: {} }),
  async subs(shopId: string, id: string): Promise<{ subs: OrderSub[]; buyerChoice: string | null; phone: string | null }> {
    const r = await ApiClient.request<Json | null>(`${orderBase(shopId, id)}/subs`);
    return { subs: list(r?.subs, readSub), buyerChoice: str(r?.buyer_choice), phone: str(r?.customer_phone) };
  },
  async replacements(shopId: string, id: string, itemId: string): Promise<Replacement[]> {
    const r = await ApiClient.request<Json | null>(`${orderBase(shopId, id)}/items/${encodeURIComponent(itemId)}/replacements`);
    return list(r?.replacements, (x) => (typeof x.id === "string" ? { id: x.id, name: String(x.name ?? ""), price: num(x.price) } : null));
  },
  missing: (shopId: string, id: string, orderItemId: string, qty: number, replacementItemId: string | null) =>
    ApiClient.request<unknown>(`${orderBase(shopId, id)}/missing`, {
      method: "POST",
      body: { order_item_id: orderItemId, qty, replacement_item_id: replacementItemId ?? "" },
    }),
  decide: (shopId: string, id: string, subId: string, outcome: "refunded" | "replaced") =>
    ApiClient.request<unknown>(`${orderBase(shopId, id)}/subs/${encodeURIComponent(subId)}/decide`, { method: "POST", body: { outcome } }),
};
