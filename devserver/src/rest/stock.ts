// A product's stock on the server: its batches (added, corrected, listed), its ledger and the kinds of
// removal. Every change writes the batch and its ledger entry in one commit of the shop store, so tills
// get both through the change feed together; a ledger entry gets its running balance and number the
// way a pushed one does (`serverColumns`).

import { randomUUID } from "node:crypto";
import { ApiFail } from "../http.js";
import type { RestContext, RestRoute } from "../rest.js";
import { obj } from "../restArgs.js";
import { shopWithRight } from "../restRights.js";
import { serverColumns } from "../saleEffects.js";
import type { Row, Writer } from "../store.js";
import { NAME_LIMITS, pastLimit } from "../textLimits.js";

type Json = Record<string, unknown>;

const READ = 1;
const CREATE = 2;
const UPDATE = 4;
const MAX_QTY = 100000;
const MAX_MONEY = 100000000;
const EPSILON = 0.000001;
const COLORS = new Set(["#ef4444", "#f97316", "#f59e0b", "#eab308", "#22c55e", "#14b8a6", "#3b82f6", "#8b5cf6", "#ec4899", "#6b7280"]);
const DAY = /^\d{4}-\d{2}-\d{2}$/;

const live = (r: Row | null): r is Row => r != null && r.deleted_at == null;
const num = (v: unknown): number => Number(v ?? 0) || 0;
const textOrNull = (v: unknown): string | null => (typeof v === "string" && v !== "" ? v : null);

function pageArgs(q: URLSearchParams, fallback: number): { limit: number; page: number } {
  const limit = Math.min(100, Math.max(1, Math.trunc(num(q.get("limit"))) || fallback));
  const page = Math.max(1, Math.trunc(num(q.get("page"))) || 1);
  return { limit, page };
}

function paged(rows: Json[], q: URLSearchParams, fallback: number): { data: Json[]; has_more: boolean } {
  const { limit, page } = pageArgs(q, fallback);
  const slice = rows.slice((page - 1) * limit, page * limit + 1);
  return { data: slice.slice(0, limit), has_more: slice.length > limit };
}

function itemOf(c: RestContext, shopId: string): Row {
  const item = c.dev.store.getRow("inventory", c.params.item!);
  if (!live(item) || item.shop_id !== shopId) throw new ApiFail(404, "not_found", "Product not found");
  return item;
}

function batchOf(c: RestContext, shopId: string): Row {
  const batch = c.dev.store.getRow("stock_batches", c.params.batch!);
  if (!live(batch) || batch.shop_id !== shopId) throw new ApiFail(404, "not_found", "Batch not found");
  return batch;
}

/** A day as `YYYY-MM-DD` (the first ten characters of what was sent), or null. */
function day(v: unknown): string | null {
  if (v == null || v === "") return null;
  const d = typeof v === "string" ? v.slice(0, 10) : "";
  if (!DAY.test(d) || !Number.isFinite(Date.parse(d))) throw new ApiFail(400, "bad_request", "expiry_date must be a date");
  return d;
}

function cost(v: unknown): number | null {
  if (v == null) return null;
  if (typeof v !== "number" || !Number.isFinite(v) || v < 0 || v > MAX_MONEY) throw new ApiFail(400, "bad_request", `cost must be a number from 0 to ${MAX_MONEY}`);
  return v;
}

function nameOf(c: RestContext, table: string, id: unknown): string | null {
  return typeof id === "string" ? textOrNull(c.dev.store.getRow(table, id)?.[table === "users" ? "full_name" : "name"]) : null;
}

function batchJson(c: RestContext, b: Row): Json {
  return {
    id: b.id, item_id: b.item_id, option_id: b.option_id ?? null, location_id: b.location_id, batch_source: b.batch_source,
    qty_initial: num(b.qty_initial), qty_remaining: num(b.qty_remaining), cost: b.cost == null ? null : num(b.cost),
    expiry_date: b.expiry_date ?? null, source_ledger_id: b.source_ledger_id ?? null, reason: b.reason ?? null,
    created_at: b.created_at, updated_at: b.updated_at, created_by: b.created_by ?? null,
    created_by_name: nameOf(c, "users", b.created_by), location_name: nameOf(c, "shop_locations", b.location_id),
  };
}

/** Filters of both lists: the variant and location when given, and the shop's live rows of the product. */
function rowsFor(c: RestContext, table: string, shopId: string, itemId: string): Row[] {
  const q = c.url.searchParams;
  const option = q.get("option_id") || null;
  const location = q.get("location_id") || null;
  return c.dev.store
    .allRows(table)
    .filter((r) => live(r) && r.shop_id === shopId && r.item_id === itemId)
    .filter((r) => (option === null || r.option_id === option) && (location === null || r.location_id === location));
}

function listBatches(c: RestContext): Json {
  const shopId = shopWithRight(c, "inventory", READ);
  const item = itemOf(c, shopId);
  const q = c.url.searchParams;
  const sources = (q.get("sources") ?? "").split(",").map((s) => s.trim()).filter(Boolean);
  const onlyRemaining = q.get("only_remaining") !== "false";
  const rows = rowsFor(c, "stock_batches", shopId, String(item.id))
    .filter((b) => (sources.length === 0 || sources.includes(String(b.batch_source))) && (!onlyRemaining || num(b.qty_remaining) > 0))
    .sort((a, b) => {
      const ea = a.expiry_date == null ? "~" : String(a.expiry_date);
      const eb = b.expiry_date == null ? "~" : String(b.expiry_date);
      if (ea !== eb) return ea < eb ? -1 : 1;
      return String(b.created_at).localeCompare(String(a.created_at)) || String(b.id).localeCompare(String(a.id));
    });
  return paged(rows.map((b) => batchJson(c, b)), q, 20);
}

function listLedger(c: RestContext): Json {
  const shopId = shopWithRight(c, "inventory", READ);
  const item = itemOf(c, shopId);
  const q = c.url.searchParams;
  const reasons = (q.get("reasons") ?? "").split(",").map((s) => s.trim()).filter(Boolean);
  const rows = rowsFor(c, "stock_ledger", shopId, String(item.id))
    .filter((r) => reasons.length === 0 || reasons.includes(String(r.reason)))
    .sort((a, b) => String(b.occurred_at ?? "").localeCompare(String(a.occurred_at ?? "")) || num(b.entry_no) - num(a.entry_no) || String(b.id).localeCompare(String(a.id)));
  const json = rows.map((r) => ({
    id: r.id, item_id: r.item_id, option_id: r.option_id ?? null, location_id: r.location_id, delta: num(r.delta), reason: r.reason,
    ref_id: r.ref_id ?? null, ref_type: r.ref_type ?? null, occurred_at: r.occurred_at ?? r.created_at, made_at: r.made_at ?? null,
    balance_after: r.balance_after == null ? null : num(r.balance_after), entry_no: r.entry_no ?? null, created_at: r.created_at,
    created_by: r.created_by ?? null, created_by_name: nameOf(c, "users", r.created_by), location_name: nameOf(c, "shop_locations", r.location_id),
  }));
  return paged(json, q, 20);
}

/** One ledger entry, numbered and balanced as the server numbers every movement. */
function movement(c: RestContext, w: Writer, shopId: string, k: { item_id: unknown; option_id: unknown; location_id: unknown }, delta: number, refId: string): Row {
  const store = c.dev.store;
  const at = store.nowIso();
  const values: Row = {
    id: randomUUID(), shop_id: shopId, item_id: k.item_id, option_id: k.option_id ?? null, location_id: k.location_id, delta, reason: "adjustment",
    ref_type: "stock_batch", ref_id: refId, created_by: c.userId, occurred_at: at, made_at: at,
  };
  return w.upsert("stock_ledger", { ...values, ...serverColumns(store, w, "stock_ledger", values, null) });
}

function addBatch(c: RestContext): { status: number; body: Json } {
  const shopId = shopWithRight(c, "inventory", UPDATE);
  const item = itemOf(c, shopId);
  const b = obj(c.body);
  const store = c.dev.store;
  const location = typeof b.location_id === "string" ? store.getRow("shop_locations", b.location_id) : null;
  if (!live(location) || location.shop_id !== shopId) throw new ApiFail(400, "bad_request", "Unknown location");
  const optionId = textOrNull(b.option_id);
  if (optionId !== null) {
    const option = store.getRow("item_options", optionId);
    if (!live(option) || option.item_id !== item.id) throw new ApiFail(400, "bad_request", "Unknown variant");
  } else if (num(item.has_options) === 1) {
    throw new ApiFail(400, "bad_request", "option_id is required for a product with variants");
  }
  const qty = b.qty;
  if (typeof qty !== "number" || !Number.isInteger(qty) || qty < 1 || qty > MAX_QTY) throw new ApiFail(400, "bad_request", `qty must be a whole number from 1 to ${MAX_QTY}`);
  const values = { cost: cost(b.cost), expiry_date: day(b.expiry_date), reason: textOrNull(b.reason) };
  const batchId = randomUUID();
  const { value } = store.write(shopId, (w) => {
    const entry = movement(c, w, shopId, { item_id: item.id, option_id: optionId, location_id: location.id }, qty, batchId);
    return w.upsert("stock_batches", {
      id: batchId, shop_id: shopId, item_id: item.id, option_id: optionId, location_id: location.id, batch_source: "adjustment",
      qty_initial: qty, qty_remaining: qty, ...values, source_ledger_id: entry.id, created_by: c.userId,
    });
  });
  return { status: 201, body: { batch_id: value.id, ...batchJson(c, value) } };
}

/**
 * Sets a batch's remaining quantity (never above what it holds: more stock is a new batch), its expiry
 * day and cost. A decrease is a ledger entry and, with a category, a removal the removals log shows.
 */
function decreaseBatch(c: RestContext): Json {
  const shopId = shopWithRight(c, "inventory", UPDATE);
  const batch = batchOf(c, shopId);
  const b = obj(c.body);
  const store = c.dev.store;
  const newQty = b.new_qty;
  if (typeof newQty !== "number" || !Number.isFinite(newQty) || newQty < 0) throw new ApiFail(400, "bad_request", "new_qty must be a number from 0");
  const remaining = num(batch.qty_remaining);
  if (newQty > remaining + EPSILON) throw new ApiFail(400, "bad_request", "cannot increase a batch; add a new batch instead");
  const categoryId = textOrNull(b.category_id);
  let category: Row | null = null;
  if (categoryId !== null) {
    category = store.getRow("removed_item_categories", categoryId);
    if (!live(category) || (category.shop_id != null && category.shop_id !== shopId)) throw new ApiFail(400, "bad_request", "Unknown removal category");
  }
  const changes: Row = { id: batch.id };
  if ("expiry_date" in b) changes.expiry_date = day(b.expiry_date);
  if (b.cost != null) changes.cost = cost(b.cost);
  const removed = remaining - newQty;
  const { value } = store.write(shopId, (w) => {
    if (removed > EPSILON) {
      movement(c, w, shopId, { item_id: batch.item_id, option_id: batch.option_id, location_id: batch.location_id }, -removed, String(batch.id));
      changes.qty_remaining = newQty;
      if (category) {
        w.upsert("removed_items", {
          id: randomUUID(), shop_id: shopId, location_id: batch.location_id, item_id: batch.item_id, option_id: batch.option_id ?? null,
          is_option: batch.option_id == null ? 0 : 1, quantity: removed, reason: textOrNull(b.reason), removed_by: c.userId,
          unit_cost: batch.cost ?? null, category_id: category.id,
        });
      }
    }
    return w.upsert("stock_batches", changes);
  });
  return batchJson(c, value);
}

function categoryJson(r: Row): Json {
  return { id: r.id, shop_id: r.shop_id ?? null, name: r.name, color: r.color ?? null, affects_pnl: num(r.affects_pnl) === 1, is_system: num(r.is_system) === 1, updated_at: r.updated_at };
}

function categoryFields(b: Json, partial: boolean): Row {
  const out: Row = {};
  if (!partial || b.name !== undefined) {
    const name = typeof b.name === "string" ? b.name.trim() : "";
    if (name === "") throw new ApiFail(400, "bad_request", "name must be 1 to 50 characters");
    const long = pastLimit(NAME_LIMITS.removed_item_categories.name, name);
    if (long) throw new ApiFail(400, "bad_request", long);
    out.name = name;
  }
  if (!partial || b.color !== undefined) {
    const color = b.color ?? "#ef4444";
    if (typeof color !== "string" || !COLORS.has(color)) throw new ApiFail(400, "bad_request", "Unknown color");
    out.color = color;
  }
  if (!partial || b.affects_pnl !== undefined) out.affects_pnl = b.affects_pnl === false || b.affects_pnl === 0 ? 0 : 1;
  return out;
}

export const STOCK_ROUTES: RestRoute[] = [
  { method: "GET", path: "/v1/shops/{shop}/inventory/products/{item}/stock-batches?…", handler: listBatches },
  { method: "POST", path: "/v1/shops/{shop}/inventory/products/{item}/stock-batches", handler: addBatch },
  { method: "GET", path: "/v1/shops/{shop}/inventory/products/{item}/stock-ledger?…", handler: listLedger },
  { method: "POST", path: "/v1/shops/{shop}/inventory/stock-batches/{batch}/decrease", handler: decreaseBatch },
  {
    method: "GET",
    path: "/v1/shops/{shop}/inventory/removed-item-categories",
    handler: (c) => {
      const shopId = shopWithRight(c, "inventory", READ);
      return c.dev.store
        .allRows("removed_item_categories")
        .filter((r) => live(r) && (r.shop_id == null || r.shop_id === shopId))
        .sort((a, b) => num(b.is_system) - num(a.is_system) || String(a.name).localeCompare(String(b.name)))
        .map(categoryJson);
    },
  },
  {
    method: "POST",
    path: "/v1/shops/{shop}/inventory/removed-item-categories",
    handler: (c) => {
      const shopId = shopWithRight(c, "inventory", CREATE);
      const b = obj(c.body);
      const id = textOrNull(b.id) ?? randomUUID();
      if (c.dev.store.getRow("removed_item_categories", id)) throw new ApiFail(409, "conflict", "That category already exists");
      const { value } = c.dev.store.write(shopId, (w) => w.upsert("removed_item_categories", { id, shop_id: shopId, ...categoryFields(b, false), is_system: 0 }));
      return { status: 201, body: categoryJson(value) };
    },
  },
  {
    method: "PATCH",
    path: "/v1/shops/{shop}/inventory/removed-item-categories/{category}",
    handler: (c) => {
      const shopId = shopWithRight(c, "inventory", UPDATE);
      const row = c.dev.store.getRow("removed_item_categories", c.params.category!);
      if (!live(row) || row.shop_id !== shopId) throw new ApiFail(404, "not_found", "Category not found");
      const fields = categoryFields(obj(c.body), true);
      return categoryJson(c.dev.store.write(shopId, (w) => w.upsert("removed_item_categories", { id: row.id, ...fields })).value);
    },
  },
];
