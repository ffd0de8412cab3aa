// Suppliers for the browser: the picker's list and add, edits and (de)activation, the list of
// accounts with what the shop owes each, one account and the summary, a supplier's purchases, and a
// payment spread over their open purchases oldest first. Every route checks that the caller belongs
// to the shop and holds the "purchases" right; the rows are the shop store's, so a payment's
// transactions and purchases reach the tills through the change feed in one commit.

import { randomUUID } from "node:crypto";
import { ApiFail } from "../http.js";
import type { RestContext, RestRoute } from "../rest.js";
import { obj, text } from "../restArgs.js";
import { shopWithRight } from "../restRights.js";
import { serverColumns } from "../saleEffects.js";
import { tooLongName } from "../textLimits.js";
import { shopMoney } from "../money.js";
import type { Row } from "../store.js";

type Json = Record<string, unknown>;

const READ = 1;
const CREATE = 2;
const UPDATE = 4;
const DAY_MS = 86_400_000;

const live = (r: Row) => r.deleted_at == null;
const num = (v: unknown) => Number(v ?? 0) || 0;
const round = (v: number) => Math.round(Number((v * 100).toPrecision(15))) / 100;
const cents = (v: number) => Math.round(round(v) * 100);
const str = (v: unknown) => (typeof v === "string" ? v : "");
const byName = (a: unknown, b: unknown) => String(a ?? "").localeCompare(String(b ?? ""), undefined, { sensitivity: "base" });

function supplierOf(c: RestContext, shopId: string): Row {
  const s = c.dev.store.getRow("suppliers", c.params.supplier);
  if (!s || s.shop_id !== shopId || !live(s)) throw new ApiFail(404, "not_found", "Supplier not found");
  return s;
}

/** Live purchases that name a supplier of this shop; one without a supplier counts for none. */
function purchasesOf(c: RestContext, shopId: string, supplierId: string): Row[] {
  return c.dev.store.allRows("purchases").filter((p) => p.shop_id === shopId && p.supplier_id === supplierId && live(p));
}

const oldestFirst = (a: Row, b: Row) => String(a.created_at).localeCompare(String(b.created_at)) || String(a.id).localeCompare(String(b.id));

function accountOf(c: RestContext, shopId: string, s: Row): Json {
  const cutoff = new Date(Date.parse(c.dev.store.nowIso()) - 30 * DAY_MS).toISOString().slice(0, 10);
  const ps = purchasesOf(c, shopId, String(s.id));
  const recent = ps.filter((p) => String(p.created_at) >= cutoff);
  return {
    id: s.id, name: str(s.name), phone: str(s.phone), email: str(s.email), address: str(s.address),
    isActive: num(s.is_active ?? 1) === 1, isDefault: num(s.is_default) === 1, createdAt: s.created_at ?? null,
    owed: round(ps.reduce((n, p) => n + Math.max(0, num(p.amount_due)), 0)),
    spent30d: round(recent.reduce((n, p) => n + num(p.total_cost), 0)), purchases30d: recent.length,
    lastPurchaseAt: ps.map((p) => String(p.created_at)).sort().at(-1) ?? null,
  };
}

function suppliersOf(c: RestContext, shopId: string): Row[] {
  return c.dev.store.allRows("suppliers").filter((s) => s.shop_id === shopId && live(s));
}

function matches(s: Json, search: string): boolean {
  const q = search.toLowerCase();
  return [s.name, s.phone, s.email].some((v) => String(v ?? "").toLowerCase().includes(q));
}

function page<T>(rows: T[], q: URLSearchParams, byDefault: number): { data: T[]; has_more: boolean } {
  const limit = Math.min(Math.max(Number(q.get("limit") ?? byDefault) || byDefault, 1), 500);
  const p = Math.max(Number(q.get("page") ?? 1) || 1, 1);
  const start = (p - 1) * limit;
  return { data: rows.slice(start, start + limit), has_more: rows.length > start + limit };
}

function optText(v: unknown, what: string): string | null {
  if (v === undefined || v === null) return null;
  if (typeof v !== "string") throw new ApiFail(400, "bad_request", `${what} must be text`);
  return v.trim() === "" ? null : v.trim();
}

/** The supplier's columns a create or edit may set; empty texts are stored as none. */
function supplierFields(b: Json, creating: boolean): Row {
  const out: Row = {};
  if (creating || b.name !== undefined) {
    const name = typeof b.name === "string" ? b.name.trim() : "";
    if (name === "") throw new ApiFail(400, "bad_request", "Supplier name is required");
    const long = tooLongName("suppliers", { name });
    if (long) throw new ApiFail(400, "bad_request", long);
    out.name = name;
  }
  for (const k of ["phone", "email", "address"] as const) if (b[k] !== undefined) out[k] = optText(b[k], k);
  if (b.is_active !== undefined) out.is_active = b.is_active === true || b.is_active === 1 ? 1 : 0;
  return out;
}

const SORTS: Record<string, (a: Json, b: Json) => number> = {
  name: (a, b) => byName(a.name, b.name),
  owed: (a, b) => num(a.owed) - num(b.owed),
  spent30d: (a, b) => num(a.spent30d) - num(b.spent30d),
  lastPurchase: (a, b) => String(a.lastPurchaseAt ?? "").localeCompare(String(b.lastPurchaseAt ?? "")),
  createdAt: (a, b) => String(a.createdAt ?? "").localeCompare(String(b.createdAt ?? "")),
};

export const SUPPLIER_ROUTES: RestRoute[] = [
  {
    method: "GET",
    path: "/v1/shops/{shop}/suppliers?…",
    handler: (c) => {
      const shopId = shopWithRight(c, "purchases", READ);
      const search = (c.url.searchParams.get("search") ?? "").trim();
      const rows = suppliersOf(c, shopId)
        .filter((s) => num(s.is_active ?? 1) === 1 && (!search || matches(s, search)))
        .sort((a, b) => byName(a.name, b.name))
        .map((s) => ({ id: s.id, name: str(s.name), phone: s.phone ?? null, email: s.email ?? null, isDefault: num(s.is_default) === 1 }));
      return page(rows, c.url.searchParams, 10);
    },
  },
  {
    method: "POST",
    path: "/v1/shops/{shop}/suppliers",
    handler: (c) => {
      const shopId = shopWithRight(c, "purchases", CREATE);
      const values = supplierFields(obj(c.body), true);
      const { value } = c.dev.store.write(shopId, (w) =>
        w.upsert("suppliers", { is_active: 1, is_default: 0, ...values, id: randomUUID(), shop_id: shopId }),
      );
      return { status: 201, body: value };
    },
  },
  {
    method: "PATCH",
    path: "/v1/shops/{shop}/suppliers/{supplier}",
    handler: (c) => {
      const shopId = shopWithRight(c, "purchases", UPDATE);
      const s = supplierOf(c, shopId);
      const values = supplierFields(obj(c.body), false);
      return c.dev.store.write(shopId, (w) => w.upsert("suppliers", { ...values, id: s.id })).value;
    },
  },
  {
    method: "GET",
    path: "/v1/shops/{shop}/suppliers/accounts?…",
    handler: (c) => {
      const shopId = shopWithRight(c, "purchases", READ);
      const q = c.url.searchParams;
      const search = (q.get("search") ?? "").trim();
      let rows = suppliersOf(c, shopId).map((s) => accountOf(c, shopId, s));
      if (search) rows = rows.filter((r) => matches(r, search));
      if (q.get("balance") === "owing") rows = rows.filter((r) => num(r.owed) > 0);
      if (q.get("balance") === "settled") rows = rows.filter((r) => num(r.owed) <= 0);
      if (q.get("status") === "active") rows = rows.filter((r) => r.isActive);
      if (q.get("status") === "inactive") rows = rows.filter((r) => !r.isActive);
      const sort = SORTS[q.get("sort") ?? ""] ?? SORTS.name!;
      const dir = q.get("ascending") === "false" ? -1 : 1;
      rows.sort((a, b) => dir * sort(a, b) || byName(a.name, b.name));
      return page(rows, q, 20);
    },
  },
  {
    method: "GET",
    path: "/v1/shops/{shop}/suppliers/accounts/summary",
    handler: (c) => {
      const shopId = shopWithRight(c, "purchases", READ);
      const rows = suppliersOf(c, shopId).map((s) => accountOf(c, shopId, s));
      return {
        total: rows.length, owingCount: rows.filter((r) => num(r.owed) > 0).length,
        owedTotal: round(rows.reduce((n, r) => n + num(r.owed), 0)), spent30d: round(rows.reduce((n, r) => n + num(r.spent30d), 0)),
      };
    },
  },
  {
    method: "GET",
    path: "/v1/shops/{shop}/suppliers/{supplier}/account",
    handler: (c) => {
      const shopId = shopWithRight(c, "purchases", READ);
      return accountOf(c, shopId, supplierOf(c, shopId));
    },
  },
  {
    method: "GET",
    path: "/v1/shops/{shop}/suppliers/{supplier}/purchases?…",
    handler: (c) => {
      const shopId = shopWithRight(c, "purchases", READ);
      const s = supplierOf(c, shopId);
      const owing = c.url.searchParams.get("owing") === "true";
      const limit = Math.min(Math.max(Number(c.url.searchParams.get("limit") ?? 10) || 10, 1), 500);
      let ps = purchasesOf(c, shopId, String(s.id));
      ps = owing ? ps.filter((p) => num(p.amount_due) > 0).sort(oldestFirst) : ps.sort((a, b) => oldestFirst(b, a)).slice(0, limit);
      const items = c.dev.store.allRows("purchased_items").filter((i) => live(i));
      return {
        data: ps.map((p) => ({
          id: p.id, invoice_no: p.invoice_no ?? null, created_at: p.created_at, total_cost: num(p.total_cost), amount_due: num(p.amount_due),
          quantity: items.filter((i) => i.purchase_id === p.id).reduce((n, i) => n + num(i.quantity), 0),
        })),
      };
    },
  },
  {
    method: "POST",
    path: "/v1/shops/{shop}/suppliers/{supplier}/payments",
    handler: (c) => {
      const shopId = shopWithRight(c, "purchases", UPDATE);
      const s = supplierOf(c, shopId);
      const b = obj(c.body);
      const methodId = text(b.payment_method_id, "payment_method_id");
      const typeId = text(b.payment_method_type_id, "payment_method_type_id");
      const method = c.dev.store.getRow("shop_payment_methods", methodId);
      if (!method || method.shop_id !== shopId || !live(method)) throw new ApiFail(400, "bad_request", "Payment method not found");
      const amount = round(Number(b.amount));
      if (!(amount > 0)) throw new ApiFail(400, "bad_request", "Payment must be greater than 0");
      const open = purchasesOf(c, shopId, String(s.id)).filter((p) => num(p.amount_due) > 0).sort(oldestFirst);
      const owed = round(open.reduce((n, p) => n + num(p.amount_due), 0));
      if (cents(amount) > cents(owed) + 1) throw new ApiFail(400, "bad_request", `Payment (${shopMoney(c.dev.store, shopId, amount)}) is more than what's owed (${shopMoney(c.dev.store, shopId, owed)})`);
      const parts: Json[] = [];
      c.dev.store.write(shopId, (w) => {
        let left = amount;
        for (const p of open) {
          if (left <= 0) break;
          const part = round(Math.min(num(p.amount_due), left));
          w.upsert("transactions", {
            id: randomUUID(), shop_id: shopId, amount: part, type: "purchase", payment_method_id: methodId, payment_method_type_id: typeId,
            purchase_id: p.id, note: null, created_by: c.userId,
          });
          const values: Row = { id: p.id, amount_paid: round(Math.min(num(p.amount_paid) + part, num(p.total_cost))), updated_by: c.userId };
          w.upsert("purchases", { ...values, ...serverColumns(c.dev.store, w, "purchases", values, p) });
          parts.push({ purchaseId: p.id, part });
          left = round(left - part);
        }
      });
      return { amount, parts };
    },
  },
];
