// The server's report tables, kept up to date inside the write that changes what they total, so they
// reach tills through the change feed with it. Thread rule: runs on the server's one event loop, inside
// a Store.write transaction; holds no state between writes.
//
// Per product or variant and location: items_summary (all time) and item_daily_summary (per day), from
// live sold lines of live sales, purchased lines of live purchases less returned lines. These are worked
// out again from the rows for every key a write touches, so an edit, a line refund or a deletion leaves
// them exact whatever order the rows arrived in.
// Per sale: sales_daily_summary (location), daily_customer_sales and daily_staff_sales; a sale row alone
// decides what it adds, so each change moves them by the difference between its old and new row.
//
// A day is the UTC date of the sale's (purchase's, return's) created_at: the backend keeps no shop
// time zone, and tills ask for "the last 30 days" by UTC date too.

import { seedId } from "./seed.js";
import type { Change, Row, Seed, Store, Writer } from "./store.js";

const num = (v: unknown) => Number(v ?? 0) || 0;
const live = (r: Row | null | undefined): r is Row => !!r && r.deleted_at == null;
const optOf = (v: unknown): string | null => (v == null || v === "" ? null : String(v));
const dayOf = (at: unknown): string | null => {
  const t = typeof at === "string" ? Date.parse(at) : NaN;
  return Number.isFinite(t) ? new Date(t).toISOString().slice(0, 10) : null;
};

export const SUMMARY_TABLES = ["items_summary", "item_daily_summary", "sales_daily_summary", "daily_customer_sales", "daily_staff_sales"];

/** A stable row id per summary key, so every run of the server and every till agree on it. */
function summaryId(table: string, parts: unknown[]): string {
  return seedId(["summary", table, ...parts.map((p) => (p == null ? "" : String(p)))].join("\u0000"));
}

// ---- per product ----

interface ItemKey {
  shop: string;
  location: string;
  item: string;
  option: string | null;
  date: string;
}

interface ItemFigures {
  sold: number;
  purchased: number;
  sales: number;
  cost: number;
  profit: number;
}

const zero = (): ItemFigures => ({ sold: 0, purchased: 0, sales: 0, cost: 0, profit: 0 });

/** What one line adds to its product's figures, or null when it counts for nothing. */
type Contribution = { key: ItemKey; fig: ItemFigures } | null;

function soldLine(line: Row, sale: Row | null): Contribution {
  if (!live(line) || !live(sale) || line.item_id == null || sale.sales_location_id == null) return null;
  const date = dayOf(sale.created_at);
  if (!date) return null;
  const key = { shop: String(sale.shop_id ?? line.shop_id), location: String(sale.sales_location_id), item: String(line.item_id), option: optOf(line.option_id), date };
  return { key, fig: { ...zero(), sold: num(line.quantity), sales: num(line.total_price), profit: num(line.total_profit) } };
}

function purchasedLine(line: Row, purchase: Row | null): Contribution {
  if (!live(line) || !live(purchase) || line.inventory_id == null || purchase.location_id == null) return null;
  const date = dayOf(purchase.created_at);
  if (!date) return null;
  const key = { shop: String(purchase.shop_id ?? line.shop_id), location: String(purchase.location_id), item: String(line.inventory_id), option: optOf(line.option_id), date };
  const qty = num(line.quantity);
  return { key, fig: { ...zero(), purchased: qty + num(line.free_qty), cost: qty * num(line.cost_price) } };
}

function returnedLine(line: Row, ret: Row | null): Contribution {
  if (!live(line) || !live(ret) || line.item_id == null || ret.location_id == null) return null;
  const date = dayOf(ret.created_at);
  if (!date) return null;
  const key = { shop: String(ret.shop_id ?? line.shop_id), location: String(ret.location_id), item: String(line.item_id), option: optOf(line.option_id), date };
  const qty = num(line.qty);
  return { key, fig: { ...zero(), purchased: -qty, cost: -qty * num(line.unit_cost) } };
}

function add(into: ItemFigures, f: ItemFigures): void {
  into.sold += f.sold;
  into.purchased += f.purchased;
  into.sales += f.sales;
  into.cost += f.cost;
  into.profit += f.profit;
}

const allTimeKey = (k: ItemKey) => [k.shop, k.location, k.item, k.option];
const dailyKey = (k: ItemKey) => [k.shop, k.location, k.item, k.option, k.date];

function allTimeRow(k: ItemKey, f: ItemFigures): Row {
  return {
    id: summaryId("items_summary", allTimeKey(k)), shop_id: k.shop, location_id: k.location, item_id: k.item, option_id: k.option,
    total_qty_sold: f.sold, total_qty_purchased: f.purchased, total_sales_amount: f.sales, total_purchase_cost: f.cost, profit: f.profit,
  };
}

function dailyRow(k: ItemKey, f: ItemFigures): Row {
  return {
    id: summaryId("item_daily_summary", dailyKey(k)), shop_id: k.shop, location_id: k.location, item_id: k.item, option_id: k.option,
    date: k.date, qty_sold: f.sold, qty_purchased: f.purchased, sales_amount: f.sales, purchase_amount: f.cost, profit: f.profit,
  };
}

// ---- per sale ----

function saleRows(sale: Row | null, sign: number): Row[] {
  if (!live(sale) || sale.sales_location_id == null) return [];
  const date = dayOf(sale.created_at);
  if (!date) return [];
  const shop = String(sale.shop_id);
  const location = String(sale.sales_location_id);
  const fig = { total_sales: sign * num(sale.grand_total ?? sale.total_price), total_profit: sign * num(sale.profit), total_orders: sign };
  const out: Row[] = [
    { id: summaryId("sales_daily_summary", [shop, location, date]), shop_id: shop, location_id: location, date, ...fig },
    { id: summaryId("daily_staff_sales", [shop, sale.sold_by, location, date]), shop_id: shop, staff_id: sale.sold_by ?? null, sales_location_id: location, date, ...fig },
  ];
  if (sale.customer_id != null) {
    out.push({ id: summaryId("daily_customer_sales", [shop, sale.customer_id, location, date]), shop_id: shop, customer_id: sale.customer_id, sales_location_id: location, date, ...fig });
  }
  return out;
}

// ---- reading the rows behind a key ----

function rowsWhere(store: Store, table: string, shop: string, column: string, value: string): Row[] {
  // Column names are fixed strings of this file; the value is a bound parameter.
  const rows = store.db
    .prepare(`SELECT data FROM rows WHERE tbl = ? AND shop_id = ? AND json_extract(data, '$.${column}') = ?`)
    .all(table, shop, value) as Array<{ data: string }>;
  return rows.map((r) => JSON.parse(r.data) as Row);
}

function linesOfItem(store: Store, table: string, shop: string, item: string): Row[] {
  const rows = store.db
    .prepare("SELECT data FROM rows INDEXED BY rows_by_item WHERE tbl = ? AND shop_id = ? AND json_extract(data, '$.item_id') = ?")
    .all(table, shop, item) as Array<{ data: string }>;
  return rows.map((r) => JSON.parse(r.data) as Row);
}

function parentOf(store: Store, cache: Map<string, Row | null>, table: string, id: unknown): Row | null {
  if (id == null) return null;
  const k = table + ":" + String(id);
  if (!cache.has(k)) cache.set(k, store.getRow(table, String(id)));
  return cache.get(k) ?? null;
}

/** Every contribution to one product or variant in a shop, from the rows as they stand. */
function contributionsOf(store: Store, shop: string, item: string): Contribution[] {
  const cache = new Map<string, Row | null>();
  return [
    ...linesOfItem(store, "sold_items", shop, item).map((l) => soldLine(l, parentOf(store, cache, "sales", l.sales_id))),
    ...rowsWhere(store, "purchased_items", shop, "inventory_id", item).map((l) => purchasedLine(l, parentOf(store, cache, "purchases", l.purchase_id))),
    ...linesOfItem(store, "purchase_return_items", shop, item).map((l) => returnedLine(l, parentOf(store, cache, "purchase_returns", l.purchase_return_id))),
  ];
}

const sameFigures = (a: Row, b: Row) => Object.keys(b).every((k) => k === "id" || a[k] === b[k] || (typeof b[k] === "number" && Math.abs(num(a[k]) - num(b[k])) < 1e-9));

/** Writes the row unless the stored one already says the same. */
function put(store: Store, w: Writer, table: string, row: Row): void {
  if (!store.table(table)) return;
  const old = store.getRow(table, String(row.id));
  if (old && old.deleted_at == null && sameFigures(old, row)) return;
  w.upsert(table, old?.deleted_at != null ? { ...row, deleted_at: null } : row);
}

/** Works out again the all-time and daily rows of the given keys from the rows as they stand. */
function refreshItems(store: Store, w: Writer, keys: ItemKey[]): void {
  const byItem = new Map<string, ItemKey[]>();
  for (const k of keys) {
    const at = k.shop + "\u0000" + k.item;
    byItem.set(at, [...(byItem.get(at) ?? []), k]);
  }
  for (const ks of byItem.values()) {
    const all = contributionsOf(store, ks[0].shop, ks[0].item).filter((c): c is NonNullable<Contribution> => c !== null);
    const done = new Set<string>();
    for (const k of ks) {
      const allId = JSON.stringify(allTimeKey(k));
      const dayId = JSON.stringify(dailyKey(k));
      const same = (c: ItemKey) => c.location === k.location && c.option === k.option;
      if (!done.has(allId)) {
        done.add(allId);
        const f = zero();
        for (const c of all) if (same(c.key)) add(f, c.fig);
        refreshRow(store, w, "items_summary", allTimeRow(k, f));
      }
      if (!done.has(dayId)) {
        done.add(dayId);
        const f = zero();
        for (const c of all) if (same(c.key) && c.key.date === k.date) add(f, c.fig);
        refreshRow(store, w, "item_daily_summary", dailyRow(k, f));
      }
    }
  }
}

/** A key nothing ever counted towards gets no row; one that had figures keeps its row, at zero if need be. */
function refreshRow(store: Store, w: Writer, table: string, row: Row): void {
  if (!store.getRow(table, String(row.id)) && Object.values(row).every((v) => typeof v !== "number" || v === 0)) return;
  put(store, w, table, row);
}

function moveSaleRows(store: Store, w: Writer, deltas: Array<{ table: string; row: Row }>): void {
  const sums = new Map<string, { table: string; row: Row }>();
  for (const { table, row } of deltas) {
    const at = sums.get(String(row.id));
    if (!at) sums.set(String(row.id), { table, row: { ...row } });
    else for (const c of ["total_sales", "total_profit", "total_orders"]) at.row[c] = num(at.row[c]) + num(row[c]);
  }
  for (const { table, row } of sums.values()) {
    if (["total_sales", "total_profit", "total_orders"].every((c) => num(row[c]) === 0)) continue;
    const old = store.getRow(table, String(row.id));
    const next = { ...row };
    for (const c of ["total_sales", "total_profit", "total_orders"]) next[c] = num(old?.deleted_at == null ? old?.[c] : 0) + num(row[c]);
    put(store, w, table, next);
  }
}

const SALE_SUMMARY = ["sales_daily_summary", "daily_staff_sales", "daily_customer_sales"];

function saleDeltas(c: Change): Array<{ table: string; row: Row }> {
  const out: Array<{ table: string; row: Row }> = [];
  for (const [row, sign] of [[c.oldRow, -1], [c.row, 1]] as Array<[Row | null, number]>) {
    saleRows(row, sign).forEach((r, i) => out.push({ table: SALE_SUMMARY[i], row: r }));
  }
  return out;
}

// Whether a change to a sale, purchase or return can move its lines to another key.
const MOVES_LINES = (c: Change, locationCol: string) =>
  !c.oldRow || !c.row || c.oldRow.deleted_at !== c.row.deleted_at || c.oldRow[locationCol] !== c.row[locationCol] || c.oldRow.created_at !== c.row.created_at;

/** The product keys a change can move, under the rows as they stand now and as they stood before. */
function itemKeysOf(store: Store, c: Change): ItemKey[] {
  const keys: ItemKey[] = [];
  const push = (x: Contribution) => { if (x) keys.push(x.key); };
  const both = [c.oldRow, c.row].filter((r): r is Row => r !== null);
  // Lines are read as if live, so that a line or parent just withdrawn still names the key it left.
  const asLive = (r: Row | null) => (r ? { ...r, deleted_at: null } : null);
  switch (c.table) {
    case "sold_items":
      for (const l of both) push(soldLine(asLive(l)!, asLive(store.getRow("sales", String(l.sales_id ?? "")))));
      break;
    case "purchased_items":
      for (const l of both) push(purchasedLine(asLive(l)!, asLive(store.getRow("purchases", String(l.purchase_id ?? "")))));
      break;
    case "purchase_return_items":
      for (const l of both) push(returnedLine(asLive(l)!, asLive(store.getRow("purchase_returns", String(l.purchase_return_id ?? "")))));
      break;
    case "sales":
      if (!MOVES_LINES(c, "sales_location_id")) break;
      for (const l of rowsWhere(store, "sold_items", c.shopId, "sales_id", String(both[0].id))) for (const s of both) push(soldLine(asLive(l)!, asLive(s)));
      break;
    case "purchases":
      if (!MOVES_LINES(c, "location_id")) break;
      for (const l of rowsWhere(store, "purchased_items", c.shopId, "purchase_id", String(both[0].id))) for (const p of both) push(purchasedLine(asLive(l)!, asLive(p)));
      break;
    case "purchase_returns":
      if (!MOVES_LINES(c, "location_id")) break;
      for (const l of rowsWhere(store, "purchase_return_items", c.shopId, "purchase_return_id", String(both[0].id))) for (const r of both) push(returnedLine(asLive(l)!, asLive(r)));
      break;
  }
  return keys;
}

/**
 * Brings the summary rows in line with the changes a write has made so far; the store calls it just
 * before the write commits. Changes to the summary tables themselves are ignored.
 */
export function afterChanges(store: Store, w: Writer, changes: Change[]): void {
  const keys: ItemKey[] = [];
  const deltas: Array<{ table: string; row: Row }> = [];
  for (const c of changes) {
    if (SUMMARY_TABLES.includes(c.table)) continue;
    keys.push(...itemKeysOf(store, c));
    if (c.table === "sales") deltas.push(...saleDeltas(c));
  }
  if (keys.length) refreshItems(store, w, keys);
  if (deltas.length) moveSaleRows(store, w, deltas);
}

/**
 * For code that writes a purchase: brings its products' rows up to date. Writes through a Store.write
 * are already covered by the store's hook; calling this again changes nothing, as the rows are worked
 * out afresh.
 */
export function afterPurchase(store: Store, w: Writer, purchase: Row, lines: Row[]): void {
  const keys = lines.map((l) => purchasedLine({ ...l, deleted_at: null }, { ...purchase, deleted_at: null })?.key).filter((k): k is ItemKey => !!k);
  refreshItems(store, w, keys);
}

/** The summary rows of seeded sales and purchases, for a seed that brings none of its own. */
export function seedSummaries(seed: Seed): Seed {
  const t = seed.tables;
  if (SUMMARY_TABLES.some((n) => (t[n]?.length ?? 0) > 0)) return seed;
  const index = (name: string) => new Map((t[name] ?? []).map((r) => [String(r.id), r]));
  const sales = index("sales");
  const purchases = index("purchases");
  const returns = index("purchase_returns");
  const contributions: Contribution[] = [
    ...(t.sold_items ?? []).map((l) => soldLine(l, sales.get(String(l.sales_id)) ?? null)),
    ...(t.purchased_items ?? []).map((l) => purchasedLine(l, purchases.get(String(l.purchase_id)) ?? null)),
    ...(t.purchase_return_items ?? []).map((l) => returnedLine(l, returns.get(String(l.purchase_return_id)) ?? null)),
  ];
  const allTime = new Map<string, { k: ItemKey; f: ItemFigures }>();
  const daily = new Map<string, { k: ItemKey; f: ItemFigures }>();
  for (const c of contributions) {
    if (!c) continue;
    for (const [m, key] of [[allTime, allTimeKey(c.key)], [daily, dailyKey(c.key)]] as const) {
      const id = JSON.stringify(key);
      if (!m.has(id)) m.set(id, { k: c.key, f: zero() });
      add(m.get(id)!.f, c.fig);
    }
  }
  const perSale = new Map<string, { table: string; row: Row }>();
  for (const s of sales.values()) {
    saleRows(s, 1).forEach((r, i) => {
      const at = perSale.get(String(r.id));
      if (!at) perSale.set(String(r.id), { table: SALE_SUMMARY[i], row: r });
      else for (const c of ["total_sales", "total_profit", "total_orders"]) at.row[c] = num(at.row[c]) + num(r[c]);
    });
  }
  const out: Record<string, Row[]> = { ...t };
  out.items_summary = [...allTime.values()].map(({ k, f }) => allTimeRow(k, f));
  out.item_daily_summary = [...daily.values()].map(({ k, f }) => dailyRow(k, f));
  for (const n of SALE_SUMMARY) out[n] = [...perSale.values()].filter((x) => x.table === n).map((x) => x.row);
  return { tables: out };
}
