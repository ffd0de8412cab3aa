// What to buy next and the restock lists a browser keeps. The plan is worked out from the shop's own
// sales in the double: a per-day rate over the history days, enough to last the lead time and the
// cover days, plus a simple safety margin for the service level. It is deterministic for a given
// store and clock, so a test can state its answer. Restock lists are the synced wishlist rows, written
// here through the change feed so tills see them (their reads are in rest.ts). Every route checks
// the caller's shop and "purchases" right: the plan shows what the shop pays its suppliers.

import { randomUUID } from "node:crypto";
import { ApiFail } from "../http.js";
import type { RestContext, RestRoute } from "../rest.js";
import { obj, queryNumber } from "../restArgs.js";
import { shopWithRight } from "../restRights.js";
import type { Row } from "../store.js";
import { asksOf } from "./asks.js";

type Json = Record<string, unknown>;

const READ = 1;
const UPDATE = 4;
const DELETE = 8;
const DAY_MS = 86_400_000;

const live = (r: Row | null | undefined): r is Row => !!r && r.deleted_at == null;
const num = (v: unknown): number => Number(v) || 0;
const time = (v: unknown): number => Date.parse(String(v ?? "")) || 0;
const textOrNull = (v: unknown): string | null => (typeof v === "string" && v !== "" ? v : null);
const dayOf = (t: number): string => new Date(t).toISOString().slice(0, 10);
const dayNo = (t: number): number => Math.floor(t / DAY_MS);

/** How far past the delivery each plan looks, in days; "due" is only what runs out before it arrives. */
const PLAN_DAYS: Record<string, number> = { day: 1, due: 0, week: 7, month: 30, quarter: 90 };
/** Standard normal quantiles for the service levels offered. */
const SAFETY_Z: Record<number, number> = { 90: 1.28, 95: 1.65, 98: 2.05 };
const DEFAULT_LEAD_DAYS = 3;
/** A product sold fewer times than this in the history is a slow seller, left out unless asked. */
const SLOW_BELOW = 3;
const URGENCY_ORDER = ["out", "now", "today", "week", "later"];
const OVER_BUDGET = "Over budget";

interface PlanArgs {
  plan: string;
  historyDays: number;
  coverDays: number;
  serviceLevel: number;
  leadDays: number;
  budget: number | null;
  includeSlow: boolean;
  locationId: string | null;
  categoryId: string | null;
  brandId: string | null;
  supplierId: string | null;
}

function whole(q: URLSearchParams, k: string, fallback: number, min: number, max: number): number {
  const n = queryNumber(q, k);
  if (n === null) return fallback;
  if (!Number.isInteger(n) || n < min || n > max) throw new ApiFail(400, "bad_request", `${k} must be a whole number from ${min} to ${max}`);
  return n;
}

function planArgs(q: URLSearchParams): PlanArgs {
  const plan = q.get("plan") ?? "due";
  if (!(plan in PLAN_DAYS)) throw new ApiFail(400, "bad_request", `plan must be one of ${Object.keys(PLAN_DAYS).join(", ")}`);
  const serviceLevel = whole(q, "service_level", 95, 50, 99);
  const budget = queryNumber(q, "budget");
  if (budget !== null && budget < 0) throw new ApiFail(400, "bad_request", "budget must not be below 0");
  return {
    plan,
    historyDays: whole(q, "history_days", 90, 1, 365),
    coverDays: whole(q, "cover_days", 14, 0, 365),
    serviceLevel,
    leadDays: whole(q, "lead_days", DEFAULT_LEAD_DAYS, 0, 90),
    budget: budget && budget > 0 ? budget : null,
    includeSlow: q.get("include_slow") === "true",
    locationId: textOrNull(q.get("location_id")),
    categoryId: textOrNull(q.get("category_id")),
    brandId: textOrNull(q.get("brand_id")),
    supplierId: textOrNull(q.get("supplier_id")),
  };
}

const keyOf = (itemId: unknown, optionId: unknown) => `${String(itemId)}|${optionId == null ? "" : String(optionId)}`;

interface Sold {
  itemId: string;
  optionId: string | null;
  units: number;
  days: Set<string>;
  first: number;
}

function salesSince(c: RestContext, shopId: string, a: PlanArgs, from: number): Map<string, Sold> {
  const { store } = c.dev;
  const sales = new Map<string, Row>();
  for (const s of store.allRows("sales")) {
    if (s.shop_id !== shopId || !live(s) || time(s.created_at) < from) continue;
    if (a.locationId && s.sales_location_id !== a.locationId) continue;
    sales.set(String(s.id), s);
  }
  const out = new Map<string, Sold>();
  for (const l of store.allRows("sold_items")) {
    const sale = sales.get(String(l.sales_id));
    if (!sale || !live(l)) continue;
    const k = keyOf(l.item_id, l.option_id);
    const at = time(sale.created_at);
    const s = out.get(k) ?? { itemId: String(l.item_id), optionId: textOrNull(l.option_id), units: 0, days: new Set<string>(), first: at };
    s.units += num(l.quantity) + num(l.free_qty);
    s.days.add(dayOf(at));
    s.first = Math.min(s.first, at);
    out.set(k, s);
  }
  return out;
}

interface Bought {
  supplierId: string | null;
  cost: number;
  quantity: number;
  at: number;
}

/** Each product's purchases, oldest first. */
function purchasesOf(c: RestContext, shopId: string): Map<string, Bought[]> {
  const { store } = c.dev;
  const heads = new Map(store.allRows("purchases").filter((p) => p.shop_id === shopId && live(p)).map((p) => [String(p.id), p]));
  const out = new Map<string, Bought[]>();
  for (const l of store.allRows("purchased_items")) {
    const p = heads.get(String(l.purchase_id));
    if (!p || !live(l)) continue;
    const k = keyOf(l.inventory_id, l.option_id);
    const list = out.get(k) ?? [];
    list.push({ supplierId: textOrNull(p.supplier_id), cost: num(l.cost_price), quantity: num(l.quantity), at: time(p.created_at) });
    out.set(k, list);
  }
  for (const list of out.values()) list.sort((x, y) => x.at - y.at);
  return out;
}

function onHand(c: RestContext, shopId: string, a: PlanArgs, k: string): { units: number; keepsDays: number | null } {
  let units = 0;
  const keeps: number[] = [];
  for (const b of c.dev.store.allRows("stock_batches")) {
    if (b.shop_id !== shopId || !live(b) || keyOf(b.item_id, b.option_id) !== k) continue;
    if (a.locationId && b.location_id !== a.locationId) continue;
    units += num(b.qty_remaining);
    if (b.expiry_date) keeps.push(Math.round((time(b.expiry_date) - time(b.created_at)) / DAY_MS));
  }
  const keepsDays = keeps.length ? Math.max(1, Math.round(keeps.reduce((x, y) => x + y, 0) / keeps.length)) : null;
  return { units, keepsDays };
}

function baseCost(c: RestContext, itemId: string, optionId: string | null): number {
  const p = c.dev.store.allRows("item_pricing").find((r) => r.item_id === itemId && (r.option_id ?? null) === optionId && num(r.is_base) === 1 && live(r));
  return num(p?.cost_price);
}

const plural = (n: number, word: string) => `${n} ${word}${n === 1 ? "" : "s"}`;

function habitOf(buys: Bought[]): { habit: string | null; usual: string | null } {
  if (buys.length < 2) return { habit: null, usual: buys.length ? `${plural(buys[0]!.quantity, "unit")} at a time` : null };
  const gaps = buys.slice(1).map((b, i) => (b.at - buys[i]!.at) / DAY_MS);
  const every = Math.max(1, Math.round(gaps.reduce((x, y) => x + y, 0) / gaps.length));
  const qtys = buys.map((b) => b.quantity).sort((x, y) => x - y);
  return { habit: `About every ${plural(every, "day")}`, usual: `${plural(qtys[Math.floor(qtys.length / 2)]!, "unit")} at a time` };
}

function confidenceOf(saleDays: number, historyDays: number): { confidence: string; note: string } {
  const confidence = saleDays >= 14 ? "High" : saleDays >= 5 ? "Medium" : "Low";
  return { confidence, note: `Sold on ${plural(saleDays, "day")} of the last ${historyDays}` };
}

function urgencyOf(stock: number, daysLeft: number, lead: number): string {
  if (stock <= 0) return "out";
  if (daysLeft < lead) return "now";
  if (daysLeft < lead + 1) return "today";
  if (daysLeft < lead + 7) return "week";
  return "later";
}

function inScope(c: RestContext, shopId: string, a: PlanArgs, itemId: string, supplierId: string | null): boolean {
  const item = c.dev.store.getRow("inventory", itemId);
  if (!live(item) || item.shop_id !== shopId) return false;
  if (a.brandId && item.brand_id !== a.brandId) return false;
  if (a.supplierId && supplierId !== a.supplierId) return false;
  if (a.categoryId) {
    const linked = c.dev.store.allRows("item_category_lists").some((l) => l.item_id === itemId && l.category_id === a.categoryId && live(l));
    if (!linked) return false;
  }
  return true;
}

function plan(c: RestContext): Json {
  const shopId = shopWithRight(c, "purchases", READ);
  const a = planArgs(c.url.searchParams);
  const { store } = c.dev;
  const now = Date.parse(store.nowIso());
  const sold = salesSince(c, shopId, a, now - a.historyDays * DAY_MS);
  const bought = purchasesOf(c, shopId);
  const horizon = PLAN_DAYS[a.plan]!;
  const z = SAFETY_Z[a.serviceLevel] ?? SAFETY_Z[95]!;
  const lines: Json[] = [];
  for (const [k, s] of sold) {
    if (!a.includeSlow && s.units < SLOW_BELOW) continue;
    const buys = bought.get(k) ?? [];
    const last = buys[buys.length - 1] ?? null;
    if (!inScope(c, shopId, a, s.itemId, last?.supplierId ?? null)) continue;
    const perDay = s.units / a.historyDays;
    // A product that began selling within the history would sell this fast over the whole of it.
    const sellingDays = Math.max(1, Math.min(a.historyDays, dayNo(now) - dayNo(s.first) + 1));
    const couldSell = s.units / sellingDays;
    const stock = onHand(c, shopId, a, k);
    const daysLeft = stock.units <= 0 ? 0 : stock.units / perDay;
    if (stock.units > 0 && daysLeft > a.leadDays + horizon) continue;
    const span = a.leadDays + Math.max(a.coverDays, horizon);
    const need = couldSell * span + z * Math.sqrt(couldSell * span);
    const qty = Math.ceil(need - Math.max(0, stock.units));
    if (qty < 1) continue;
    const item = store.getRow("inventory", s.itemId)!;
    const option = s.optionId ? store.getRow("item_options", s.optionId) : null;
    const supplier = last?.supplierId ? store.getRow("suppliers", last.supplierId) : null;
    const unitCost = last ? last.cost : baseCost(c, s.itemId, s.optionId);
    const urgency = urgencyOf(stock.units, daysLeft, a.leadDays);
    const runsOut = stock.units > 0 && daysLeft <= 90 ? now + Math.floor(daysLeft) * DAY_MS : null;
    const buyAt = runsOut === null ? now : Math.max(now, runsOut - a.leadDays * DAY_MS);
    const conf = confidenceOf(s.days.size, a.historyDays);
    lines.push({
      item_id: s.itemId,
      option_id: s.optionId,
      name: item.name ?? null,
      variant_name: option?.name ?? null,
      qty,
      unit_cost: unitCost,
      cost: qty * unitCost,
      urgency,
      supplier_id: supplier ? supplier.id : null,
      supplier: supplier ? supplier.name : null,
      on_hand: stock.units,
      sold_per_day: perDay,
      could_sell_per_day: couldSell,
      runs_out: runsOut === null ? null : dayOf(runsOut),
      buys: [{ date: dayOf(buyAt), qty }],
      perishable: stock.keepsDays !== null,
      keeps_days: stock.keepsDays,
      ...habitOf(buys),
      confidence: conf.confidence,
      confidence_note: conf.note,
      reason:
        stock.units <= 0
          ? `Out of stock and it sold ${plural(s.units, "unit")} in the last ${a.historyDays} days.`
          : `${plural(stock.units, "unit")} left lasts about ${plural(Math.floor(daysLeft), "day")}; a delivery takes ${plural(a.leadDays, "day")}.`,
      days_left: daysLeft,
    });
  }
  lines.sort(
    (x, y) =>
      URGENCY_ORDER.indexOf(String(x.urgency)) - URGENCY_ORDER.indexOf(String(y.urgency)) ||
      num(x.days_left) - num(y.days_left) ||
      String(x.name).localeCompare(String(y.name)) ||
      keyOf(x.item_id, x.option_id).localeCompare(keyOf(y.item_id, y.option_id)),
  );
  // The budget is spent on the most urgent lines first; a line it cannot pay for is marked, not dropped.
  let spent = 0;
  for (const l of lines) {
    const fits = a.budget === null || spent + num(l.cost) <= a.budget;
    if (fits) spent += num(l.cost);
    l.budget = fits ? "Within budget" : OVER_BUDGET;
    delete l.days_left;
  }
  const counted = lines.filter((l) => l.budget !== OVER_BUDGET);
  return {
    for: dayOf(now + horizon * DAY_MS),
    plan: a.plan,
    lead_days: a.leadDays,
    products: lines.length,
    out_of_stock: lines.filter((l) => l.urgency === "out").length,
    cost: spent,
    units: counted.reduce((n, l) => n + num(l.qty), 0),
    order_now: lines.filter((l) => l.urgency === "out" || l.urgency === "now").length,
    budget: a.budget,
    // The double keeps no record of past plans, so it has nothing to measure its guesses against.
    forecast_miss: null,
    suggestions_checked: 0,
    followed: 0,
    lines,
  };
}

function scopes(c: RestContext): Json {
  const shopId = shopWithRight(c, "purchases", READ);
  const { store } = c.dev;
  const named = (table: string, keep: (r: Row) => boolean = () => true) =>
    store
      .allRows(table)
      .filter((r) => r.shop_id === shopId && live(r) && keep(r))
      .map((r) => ({ id: r.id, name: r.name ?? "" }))
      .sort((x, y) => String(x.name).localeCompare(String(y.name)) || String(x.id).localeCompare(String(y.id)));
  return {
    locations: named("shop_locations", (r) => num(r.is_archived) !== 1),
    categories: named("item_categories"),
    brands: named("item_brands"),
    suppliers: named("suppliers", (r) => Number(r.is_active ?? 1) === 1),
  };
}

// --- restock lists --------------------------------------------------------------------------------

function listRow(c: RestContext, shopId: string, id: string | undefined): Row {
  const r = id ? c.dev.store.getRow("purchase_wishlist", id) : null;
  if (!live(r) || r.shop_id !== shopId) throw new ApiFail(404, "not_found", "Restock list not found");
  return r;
}

const itemsOf = (c: RestContext, listId: string): Row[] =>
  c.dev.store
    .allRows("purchase_wishlist_items")
    .filter((i) => i.wishlist_id === listId && live(i))
    .sort((x, y) => time(x.added_at) - time(y.added_at) || String(x.id).localeCompare(String(y.id)));

/** A product or variant to buy at a location, priced and with its stock there, as the purchase cart takes it. */
function cartRow(c: RestContext, shopId: string, locationId: string | null, itemId: string, optionId: string | null, qty: number, expiry: string | null): Json | null {
  const { store } = c.dev;
  const item = store.getRow("inventory", itemId);
  if (!live(item) || item.shop_id !== shopId) return null;
  const option = optionId ? store.getRow("item_options", optionId) : null;
  const price = store.allRows("item_pricing").find((p) => p.item_id === itemId && (p.option_id ?? null) === optionId && num(p.is_base) === 1 && live(p));
  const barcode = store.allRows("item_barcodes").find((b) => b.item_id === itemId && (b.option_id ?? null) === optionId && num(b.is_primary) === 1 && live(b));
  const available = store
    .allRows("stock_batches")
    .filter((b) => b.item_id === itemId && (b.option_id ?? null) === optionId && live(b) && (!locationId || b.location_id === locationId))
    .reduce((n, b) => n + num(b.qty_remaining), 0);
  const shopMode = store.allRows("shop_settings").find((s) => s.shop_id === shopId && live(s))?.tax_mode;
  const mode = item.tax_mode == null || item.tax_mode === "global" ? (textOrNull(shopMode) ?? "none") : String(item.tax_mode);
  const hasOther = store.allRows("item_pricing").some((p) => p.item_id === itemId && p.option_id == null && num(p.is_base) === 0 && live(p));
  return {
    id: optionId ?? itemId, type: optionId ? "variant" : "product", productId: itemId,
    name: optionId && option?.name != null ? option.name : (item.name ?? null), productName: item.name ?? null,
    price: price ? num(price.selling_price) : null, cost: price ? num(price.cost_price) : null, sku: barcode?.barcode ?? null,
    availableQty: available, selectedQty: qty, taxRate: num(item.tax_rate), taxMode: mode, hasOtherPrices: hasOther, expiryDate: expiry,
  };
}

interface SavedItem {
  itemId: string;
  optionId: string | null;
  quantity: number;
  expiry: string | null;
}

function savedItems(c: RestContext, shopId: string, v: unknown): SavedItem[] {
  if (!Array.isArray(v)) throw new ApiFail(400, "bad_request", "items must be a list");
  return v.map((x, i) => {
    const it = obj(x);
    const item = typeof it.item_id === "string" ? c.dev.store.getRow("inventory", it.item_id) : null;
    if (!live(item) || item.shop_id !== shopId) throw new ApiFail(400, "bad_request", `items[${i}].item_id is not a product of this shop`);
    const optionId = textOrNull(it.option_id);
    if (optionId) {
      const o = c.dev.store.getRow("item_options", optionId);
      if (!live(o) || o.item_id !== item.id) throw new ApiFail(400, "bad_request", `items[${i}].option_id is not a variant of that product`);
    }
    const quantity = Number(it.quantity);
    if (!Number.isFinite(quantity) || quantity <= 0) throw new ApiFail(400, "bad_request", `items[${i}].quantity must be above 0`);
    const expiry = textOrNull(it.expiry_date);
    if (expiry && !/^\d{4}-\d{2}-\d{2}$/.test(expiry)) throw new ApiFail(400, "bad_request", `items[${i}].expiry_date must be a year-month-day date`);
    return { itemId: String(item.id), optionId, quantity, expiry };
  });
}

/** The same rule as the tills: a product already on the list (live or removed) is updated and revived, not added twice. */
function saveList(c: RestContext): Json {
  const shopId = shopWithRight(c, "purchases", UPDATE);
  const body = obj(c.body);
  const existing = textOrNull(body.wishlist_id);
  if (existing) listRow(c, shopId, existing);
  const items = savedItems(c, shopId, body.items ?? []);
  const title = typeof body.title === "string" ? body.title : null;
  const expected = textOrNull(body.expected_purchase_date);
  const { store } = c.dev;
  const id = existing ?? randomUUID();
  store.write(shopId, (w) => {
    w.upsert(
      "purchase_wishlist",
      existing
        ? { id, title, expected_purchase_date: expected }
        : { id, shop_id: shopId, created_by: c.userId, title, is_shared: 1, expected_purchase_date: expected },
    );
    // New items are stamped a millisecond apart, so the lists read back in the order they were sent.
    let added = Date.parse(store.nowIso());
    const rows = store.allRows("purchase_wishlist_items").filter((i) => i.wishlist_id === id && i.shop_id === shopId);
    for (const it of items) {
      const match = rows.find((r) => r.item_id === it.itemId && (r.option_id ?? null) === it.optionId && live(r)) ??
        rows.find((r) => r.item_id === it.itemId && (r.option_id ?? null) === it.optionId);
      if (match) {
        w.upsert("purchase_wishlist_items", { id: match.id, quantity: it.quantity, expiry_date: it.expiry, deleted_at: null });
      } else {
        w.upsert("purchase_wishlist_items", {
          id: randomUUID(), wishlist_id: id, shop_id: shopId, item_id: it.itemId, option_id: it.optionId, quantity: it.quantity,
          added_at: new Date(added++).toISOString(), deleted_at: null, expiry_date: it.expiry,
        });
      }
    }
  });
  return { wishlist_id: id };
}

function deleteList(c: RestContext): { status: number } {
  const shopId = shopWithRight(c, "purchases", DELETE);
  const r = listRow(c, shopId, c.params.wishlist);
  const { store } = c.dev;
  const at = store.nowIso();
  store.write(shopId, (w) => {
    for (const i of itemsOf(c, String(r.id))) w.upsert("purchase_wishlist_items", { id: i.id, deleted_at: at });
    w.upsert("purchase_wishlist", { id: r.id, deleted_at: at });
  });
  return { status: 204 };
}

/** The products of an approved purchase ask, priced for the cart, and who it asked to buy from. */
function fromAsk(c: RestContext): Json {
  const shopId = shopWithRight(c, "purchases", READ);
  const ask = asksOf(c.dev).find((a) => a.id === c.params.ask && a.shopId === shopId);
  if (!ask || ask.kind !== "purchase_request") throw new ApiFail(404, "not_found", "Request not found");
  if (ask.status !== "done") throw new ApiFail(409, "conflict", "The request is not approved");
  const at = textOrNull(c.url.searchParams.get("location_id"));
  const raw = Array.isArray(ask.payload.items) ? (ask.payload.items as Json[]) : [];
  const items = raw
    .map((it) => cartRow(c, shopId, at, String(it.itemId), textOrNull(it.optionId), num(it.qty), textOrNull(it.expiry)))
    .filter((x): x is Json => x !== null);
  const sid = textOrNull(ask.payload.supplierId);
  const known = sid ? c.dev.store.getRow("suppliers", sid) : null;
  const supplier = live(known) && known.shop_id === shopId
    ? { id: known.id, name: known.name ?? "", phone: known.phone ?? "", email: known.email ?? "" }
    : sid || ask.payload.supplierName
      ? { id: sid, name: String(ask.payload.supplierName ?? ""), phone: "", email: "" }
      : null;
  return { items, supplier };
}

export const RESTOCK_ROUTES: RestRoute[] = [
  { method: "GET", path: "/v1/shops/{shop}/inventory/restock/plan[?…]", handler: plan },
  { method: "GET", path: "/v1/shops/{shop}/inventory/restock/scopes", handler: scopes },
  { method: "POST", path: "/v1/shops/{shop}/purchases/wishlists", handler: saveList },
  { method: "DELETE", path: "/v1/shops/{shop}/purchases/wishlists/{wishlist}", handler: deleteList },
  { method: "GET", path: "/v1/shops/{shop}/purchases/from-ask/{ask}/items[?…]", handler: fromAsk },
];
