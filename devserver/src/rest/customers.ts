// Customers: the list with its 30-day figures, a customer and what they owe, their writes, the
// picker's search, a deposit taken against what a customer owes, payment reminders and the
// dashboard's overdue count. Every route checks that the caller belongs to the shop and that the
// caller's role holds the right; the rows are the shop store's, so each write reaches the tills
// through the change feed (a deposit's sales and transactions in one commit).

import { randomUUID } from "node:crypto";
import { ApiFail } from "../http.js";
import type { RestContext, RestRoute } from "../rest.js";
import { obj, shopOf, text } from "../restArgs.js";
import { holdsRight, readAccess, requireRight } from "../restRights.js";
import { meOf } from "../rest_pins.js";
import { serverColumns } from "../saleEffects.js";
import { shopMoney } from "../money.js";
import type { Row } from "../store.js";
import { NAME_LIMITS, pastLimit } from "../textLimits.js";
import { pastDue, shopDay } from "./overdue.js";

type Json = Record<string, unknown>;

const READ = 1;
const CREATE = 2;
const UPDATE = 4;

const live = (r: Row) => r.deleted_at == null;
const num = (v: unknown) => Number(v ?? 0) || 0;
const round = (v: number) => Math.round(Number((v * 100).toPrecision(15))) / 100;
const cents = (v: number) => Math.round(round(v) * 100);

/** The shop, when the caller (the seller of a live turn, else the account) holds the right. */
function shopWithRight(c: RestContext, resource: string, bit: number): { shopId: string; userId: string } {
  const shopId = shopOf(c);
  const userId = meOf(c, shopId);
  requireRight(c, shopId, userId, resource, bit);
  return { shopId, userId };
}

const DAY_MS = 86_400_000;

/** A customer's list row, with the 30-day figures taken from the shop's sales. */
function customerRow(c: RestContext, cust: Row, shopId: string): Json {
  const since = Date.parse(c.dev.store.nowIso()) - 30 * DAY_MS;
  const sales = c.dev.store.allRows("sales").filter((s) => s.shop_id === shopId && s.customer_id === cust.id && live(s));
  const recent = sales.filter((s) => Date.parse(String(s.created_at)) >= since);
  const spent = recent.reduce((n, s) => n + num(s.grand_total ?? s.total_price), 0);
  const owed = round(sales.reduce((n, s) => n + Math.max(0, num(s.amount_due)), 0));
  const last = recent.map((s) => String(s.updated_at)).sort().at(-1) ?? null;
  return {
    id: cust.id, name: cust.name, phone: cust.phone ?? null, email: cust.email ?? null, isActive: num(cust.is_active ?? 1) === 1,
    createdAt: cust.created_at ?? null, default_discount: num(cust.default_discount),
    owing_cap: cust.owing_cap == null ? null : num(cust.owing_cap), spent30d: spent, orders30d: recent.length,
    avgOrder: recent.length ? spent / recent.length : 0, lastPurchaseAt: last, isDefault: num(cust.is_default) === 1,
    owed, isOwing: owed > 0,
  };
}

// Sort keys name a fixed column of the row; anything else sorts by when the customer was added.
const SORTS: Record<string, string> = {
  name: "name", spent30d: "spent30d", orders30d: "orders30d", avgOrder: "avgOrder", lastPurchase: "lastPurchaseAt", createdAt: "createdAt",
};

function compare(a: unknown, b: unknown): number {
  if (typeof a === "number" && typeof b === "number") return a - b;
  return String(a ?? "").localeCompare(String(b ?? ""), undefined, { sensitivity: "base" });
}

function customerOf(c: RestContext, shopId: string): Row {
  const cust = c.dev.store.getRow("customers", c.params.customer);
  if (!cust || cust.shop_id !== shopId || !live(cust)) throw new ApiFail(404, "not_found", "Customer not found");
  return cust;
}

function optText(v: unknown, what: string, max: number): string | null {
  if (v === undefined || v === null) return null;
  if (typeof v !== "string") throw new ApiFail(400, "bad_request", `${what} must be text`);
  const t = v.trim();
  if (t.length > max) throw new ApiFail(400, "bad_request", `${what} is too long`);
  return t === "" ? null : t;
}

/** The customer's columns a create or edit may set, checked as the form checks them. */
function customerFields(b: Json, creating: boolean): Row {
  const out: Row = {};
  if (creating || b.name !== undefined) {
    const name = typeof b.name === "string" ? b.name.trim() : "";
    if (name === "") throw new ApiFail(400, "bad_request", "Name is required");
    const long = pastLimit(NAME_LIMITS.customers.name, name);
    if (long) throw new ApiFail(400, "bad_request", long);
    out.name = name;
  }
  if (b.phone !== undefined) out.phone = optText(b.phone, "phone", 30);
  if (b.email !== undefined) out.email = optText(b.email, "email", 320);
  if (b.address_details !== undefined) out.address_details = optText(b.address_details, "address_details", 500);
  if (b.default_discount !== undefined && b.default_discount !== null) {
    const d = Number(b.default_discount);
    if (!Number.isFinite(d) || d < 0 || d > 99.99) throw new ApiFail(400, "bad_request", "default_discount is 0 to 99.99");
    out.default_discount = d;
  }
  if (b.owing_cap !== undefined) {
    const cap = b.owing_cap === null ? null : Number(b.owing_cap);
    if (cap !== null && !(Number.isFinite(cap) && cap > 0)) throw new ApiFail(400, "bad_request", "Owing cap must be greater than 0");
    out.owing_cap = cap;
  }
  if (b.is_active !== undefined) out.is_active = b.is_active === true || b.is_active === 1 ? 1 : 0;
  return out;
}

/** The customer's live sales that still owe, oldest first. */
function openSales(c: RestContext, shopId: string, customerId: string): Row[] {
  return c.dev.store
    .allRows("sales")
    .filter((s) => s.shop_id === shopId && s.customer_id === customerId && live(s) && num(s.amount_due) > 0)
    .sort((a, b) => String(a.created_at).localeCompare(String(b.created_at)) || String(a.id).localeCompare(String(b.id)));
}

function owedOf(c: RestContext, shopId: string, customerId: string): number {
  return round(openSales(c, shopId, customerId).reduce((n, s) => n + num(s.amount_due), 0));
}

function day(v: unknown, what: string): string {
  if (typeof v !== "string" || !/^\d{4}-\d{2}-\d{2}$/.test(v) || Number.isNaN(Date.parse(v))) {
    throw new ApiFail(400, "bad_request", `${what} is a day (YYYY-MM-DD)`);
  }
  return v;
}

/** The calendar day before `due`. */
function dayBefore(due: string): string {
  const [y, m, d] = due.split("-").map(Number);
  return new Date(Date.UTC(y!, m! - 1, d! - 1)).toISOString().slice(0, 10);
}

function reminderOf(c: RestContext, shopId: string): Row {
  const r = c.dev.store.getRow("reminders", c.params.reminder);
  if (!r || r.shop_id !== shopId || !live(r)) throw new ApiFail(404, "not_found", "Reminder not found");
  return r;
}

export const CUSTOMER_ROUTES: RestRoute[] = [
  {
    method: "GET",
    path: "/v1/shops/{shop}/customers/list[?…]",
    handler: (c) => {
      const { shopId } = shopWithRight(c, "customers", READ);
      const q = c.url.searchParams;
      const limit = Math.min(Math.max(Number(q.get("limit") ?? 20) || 20, 1), 500);
      const page = Math.max(Number(q.get("page") ?? 1) || 1, 1);
      const search = (q.get("search") ?? "").toLowerCase();
      const amount = (k: string) => (q.get(k) === null || q.get(k) === "" || !Number.isFinite(Number(q.get(k))) ? null : Number(q.get(k)));
      const [min, max] = [amount("spend_min"), amount("spend_max")];
      let rows = c.dev.store.allRows("customers").filter((r) => r.shop_id === shopId && live(r)).map((cust) => customerRow(c, cust, shopId));
      if (search) rows = rows.filter((r) => String(r.name).toLowerCase().includes(search) || String(r.phone ?? "").includes(search));
      if (q.get("status") === "active") rows = rows.filter((r) => r.isActive);
      if (q.get("status") === "inactive") rows = rows.filter((r) => !r.isActive);
      if (q.get("performance") === "no-sales") rows = rows.filter((r) => r.orders30d === 0);
      if (q.get("performance") === "has-sales") rows = rows.filter((r) => Number(r.orders30d) > 0);
      if (min !== null) rows = rows.filter((r) => Number(r.spent30d) >= min);
      if (max !== null) rows = rows.filter((r) => Number(r.spent30d) <= max);
      if (q.get("is_owing") === "true") rows = rows.filter((r) => r.isOwing);
      if (q.get("is_owing") === "false") rows = rows.filter((r) => !r.isOwing);
      const key = SORTS[q.get("sort_key") ?? ""] ?? "createdAt";
      const dir = q.get("sort_dir") === "asc" ? 1 : -1;
      rows.sort((a, b) => dir * compare(a[key], b[key]) || compare(a.id, b.id));
      const start = (page - 1) * limit;
      return { data: rows.slice(start, start + limit), has_more: rows.length > start + limit };
    },
  },
  {
    method: "GET",
    path: "/v1/shops/{shop}/customers/{customer}",
    handler: (c) => {
      const { shopId } = shopWithRight(c, "customers", READ);
      const cust = customerOf(c, shopId);
      const creator = typeof cust.created_by === "string" ? c.dev.store.getRow("users", cust.created_by) : null;
      const sales = c.dev.store.allRows("sales").filter((s) => s.shop_id === shopId && s.customer_id === cust.id && live(s));
      const now = Date.parse(c.dev.store.nowIso());
      const days = Array.from({ length: 30 }, (_, i) => new Date(now - (29 - i) * DAY_MS).toISOString().slice(0, 10));
      return {
        id: cust.id, name: cust.name, address_details: cust.address_details ?? null, created_at: cust.created_at ?? null,
        default_discount: num(cust.default_discount), owing_cap: cust.owing_cap == null ? null : num(cust.owing_cap),
        created_by_name: creator?.full_name ?? null,
        sales: days.map((date) => ({
          date,
          total: sales.filter((s) => String(s.created_at).startsWith(date)).reduce((n, s) => n + num(s.grand_total ?? s.total_price), 0),
        })),
      };
    },
  },
  {
    method: "GET",
    path: "/v1/shops/{shop}/customers/{customer}/owing",
    handler: (c) => {
      const { shopId } = shopWithRight(c, "customers", READ);
      return { owing: owedOf(c, shopId, String(customerOf(c, shopId).id)) };
    },
  },
  {
    method: "GET",
    path: "/v1/shops/{shop}/customers[?…]",
    handler: (c) => {
      const { shopId } = shopWithRight(c, "customers", READ);
      const q = c.url.searchParams;
      const limit = Math.min(Math.max(Number(q.get("limit") ?? 10) || 10, 1), 100);
      const page = Math.max(Number(q.get("page") ?? 1) || 1, 1);
      const search = (q.get("search") ?? "").trim().toLowerCase();
      const rows = c.dev.store
        .allRows("customers")
        .filter((r) => r.shop_id === shopId && live(r))
        .filter((r) => !search || String(r.name).toLowerCase().includes(search) || String(r.phone ?? "").includes(search))
        .sort((a, b) => num(b.is_default) - num(a.is_default) || String(a.name).localeCompare(String(b.name)));
      const start = (page - 1) * limit;
      return {
        data: rows.slice(start, start + limit).map((r) => ({
          id: r.id, name: r.name, phone: r.phone ?? null, email: r.email ?? null, isDefault: num(r.is_default) === 1,
          default_discount: num(r.default_discount), owing_cap: r.owing_cap == null ? null : num(r.owing_cap),
        })),
        has_more: rows.length > start + limit,
      };
    },
  },
  {
    method: "POST",
    path: "/v1/shops/{shop}/customers",
    handler: (c) => {
      const { shopId, userId } = shopWithRight(c, "customers", CREATE);
      const values = customerFields(obj(c.body), true);
      const id = randomUUID();
      const { value } = c.dev.store.write(shopId, (w) =>
        w.upsert("customers", { is_active: 1, is_default: 0, default_discount: 0, owing_cap: null, ...values, id, shop_id: shopId, created_by: userId }),
      );
      return { status: 201, body: value };
    },
  },
  {
    method: "PATCH",
    path: "/v1/shops/{shop}/customers/{customer}",
    handler: (c) => {
      const { shopId } = shopWithRight(c, "customers", UPDATE);
      const cust = customerOf(c, shopId);
      const values = customerFields(obj(c.body), false);
      return c.dev.store.write(shopId, (w) => w.upsert("customers", { ...values, id: cust.id })).value;
    },
  },
  {
    method: "POST",
    path: "/v1/shops/{shop}/customers/{customer}/deposit",
    handler: (c) => {
      const { shopId, userId } = shopWithRight(c, "sales", UPDATE);
      const cust = customerOf(c, shopId);
      const b = obj(c.body);
      const methodId = text(b.payment_method_id, "payment_method_id");
      const typeId = text(b.payment_method_type_id, "payment_method_type_id");
      const method = c.dev.store.getRow("shop_payment_methods", methodId);
      if (!method || method.shop_id !== shopId || !live(method)) throw new ApiFail(400, "bad_request", "Unknown payment method");
      const amount = round(Number(b.deposit_amount));
      if (!(amount > 0)) throw new ApiFail(400, "bad_request", "Deposit amount must be greater than 0");
      const open = openSales(c, shopId, String(cust.id));
      const owed = round(open.reduce((n, s) => n + num(s.amount_due), 0));
      if (cents(amount) > cents(owed) + 1) throw new ApiFail(400, "bad_request", `Deposit (${shopMoney(c.dev.store, shopId, amount)}) is more than what's owed (${shopMoney(c.dev.store, shopId, owed)})`);
      const parts: Json[] = [];
      c.dev.store.write(shopId, (w) => {
        let left = amount;
        for (const s of open) {
          if (left <= 0) break;
          const part = round(Math.min(num(s.amount_due), left));
          const values: Row = { id: s.id, deposit: round(num(s.deposit) + part), updated_by: userId };
          w.upsert("sales", { ...values, ...serverColumns(c.dev.store, w, "sales", values, s) });
          w.upsert("transactions", {
            id: randomUUID(), shop_id: shopId, amount: part, type: "sale", payment_method_id: methodId, payment_method_type_id: typeId,
            sales_id: s.id, note: "deposit payment", created_by: userId,
          });
          parts.push({ saleId: s.id, part });
          left = round(left - part);
        }
      });
      return { amount, owed: owedOf(c, shopId, String(cust.id)), parts };
    },
  },
  {
    method: "POST",
    path: "/v1/shops/{shop}/reminders",
    handler: (c) => {
      const b = obj(c.body);
      const type = b.type;
      if (type !== "sale" && type !== "purchase") throw new ApiFail(400, "bad_request", "type is sale or purchase");
      const { shopId } = shopWithRight(c, type === "sale" ? "sales" : "purchases", UPDATE);
      const targetId = text(type === "sale" ? b.sale_id : b.purchase_id, type === "sale" ? "sale_id" : "purchase_id");
      const target = c.dev.store.getRow(type === "sale" ? "sales" : "purchases", targetId);
      if (!target || target.shop_id !== shopId || !live(target)) throw new ApiFail(404, "not_found", `The ${type} was not found`);
      const due = day(b.due_on, "due_on");
      const id = typeof b.id === "string" && b.id !== "" ? b.id : randomUUID();
      if (c.dev.store.getRow("reminders", id)) throw new ApiFail(409, "conflict", "A reminder with this id exists");
      const { value } = c.dev.store.write(shopId, (w) =>
        w.upsert("reminders", {
          id, shop_id: shopId, type, due_on: due, remind_on: dayBefore(due),
          sale_id: type === "sale" ? targetId : null, purchase_id: type === "purchase" ? targetId : null,
        }),
      );
      return { status: 201, body: value };
    },
  },
  {
    method: "PATCH",
    path: "/v1/shops/{shop}/reminders/{reminder}",
    handler: (c) => {
      const shopId = shopOf(c);
      const r = reminderOf(c, shopId);
      shopWithRight(c, r.type === "purchase" ? "purchases" : "sales", UPDATE);
      const due = day(obj(c.body).due_on, "due_on");
      return c.dev.store.write(shopId, (w) => w.upsert("reminders", { id: r.id, due_on: due, remind_on: dayBefore(due) })).value;
    },
  },
  {
    method: "DELETE",
    path: "/v1/shops/{shop}/reminders/{reminder}",
    handler: (c) => {
      const shopId = shopOf(c);
      const r = reminderOf(c, shopId);
      shopWithRight(c, r.type === "purchase" ? "purchases" : "sales", UPDATE);
      c.dev.store.write(shopId, (w) => w.upsert("reminders", { id: r.id, deleted_at: c.dev.store.nowIso() }));
      return { status: 204 };
    },
  },
  {
    method: "GET",
    path: "/v1/shops/{shop}/dashboard/owing-count",
    handler: (c) => {
      const shopId = shopOf(c);
      // The shop's day, not UTC's, as the logs' overdue filters read it.
      const today = shopDay(Date.now());
      // Sales as the home figures read them: a role limited to its own records or a read window counts
      // only the person's own sales since the window's start.
      const a = holdsRight(c, shopId, c.userId, "sales", 1) ? readAccess(c, "sales") : null;
      const limited = a !== null && (a.ownOnly !== null || a.floor !== null);
      const readable = (s: Row) => !limited || (s.sold_by === c.userId && (a.floor === null || Date.parse(String(s.created_at)) >= a.floor));
      const owing = (table: string, column: "sale_id" | "purchase_id", may: (row: Row) => boolean = () => true) =>
        c.dev.store
          .allRows(table)
          .filter((row) => row.shop_id === shopId && live(row) && num(row.amount_due) > 0 && may(row) && pastDue(c.dev.store, column, row.id, today, shopId)).length;
      // Purchases as their log reads them: a role kept to its own purchases counts only those it made,
      // and one with a read window none from before it.
      const p = holdsRight(c, shopId, c.userId, "purchases", 1) ? readAccess(c, "purchases") : null;
      const readablePurchase = (row: Row) =>
        p === null || ((p.ownOnly === null || row.purchased_by === p.ownOnly) && (p.floor === null || Date.parse(String(row.created_at)) >= p.floor));
      return { purchases_owing: owing("purchases", "purchase_id", readablePurchase), sales_owing: owing("sales", "sale_id", readable) };
    },
  },
];
