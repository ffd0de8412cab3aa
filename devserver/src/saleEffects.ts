// What the backend itself does when a till's sale rows arrive by push, inside the same commit as the
// row: a sale gets its grand total and amount due (what the customer owes), a purchase what the shop
// still owes its supplier, and a stock movement gets its running balance and entry number and draws
// the key's batches down, earliest expiry first; units a sold line gives back go into the batches they
// left. The changed batches go out through the change feed like any other write.

import { randomUUID } from "node:crypto";
import { roundMoney } from "./money.js";
import type { Row, Store, Writer } from "./store.js";

const num = (v: unknown) => Number(v ?? 0) || 0;

/**
 * The sale's derived money columns, as the till's schema derives them: to the cent, so that a sale paid
 * in full owes 0 here too and not the 1.1e-13 that subtracting unrounded leaves.
 */
function saleTotals(row: Row): Row {
  const grand = roundMoney(num(row.total_price) + num(row.tax_amount) - num(row.discount));
  return { grand_total: grand, amount_due: roundMoney(grand - num(row.deposit)) };
}

const SALE_INPUTS = ["total_price", "tax_amount", "discount", "deposit"];

export interface StockKey {
  shop_id: unknown;
  item_id: unknown;
  option_id: unknown;
  location_id: unknown;
}

function sameKey(a: Row, k: StockKey): boolean {
  return a.shop_id === k.shop_id && a.item_id === k.item_id && (a.option_id ?? null) === (k.option_id ?? null) && a.location_id === k.location_id && a.deleted_at == null;
}

export function rowsOfKey(store: Store, table: string, k: StockKey): Row[] {
  const rows = store.db
    .prepare("SELECT data FROM rows INDEXED BY rows_by_item WHERE tbl = ? AND shop_id = ? AND json_extract(data, '$.item_id') = ?")
    .all(table, String(k.shop_id), String(k.item_id)) as Array<{ data: string }>;
  return rows.map((r) => JSON.parse(r.data) as Row).filter((r) => sameKey(r, k));
}

/** Earliest expiry first, undated batches last, then by age and id: the order the till costs in. */
export function fefo(a: Row, b: Row): number {
  const ea = a.expiry_date == null ? null : String(a.expiry_date);
  const eb = b.expiry_date == null ? null : String(b.expiry_date);
  if (ea !== eb) {
    if (ea === null) return 1;
    if (eb === null) return -1;
    return ea < eb ? -1 : 1;
  }
  const ca = String(a.created_at ?? "");
  const cb = String(b.created_at ?? "");
  if (ca !== cb) return ca < cb ? -1 : 1;
  return String(a.id) < String(b.id) ? -1 : 1;
}

/** Units below this are rounding, not stock. */
const QTY_EPSILON = 0.000001;

/** Takes `units` from the key's batches, soonest expiry first, noting each take under the movement. */
export function drawBatches(store: Store, w: Writer, k: StockKey, units: number, ledgerId: string): void {
  let left = units;
  const batches = rowsOfKey(store, "stock_batches", k)
    .filter((b) => num(b.qty_remaining) > 0)
    .sort(fefo);
  for (const b of batches) {
    if (left <= 0) break;
    const take = Math.min(left, num(b.qty_remaining));
    w.upsert("stock_batches", { id: b.id, qty_remaining: num(b.qty_remaining) - take });
    store.noteBatchDraw(ledgerId, String(b.id), take);
    left -= take;
  }
}

/** What one unit of a sold line cost, as the sale costed its paid units; null when it cannot tell. */
function lineUnitCost(line: Row | null): number | null {
  if (!line) return null;
  const paid = num(line.quantity) - num(line.free_qty);
  if (paid <= 0) return null;
  return Math.round(((num(line.total_price) - num(line.total_profit)) / paid) * 100) / 100;
}

/**
 * Units of a sold line coming back to stock (a refund, an edit, a deletion) go into the batches the
 * line's stock-outs took them from, the last taken first back. A batch withdrawn since, and units no
 * batch held when they left, come back as a batch of their own: the withdrawn batch's cost and expiry,
 * else the line's own cost without an expiry. So the batches hold what the ledger says is in stock.
 */
function returnToBatches(store: Store, w: Writer, k: StockKey, row: Row): void {
  const lineId = String(row.sold_item_id);
  const moves = rowsOfKey(store, "stock_ledger", k).filter((r) => r.sold_item_id === lineId && r.id !== row.id).map((r) => String(r.id));
  // Per batch: what the line still has out of it, and when it last took from it.
  const out = new Map<string, { qty: number; last: number }>();
  for (const d of store.batchDraws(moves)) {
    const o = out.get(d.batch_id) ?? { qty: 0, last: 0 };
    o.qty += d.qty;
    if (d.qty > 0) o.last = d.seq;
    out.set(d.batch_id, o);
  }
  const ledgerId = String(row.id);
  const ownBatch = (qty: number, cost: unknown, expiry: unknown) => {
    w.upsert("stock_batches", {
      id: randomUUID(), shop_id: k.shop_id, item_id: k.item_id, option_id: k.option_id ?? null, location_id: k.location_id, batch_source: "sale_return",
      qty_initial: qty, qty_remaining: qty, cost: cost ?? null, expiry_date: expiry ?? null, source_ledger_id: ledgerId,
      reason: "Returned from a sale", created_by: row.created_by ?? null,
    });
  };
  let left = num(row.delta);
  for (const [batchId, o] of [...out].sort((a, b) => b[1].last - a[1].last)) {
    if (left <= QTY_EPSILON) break;
    if (o.qty <= QTY_EPSILON) continue;
    const back = Math.min(left, o.qty);
    const batch = store.getRow("stock_batches", batchId);
    if (batch && batch.deleted_at == null) w.upsert("stock_batches", { id: batch.id, qty_remaining: num(batch.qty_remaining) + back });
    else ownBatch(back, batch?.cost, batch?.expiry_date);
    store.noteBatchDraw(ledgerId, batchId, -back);
    left -= back;
  }
  if (left > QTY_EPSILON) ownBatch(left, lineUnitCost(store.getRow("sold_items", lineId)), null);
}

export function confirmMovement(store: Store, w: Writer, row: Row): Row {
  const k: StockKey = { shop_id: row.shop_id ?? w.shopId, item_id: row.item_id, option_id: row.option_id ?? null, location_id: row.location_id };
  const others = rowsOfKey(store, "stock_ledger", k).filter((r) => r.id !== row.id);
  const balance = others.reduce((n, r) => n + num(r.delta), 0) + num(row.delta);
  const entry = others.reduce((n, r) => Math.max(n, num(r.entry_no)), 0) + 1;
  // A correction draws on no batch; every other outflow empties the soonest-expiring batch first,
  // and a sold line's units coming back refill the batches they left.
  if (num(row.delta) < 0 && row.reason !== "adjustment") drawBatches(store, w, k, -num(row.delta), String(row.id));
  if (num(row.delta) > 0 && row.sold_item_id != null) returnToBatches(store, w, k, row);
  return { balance_after: balance, entry_no: entry, made_at: row.made_at ?? store.nowIso() };
}

/**
 * The values the server adds to a row it is about to write; called inside the row's own write.
 * `current` is the stored row (null for a new one), `values` what the till sent.
 */
export function serverColumns(store: Store, w: Writer, table: string, values: Row, current: Row | null): Row {
  if (table === "sales") {
    if (current && !SALE_INPUTS.some((k) => k in values)) return {};
    return saleTotals({ ...(current ?? {}), ...values });
  }
  if (table === "purchases") {
    // What is still owed follows the cost and what was paid, as the till's own trigger keeps it; with
    // either unknown, so is what is owed (not 0, which would read as paid).
    if (current && !("total_cost" in values) && !("amount_paid" in values)) return {};
    const row = { ...(current ?? {}), ...values };
    if (row.total_cost == null || row.amount_paid == null) return { amount_due: null };
    return { amount_due: roundMoney(num(row.total_cost) - num(row.amount_paid)) };
  }
  if (table === "stock_ledger" && !current) return confirmMovement(store, w, values);
  return {};
}
