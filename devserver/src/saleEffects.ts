// What the backend itself does when a till's sale rows arrive by push, inside the same commit as the
// row: a sale gets its grand total and amount due (what the customer owes), a purchase what the shop
// still owes its supplier, and a stock movement gets its running balance and entry number and draws
// the key's batches down, earliest expiry first. The changed batches go out through the change feed
// like any other write.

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

export function drawBatches(store: Store, w: Writer, k: StockKey, units: number): void {
  let left = units;
  const batches = rowsOfKey(store, "stock_batches", k)
    .filter((b) => num(b.qty_remaining) > 0)
    .sort(fefo);
  for (const b of batches) {
    if (left <= 0) break;
    const take = Math.min(left, num(b.qty_remaining));
    w.upsert("stock_batches", { id: b.id, qty_remaining: num(b.qty_remaining) - take });
    left -= take;
  }
}

export function confirmMovement(store: Store, w: Writer, row: Row): Row {
  const k: StockKey = { shop_id: row.shop_id ?? w.shopId, item_id: row.item_id, option_id: row.option_id ?? null, location_id: row.location_id };
  const others = rowsOfKey(store, "stock_ledger", k).filter((r) => r.id !== row.id);
  const balance = others.reduce((n, r) => n + num(r.delta), 0) + num(row.delta);
  const entry = others.reduce((n, r) => Math.max(n, num(r.entry_no)), 0) + 1;
  // A correction draws on no batch; every other outflow empties the soonest-expiring batch first.
  if (num(row.delta) < 0 && row.reason !== "adjustment") drawBatches(store, w, k, -num(row.delta));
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
    // What is still owed follows the cost and what was paid, as the till's own trigger keeps it.
    if (current && !("total_cost" in values) && !("amount_paid" in values)) return {};
    const row = { ...(current ?? {}), ...values };
    return { amount_due: roundMoney(num(row.total_cost) - num(row.amount_paid)) };
  }
  if (table === "stock_ledger" && !current) return confirmMovement(store, w, values);
  return {};
}
