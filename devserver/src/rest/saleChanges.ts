// Changes to a recorded sale that only the server makes: an edit of its lines and amount paid, its
// deletion, a line's note, and the stock left for its lines; and a later payment on it taken in a
// browser, which has no till database to record it in. Each change is one commit of the shop
// store, so tills receive the sale, its lines, the stock movements, the refund with its lines and the
// money movements through the change feed together. Nothing is kept in memory.

import { randomUUID } from "node:crypto";
import { ApiFail } from "../http.js";
import type { RestContext, RestRoute } from "../rest.js";
import { obj, shopOf } from "../restArgs.js";
import { meOf } from "../rest_pins.js";
import { holdsRight } from "../restRights.js";
import { serverColumns } from "../saleEffects.js";
import { shopMoney } from "../money.js";
import type { Row, Store, Writer } from "../store.js";

type Json = Record<string, unknown>;

const UPDATE = 4;
const DELETE = 8;
/** Below this an amount paid counts as unchanged, as the till's edit form counts it. */
const CENT_SLACK = 0.001;
const NOTE_MAX = 500;

const num = (v: unknown) => Number(v ?? 0) || 0;
const live = (r: Row | null | undefined): r is Row => !!r && r.deleted_at == null;

/** Halves away from zero at two decimals, as the till rounds money. */
export function roundMoney(v: number): number {
  if (!Number.isFinite(v)) return 0;
  const cents = Math.round(Number((Math.abs(v) * 100).toPrecision(15)));
  return (Math.sign(v) || 1) * (cents / 100);
}

function actor(c: RestContext, shopId: string, bit: number): string {
  const me = meOf(c, shopId);
  if (!holdsRight(c, shopId, me, "sales", bit)) throw new ApiFail(403, "forbidden", bit === DELETE ? "Your role may not delete sales" : "Your role may not change sales");
  return me;
}

function saleOf(c: RestContext, shopId: string, saleId: string = c.params.sale): Row {
  const sale = c.dev.store.getRow("sales", saleId);
  if (!live(sale) || sale.shop_id !== shopId) throw new ApiFail(404, "not_found", "Sale not found");
  return sale;
}

function linesOf(store: Store, saleId: string): Row[] {
  return store.allRows("sold_items").filter((l) => l.sales_id === saleId && live(l));
}

function stockLeft(store: Store, shopId: string, line: Row, locationId: unknown): number {
  return store
    .allRows("stock_ledger")
    .filter((r) => r.shop_id === shopId && r.item_id === line.item_id && (r.option_id ?? null) === (line.option_id ?? null) && r.location_id === locationId && live(r))
    .reduce((n, r) => n + num(r.delta), 0);
}

function optText(v: unknown, what: string): string | null {
  if (v === undefined || v === null || v === "") return null;
  if (typeof v !== "string") throw new ApiFail(400, "bad_request", `${what} must be text`);
  return v;
}

function methodOf(c: RestContext, shopId: string, id: string | null): Row | null {
  if (id === null) return null;
  const m = c.dev.store.getRow("shop_payment_methods", id);
  if (!live(m) || m.shop_id !== shopId || num(m.is_active ?? 1) !== 1) throw new ApiFail(400, "bad_request", "payment_method_id is not an active payment method of this shop");
  return m;
}

/** Where money back goes when nobody chose: the way the sale was paid. */
function paidWith(store: Store, saleId: string): { id: unknown; type: unknown } | null {
  const paid = store.allRows("transactions").find((t) => t.sales_id === saleId && t.type === "sale" && live(t) && t.payment_method_id);
  return paid ? { id: paid.payment_method_id, type: paid.payment_method_type_id } : null;
}

interface LineChange {
  line: Row;
  newQty: number;
  newFree: number;
  deleted: boolean;
  newTotal: number;
  newProfit: number;
  unitPrice: number;
  /** Paid units that go back to the customer. */
  returned: number;
}

function lineChanges(lines: Row[], items: unknown): LineChange[] {
  if (!Array.isArray(items)) throw new ApiFail(400, "bad_request", "items must be a list");
  const asked = new Map<string, Json>();
  for (const [i, v] of items.entries()) {
    const it = obj(v);
    const id = typeof it.sold_item_id === "string" ? it.sold_item_id : "";
    if (!lines.some((l) => l.id === id)) throw new ApiFail(400, "bad_request", `items[${i}].sold_item_id is not a line of this sale`);
    asked.set(id, it);
  }
  return lines.map((line) => {
    const it = asked.get(String(line.id)) ?? {};
    const qty = num(line.quantity);
    const free = num(line.free_qty);
    const paid = qty - free;
    const unitPrice = paid > 0 ? num(line.total_price) / paid : 0;
    const unitProfit = paid > 0 ? num(line.total_profit) / paid : 0;
    if (it.should_delete === true) {
      return { line, newQty: 0, newFree: 0, deleted: true, newTotal: 0, newProfit: 0, unitPrice, returned: Math.max(paid, 0) };
    }
    const newQty = it.new_qty === undefined ? qty : Number(it.new_qty);
    const newFree = it.new_free_qty === undefined || it.new_free_qty === null ? Math.min(free, newQty) : Number(it.new_free_qty);
    if (!Number.isFinite(newQty) || newQty <= 0) throw new ApiFail(400, "bad_request", "new_qty must be above 0; remove the line instead");
    if (!Number.isFinite(newFree) || newFree < 0 || newFree > newQty) throw new ApiFail(400, "bad_request", "new_free_qty must be between 0 and new_qty");
    if (newQty === qty && newFree === free) {
      return { line, newQty, newFree, deleted: false, newTotal: num(line.total_price), newProfit: num(line.total_profit), unitPrice, returned: 0 };
    }
    const newPaid = newQty - newFree;
    return {
      line, newQty, newFree, deleted: false, unitPrice, returned: Math.max(paid - newPaid, 0),
      newTotal: roundMoney(unitPrice * newPaid), newProfit: roundMoney(unitProfit * newPaid),
    };
  });
}

/** The sale's new figures: the discount shrinks with the subtotal, exclusive tax is worked again. */
function saleFigures(sale: Row, changes: LineChange[]): Json {
  const subtotal = roundMoney(changes.reduce((n, ch) => n + ch.newTotal, 0));
  const oldSubtotal = changes.reduce((n, ch) => n + num(ch.line.total_price), 0);
  const scaled = oldSubtotal > 0 ? (num(sale.discount) * subtotal) / oldSubtotal : 0;
  const discount = roundMoney(Math.min(Math.max(Math.min(num(sale.discount), scaled), 0), Math.max(subtotal, 0)));
  let tax = 0;
  if (subtotal > 0) {
    const onTop = changes.reduce((n, ch) => n + (ch.line.tax_mode_used === "exclusive" ? (ch.newTotal * num(ch.line.tax_rate)) / 100 : 0), 0);
    tax = roundMoney((onTop * (subtotal - discount)) / subtotal);
  }
  const profit = roundMoney(changes.reduce((n, ch) => n + ch.newProfit, 0) - discount);
  return { total_price: subtotal, discount, tax_amount: tax, profit, grand_total: roundMoney(subtotal - discount + tax) };
}

function moveStock(w: Writer, store: Store, sale: Row, line: Row, delta: number, reason: string, by: string): void {
  if (delta === 0) return;
  const values: Row = {
    id: randomUUID(), shop_id: sale.shop_id, item_id: line.item_id, option_id: line.option_id ?? null, location_id: sale.sales_location_id,
    delta, reason, ref_type: "sales", ref_id: sale.id, sold_item_id: line.id, created_by: by, occurred_at: store.nowIso(),
  };
  w.upsert("stock_ledger", { ...values, ...serverColumns(store, w, "stock_ledger", values, null) });
}

interface Refund {
  amount: number;
  reason: string | null;
  method: { id: unknown; type: unknown } | null;
  items: Array<{ line: Row; qty: number; unitPrice: number }>;
}

/** The refund row, its lines and the money going out, when money goes back. */
function writeRefund(w: Writer, sale: Row, r: Refund, by: string): Row | null {
  if (r.amount <= 0) return null;
  const refund = w.upsert("sales_refunds", {
    id: randomUUID(), shop_id: sale.shop_id, location_id: sale.sales_location_id ?? "", sales_id: sale.id, customer_id: sale.customer_id,
    reason: r.reason, refund_amount: r.amount, processed_by: by,
  });
  for (const it of r.items) {
    if (it.qty <= 0) continue;
    w.upsert("sales_refund_items", {
      id: randomUUID(), sales_refund_id: refund.id, sale_item_id: it.line.id, item_id: it.line.item_id, option_id: it.line.option_id ?? null,
      qty: it.qty, unit_price: roundMoney(it.unitPrice), shop_id: sale.shop_id,
    });
  }
  // Without a payment on record there is no method the money could leave by.
  if (r.method) {
    w.upsert("transactions", {
      id: randomUUID(), shop_id: sale.shop_id, type: "sale_refund", payment_method_id: r.method.id, payment_method_type_id: r.method.type,
      sales_id: sale.id, amount: r.amount, note: r.reason ?? "sale refund", created_by: by,
    });
  }
  return refund;
}

/**
 * An edit of the sale made by `by`, whose right the caller has checked: also how an approved request
 * to change a sale can be carried out.
 */
export function applySaleEdit(c: RestContext, shopId: string, saleId: string, editBody: unknown, by: string): Json {
  const { store } = c.dev;
  const sale = saleOf(c, shopId, saleId);
  const body = obj(editBody);
  const lines = linesOf(store, String(sale.id));
  const changes = lineChanges(lines, body.items);
  for (const ch of changes) {
    const more = ch.newQty - num(ch.line.quantity);
    if (!ch.deleted && more > 0 && stockLeft(store, shopId, ch.line, sale.sales_location_id) < more) {
      throw new ApiFail(409, "insufficient_stock", "Not enough stock left for the added units");
    }
  }
  const figures = saleFigures(sale, changes);
  const grand = num(figures.grand_total);
  const oldDeposit = num(sale.deposit);
  const newDeposit = body.new_deposit === undefined || body.new_deposit === null ? oldDeposit : Number(body.new_deposit);
  if (!Number.isFinite(newDeposit) || newDeposit < 0 || newDeposit > grand + CENT_SLACK) throw new ApiFail(400, "bad_request", "new_deposit must be between 0 and the new total");
  const paidMore = roundMoney(newDeposit - oldDeposit);
  const reason = optText(body.reason, "reason");
  const chosen = methodOf(c, shopId, optText(body.payment_method_id, "payment_method_id"));
  if (paidMore > CENT_SLACK && !chosen) throw new ApiFail(400, "bad_request", "payment_method_id is required when more is paid");

  const { value } = store.write(shopId, (w) => {
    for (const ch of changes) {
      const qty = num(ch.line.quantity);
      if (ch.deleted) {
        w.upsert("sold_items", { id: ch.line.id, deleted_at: store.nowIso(), updated_by: by });
        moveStock(w, store, sale, ch.line, qty, "sale_edit", by);
      } else if (ch.newQty !== qty || ch.newFree !== num(ch.line.free_qty)) {
        w.upsert("sold_items", { id: ch.line.id, quantity: ch.newQty, free_qty: ch.newFree, total_price: ch.newTotal, total_profit: ch.newProfit, updated_by: by });
        moveStock(w, store, sale, ch.line, qty - ch.newQty, "sale_edit", by);
      }
    }
    const values: Row = {
      id: sale.id, total_price: figures.total_price, discount: figures.discount, tax_amount: figures.tax_amount, profit: figures.profit,
      deposit: roundMoney(newDeposit), quantity: changes.filter((ch) => !ch.deleted).length, updated_by: by,
    };
    const saved = w.upsert("sales", { ...values, ...serverColumns(store, w, "sales", values, sale) });
    if (paidMore > CENT_SLACK && chosen) {
      w.upsert("transactions", {
        id: randomUUID(), shop_id: shopId, type: "sale", payment_method_id: chosen.id, payment_method_type_id: chosen.type_id, sales_id: sale.id,
        amount: paidMore, note: "sale edit", created_by: by,
      });
    }
    const refund = writeRefund(w, sale, {
      amount: -paidMore, reason,
      method: chosen ? { id: chosen.id, type: chosen.type_id } : paidWith(store, String(sale.id)),
      items: changes.map((ch) => ({ line: ch.line, qty: ch.returned, unitPrice: ch.unitPrice })),
    }, by);
    return { sale: saved, items: linesOf(store, String(sale.id)), refund };
  });
  return value;
}

/**
 * The money a change would give back as the sale stands: a deletion returns what was paid, an edit
 * what its new amount paid takes off the old one. Never the sale's total: a sale on credit paid nothing.
 */
export function moneyBackOf(sale: Row, kind: "delete" | "edit", body: unknown): number {
  const paid = roundMoney(num(sale.deposit));
  if (kind === "delete") return paid;
  const b = body !== null && typeof body === "object" ? (body as Json) : {};
  const newPaid = typeof b.new_deposit === "number" && Number.isFinite(b.new_deposit) ? b.new_deposit : paid;
  return Math.max(0, roundMoney(paid - newPaid));
}

/**
 * A deletion of the sale made by `by`, whose right the caller has checked: also how an approved
 * request to delete a sale is carried out.
 */
export function applySaleDelete(c: RestContext, shopId: string, saleId: string, deleteBody: unknown, by: string): Json {
  const { store } = c.dev;
  const sale = saleOf(c, shopId, saleId);
  const body = deleteBody === undefined || deleteBody === null ? {} : obj(deleteBody);
  const reason = optText(body.reason, "reason");
  const chosen = methodOf(c, shopId, optText(body.payment_method_id, "payment_method_id"));
  const lines = linesOf(store, String(sale.id));
  const { value } = store.write(shopId, (w) => {
    const at = store.nowIso();
    for (const line of lines) {
      moveStock(w, store, sale, line, num(line.quantity), "sale_delete", by);
      w.upsert("sold_items", { id: line.id, deleted_at: at, updated_by: by });
    }
    for (const r of store.allRows("reminders")) if (r.sale_id === sale.id && live(r)) w.upsert("reminders", { id: r.id, deleted_at: at });
    const refund = writeRefund(w, sale, {
      amount: moneyBackOf(sale, "delete", body), reason,
      method: chosen ? { id: chosen.id, type: chosen.type_id } : paidWith(store, String(sale.id)),
      items: lines.map((l) => {
        const paid = num(l.quantity) - num(l.free_qty);
        return { line: l, qty: paid, unitPrice: paid > 0 ? num(l.total_price) / paid : 0 };
      }),
    }, by);
    w.upsert("sales", { id: sale.id, deleted_at: at, updated_by: by });
    return { deleted: true, refund };
  });
  return value;
}

function editSale(c: RestContext): Json {
  const shopId = shopOf(c);
  return applySaleEdit(c, shopId, c.params.sale, c.body, actor(c, shopId, UPDATE));
}

function deleteSale(c: RestContext): Json {
  const shopId = shopOf(c);
  return applySaleDelete(c, shopId, c.params.sale, c.body, actor(c, shopId, DELETE));
}

/** A note as the till cleans it: trimmed, at most 500 code points (cut, then trimmed again); empty removes it. */
function cleanNote(v: unknown): string | null {
  if (v === null || v === undefined) return null;
  if (typeof v !== "string") throw new ApiFail(400, "bad_request", "line_note must be text or null");
  const t = [...v.trim()].slice(0, NOTE_MAX).join("").trim();
  return t === "" ? null : t;
}

function setNote(c: RestContext): Json {
  const shopId = shopOf(c);
  const by = actor(c, shopId, UPDATE);
  const sale = saleOf(c, shopId);
  const line = c.dev.store.getRow("sold_items", c.params.item);
  if (!live(line) || line.sales_id !== sale.id) throw new ApiFail(404, "not_found", "Sale line not found");
  const note = cleanNote(obj(c.body).line_note);
  return { item: c.dev.store.write(shopId, (w) => w.upsert("sold_items", { id: line.id, line_note: note, updated_by: by })).value };
}

/** What a sale still owes as the till counts it: the rounded total less the deposit, never below 0. */
function outstandingOf(sale: Row): number {
  return Math.max(0, roundMoney(roundMoney(num(sale.total_price) + num(sale.tax_amount) - num(sale.discount)) - num(sale.deposit)));
}

function addDeposit(c: RestContext): Json {
  const shopId = shopOf(c);
  const by = actor(c, shopId, UPDATE);
  const sale = saleOf(c, shopId);
  const b = obj(c.body);
  const method = methodOf(c, shopId, optText(b.payment_method_id, "payment_method_id"));
  if (!method) throw new ApiFail(400, "bad_request", "payment_method_id is required");
  const amount = roundMoney(Number(b.amount));
  if (!(amount > 0)) throw new ApiFail(400, "bad_request", "Deposit amount must be greater than 0");
  const owed = outstandingOf(sale);
  // A cent over is a rounding difference, as the till's own check takes it.
  if (amount > roundMoney(owed + 0.01)) throw new ApiFail(400, "bad_request", `Deposit amount (${shopMoney(c.dev.store, shopId, amount)}) exceeds outstanding balance (${shopMoney(c.dev.store, shopId, owed)})`);
  const store = c.dev.store;
  return store.write(shopId, (w) => {
    const values: Row = { id: sale.id, deposit: roundMoney(num(sale.deposit) + amount), updated_by: by };
    const saved = w.upsert("sales", { ...values, ...serverColumns(store, w, "sales", values, sale) });
    w.upsert("transactions", {
      id: randomUUID(), shop_id: shopId, amount, type: "sale", payment_method_id: method.id,
      payment_method_type_id: optText(b.payment_method_type_id, "payment_method_type_id") ?? method.type_id, sales_id: sale.id,
      note: "deposit payment", created_by: by,
    });
    return { sale: saved };
  }).value;
}

function stockBalances(c: RestContext): Json {
  const shopId = shopOf(c);
  const sale = saleOf(c, shopId);
  const balances: Record<string, number> = {};
  for (const line of linesOf(c.dev.store, String(sale.id))) balances[String(line.id)] = stockLeft(c.dev.store, shopId, line, sale.sales_location_id);
  return { balances };
}

export const SALE_CHANGE_ROUTES: RestRoute[] = [
  { method: "POST", path: "/v1/shops/{shop}/sales/{sale}/edit", handler: editSale },
  { method: "DELETE", path: "/v1/shops/{shop}/sales/{sale}", handler: deleteSale },
  { method: "PATCH", path: "/v1/shops/{shop}/sales/{sale}/items/{item}/note", handler: setNote },
  { method: "GET", path: "/v1/shops/{shop}/sales/{sale}/stock-balances", handler: stockBalances },
  { method: "POST", path: "/v1/shops/{shop}/sales/{sale}/deposit", handler: addDeposit },
];
