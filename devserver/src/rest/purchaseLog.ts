// A recorded purchase as a browser changes and reads it: its edit, deletion and later payment, the
// purchase log with its key figures, one purchase's detail, the stock left for its lines, and the
// purchase-returns log. Each change is one commit of the shop store, so tills receive the purchase,
// its lines, the return, the stock movements and the money movements through the change feed
// together. Money given back is never more than was paid for the purchase; the rest only lowers what
// is owed. Every route checks the caller's shop and their "purchases" right. Nothing is kept in memory.

import { randomUUID } from "node:crypto";
import { ApiFail } from "../http.js";
import type { RestContext, RestRoute } from "../rest.js";
import { obj, queryNumber, queryTime, shopOf } from "../restArgs.js";
import { meOf } from "../rest_pins.js";
import { holdsRight, readAccess } from "../restRights.js";
import { serverColumns } from "../saleEffects.js";
import { shopMoney } from "../money.js";
import type { Row, Store, Writer } from "../store.js";
import { latestReminder as latestPurchaseReminder, pastDue, shopDay } from "./overdue.js";
import { roundMoney } from "./saleChanges.js";

type Json = Record<string, unknown>;

const UPDATE = 4;
const DELETE = 8;
const LOG_DAYS = 90;
const PAY_SLACK = 0.01;

const num = (v: unknown) => Number(v ?? 0) || 0;
const live = (r: Row | null | undefined): r is Row => !!r && r.deleted_at == null;
const textOrNull = (v: unknown): string | null => (typeof v === "string" && v !== "" ? v : null);
const time = (v: unknown): number => Date.parse(String(v ?? "")) || 0;
const refuse = (message: string) => new ApiFail(400, "bad_request", message);

function actor(c: RestContext, shopId: string, bit: number): string {
  const me = meOf(c, shopId);
  if (!holdsRight(c, shopId, me, "purchases", bit)) throw new ApiFail(403, "forbidden", "Your role may not change purchases");
  return me;
}

function purchaseOf(c: RestContext, shopId: string): Row {
  const p = c.dev.store.getRow("purchases", c.params.purchase);
  if (!live(p) || p.shop_id !== shopId) throw new ApiFail(404, "not_found", "Purchase not found");
  return p;
}

const linesOf = (store: Store, purchaseId: unknown) =>
  store.allRows("purchased_items").filter((l) => l.purchase_id === purchaseId && live(l)).sort((a, b) => time(a.created_at) - time(b.created_at));

function stockLeft(store: Store, shopId: string, line: Row, locationId: unknown): number {
  return store
    .allRows("stock_ledger")
    .filter((r) => r.shop_id === shopId && r.item_id === line.inventory_id && (r.option_id ?? null) === (line.option_id ?? null) && r.location_id === locationId && live(r))
    .reduce((n, r) => n + num(r.delta), 0);
}

const nameOf = (store: Store, line: Row) => String(store.getRow("inventory", String(line.inventory_id))?.name ?? line.id);

function accountOf(c: RestContext, shopId: string, b: Json): { id: string; type: string } | null {
  const id = textOrNull(b.payment_method_id);
  const type = textOrNull(b.payment_method_type_id);
  if (!id || !type) return null;
  const m = c.dev.store.getRow("shop_payment_methods", id);
  if (!live(m) || m.shop_id !== shopId || m.type_id !== type || num(m.is_active ?? 1) !== 1) throw refuse("Payment method not found");
  return { id, type };
}

function ledger(c: RestContext, w: Writer, p: Row, by: string, line: Row, delta: number, reason: string, refType: string, refId: string): string {
  const id = randomUUID();
  const values: Row = {
    id, shop_id: p.shop_id, item_id: line.inventory_id, option_id: line.option_id ?? null, location_id: p.location_id, delta, reason,
    ref_type: refType, ref_id: refId, occurred_at: c.dev.store.nowIso(), created_by: by,
  };
  w.upsert("stock_ledger", { ...values, ...serverColumns(c.dev.store, w, "stock_ledger", values, null) });
  return id;
}

function money(w: Writer, p: Row, by: string, type: string, amount: number, account: { id: string; type: string }, note: string | null): void {
  w.upsert("transactions", { id: randomUUID(), shop_id: p.shop_id, purchase_id: p.id, amount, type, payment_method_id: account.id, payment_method_type_id: account.type, note, created_by: by });
}

// What is owed is worked out where a pushed row's is, so a change made here and the same change
// pushed by a till leave the same row.
const writePurchase = (store: Store, w: Writer, p: Row, values: Row) =>
  w.upsert("purchases", { id: p.id, ...values, ...serverColumns(store, w, "purchases", values, p) });
const owedOn = (p: Row) => Math.max(0, num(p.amount_due));

const refundCap = (value: number, paid: number) => roundMoney(Math.max(0, Math.min(value, Math.max(0, paid))));

function editPurchase(c: RestContext): Json {
  const shopId = shopOf(c);
  const by = actor(c, shopId, UPDATE);
  const store = c.dev.store;
  const p = purchaseOf(c, shopId);
  const b = obj(c.body);
  const account = accountOf(c, shopId, b);
  const items = Array.isArray(b.items) ? (b.items as Json[]) : [];
  if (items.length === 0) throw refuse("No items to edit");
  const lines = new Map(linesOf(store, p.id).map((l) => [String(l.id), l]));
  const seen = new Set<string>();
  for (const it of items) {
    const id = String(it.purchased_item_id ?? "");
    if (seen.has(id)) throw refuse("A purchased item is listed more than once");
    seen.add(id);
    const l = lines.get(id);
    if (!l) throw refuse(`purchased_item ${id} not found`);
    const have = stockLeft(store, shopId, l, p.location_id);
    if (it.should_delete === true) {
      if (have < num(l.quantity)) throw refuse(`Insufficient stock to delete item ${nameOf(store, l)} (need to remove ${num(l.quantity)} units, have ${have})`);
      continue;
    }
    const qty = Number(it.new_qty);
    if (!(qty > 0)) throw refuse(`${nameOf(store, l)} must be greater than 0 for purchased_item, try deleting the item instead`);
    const free = it.new_free_qty == null ? num(l.free_qty) : Number(it.new_free_qty);
    if (!(free >= 0 && free <= qty)) throw refuse("Free quantity must be between 0 and the quantity");
    if (qty < num(l.quantity) && have < num(l.quantity) - qty) throw refuse(`Insufficient stock to reduce item ${l.id} (need ${num(l.quantity) - qty}, have ${have})`);
  }
  const reason = textOrNull(b.reason);
  const returnId = randomUUID();
  store.write(shopId, (w) => {
    let added = 0;
    let returned = 0;
    const returnItems: Row[] = [];
    const edited = new Map(items.map((it) => [String(it.purchased_item_id), it]));
    let total = 0;
    for (const l of lines.values()) {
      const it = edited.get(String(l.id));
      const [q0, f0, cost] = [num(l.quantity), num(l.free_qty), num(l.cost_price)];
      if (!it) {
        total += cost * (q0 - f0);
        continue;
      }
      if (it.should_delete === true) {
        w.upsert("purchased_items", { id: l.id, deleted_at: store.nowIso(), updated_by: by });
        ledger(c, w, p, by, l, -q0, "reversal", "purchase_returns", returnId);
        if (q0 - f0 > 0) returnItems.push({ purchase_item_id: l.id, item_id: l.inventory_id, option_id: l.option_id ?? null, qty: q0 - f0, unit_cost: cost });
        returned += cost * (q0 - f0);
        continue;
      }
      const qty = Number(it.new_qty);
      const free = it.new_free_qty == null ? f0 : Number(it.new_free_qty);
      const dq = qty - q0;
      const dPaid = dq - (free - f0);
      w.upsert("purchased_items", { id: l.id, quantity: qty, free_qty: free, updated_by: by });
      total += cost * (qty - free);
      if (dq > 0) {
        const ledgerId = ledger(c, w, p, by, l, dq, "purchase", "purchases", String(p.id));
        w.upsert("stock_batches", {
          id: randomUUID(), shop_id: shopId, item_id: l.inventory_id, option_id: l.option_id ?? null, location_id: p.location_id, batch_source: "purchase",
          qty_initial: dq, qty_remaining: dq, cost: dPaid > 0 ? (dPaid * cost) / dq : 0, expiry_date: null, source_ledger_id: ledgerId, created_by: by, reason: "purchase_edit",
        });
        added += cost * Math.max(0, dPaid);
      } else if (dq < 0) {
        ledger(c, w, p, by, l, dq, "reversal", dPaid < 0 ? "purchase_returns" : "purchases", dPaid < 0 ? returnId : String(p.id));
        if (dPaid < 0) {
          returnItems.push({ purchase_item_id: l.id, item_id: l.inventory_id, option_id: l.option_id ?? null, qty: -dPaid, unit_cost: cost });
          returned += cost * -dPaid;
        }
      }
    }
    const oldPaid = num(p.amount_paid);
    const net = roundMoney(added - returned);
    let paid = oldPaid;
    if (account && net > 0) {
      paid = roundMoney(oldPaid + net);
      money(w, p, by, "purchase", net, account, reason);
    } else if (account && net < 0) {
      const back = refundCap(-net, oldPaid);
      paid = roundMoney(oldPaid - back);
      if (back > 0) money(w, p, by, "purchase_return", back, account, reason);
    }
    writePurchase(store, w, p, { total_cost: roundMoney(total), amount_paid: paid, updated_by: by });
    if (returnItems.length > 0) {
      w.upsert("purchase_returns", { id: returnId, shop_id: shopId, location_id: p.location_id, purchase_id: p.id, reason, items_total: roundMoney(returned), created_by: by });
      for (const ri of returnItems) w.upsert("purchase_return_items", { id: randomUUID(), purchase_return_id: returnId, shop_id: shopId, ...ri });
    }
  });
  return detailOf(store, shopId, String(p.id));
}

function deletePurchase(c: RestContext): Json {
  const shopId = shopOf(c);
  const by = actor(c, shopId, DELETE);
  const store = c.dev.store;
  const p = purchaseOf(c, shopId);
  const b = c.body == null ? {} : obj(c.body);
  const account = accountOf(c, shopId, b);
  const lines = linesOf(store, p.id);
  for (const l of lines) {
    const have = stockLeft(store, shopId, l, p.location_id);
    if (have < num(l.quantity)) throw refuse(`Insufficient stock to return item ${nameOf(store, l)} (need ${num(l.quantity)}, have ${have})`);
  }
  const reason = textOrNull(b.reason);
  const returnId = randomUUID();
  const total = roundMoney(lines.reduce((n, l) => n + num(l.cost_price) * (num(l.quantity) - num(l.free_qty)), 0));
  store.write(shopId, (w) => {
    for (const l of lines) w.upsert("purchased_items", { id: l.id, deleted_at: store.nowIso(), updated_by: by });
    w.upsert("purchases", { id: p.id, deleted_at: store.nowIso(), updated_by: by });
    if (total > 0) {
      w.upsert("purchase_returns", { id: returnId, shop_id: shopId, location_id: p.location_id, purchase_id: p.id, reason, items_total: total, created_by: by });
      for (const l of lines) {
        const qty = num(l.quantity) - num(l.free_qty);
        if (qty > 0) w.upsert("purchase_return_items", { id: randomUUID(), purchase_return_id: returnId, purchase_item_id: l.id, item_id: l.inventory_id, option_id: l.option_id ?? null, qty, unit_cost: num(l.cost_price), shop_id: shopId });
      }
    }
    for (const l of lines) ledger(c, w, p, by, l, -num(l.quantity), "reversal", "purchase_returns", returnId);
    const back = account ? refundCap(total, num(p.amount_paid)) : 0;
    if (account && back > 0) money(w, p, by, "purchase_return", back, account, reason);
  });
  return { id: p.id, items_total: total };
}

function payPurchase(c: RestContext): Json {
  const shopId = shopOf(c);
  const by = actor(c, shopId, UPDATE);
  const p = purchaseOf(c, shopId);
  const b = obj(c.body);
  const owed = roundMoney(owedOn(p));
  if (owed <= 0) throw refuse("This purchase is already fully paid");
  const amount = Number(b.amount);
  if (!(Number.isFinite(amount) && amount > 0)) throw refuse("Please enter a valid payment amount.");
  if (amount > owed + PAY_SLACK) throw refuse(`Amount is more than the ${shopMoney(c.dev.store, shopId, owed)} owed`);
  const account = accountOf(c, shopId, b);
  if (!account) throw refuse("Payment method not found");
  const part = Math.min(roundMoney(amount), owed);
  c.dev.store.write(shopId, (w) => {
    money(w, p, by, "purchase", part, account, null);
    writePurchase(c.dev.store, w, p, { amount_paid: roundMoney(num(p.amount_paid) + part), updated_by: by });
  });
  return { amount: part, purchase: c.dev.store.getRow("purchases", String(p.id)) };
}

// --- reads ------------------------------------------------------------------------------------------

const returnsOf = (store: Store, purchaseId: unknown) => store.allRows("purchase_returns").filter((r) => r.purchase_id === purchaseId && live(r));
const latestReminder = (store: Store, purchaseId: unknown) => latestPurchaseReminder(store, "purchase_id", purchaseId);
const paymentsOf = (store: Store, purchaseId: unknown) =>
  store.allRows("transactions").filter((t) => t.purchase_id === purchaseId && live(t)).sort((a, b) => time(a.created_at) - time(b.created_at));
const nameIn = (store: Store, table: string, id: unknown, col = "name") => (id ? textOrNull(store.getRow(table, String(id))?.[col]) : null);

function returnItemsOf(store: Store, returnId: unknown): Json[] {
  return store.allRows("purchase_return_items").filter((i) => i.purchase_return_id === returnId && live(i)).map((i) => ({
    id: i.id, item_id: i.item_id, option_id: i.option_id ?? null, qty: num(i.qty), unit_cost: num(i.unit_cost),
    item_name: nameIn(store, "inventory", i.item_id), option_name: nameIn(store, "item_options", i.option_id),
  }));
}

function logRow(store: Store, p: Row): Json {
  const returned = returnsOf(store, p.id).reduce((n, r) => n + num(r.items_total), 0);
  const paid = paymentsOf(store, p.id).filter((t) => t.type === "purchase");
  const types = new Set(paid.map((t) => String(t.payment_method_type_id ?? "")));
  const rem = latestReminder(store, p.id);
  // An edit already takes what it returns off total_cost: as bought is the two together.
  const net = num(p.total_cost);
  return {
    id: p.id, invoiceNo: String(p.invoice_no ?? ""), createdAt: String(p.created_at ?? ""), totalCost: roundMoney(net + returned), amountPaid: num(p.amount_paid),
    amountDue: owedOn(p), returned: roundMoney(returned), netCost: net,
    lineCount: linesOf(store, p.id).length, returnCount: returnsOf(store, p.id).length,
    paymentLabel: types.size > 1 ? "Multiple" : paid[0] ? (nameIn(store, "shop_payment_methods", paid[0].payment_method_id) ?? "—") : "—",
    paymentCode: types.size > 1 ? "multiple" : "",
    supplierName: nameIn(store, "suppliers", p.supplier_id), buyerName: nameIn(store, "users", p.purchased_by, "full_name"),
    locationName: nameIn(store, "shop_locations", p.location_id),
    dueOn: textOrNull(rem?.due_on)?.slice(0, 10) ?? null, remindOn: textOrNull(rem?.remind_on)?.slice(0, 10) ?? null,
  };
}

function midnightDaysAgo(days: number, now: number): number {
  const d = new Date(now);
  d.setHours(0, 0, 0, 0);
  d.setDate(d.getDate() - days);
  return d.getTime();
}

function pageOf<T>(rows: T[], q: URLSearchParams): { data: T[]; has_more: boolean } {
  const limit = Math.min(100, Math.max(1, Math.trunc(num(q.get("limit")) || 25)));
  const page = Math.max(1, Math.trunc(num(q.get("page")) || 1));
  const start = (page - 1) * limit;
  return { data: rows.slice(start, start + limit), has_more: rows.length > start + limit };
}

const SORTS: Record<string, (r: Json) => number> = {
  total_cost: (r) => num(r.totalCost), returned: (r) => num(r.returned), net_cost: (r) => num(r.netCost), amount_due: (r) => num(r.amountDue),
  remind_on: (r) => time(r.remindOn),
};

function purchaseLog(c: RestContext): Json {
  const a = readAccess(c, "purchases");
  const q = c.url.searchParams;
  const store = c.dev.store;
  const now = Date.now();
  const yesNo = (k: string) => (q.get(k) === "true" ? true : q.get(k) === "false" ? false : null);
  const allTime = q.get("has_outstanding_all") === "true" || q.get("is_overdue") === "true";
  const floor = Math.max(midnightDaysAgo(LOG_DAYS, now), a.floor ?? 0);
  const from = allTime ? (a.floor ?? null) : Math.max(queryTime(q, "date_from") ?? floor, floor);
  const to = allTime ? null : (queryTime(q, "date_to") ?? now);
  const [supplier, buyer, location, pm, item] = ["supplier_id", "purchased_by", "location_id", "payment_method_id", "item_id"].map((k) => textOrNull(q.get(k)));
  const [min, max] = [queryNumber(q, "amount_min"), queryNumber(q, "amount_max")];
  const hasReturns = yesNo("has_returns");
  const outstanding = q.get("has_outstanding_all") === "true" ? true : yesNo("has_outstanding");
  const overdue = q.get("is_overdue") === "true";
  const by = a.ownOnly ?? buyer;
  const matches = (p: Row, f: number | null, t: number | null) => {
    if (!live(p) || p.shop_id !== a.shopId) return false;
    const at = time(p.created_at);
    if ((f !== null && at < f) || (t !== null && at > t)) return false;
    if ((supplier && p.supplier_id !== supplier) || (by && p.purchased_by !== by) || (location && p.location_id !== location)) return false;
    const bought = num(p.total_cost) + returnsOf(store, p.id).reduce((n, r) => n + num(r.items_total), 0);
    if ((min !== null && bought < min) || (max !== null && bought > max)) return false;
    const due = num(p.total_cost) - num(p.amount_paid);
    if ((outstanding === true || overdue) && !(due > 0.005)) return false;
    if (outstanding === false && due > 0.005) return false;
    if (hasReturns !== null && returnsOf(store, p.id).some((r) => num(r.items_total) > 0) !== hasReturns) return false;
    if (overdue && !pastDue(store, "purchase_id", p.id, shopDay(now))) return false;
    if (pm && !paymentsOf(store, p.id).some((t) => t.type === "purchase" && t.payment_method_id === pm)) return false;
    if (item && !linesOf(store, p.id).some((l) => l.inventory_id === item)) return false;
    return true;
  };
  const kpis = (rows: Json[], ps: Row[]) => {
    const spent = pm
      ? ps.reduce((n, p) => n + paymentsOf(store, p.id).filter((t) => t.type === "purchase" && t.payment_method_id === pm).reduce((m, t) => m + num(t.amount), 0), 0)
      : rows.reduce((n, r) => n + num(r.totalCost), 0);
    const sum = (k: string) => roundMoney(rows.reduce((n, r) => n + num(r[k]), 0));
    return { spent: roundMoney(spent), returned: sum("returned"), netCost: sum("netCost"), amountDue: sum("amountDue"), purchases: rows.length, avgOrderValue: rows.length ? spent / rows.length : 0 };
  };
  const all = store.allRows("purchases");
  const current = all.filter((p) => matches(p, from, to));
  const rows = current.map((p) => logRow(store, p));
  const dir = q.get("sort_dir") === "asc" ? 1 : -1;
  const key = Object.prototype.hasOwnProperty.call(SORTS, String(q.get("sort_col"))) ? SORTS[String(q.get("sort_col"))]! : null;
  // A sort column orders first, newest first after it; without one the dates order in the asked direction.
  rows.sort((x, y) => (key ? dir * (key(x) - key(y)) || time(y.createdAt) - time(x.createdAt) : dir * (time(x.createdAt) - time(y.createdAt))));
  const [pf, pt] = [queryTime(q, "prev_from"), queryTime(q, "prev_to")];
  const prev = pf !== null && pt !== null ? all.filter((p) => matches(p, Math.max(pf, floor), pt)) : current;
  return { ...pageOf(rows, q), kpis: { current: kpis(rows, current), previous: kpis(prev.map((p) => logRow(store, p)), prev) } };
}

function detailOf(store: Store, shopId: string, id: string): Json {
  const p = store.getRow("purchases", id);
  if (!live(p) || p.shop_id !== shopId) throw new ApiFail(404, "not_found", "Purchase not found");
  const row = logRow(store, p);
  const s = p.supplier_id ? store.getRow("suppliers", String(p.supplier_id)) : null;
  const rem = latestReminder(store, p.id);
  return {
    purchase: {
      id: p.id, invoice_no: row.invoiceNo, created_at: row.createdAt, total_cost: row.totalCost, amount_paid: row.amountPaid, amount_due: row.amountDue,
      returned: row.returned, net_cost: row.netCost, location_id: p.location_id,
    },
    supplier: s ? { id: s.id, name: s.name, phone: s.phone ?? null, email: s.email ?? null } : null,
    buyer: row.buyerName,
    location: row.locationName,
    lines: linesOf(store, p.id).map((l) => ({
      id: l.id, inventory_id: l.inventory_id, option_id: l.option_id ?? null, quantity: num(l.quantity), free_qty: num(l.free_qty), cost_price: num(l.cost_price),
      name: nameIn(store, "inventory", l.inventory_id), variant: nameIn(store, "item_options", l.option_id),
    })),
    returns: returnsOf(store, p.id).map((r) => ({ id: r.id, created_at: r.created_at, reason: r.reason ?? null, items_total: num(r.items_total), items: returnItemsOf(store, r.id) })),
    payments: paymentsOf(store, p.id).map((t) => ({
      amount: num(t.amount), account_name: nameIn(store, "shop_payment_methods", t.payment_method_id), type_code: nameIn(store, "payment_method_types", t.payment_method_type_id, "code"),
      transaction_type: t.type,
    })),
    reminder: rem ? { dueOn: String(rem.due_on).slice(0, 10), remindOn: String(rem.remind_on).slice(0, 10) } : null,
  };
}

function purchaseDetail(c: RestContext): Json {
  const a = readAccess(c, "purchases");
  const d = detailOf(c.dev.store, a.shopId, c.params.purchase);
  if (a.ownOnly && c.dev.store.getRow("purchases", c.params.purchase)?.purchased_by !== a.ownOnly) throw new ApiFail(404, "not_found", "Purchase not found");
  return d;
}

function stockBalances(c: RestContext): Json {
  const a = readAccess(c, "purchases");
  const p = purchaseOf(c, a.shopId);
  return { balances: Object.fromEntries(linesOf(c.dev.store, p.id).map((l) => [String(l.id), stockLeft(c.dev.store, a.shopId, l, p.location_id)])) };
}

function returnRow(store: Store, r: Row): Json {
  const p = store.getRow("purchases", String(r.purchase_id ?? ""));
  return {
    id: r.id, purchaseId: r.purchase_id ?? null, createdAt: String(r.created_at ?? ""), reason: r.reason ?? null, itemsTotal: num(r.items_total),
    itemCount: returnItemsOf(store, r.id).length, invoiceNo: textOrNull(p?.invoice_no), supplierName: nameIn(store, "suppliers", p?.supplier_id),
    locationName: nameIn(store, "shop_locations", r.location_id), returnedByName: nameIn(store, "users", r.created_by, "full_name"),
  };
}

function returnsLog(c: RestContext): Json {
  const a = readAccess(c, "purchases");
  const q = c.url.searchParams;
  const store = c.dev.store;
  const now = Date.now();
  const floor = Math.max(midnightDaysAgo(LOG_DAYS, now), a.floor ?? 0);
  const from = Math.max(queryTime(q, "date_from") ?? floor, floor);
  const to = queryTime(q, "date_to") ?? now;
  const [supplier, location, returnedBy] = ["supplier_id", "location_id", "returned_by"].map((k) => textOrNull(q.get(k)));
  const [min, max] = [queryNumber(q, "amount_min"), queryNumber(q, "amount_max")];
  const by = a.ownOnly ?? returnedBy;
  const matches = (r: Row, f: number, t: number) =>
    live(r) && r.shop_id === a.shopId && time(r.created_at) >= f && time(r.created_at) <= t &&
    (!supplier || store.getRow("purchases", String(r.purchase_id ?? ""))?.supplier_id === supplier) && (!location || r.location_id === location) &&
    (!by || r.created_by === by) && (min === null || num(r.items_total) >= min) && (max === null || num(r.items_total) <= max);
  const kpis = (rs: Row[]) => {
    const returned = roundMoney(rs.reduce((n, r) => n + num(r.items_total), 0));
    return { returned, returns: rs.length, avgReturnValue: rs.length ? returned / rs.length : 0, purchasesAffected: new Set(rs.map((r) => r.purchase_id)).size };
  };
  const all = store.allRows("purchase_returns");
  const current = all.filter((r) => matches(r, from, to));
  const dir = q.get("sort_dir") === "asc" ? 1 : -1;
  const byTotal = q.get("sort_col") === "items_total";
  current.sort((x, y) => (byTotal ? dir * (num(x.items_total) - num(y.items_total)) || time(y.created_at) - time(x.created_at) : dir * (time(x.created_at) - time(y.created_at))));
  const [pf, pt] = [queryTime(q, "prev_from"), queryTime(q, "prev_to")];
  const prev = pf !== null && pt !== null ? all.filter((r) => matches(r, Math.max(pf, floor), pt)) : current;
  return { ...pageOf(current.map((r) => returnRow(store, r)), q), kpis: { current: kpis(current), previous: kpis(prev) } };
}

function returnDetail(c: RestContext): Json {
  const a = readAccess(c, "purchases");
  const r = c.dev.store.getRow("purchase_returns", c.params.return);
  if (!live(r) || r.shop_id !== a.shopId || (a.ownOnly && r.created_by !== a.ownOnly)) throw new ApiFail(404, "not_found", "Return not found");
  return { ...returnRow(c.dev.store, r), items: returnItemsOf(c.dev.store, r.id) };
}

export const PURCHASE_LOG_ROUTES: RestRoute[] = [
  { method: "GET", path: "/v1/shops/{shop}/purchases[?…]", handler: purchaseLog },
  { method: "GET", path: "/v1/shops/{shop}/purchases/returns[?…]", handler: returnsLog },
  { method: "GET", path: "/v1/shops/{shop}/purchases/returns/{return}", handler: returnDetail },
  { method: "GET", path: "/v1/shops/{shop}/purchases/{purchase}", handler: purchaseDetail },
  { method: "GET", path: "/v1/shops/{shop}/purchases/{purchase}/stock-balances", handler: stockBalances },
  { method: "POST", path: "/v1/shops/{shop}/purchases/{purchase}/edit", handler: editPurchase },
  { method: "DELETE", path: "/v1/shops/{shop}/purchases/{purchase}", handler: deletePurchase },
  { method: "POST", path: "/v1/shops/{shop}/purchases/{purchase}/payments", handler: payPurchase },
];
