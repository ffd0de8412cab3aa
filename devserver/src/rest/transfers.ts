// Stock moved between a shop's locations, done by the server only: a transfer, an edit of its
// quantities and its deletion each draw batches at the giving location soonest expiry first, add them
// at the receiving one at their own cost and expiry, and write the transfer, its items and the ledger
// rows ("transfer_out", "transfer_in") in one commit, so tills receive them together through the
// change feed. A transfer id already stored answers with that transfer and moves nothing: that is how
// a till's retry after a lost answer stays one transfer. Nothing is kept in memory.

import { randomUUID } from "node:crypto";
import { ApiFail } from "../http.js";
import type { RestContext, RestRoute } from "../rest.js";
import { obj, queryNumber, queryTime, shopOf, text } from "../restArgs.js";
import { meOf } from "../rest_pins.js";
import { readAccess, requireRight } from "../restRights.js";
import { serverColumns } from "../saleEffects.js";
import type { Row, Store, Writer } from "../store.js";

type Json = Record<string, unknown>;

const CREATE = 2;
const UPDATE = 4;
const DELETE = 8;
const LIMIT = 25;
/** The log reaches this far back, as the till's does. */
const LOG_DAYS = 90;
const DAY_MS = 86_400_000;

const num = (v: unknown) => Number(v ?? 0) || 0;
const live = (r: Row | null | undefined): r is Row => !!r && r.deleted_at == null;
const textOrNull = (v: unknown): string | null => (typeof v === "string" && v !== "" ? v : null);
const time = (v: unknown): number => Date.parse(String(v ?? "")) || 0;

interface Key {
  shopId: string;
  itemId: string;
  optionId: string | null;
}

function locationOf(store: Store, shopId: string, id: unknown, what: string): string {
  const l = typeof id === "string" ? store.getRow("shop_locations", id) : null;
  if (!live(l) || l.shop_id !== shopId) throw new ApiFail(400, "bad_request", `${what} is not a location of this shop`);
  return String(l.id);
}

function stockAt(store: Store, k: Key, locationId: string): number {
  return store
    .allRows("stock_ledger")
    .filter((r) => r.shop_id === k.shopId && r.item_id === k.itemId && (r.option_id ?? null) === k.optionId && r.location_id === locationId && live(r))
    .reduce((n, r) => n + num(r.delta), 0);
}

function batchesAt(store: Store, k: Key, locationId: string): Map<string, Row> {
  const rows = store
    .allRows("stock_batches")
    .filter((b) => b.shop_id === k.shopId && b.item_id === k.itemId && (b.option_id ?? null) === k.optionId && b.location_id === locationId && live(b));
  return new Map(rows.map((b) => [String(b.id), b]));
}

function ledgerRow(store: Store, w: Writer, k: Key, locationId: string, delta: number, reason: string, transferId: string, by: string): Row {
  const values: Row = {
    id: randomUUID(), shop_id: k.shopId, item_id: k.itemId, option_id: k.optionId, location_id: locationId, delta, reason,
    ref_type: "inventory_transfers", ref_id: transferId, created_by: by, occurred_at: store.nowIso(),
  };
  return w.upsert("stock_ledger", { ...values, ...serverColumns(store, w, "stock_ledger", values, null) });
}

/**
 * Moves `units` of the key from one location to the other. The stock-out draws the giving batches
 * (the ledger's own rule); whatever it took arrives as batches with the same cost and expiry, and
 * units no batch held arrive at `fallbackCost` without an expiry.
 */
function moveUnits(store: Store, w: Writer, k: Key, from: string, to: string, units: number, fallbackCost: number | null, transferId: string, by: string): void {
  if (units <= 0) return;
  const before = batchesAt(store, k, from);
  ledgerRow(store, w, k, from, -units, "transfer_out", transferId, by);
  const after = batchesAt(store, k, from);
  const into = ledgerRow(store, w, k, to, units, "transfer_in", transferId, by);
  const arrive = (qty: number, cost: unknown, expiry: unknown) =>
    w.upsert("stock_batches", {
      id: randomUUID(), shop_id: k.shopId, item_id: k.itemId, option_id: k.optionId, location_id: to, batch_source: "transfer",
      qty_initial: qty, qty_remaining: qty, cost: cost ?? null, expiry_date: expiry ?? null, source_ledger_id: into.id,
      reason: "Transfer", created_by: by,
    });
  let left = units;
  for (const [id, b] of before) {
    const took = num(b.qty_remaining) - num(after.get(id)?.qty_remaining);
    if (took <= 0) continue;
    arrive(took, b.cost, b.expiry_date);
    left -= took;
  }
  if (left > 0) arrive(left, fallbackCost, null);
}

function needStock(store: Store, needs: Map<string, { k: Key; units: number }>, at: string): void {
  for (const { k, units } of needs.values()) {
    if (units > 0 && stockAt(store, k, at) < units) throw new ApiFail(409, "insufficient_stock", "Not enough stock at the location to move");
  }
}

function addNeed(needs: Map<string, { k: Key; units: number }>, k: Key, units: number): void {
  const id = `${k.itemId}\u0000${k.optionId ?? ""}`;
  needs.set(id, { k, units: (needs.get(id)?.units ?? 0) + units });
}

/** The shop and who acts in it (the selling turn's seller, else the caller), holding `bit` on transfers. */
function actor(c: RestContext, bit: number): { shopId: string; by: string } {
  const shopId = shopOf(c);
  const by = meOf(c, shopId);
  requireRight(c, shopId, by, "transfers", bit);
  return { shopId, by };
}

function transferOf(c: RestContext, shopId: string): Row {
  const t = c.dev.store.getRow("inventory_transfers", c.params.transfer);
  if (!live(t) || t.shop_id !== shopId) throw new ApiFail(404, "not_found", "Transfer not found");
  return t;
}

function itemsOf(store: Store, transferId: unknown): Row[] {
  return store
    .allRows("transfer_items")
    .filter((i) => i.transfer_id === transferId && live(i))
    .sort((a, b) => String(a.created_at).localeCompare(String(b.created_at)) || String(a.id).localeCompare(String(b.id)));
}

const keyOf = (t: Row, i: Row): Key => ({ shopId: String(t.shop_id), itemId: String(i.inventory_id), optionId: textOrNull(i.option_id) });

/** A line of the request, checked against the shop's products and variants. */
function lineOf(store: Store, shopId: string, v: unknown, i: number): { k: Key; qty: number; cost: number | null } {
  const it = obj(v);
  const itemId = text(it.product_id, `items[${i}].product_id`);
  const item = store.getRow("inventory", itemId);
  if (!live(item) || item.shop_id !== shopId) throw new ApiFail(400, "bad_request", `items[${i}].product_id is not a product of this shop`);
  const optionId = textOrNull(it.option_id);
  if (optionId !== null) {
    const o = store.getRow("item_options", optionId);
    if (!live(o) || o.item_id !== itemId) throw new ApiFail(400, "bad_request", `items[${i}].option_id is not a variant of the product`);
  }
  const qty = Number(it.quantity);
  if (!Number.isFinite(qty) || qty <= 0) throw new ApiFail(400, "bad_request", `items[${i}].quantity must be above 0`);
  const cost = it.cost_price === undefined || it.cost_price === null ? null : Number(it.cost_price);
  return { k: { shopId, itemId, optionId }, qty, cost: cost !== null && Number.isFinite(cost) ? cost : null };
}

function answerOf(store: Store, t: Row, replayed = false): Json {
  return { transfer: t, items: itemsOf(store, t.id), replayed };
}

function createTransfer(c: RestContext): Json {
  const { shopId, by } = actor(c, CREATE);
  const { store } = c.dev;
  const body = obj(c.body);
  const id = text(body.id, "id");
  const known = store.getRow("inventory_transfers", id);
  if (known) {
    if (known.shop_id !== shopId) throw new ApiFail(409, "conflict", "id is taken");
    return answerOf(store, known, true);
  }
  const from = locationOf(store, shopId, body.old_location_id, "old_location_id");
  const to = locationOf(store, shopId, body.new_location_id, "new_location_id");
  if (from === to) throw new ApiFail(400, "bad_request", "The two locations must differ");
  if (!Array.isArray(body.items) || body.items.length === 0) throw new ApiFail(400, "bad_request", "items must be a list with at least one line");
  const lines = body.items.map((v, i) => lineOf(store, shopId, v, i));
  const needs = new Map<string, { k: Key; units: number }>();
  for (const l of lines) addNeed(needs, l.k, l.qty);
  needStock(store, needs, from);
  const { value } = store.write(shopId, (w) => {
    const t = w.upsert("inventory_transfers", { id, shop_id: shopId, transfer_from: from, transfer_to: to, transferred_by: by, updated_by: by });
    for (const l of lines) {
      w.upsert("transfer_items", {
        id: randomUUID(), inventory_id: l.k.itemId, transfer_id: id, quantity_moved: l.qty, is_option: l.k.optionId ? 1 : 0,
        option_id: l.k.optionId, shop_id: shopId, updated_by: by,
      });
      moveUnits(store, w, l.k, from, to, l.qty, l.cost, id, by);
    }
    return answerOf(store, t);
  });
  return value;
}

function editTransfer(c: RestContext): Json {
  const { shopId, by } = actor(c, UPDATE);
  const { store } = c.dev;
  const t = transferOf(c, shopId);
  const body = obj(c.body);
  if (!Array.isArray(body.items)) throw new ApiFail(400, "bad_request", "items must be a list");
  const items = itemsOf(store, t.id);
  const changes = body.items.map((v, n) => {
    const it = obj(v);
    const item = items.find((i) => i.id === it.transfer_item_id);
    if (!item) throw new ApiFail(400, "bad_request", `items[${n}].transfer_item_id is not an item of this transfer`);
    if (it.should_delete === true) return { item, newQty: 0 };
    const newQty = Number(it.new_qty);
    if (!Number.isFinite(newQty) || newQty <= 0) throw new ApiFail(400, "bad_request", `items[${n}].new_qty must be above 0; remove the item instead`);
    return { item, newQty };
  });
  // More units come from the source; fewer go back from the destination.
  const more = new Map<string, { k: Key; units: number }>();
  const back = new Map<string, { k: Key; units: number }>();
  for (const ch of changes) {
    const delta = ch.newQty - num(ch.item.quantity_moved);
    if (delta > 0) addNeed(more, keyOf(t, ch.item), delta);
    if (delta < 0) addNeed(back, keyOf(t, ch.item), -delta);
  }
  needStock(store, more, String(t.transfer_from));
  needStock(store, back, String(t.transfer_to));
  const { value } = store.write(shopId, (w) => {
    for (const ch of changes) {
      const old = num(ch.item.quantity_moved);
      if (ch.newQty === old) continue;
      const k = keyOf(t, ch.item);
      if (ch.newQty > old) moveUnits(store, w, k, String(t.transfer_from), String(t.transfer_to), ch.newQty - old, null, String(t.id), by);
      else moveUnits(store, w, k, String(t.transfer_to), String(t.transfer_from), old - ch.newQty, null, String(t.id), by);
      w.upsert("transfer_items", ch.newQty === 0 ? { id: ch.item.id, deleted_at: store.nowIso(), updated_by: by } : { id: ch.item.id, quantity_moved: ch.newQty, updated_by: by });
    }
    const saved = w.upsert("inventory_transfers", { id: t.id, updated_by: by });
    return answerOf(store, saved);
  });
  return value;
}

function deleteTransfer(c: RestContext): Json {
  const { shopId, by } = actor(c, DELETE);
  const { store } = c.dev;
  const t = transferOf(c, shopId);
  const items = itemsOf(store, t.id);
  const back = new Map<string, { k: Key; units: number }>();
  for (const i of items) addNeed(back, keyOf(t, i), num(i.quantity_moved));
  needStock(store, back, String(t.transfer_to));
  store.write(shopId, (w) => {
    const at = store.nowIso();
    for (const i of items) {
      moveUnits(store, w, keyOf(t, i), String(t.transfer_to), String(t.transfer_from), num(i.quantity_moved), null, String(t.id), by);
      w.upsert("transfer_items", { id: i.id, deleted_at: at, updated_by: by });
    }
    w.upsert("inventory_transfers", { id: t.id, deleted_at: at, updated_by: by });
  });
  return { deleted: true };
}

function logRow(store: Store, t: Row, items: Row[]): Json {
  const name = (table: string, id: unknown, col = "name") => textOrNull(store.getRow(table, String(id ?? ""))?.[col]);
  return {
    id: t.id, createdAt: t.created_at, fromId: t.transfer_from, fromName: name("shop_locations", t.transfer_from), toId: t.transfer_to,
    toName: name("shop_locations", t.transfer_to), userId: t.transferred_by, userName: name("users", t.transferred_by, "full_name"),
    itemCount: items.length, quantity: items.reduce((n, i) => n + num(i.quantity_moved), 0),
  };
}

function transfersLog(c: RestContext): Json {
  const a = readAccess(c, "transfers");
  const { store } = c.dev;
  const q = c.url.searchParams;
  const limit = Math.min(100, Math.max(1, Math.trunc(num(q.get("limit")) || LIMIT)));
  const page = Math.max(1, Math.trunc(num(q.get("page")) || 1));
  const floor = Math.max(Date.now() - LOG_DAYS * DAY_MS, a.floor ?? -Infinity);
  const from = Math.max(queryTime(q, "start_date") ?? floor, floor);
  const to = queryTime(q, "end_date");
  const [fromLoc, toLoc] = [textOrNull(q.get("from_location")), textOrNull(q.get("to_location"))];
  const [min, max] = [queryNumber(q, "min_items"), queryNumber(q, "max_items")];
  const rows = store
    .allRows("inventory_transfers")
    .filter((t) => t.shop_id === a.shopId && live(t) && time(t.created_at) >= from && (to === null || time(t.created_at) <= to))
    .filter((t) => (!fromLoc || t.transfer_from === fromLoc) && (!toLoc || t.transfer_to === toLoc) && (!a.ownOnly || t.transferred_by === a.ownOnly))
    .map((t) => logRow(store, t, itemsOf(store, t.id)))
    .filter((r) => num(r.itemCount) > 0 && (min === null || num(r.itemCount) >= min) && (max === null || num(r.itemCount) <= max))
    .sort((x, y) => time(y.createdAt) - time(x.createdAt) || String(y.id).localeCompare(String(x.id)));
  const slice = rows.slice((page - 1) * limit, page * limit + 1);
  return {
    data: slice.slice(0, limit),
    has_more: slice.length > limit,
    totals: { totalTransfers: rows.length, itemsMoved: rows.reduce((n, r) => n + num(r.quantity), 0) },
  };
}

function transferDetail(c: RestContext): Json {
  const a = readAccess(c, "transfers");
  const { store } = c.dev;
  const t = transferOf(c, a.shopId);
  if (a.ownOnly && t.transferred_by !== a.ownOnly) throw new ApiFail(404, "not_found", "Transfer not found");
  const items = itemsOf(store, t.id);
  return {
    ...logRow(store, t, items),
    items: items.map((i) => ({
      id: i.id, productId: i.inventory_id, productName: textOrNull(store.getRow("inventory", String(i.inventory_id))?.name),
      optionId: textOrNull(i.option_id), optionName: textOrNull(store.getRow("item_options", String(i.option_id ?? ""))?.name), quantityMoved: num(i.quantity_moved),
    })),
  };
}

function stockBalances(c: RestContext): Json {
  const a = readAccess(c, "transfers");
  const { store } = c.dev;
  const t = transferOf(c, a.shopId);
  const balances: Record<string, { source: number; destination: number }> = {};
  for (const i of itemsOf(store, t.id)) {
    const k = keyOf(t, i);
    balances[String(i.id)] = { source: stockAt(store, k, String(t.transfer_from)), destination: stockAt(store, k, String(t.transfer_to)) };
  }
  return { balances };
}

export const TRANSFER_ROUTES: RestRoute[] = [
  { method: "POST", path: "/v1/shops/{shop}/transfers", handler: createTransfer },
  { method: "PATCH", path: "/v1/shops/{shop}/transfers/{transfer}", handler: editTransfer },
  { method: "DELETE", path: "/v1/shops/{shop}/transfers/{transfer}", handler: deleteTransfer },
  { method: "GET", path: "/v1/shops/{shop}/transfers[?…]", handler: transfersLog },
  { method: "GET", path: "/v1/shops/{shop}/transfers/{transfer}", handler: transferDetail },
  { method: "GET", path: "/v1/shops/{shop}/transfers/{transfer}/stock-balances", handler: stockBalances },
];
