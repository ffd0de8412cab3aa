// Purchases recorded by a browser, which has no shop database of its own: the purchase, its lines, the
// ledger entries and batches of the stock it brings in, its payments and the reminder of what it owes,
// in one commit of the shop store, so tills get them together through the change feed. Derived
// columns (what is owed, a movement's balance) come from `serverColumns`, as for a pushed row.

import { randomUUID } from "node:crypto";
import { ApiFail } from "../http.js";
import type { RestContext, RestRoute } from "../rest.js";
import { obj } from "../restArgs.js";
import { shopWithRight } from "../restRights.js";
import { serverColumns } from "../saleEffects.js";
import type { Row, Writer } from "../store.js";

type Json = Record<string, unknown>;

const CREATE = 2;
const MAX_QTY = 100000;
const MAX_MONEY = 100000000;
const DAY = /^\d{4}-\d{2}-\d{2}$/;
const REMINDER_DAYS = 14;

const live = (r: Row | null): r is Row => r != null && r.deleted_at == null;
const num = (v: unknown): number => Number(v ?? 0) || 0;
const round = (n: number): number => Math.round(n * 100) / 100;
const textOrNull = (v: unknown): string | null => (typeof v === "string" && v !== "" ? v : null);
const bad = (message: string) => new ApiFail(400, "bad_request", message);

function dayOrNull(v: unknown, what: string): string | null {
  if (v == null || v === "") return null;
  const d = typeof v === "string" ? v.slice(0, 10) : "";
  if (!DAY.test(d) || !Number.isFinite(Date.parse(d))) throw bad(`${what} must be a date`);
  return d;
}

function money(v: unknown, what: string): number {
  if (typeof v !== "number" || !Number.isFinite(v) || v < 0 || v > MAX_MONEY) throw bad(`${what} must be a number from 0 to ${MAX_MONEY}`);
  return v;
}

function ownRow(c: RestContext, table: string, id: unknown, shopId: string, what: string): Row {
  const row = typeof id === "string" ? c.dev.store.getRow(table, id) : null;
  if (!live(row) || row.shop_id !== shopId) throw bad(`Unknown ${what}`);
  return row;
}

interface Line {
  item_id: string;
  option_id: string | null;
  quantity: number;
  free_qty: number;
  cost: number;
  expiry: string | null;
}

function lineOf(c: RestContext, shopId: string, v: unknown): Line {
  const b = obj(v);
  const item = ownRow(c, "inventory", b.item_id, shopId, "product");
  const optionId = textOrNull(b.option_id);
  if (optionId !== null) {
    const option = c.dev.store.getRow("item_options", optionId);
    if (!live(option) || option.item_id !== item.id) throw bad("Unknown variant");
  } else if (num(item.has_options) === 1) {
    throw bad("option_id is required for a product with variants");
  }
  const quantity = b.quantity;
  if (typeof quantity !== "number" || !Number.isInteger(quantity) || quantity < 1 || quantity > MAX_QTY) throw bad(`quantity must be a whole number from 1 to ${MAX_QTY}`);
  const free = b.free_qty ?? 0;
  if (typeof free !== "number" || !Number.isInteger(free) || free < 0 || free > quantity) throw bad("Free quantity must be between 0 and the quantity");
  return { item_id: String(item.id), option_id: optionId, quantity, free_qty: free, cost: money(b.cost, "cost"), expiry: dayOrNull(b.expiry_date, "expiry_date") };
}

/** A local calendar day `days` after today, as the till writes due days. */
function dayAhead(days: number): string {
  const d = new Date();
  const ahead = new Date(d.getFullYear(), d.getMonth(), d.getDate() + days);
  return `${ahead.getFullYear()}-${String(ahead.getMonth() + 1).padStart(2, "0")}-${String(ahead.getDate()).padStart(2, "0")}`;
}

function dayBefore(day: string): string {
  const [y, m, d] = day.split("-").map(Number) as [number, number, number];
  return new Date(Date.UTC(y, m - 1, d - 1)).toISOString().slice(0, 10);
}

function ledgerRow(c: RestContext, w: Writer, values: Row): Row {
  return w.upsert("stock_ledger", { ...values, ...serverColumns(c.dev.store, w, "stock_ledger", values, null) });
}

function createPurchase(c: RestContext): { status: number; body: Json } {
  const shopId = shopWithRight(c, "purchases", CREATE);
  const b = obj(c.body);
  const store = c.dev.store;
  const location = ownRow(c, "shop_locations", b.location_id, shopId, "location");
  const supplierId = textOrNull(b.supplier_id);
  const supplier = supplierId !== null
    ? ownRow(c, "suppliers", supplierId, shopId, "supplier")
    : store.allRows("suppliers").find((s) => live(s) && s.shop_id === shopId && num(s.is_default) === 1);
  if (!supplier) throw new ApiFail(404, "not_found", "Supplier not found");
  if (!Array.isArray(b.items) || b.items.length === 0) throw bad("No items selected");
  const lines = b.items.map((v) => lineOf(c, shopId, v));
  const payments = (Array.isArray(b.payments) ? b.payments : []).map((v) => {
    const p = obj(v);
    const method = ownRow(c, "shop_payment_methods", p.payment_method_id, shopId, "payment method");
    return { amount: money(p.amount, "amount"), methodId: String(method.id), typeId: textOrNull(p.payment_method_type_id) ?? String(method.type_id) };
  }).filter((p) => p.amount > 0);
  const total = round(lines.reduce((n, l) => n + l.cost * (l.quantity - l.free_qty), 0));
  const paid = round(payments.reduce((n, p) => n + p.amount, 0));
  const chosenDue = dayOrNull(b.due_on, "due_on");
  const dueOn = chosenDue ?? (round(total - paid) > 0 ? dayAhead(REMINDER_DAYS) : null);
  const at = store.nowIso();
  const purchaseId = randomUUID();
  const invoiceNo = textOrNull(typeof b.invoice_no === "string" ? b.invoice_no.trim() : null) ?? `BV-PUR${purchaseId.slice(0, 8).toUpperCase()}`;
  store.write(shopId, (w) => {
    const purchase: Row = {
      id: purchaseId, shop_id: shopId, location_id: location.id, supplier_id: supplier.id, purchased_by: c.userId, updated_by: c.userId,
      invoice_no: invoiceNo, total_cost: total, amount_paid: paid,
    };
    w.upsert("purchases", { ...purchase, ...serverColumns(store, w, "purchases", purchase, null) });
    for (const l of lines) {
      w.upsert("purchased_items", {
        id: randomUUID(), purchase_id: purchaseId, inventory_id: l.item_id, option_id: l.option_id, quantity: l.quantity, free_qty: l.free_qty,
        cost_price: l.cost, shop_id: shopId, created_by: c.userId, updated_by: c.userId,
      });
      const entry = ledgerRow(c, w, {
        id: randomUUID(), shop_id: shopId, item_id: l.item_id, option_id: l.option_id, location_id: location.id, delta: l.quantity,
        reason: "purchase", ref_type: "purchases", ref_id: purchaseId, occurred_at: at, made_at: at, created_by: c.userId,
      });
      w.upsert("stock_batches", {
        id: randomUUID(), shop_id: shopId, item_id: l.item_id, option_id: l.option_id, location_id: location.id, batch_source: "purchase",
        qty_initial: l.quantity, qty_remaining: l.quantity, cost: ((l.quantity - l.free_qty) * l.cost) / l.quantity,
        expiry_date: l.expiry === null ? null : `${l.expiry}T00:00:00.000Z`, source_ledger_id: entry.id, created_by: c.userId, reason: "Purchase operation",
      });
    }
    for (const p of payments) {
      w.upsert("transactions", {
        id: randomUUID(), shop_id: shopId, purchase_id: purchaseId, amount: p.amount, type: "purchase", payment_method_id: p.methodId,
        payment_method_type_id: p.typeId, note: `Purchase of items from ${String(supplier.name ?? "")}`, created_by: c.userId,
      });
    }
    if (dueOn !== null) {
      w.upsert("reminders", { id: randomUUID(), shop_id: shopId, sale_id: null, purchase_id: purchaseId, type: "purchase", due_on: dueOn, remind_on: dayBefore(dueOn) });
    }
  });
  return { status: 201, body: { purchase_id: purchaseId, invoice_no: invoiceNo, total_cost: total, amount_paid: paid, amount_due: round(total - paid) } };
}

export const PURCHASE_ROUTES: RestRoute[] = [{ method: "POST", path: "/v1/shops/{shop}/purchases", handler: createPurchase }];
