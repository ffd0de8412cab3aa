// The sales log and the transactions list as the server answers them: any range, also older than the
// 90 days a till reads for itself, from the same shop rows the tills sync. Each route checks the
// caller's shop and read right, and narrows to the caller's own records when their role says so.

import { ApiFail } from "../http.js";
import type { RestContext, RestRoute } from "../rest.js";
import { queryNumber, queryTime } from "../restArgs.js";
import { readAccess } from "../restRights.js";
import { latestReminder as saleReminder, pastDue, shopDay } from "./overdue.js";

import type { Row } from "../store.js";

type Json = Record<string, unknown>;

const live = (r: Row | null | undefined): r is Row => !!r && r.deleted_at == null;
const num = (v: unknown): number => Number(v) || 0;
const textOrNull = (v: unknown): string | null => (typeof v === "string" && v !== "" ? v : null);
const time = (v: unknown): number => Date.parse(String(v ?? "")) || 0;
const OUT_TYPES = new Set(["withdrawal", "expense", "purchase", "sale_refund"]);
const IN_TYPES = new Set(["funding", "sale", "reversal", "purchase_return"]);
const DAY_MS = 86_400_000;

function pageArgs(q: URLSearchParams, fallback: number): { limit: number; page: number } {
  const limit = Math.min(100, Math.max(1, Math.trunc(num(q.get("limit")) || fallback)));
  const page = Math.max(1, Math.trunc(num(q.get("page")) || 1));
  return { limit, page };
}

const flag = (q: URLSearchParams, k: string): boolean | null => (q.get(k) === "true" ? true : q.get(k) === "false" ? false : null);

const latestReminder = (c: RestContext, shopId: string, saleId: string): Row | null => saleReminder(c.dev.store, "sale_id", saleId, shopId);

const saleTx = (c: RestContext, shopId: string, saleId: string) =>
  c.dev.store.allRows("transactions").filter((t) => t.shop_id === shopId && t.sales_id === saleId && live(t));


// Sort columns map to fixed readers; anything else sorts by date.
const SORTS: Record<string, (s: Row, c: RestContext) => number | string> = {
  total_price: (s) => num(s.grand_total),
  outstanding: (s) => Math.max(0, num(s.amount_due)),
  quantity: (s) => num(s.quantity),
  profit: (s) => num(s.profit),
  discount: (s) => num(s.discount),
  tax_amount: (s) => num(s.tax_amount),
  due_on: (s, c) => String(latestReminder(c, String(s.shop_id), String(s.id))?.due_on ?? ""),
};

function salesRow(c: RestContext, s: Row): Json {
  const { store } = c.dev;
  const shopId = String(s.shop_id);
  const methods = [...new Set(saleTx(c, shopId, String(s.id)).filter((t) => t.type === "sale").map((t) => String(t.payment_method_id)))];
  const method = methods.length === 1 ? store.getRow("shop_payment_methods", methods[0]) : null;
  const type = method ? store.getRow("payment_method_types", String(method.type_id ?? "")) : null;
  const reminder = latestReminder(c, shopId, String(s.id));
  return {
    id: s.id, receipt_no: String(s.receipt_no ?? ""), createdAt: s.created_at, quantity: num(s.quantity), totalPrice: num(s.total_price),
    grandTotal: num(s.grand_total), deposit: num(s.deposit), outstanding: Math.max(0, num(s.amount_due)), profit: num(s.profit),
    discount: num(s.discount), taxAmount: num(s.tax_amount),
    customerName: textOrNull(store.getRow("customers", String(s.customer_id ?? ""))?.name), orderId: textOrNull(s.order_id),
    customerId: textOrNull(s.customer_id), soldByName: textOrNull(store.getRow("users", String(s.sold_by ?? ""))?.full_name),
    soldBy: textOrNull(s.sold_by), locationName: textOrNull(store.getRow("shop_locations", String(s.sales_location_id ?? ""))?.name),
    locationId: textOrNull(s.sales_location_id),
    paymentLabel: methods.length > 1 ? "Multiple" : methods.length === 1 ? (textOrNull(method?.name) ?? "—") : "—",
    paymentCode: methods.length > 1 ? "multiple" : (textOrNull(type?.code) ?? ""),
    paymentMethodCount: methods.length,
    dueOn: textOrNull(reminder?.due_on)?.slice(0, 10) ?? null, remindOn: textOrNull(reminder?.remind_on)?.slice(0, 10) ?? null,
  };
}

function salesLog(c: RestContext): Json {
  const a = readAccess(c, "sales");
  const q = c.url.searchParams;
  const { limit, page } = pageArgs(q, 25);
  const allOutstanding = flag(q, "has_outstanding_all") === true;
  const overdue = flag(q, "is_overdue") === true;
  const allTime = allOutstanding || overdue;
  const askedFrom = allTime ? null : queryTime(q, "date_from");
  const from = a.floor !== null && (askedFrom === null || askedFrom < a.floor) ? a.floor : askedFrom;
  const to = allTime ? null : queryTime(q, "date_to");
  const soldBy = a.ownOnly ?? textOrNull(q.get("sold_by"));
  const outstanding = allOutstanding ? true : flag(q, "has_outstanding");
  const [customer, location, methodId, itemId] = ["customer_id", "location_id", "payment_method_id", "item_id"].map((k) => textOrNull(q.get(k)));
  const note = textOrNull(q.get("note"))?.toLowerCase() ?? null;
  const [min, max] = [queryNumber(q, "amount_min"), queryNumber(q, "amount_max")];
  const channel = q.get("channel");
  const today = shopDay(Date.now());
  const lines = (s: Row) => c.dev.store.allRows("sold_items").filter((l) => l.sales_id === s.id && l.shop_id === s.shop_id && live(l));

  const matches = (s: Row, win: { from: number | null; to: number | null }): boolean => {
    const at = time(s.created_at);
    if (win.from !== null && at < win.from) return false;
    if (win.to !== null && at > win.to) return false;
    if (customer && s.customer_id !== customer) return false;
    if (soldBy && s.sold_by !== soldBy) return false;
    if (location && s.sales_location_id !== location) return false;
    if (min !== null && num(s.grand_total) < min) return false;
    if (max !== null && num(s.grand_total) > max) return false;
    if (outstanding === true && !(num(s.amount_due) > 0)) return false;
    if (outstanding === false && num(s.amount_due) > 0) return false;
    if (overdue && !pastDue(c.dev.store, "sale_id", s.id, today, a.shopId)) return false;
    if (itemId && !lines(s).some((l) => l.item_id === itemId)) return false;
    if (note && !lines(s).some((l) => String(l.line_note ?? "").toLowerCase().includes(note))) return false;
    if (channel === "online" && !s.order_id) return false;
    if (channel === "in_store" && s.order_id) return false;
    if (methodId && !saleTx(c, a.shopId, String(s.id)).some((t) => t.type === "sale" && t.payment_method_id === methodId)) return false;
    return true;
  };
  const sales = c.dev.store.allRows("sales").filter((s) => s.shop_id === a.shopId && live(s));
  const current = sales.filter((s) => matches(s, { from, to }));

  const dir = q.get("sort_dir") === "asc" ? 1 : -1;
  const sort = SORTS[q.get("sort_col") ?? ""];
  const byDate = (x: Row, y: Row) => time(x.created_at) - time(y.created_at) || String(x.id).localeCompare(String(y.id));
  current.sort((x, y) => {
    if (!sort) return dir * byDate(x, y);
    const [vx, vy] = [sort(x, c), sort(y, c)];
    return (vx < vy ? -1 : vx > vy ? 1 : 0) * dir || -byDate(x, y);
  });
  const slice = current.slice((page - 1) * limit, page * limit + 1);
  const answer: Json = { data: slice.slice(0, limit).map((s) => salesRow(c, s)), has_more: slice.length > limit };
  if (q.get("kpis") === "false") return answer;

  const figures = (rows: Row[]) => {
    const revenue = rows.reduce(
      (n, s) =>
        n + (methodId ? saleTx(c, a.shopId, String(s.id)).filter((t) => t.type === "sale" && t.payment_method_id === methodId).reduce((m, t) => m + num(t.amount), 0) : num(s.grand_total)),
      0,
    );
    return {
      revenue, profit: rows.reduce((n, s) => n + num(s.profit), 0), orders: rows.length, avgOrderValue: rows.length ? revenue / rows.length : 0,
      totalOutstanding: rows.reduce((n, s) => n + Math.max(0, num(s.amount_due)), 0),
    };
  };
  const [pFrom, pTo] = [queryTime(q, "prev_from"), queryTime(q, "prev_to")];
  const previous = from === null ? current : pFrom !== null && pTo !== null ? sales.filter((s) => matches(s, { from: Math.max(pFrom, a.floor ?? pFrom), to: pTo })) : [];
  return { ...answer, kpis: { current: figures(current), previous: figures(previous) } };
}

function saleDetail(c: RestContext): Json {
  const a = readAccess(c, "sales");
  const { store } = c.dev;
  const s = store.getRow("sales", c.params.sale);
  if (!live(s) || s.shop_id !== a.shopId || (a.ownOnly && s.sold_by !== a.ownOnly)) throw new ApiFail(404, "not_found", "Sale not found");
  const customer = store.getRow("customers", String(s.customer_id ?? ""));
  const reminder = latestReminder(c, a.shopId, String(s.id));
  const byTime = (x: Row, y: Row) => String(x.created_at).localeCompare(String(y.created_at)) || String(x.id).localeCompare(String(y.id));
  return {
    sale: {
      id: s.id, receipt_no: String(s.receipt_no ?? ""), created_at: s.created_at, total_price: num(s.total_price), grand_total: num(s.grand_total),
      deposit: num(s.deposit), discount: num(s.discount), tax_amount: num(s.tax_amount), profit: num(s.profit), quantity: num(s.quantity),
      outstanding: Math.max(0, num(s.amount_due)),
    },
    customer: customer ? { id: customer.id, name: String(customer.name ?? ""), phone: textOrNull(customer.phone), email: textOrNull(customer.email) } : null,
    staff: { full_name: textOrNull(store.getRow("users", String(s.sold_by ?? ""))?.full_name) },
    location: { name: textOrNull(store.getRow("shop_locations", String(s.sales_location_id ?? ""))?.name) },
    payments: saleTx(c, a.shopId, String(s.id)).sort(byTime).map((t) => ({
      amount: num(t.amount), payment_method_name: textOrNull(store.getRow("shop_payment_methods", String(t.payment_method_id))?.name), payment_type: t.type,
    })),
    items: store
      .allRows("sold_items")
      .filter((l) => l.sales_id === s.id && l.shop_id === a.shopId && live(l))
      .sort(byTime)
      .map((l) => ({
        id: l.id, item_id: l.item_id, option_id: textOrNull(l.option_id),
        item_name: textOrNull(store.getRow("inventory", String(l.item_id))?.name) ?? textOrNull(l.item_details) ?? "Unknown",
        option_name: l.option_id ? textOrNull(store.getRow("item_options", String(l.option_id))?.name) : null,
        quantity: num(l.quantity), free_qty: num(l.free_qty), total_price: num(l.total_price), total_profit: num(l.total_profit),
        tax_rate: num(l.tax_rate), tax_mode_used: textOrNull(l.tax_mode_used) ?? "inclusive", pricing_id: textOrNull(l.pricing_id),
        pricing_name: textOrNull(l.pricing_name), pricing_multiplier: l.pricing_multiplier == null ? null : num(l.pricing_multiplier),
        line_note: textOrNull(l.line_note),
      })),
    reminder: reminder ? { id: reminder.id, dueOn: String(reminder.due_on).slice(0, 10), remindOn: String(reminder.remind_on).slice(0, 10) } : null,
  };
}

function txRow(c: RestContext, t: Row): Json {
  const { store } = c.dev;
  const method = store.getRow("shop_payment_methods", String(t.payment_method_id));
  const type = store.getRow("payment_method_types", String(t.payment_method_type_id ?? method?.type_id ?? ""));
  const amount = num(t.amount);
  return {
    id: t.id, txId: String(t.id).slice(0, 8).toUpperCase(), type: t.type, amount, signedAmount: OUT_TYPES.has(String(t.type)) ? -amount : amount,
    note: textOrNull(t.note), createdAt: t.created_at, paymentMethodName: textOrNull(method?.name), paymentMethodCode: textOrNull(type?.code),
    createdByName: textOrNull(store.getRow("users", String(t.created_by ?? ""))?.full_name),
  };
}

function transactionList(c: RestContext): Json {
  const a = readAccess(c, "finances");
  const q = c.url.searchParams;
  const { limit, page } = pageArgs(q, 20);
  const askedFrom = queryTime(q, "date_from");
  const from = a.floor !== null && (askedFrom === null || askedFrom < a.floor) ? a.floor : askedFrom;
  const to = queryTime(q, "date_to");
  const types = (q.get("types") ?? "").split(",").filter(Boolean);
  const [methodId, methodType] = [textOrNull(q.get("payment_method_id")), textOrNull(q.get("payment_method_type_id"))];
  const [min, max] = [queryNumber(q, "amount_min"), queryNumber(q, "amount_max")];
  const createdBy = a.ownOnly ?? textOrNull(q.get("created_by"));
  const rows = c.dev.store.allRows("transactions").filter((t) => t.shop_id === a.shopId && live(t));
  const matches = (t: Row, win: { from: number | null; to: number | null }) => {
    const at = time(t.created_at);
    return (
      (win.from === null || at >= win.from) && (win.to === null || at <= win.to) && (!types.length || types.includes(String(t.type))) &&
      (!methodId || t.payment_method_id === methodId) && (!methodType || t.payment_method_type_id === methodType) &&
      (min === null || num(t.amount) >= min) && (max === null || num(t.amount) <= max) && (!createdBy || t.created_by === createdBy)
    );
  };
  const dir = q.get("sort_dir") === "asc" ? 1 : -1;
  const list = rows.filter((t) => matches(t, { from, to })).sort((x, y) => dir * (time(x.created_at) - time(y.created_at) || String(x.id).localeCompare(String(y.id))));
  const slice = list.slice((page - 1) * limit, page * limit + 1);
  const sums = (win: { from: number; to: number }) => {
    const inWin = rows.filter((t) => matches(t, win));
    const totalIn = inWin.filter((t) => IN_TYPES.has(String(t.type))).reduce((n, t) => n + num(t.amount), 0);
    const totalOut = inWin.filter((t) => OUT_TYPES.has(String(t.type))).reduce((n, t) => n + num(t.amount), 0);
    return { totalIn, totalOut, net: totalIn - totalOut };
  };
  const now = Date.now();
  const floor = a.floor ?? 0;
  return {
    data: slice.slice(0, limit).map((t) => txRow(c, t)),
    has_more: slice.length > limit,
    totals: { current: sums({ from: Math.max(floor, now - 30 * DAY_MS), to: now }), previous: sums({ from: Math.max(floor, now - 60 * DAY_MS), to: now - 30 * DAY_MS }) },
  };
}

/** One movement with where it came from and what reverses it, in the shape the till reads locally. */
function transactionDetail(c: RestContext): Json {
  const a = readAccess(c, "finances");
  const { store } = c.dev;
  const t = store.getRow("transactions", c.params.transaction);
  const hidden = !live(t) || t.shop_id !== a.shopId || (a.ownOnly && t.created_by !== a.ownOnly) || (a.floor !== null && time(t.created_at) < a.floor);
  if (hidden) throw new ApiFail(404, "not_found", "Transaction not found");
  const ofShop = (table: string, id: unknown) => {
    const r = id ? store.getRow(table, String(id)) : null;
    return live(r) && r.shop_id === a.shopId ? r : null;
  };
  const name = (table: string, id: unknown) => textOrNull(id ? store.getRow(table, String(id))?.name : null);
  let source: Json | null = null;
  if (t.sales_id) {
    const s = ofShop("sales", t.sales_id);
    source = { kind: "sale", id: t.sales_id, receiptNo: textOrNull(s?.receipt_no), customerName: name("customers", s?.customer_id) };
  } else if (t.purchase_id) {
    const p = ofShop("purchases", t.purchase_id);
    source = { kind: "purchase", id: t.purchase_id, invoiceNo: textOrNull(p?.invoice_no), supplierName: name("suppliers", p?.supplier_id) };
  } else if (t.expense_id) {
    const e = ofShop("expenses", t.expense_id);
    source = { kind: "expense", id: t.expense_id, reason: textOrNull(e?.reason), categoryName: name("expense_categories", e?.expense_category_id) };
  }
  const reverses = t.reversed_tx_id ? ofShop("transactions", t.reversed_tx_id) : null;
  const reversedBy = store
    .allRows("transactions")
    .filter((r) => r.shop_id === a.shopId && live(r) && r.reversed_tx_id === t.id)
    .sort((x, y) => time(y.created_at) - time(x.created_at) || String(y.id).localeCompare(String(x.id)))[0];
  return { transaction: txRow(c, t), source, reverses: reverses ? txRow(c, reverses) : null, reversedBy: reversedBy ? txRow(c, reversedBy) : null };
}

export const SALES_LOG_ROUTES: RestRoute[] = [
  { method: "GET", path: "/v1/shops/{shop}/sales[?…]", handler: salesLog },
  { method: "GET", path: "/v1/shops/{shop}/sales/{sale}", handler: saleDetail },
  { method: "GET", path: "/v1/shops/{shop}/transactions[?…]", handler: transactionList },
  { method: "GET", path: "/v1/shops/{shop}/transactions/{transaction}", handler: transactionDetail },
];
