// The payments screen for pages that have no till database: the shop's payment methods with their
// balances and last 30 days, a method's staff and recent money rows, creating and editing methods,
// and money added, taken out and moved. Each movement is one commit of the shop's rows, so tills get
// a transfer's two halves together through the change feed. Reads need "finances" READ; creating a
// method CREATE; edits and movements UPDATE. A member's default needs only their own assignment.

import { randomUUID } from "node:crypto";
import { ApiFail } from "../http.js";
import { shopMoney } from "../money.js";
import type { RestContext, RestRoute } from "../rest.js";
import { obj, shopOf } from "../restArgs.js";
import { shopWithRight } from "../restRights.js";
import type { Row, Store } from "../store.js";

type Json = Record<string, unknown>;

const READ = 1;
const CREATE = 2;
const UPDATE = 4;
const IN_TYPES = new Set(["sale", "funding", "purchase_return", "reversal"]);
const OUT_TYPES = new Set(["purchase", "expense", "withdrawal", "sale_refund"]);
const DAY_MS = 86_400_000;
const RECENT = 20;
const TRANSFER_GAP_MS = 3000;

const live = (r: Row | null | undefined): r is Row => !!r && r.deleted_at == null;
const on = (v: unknown) => Number(v ?? 1) === 1 || v === true;
const num = (v: unknown) => Number(v) || 0;
const cents = (n: number) => Math.round(n * 100) / 100;
const textOrNull = (v: unknown) => (typeof v === "string" && v.trim() !== "" ? v.trim() : null);

function methodOf(c: RestContext, shopId: string, id: unknown): Row {
  const m = typeof id === "string" && id !== "" ? c.dev.store.getRow("shop_payment_methods", id) : null;
  if (!live(m) || m.shop_id !== shopId) throw new ApiFail(404, "not_found", "Payment method not found");
  return m;
}

const moneyRows = (store: Store, shopId: string, methodId: string) =>
  store.allRows("transactions").filter((t) => t.shop_id === shopId && t.payment_method_id === methodId && live(t));

function balanceOf(store: Store, shopId: string, methodId: string): number {
  return cents(moneyRows(store, shopId, methodId).reduce((n, t) => n + (OUT_TYPES.has(String(t.type)) ? -1 : 1) * num(t.amount), 0));
}

const assignments = (store: Store, shopId: string, methodId: string) =>
  store.allRows("member_payment_methods").filter((a) => a.shop_id === shopId && a.method_id === methodId && live(a) && on(a.is_active));

function listRow(c: RestContext, shopId: string, m: Row, since: number): Json {
  const { store } = c.dev;
  const t = store.getRow("payment_method_types", String(m.type_id));
  const recent = moneyRows(store, shopId, String(m.id)).filter((x) => Date.parse(String(x.created_at)) >= since);
  const sum = (types: Set<string>) => cents(recent.filter((x) => types.has(String(x.type))).reduce((n, x) => n + num(x.amount), 0));
  const mine = assignments(store, shopId, String(m.id));
  return {
    id: m.id, name: m.name, type_id: m.type_id, type: t ? { id: t.id, code: t.code, label: t.label } : null,
    bank_code: textOrNull(m.bank_code), acct_no: textOrNull(m.acct_no), terminal_id: textOrNull(m.terminal_id), is_active: on(m.is_active),
    is_default: mine.some((a) => a.user_id === c.userId && Number(a.is_default) === 1),
    balance: balanceOf(store, shopId, String(m.id)), in_30d: sum(IN_TYPES), out_30d: sum(OUT_TYPES),
    staff_count: new Set(mine.map((a) => a.user_id)).size,
  };
}

function list(c: RestContext): Json {
  const shopId = shopWithRight(c, "finances", READ);
  const since = Date.now() - 30 * DAY_MS;
  const rows = c.dev.store.allRows("shop_payment_methods").filter((m) => m.shop_id === shopId && live(m)).map((m) => listRow(c, shopId, m, since));
  rows.sort((a, b) => Number(b.is_default) - Number(a.is_default) || String(a.name).localeCompare(String(b.name)));
  return { data: rows };
}

function detail(c: RestContext): Json {
  const shopId = shopWithRight(c, "finances", READ);
  const m = methodOf(c, shopId, c.params.method);
  const { store } = c.dev;
  const staff = assignments(store, shopId, String(m.id)).map((a) => {
    const u = store.getRow("users", String(a.user_id));
    return { user_id: a.user_id, name: textOrNull(u?.full_name) ?? textOrNull(u?.email) ?? "Unnamed", is_default: Number(a.is_default) === 1 };
  });
  const recent = moneyRows(store, shopId, String(m.id))
    .sort((a, b) => String(b.created_at).localeCompare(String(a.created_at)))
    .slice(0, RECENT)
    .map((t) => ({ id: t.id, type: t.type, amount: num(t.amount), note: t.note ?? null, created_at: t.created_at }));
  return { staff, recent_transactions: recent };
}

function amountArg(v: unknown): number {
  const n = Number(v);
  if (!Number.isFinite(n) || n <= 0) throw new ApiFail(400, "bad_request", "Amount must be more than 0");
  return n;
}

function ensureCovers(store: Store, shopId: string, m: Row, amount: number): void {
  const balance = balanceOf(store, shopId, String(m.id));
  if (Math.round(amount * 1000) - Math.round(balance * 1000) > 5) {
    const name = textOrNull(m.name) ?? "this account";
    throw new ApiFail(409, "insufficient_balance", `Not enough money in ${name}. It has ${shopMoney(store, shopId, balance)}; this needs ${shopMoney(store, shopId, amount)}.`);
  }
}

const row = (c: RestContext, shopId: string, m: Row, type: string, amount: number, note: unknown, at?: string): Row => ({
  id: randomUUID(), shop_id: shopId, type, payment_method_id: m.id, payment_method_type_id: m.type_id, amount,
  note: textOrNull(note), created_by: c.userId, ...(at ? { created_at: at } : {}),
});

/** Money added to or taken out of one method; taking out is refused beyond the balance. */
function movement(type: "funding" | "withdrawal") {
  return (c: RestContext): Json => {
    const shopId = shopWithRight(c, "finances", UPDATE);
    const m = methodOf(c, shopId, c.params.method);
    const body = obj(c.body);
    const amount = amountArg(body.amount);
    if (type === "withdrawal") ensureCovers(c.dev.store, shopId, m, amount);
    const r = row(c, shopId, m, type, amount, body.note);
    c.dev.store.write(shopId, (w) => w.upsert("transactions", r));
    return { id: r.id };
  };
}

function transfer(c: RestContext): Json {
  const shopId = shopWithRight(c, "finances", UPDATE);
  const from = methodOf(c, shopId, c.params.method);
  const body = obj(c.body);
  const to = methodOf(c, shopId, body.toMethodId);
  if (to.id === from.id) throw new ApiFail(400, "bad_request", "Pick a different account to move money into");
  const amount = amountArg(body.amount);
  ensureCovers(c.dev.store, shopId, from, amount);
  const now = Date.now();
  const out = row(c, shopId, from, "withdrawal", amount, body.note, new Date(now).toISOString());
  const into = row(c, shopId, to, "funding", amount, body.note, new Date(now + TRANSFER_GAP_MS).toISOString());
  c.dev.store.write(shopId, (w) => {
    w.upsert("transactions", out);
    w.upsert("transactions", into);
  });
  return { withdrawal_id: out.id, funding_id: into.id };
}

function fieldsOf(body: Json): Json {
  const name = textOrNull(body.name);
  if (!name) throw new ApiFail(400, "bad_request", "Name is required");
  return {
    name, bank_code: textOrNull(body.bankCode), acct_no: textOrNull(body.acctNo), terminal_id: textOrNull(body.terminalId),
    is_active: body.isActive === false ? 0 : 1,
  };
}

function create(c: RestContext): Json {
  const shopId = shopWithRight(c, "finances", CREATE);
  const body = obj(c.body);
  const type = typeof body.typeId === "string" ? c.dev.store.getRow("payment_method_types", body.typeId) : null;
  if (!live(type)) throw new ApiFail(400, "bad_request", "typeId is not a payment method type");
  const id = randomUUID();
  c.dev.store.write(shopId, (w) => w.upsert("shop_payment_methods", { id, shop_id: shopId, type_id: type.id, ...fieldsOf(body), is_default: 0 }));
  return { id };
}

function edit(c: RestContext): Json {
  const shopId = shopWithRight(c, "finances", UPDATE);
  const m = methodOf(c, shopId, c.params.method);
  c.dev.store.write(shopId, (w) => w.upsert("shop_payment_methods", { id: m.id, ...fieldsOf(obj(c.body)) }));
  return { id: m.id };
}

function memberDefault(c: RestContext): Json {
  const shopId = shopOf(c);
  const { store } = c.dev;
  const mine = store.allRows("member_payment_methods").filter((a) => a.shop_id === shopId && a.user_id === c.userId && a.method_id === c.params.method && live(a));
  if (mine.length === 0) throw new ApiFail(404, "not_found", "This account isn't assigned to you");
  const want = obj(c.body).isDefault === true ? 1 : 0;
  store.write(shopId, (w) => {
    for (const a of mine) w.upsert("member_payment_methods", { id: a.id, is_default: want });
  });
  return { method_id: c.params.method, is_default: want === 1 };
}

export const PAYMENT_METHOD_ROUTES: RestRoute[] = [
  { method: "GET", path: "/v1/shops/{shop}/finance/payment-methods", handler: list },
  { method: "POST", path: "/v1/shops/{shop}/finance/payment-methods", handler: create },
  { method: "PATCH", path: "/v1/shops/{shop}/finance/payment-methods/{method}", handler: edit },
  { method: "GET", path: "/v1/shops/{shop}/finance/payment-methods/{method}/detail", handler: detail },
  { method: "POST", path: "/v1/shops/{shop}/finance/payment-methods/{method}/fund", handler: movement("funding") },
  { method: "POST", path: "/v1/shops/{shop}/finance/payment-methods/{method}/withdraw", handler: movement("withdrawal") },
  { method: "POST", path: "/v1/shops/{shop}/finance/payment-methods/{method}/transfer", handler: transfer },
  { method: "PATCH", path: "/v1/shops/{shop}/finance/member-payment-methods/{method}", handler: memberDefault },
];
