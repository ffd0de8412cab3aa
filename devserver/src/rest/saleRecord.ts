// A sale recorded by the server, for a browser, which has no till database to record it in. It takes
// the sale request a till's checkout builds (the `p_` keys) and makes the rows a till would write: the
// sale, its lines, a stock movement per line (drawing the batches, soonest expiry first), a payment
// per method and a reminder of what is owed, in one commit of the shop store, so tills get them
// together through the change feed. The checks are the till's: stock at the location, a total the
// payments do not pass, credit only to a named customer within their owing cap. A line's profit is
// costed from the batches it draws, the product's base cost where no batch covers it. A request
// that names its sale id (`p_sale_id`) is recorded once: sent again, it answers the sale it made.

import { randomUUID } from "node:crypto";
import { ApiFail } from "../http.js";
import { roundMoney, shopMoney } from "../money.js";
import type { RestContext, RestRoute } from "../rest.js";
import { obj } from "../restArgs.js";
import { shopWithRight } from "../restRights.js";
import { meOf } from "../rest_pins.js";
import { fefo, rowsOfKey, serverColumns } from "../saleEffects.js";
import type { Row } from "../store.js";
import { live } from "./productRows.js";

const CREATE = 2;
const MAX_QTY = 100000;
const MAX_MONEY = 100000000;
const REMINDER_DAYS = 14;
const DAY = /^\d{4}-\d{2}-\d{2}$/;

type Json = Record<string, unknown>;

const num = (v: unknown) => Number(v ?? 0) || 0;
const bad = (message: string) => new ApiFail(400, "bad_request", message);
const textOrNull = (v: unknown): string | null => (typeof v === "string" && v !== "" ? v : null);

function money(v: unknown, what: string): number {
  const n = v == null ? 0 : v;
  if (typeof n !== "number" || !Number.isFinite(n) || n < 0 || n > MAX_MONEY) throw bad(`${what} must be an amount from 0 to ${MAX_MONEY}`);
  return roundMoney(n);
}

function ownRow(c: RestContext, table: string, id: unknown, shopId: string, what: string): Row {
  const row = typeof id === "string" ? c.dev.store.getRow(table, id) : null;
  if (!live(row) || row.shop_id !== shopId) throw bad(`Unknown ${what}`);
  return row;
}

interface Line {
  item: Row;
  optionId: string | null;
  quantity: number;
  free: number;
  total: number;
  taxRate: number;
  taxMode: string | null;
  pricingId: string | null;
  pricingName: string | null;
  pricingMultiplier: number | null;
  note: string | null;
}

function lineOf(c: RestContext, shopId: string, v: unknown): Line {
  const b = obj(v);
  const item = ownRow(c, "inventory", b.p_item_id, shopId, "product");
  const optionId = textOrNull(b.p_option_id);
  if (optionId !== null) {
    const option = c.dev.store.getRow("item_options", optionId);
    if (!live(option) || option.item_id !== item.id) throw bad("Unknown variant");
  } else if (num(item.has_options) === 1) {
    throw bad("p_option_id is required for a product with variants");
  }
  const quantity = b.p_quantity;
  if (typeof quantity !== "number" || !Number.isFinite(quantity) || quantity <= 0 || quantity > MAX_QTY) throw bad(`p_quantity must be above 0 and at most ${MAX_QTY}`);
  const free = b.p_free_qty ?? 0;
  if (typeof free !== "number" || !Number.isFinite(free) || free < 0 || free > quantity) throw bad("p_free_qty must be between 0 and the quantity");
  const multiplier = b.p_pricing_multiplier;
  return {
    item, optionId, quantity, free, total: money(b.p_total_price, "p_total_price"), taxRate: money(b.p_tax_rate, "p_tax_rate"),
    taxMode: textOrNull(b.p_tax_mode_used), pricingId: textOrNull(b.p_pricing_id), pricingName: textOrNull(b.p_pricing_name),
    pricingMultiplier: typeof multiplier === "number" && Number.isFinite(multiplier) ? multiplier : null, note: textOrNull(b.p_line_note),
  };
}

/** What the line's paid units cost: drawn from the batches soonest expiry first, the base cost beyond them. */
function costOf(c: RestContext, shopId: string, locationId: unknown, l: Line): number {
  let units = l.quantity - l.free;
  if (units <= 0) return 0;
  const price = c.dev.store
    .allRows("item_pricing")
    .find((p) => live(p) && p.item_id === l.item.id && (p.option_id ?? null) === l.optionId && num(p.is_base) === 1);
  const base = num(price?.cost_price);
  let cost = 0;
  const key = { shop_id: shopId, item_id: l.item.id, option_id: l.optionId, location_id: locationId };
  for (const b of rowsOfKey(c.dev.store, "stock_batches", key).filter((b) => num(b.qty_remaining) > 0).sort(fefo)) {
    if (units <= 0) break;
    const take = Math.min(units, num(b.qty_remaining));
    cost += take * (b.cost == null ? base : num(b.cost));
    units -= take;
  }
  return cost + units * base;
}

function stockAt(c: RestContext, shopId: string, locationId: unknown, l: Line): number {
  const key = { shop_id: shopId, item_id: l.item.id, option_id: l.optionId, location_id: locationId };
  return rowsOfKey(c.dev.store, "stock_ledger", key).reduce((n, r) => n + num(r.delta), 0);
}

function receiptNo(now: Date): string {
  const random = Math.random().toString(36).slice(2, 5);
  return `BV-SAL${String(now.getUTCFullYear()).slice(2)}${now.getTime().toString(36).toUpperCase()}${random}`;
}

/** A local calendar day `days` after today, as a till writes due days; and the day before one. */
function dayAhead(days: number): string {
  const d = new Date();
  const ahead = new Date(d.getFullYear(), d.getMonth(), d.getDate() + days);
  return `${ahead.getFullYear()}-${String(ahead.getMonth() + 1).padStart(2, "0")}-${String(ahead.getDate()).padStart(2, "0")}`;
}
const dayBefore = (day: string) => new Date(Date.UTC(Number(day.slice(0, 4)), Number(day.slice(5, 7)) - 1, Number(day.slice(8, 10)) - 1)).toISOString().slice(0, 10);

function answerOf(sale: Row): Json {
  return { sale_id: sale.id, receipt_no: sale.receipt_no, grand_total: num(sale.grand_total), amount_due: num(sale.amount_due) };
}

function recordSale(c: RestContext): { status: number; body: Json } {
  const shopId = shopWithRight(c, "sales", CREATE);
  const b = obj(c.body);
  const { store } = c.dev;
  const saleId = textOrNull(b.p_sale_id);
  if (saleId !== null) {
    const held = store.getRow("sales", saleId);
    if (held && held.shop_id === shopId) return { status: 200, body: answerOf(held) };
    if (held) throw new ApiFail(409, "id_conflict", "That sale id is taken");
  }
  const location = ownRow(c, "shop_locations", b.p_location_id, shopId, "location");
  if (!Array.isArray(b.p_sold_items) || b.p_sold_items.length === 0) throw bad("No items in the sale");
  const lines = b.p_sold_items.map((v) => lineOf(c, shopId, v));
  const subtotal = money(b.p_subtotal, "p_subtotal");
  if (Math.abs(subtotal - roundMoney(lines.reduce((n, l) => n + l.total, 0))) > 0.005) throw bad("p_subtotal must be the sum of the lines' totals");
  const discount = money(b.p_discount, "p_discount");
  const tax = money(b.p_tax_amount, "p_tax_amount");
  if (discount > subtotal) throw bad("The discount cannot be more than the subtotal");
  const payments = (Array.isArray(b.p_payments) ? b.p_payments : []).map((v) => {
    const p = obj(v);
    const method = ownRow(c, "shop_payment_methods", p.methodId, shopId, "payment method");
    return { methodId: String(method.id), typeId: textOrNull(p.methodTypeId) ?? String(method.type_id ?? ""), amount: money(p.amount, "amount") };
  }).filter((p) => p.amount > 0);
  const paid = roundMoney(payments.reduce((n, p) => n + p.amount, 0));
  const deposit = b.p_deposit_amount == null ? paid : money(b.p_deposit_amount, "p_deposit_amount");
  if (Math.abs(deposit - paid) > 0.005) throw bad("p_deposit_amount must be the sum of the payments");
  const total = roundMoney(subtotal + tax - discount);
  if (paid > total) throw new ApiFail(400, "payment_over_total", `Payments of ${paid.toFixed(2)} are more than the total of ${total.toFixed(2)}.`);
  const owed = roundMoney(total - paid);

  const customerId = textOrNull(b.p_customer_id);
  const customer = customerId !== null
    ? ownRow(c, "customers", customerId, shopId, "customer")
    : store.allRows("customers").find((x) => live(x) && x.shop_id === shopId && num(x.is_default) === 1);
  if (!customer) throw new ApiFail(404, "not_found", "Default customer not found");
  if (owed > 0 && num(customer.is_default) === 1) throw bad("A sale on credit needs a named customer");
  if (owed > 0 && customer.owing_cap != null) {
    const outstanding = roundMoney(store.allRows("sales").filter((s) => live(s) && s.customer_id === customer.id).reduce((n, s) => n + Math.max(0, num(s.amount_due)), 0));
    if (roundMoney(outstanding + owed) > num(customer.owing_cap)) {
      throw new ApiFail(409, "owing_cap_exceeded", `This sale would exceed ${String(customer.name)}'s owing cap of ${shopMoney(store, shopId, num(customer.owing_cap))}. Current balance: ${shopMoney(store, shopId, outstanding)}, this sale adds: ${shopMoney(store, shopId, owed)}.`);
    }
  }
  for (const l of lines) {
    const balance = stockAt(c, shopId, location.id, l);
    if (balance < l.quantity) throw new ApiFail(409, "insufficient_stock", `Insufficient stock: ${String(l.item.name ?? "An item")} has just ${balance} left.\nPlease, refresh quantities.`);
  }
  const dueOn = typeof b.p_due_on === "string" && DAY.test(b.p_due_on) ? b.p_due_on : owed > 0 ? dayAhead(REMINDER_DAYS) : null;
  if (b.p_due_on != null && b.p_due_on !== "" && dueOn !== b.p_due_on) throw bad("p_due_on must be a day");

  const seller = meOf(c, shopId);
  const now = new Date();
  const at = now.toISOString();
  const id = saleId ?? randomUUID();
  const receipt = receiptNo(now);
  const costs = lines.map((l) => costOf(c, shopId, location.id, l));
  const { value: sale } = store.write(shopId, (w) => {
    const row: Row = {
      id, shop_id: shopId, customer_id: customer.id, quantity: lines.length, total_price: subtotal, tax_amount: tax, discount, deposit,
      profit: roundMoney(lines.reduce((n, l, i) => n + l.total - costs[i]!, 0) - discount), sold_by: seller, updated_by: seller,
      sales_location_id: location.id, receipt_no: receipt,
    };
    const written = w.upsert("sales", { ...row, ...serverColumns(store, w, "sales", row, null) });
    lines.forEach((l, i) => {
      const lineId = randomUUID();
      w.upsert("sold_items", {
        id: lineId, sales_id: id, item_id: l.item.id, option_id: l.optionId, quantity: l.quantity, free_qty: l.free, total_price: l.total,
        total_profit: roundMoney(l.total - costs[i]!), tax_rate: l.taxRate, ...(l.taxMode ? { tax_mode_used: l.taxMode } : {}),
        pricing_id: l.pricingId, pricing_name: l.pricingName, pricing_multiplier: l.pricingMultiplier, line_note: l.note,
        shop_id: shopId, created_by: seller, updated_by: seller,
      });
      const move: Row = {
        id: randomUUID(), shop_id: shopId, item_id: l.item.id, option_id: l.optionId, location_id: location.id, delta: -l.quantity,
        reason: "sale", ref_type: "sales", ref_id: id, sold_item_id: lineId, created_by: seller, occurred_at: at,
      };
      w.upsert("stock_ledger", { ...move, ...serverColumns(store, w, "stock_ledger", move, null) });
    });
    for (const p of payments) {
      w.upsert("transactions", {
        id: randomUUID(), shop_id: shopId, amount: p.amount, type: "sale", payment_method_id: p.methodId, payment_method_type_id: p.typeId,
        sales_id: id, note: `Sales order ${receipt}`, created_by: seller,
      });
    }
    if (dueOn !== null) w.upsert("reminders", { id: randomUUID(), shop_id: shopId, sale_id: id, purchase_id: null, type: "sale", due_on: dueOn, remind_on: dayBefore(dueOn) });
    return written;
  });
  return { status: 201, body: answerOf(sale) };
}

export const SALE_RECORD_ROUTES: RestRoute[] = [{ method: "POST", path: "/v1/shops/{shop}/sales", handler: recordSale }];
