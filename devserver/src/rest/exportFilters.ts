// The list filters an export applies and how its preview words them, one table per kind: the same
// query keys the kind's own list sends, each with the label and value a person reads under "Filters
// applied" (days as days on the shop's clock, codes as the words the list shows, ids as the names of
// their records) and, where the double has a column for it, the test that narrows the rows. A key a
// kind does not know is shown under its own name and narrows nothing.

import { LagosDays } from "../lagosDays.js";
import { shopMoney } from "../money.js";
import { ownEntry } from "../restArgs.js";
import type { DevServer } from "../server.js";
import type { Row } from "../store.js";
import { payoutNumber } from "./wallet.js";

type Test = (r: Row, value: string, dev: DevServer) => boolean;

interface Ctx {
  dev: DevServer;
  shopId: string;
  filters: Record<string, string>;
}

/** How a value reads; null leaves the line out. */
type Show = (value: string, ctx: Ctx) => string | null;

/** Where a period key puts its edge: the first moment it lets in, or the first one it keeps out. */
type Edge = "start" | "end" | "endExclusive";

interface Filter {
  label: string;
  show: Show;
  test?: Test;
  /** A key that bounds the kind's period. */
  edge?: Edge;
}

const str = (v: unknown) => (v == null ? "" : String(v));
const HOUR = 3_600_000;
const DAY = 24 * HOUR;
const BARE_DAY = /^\d{4}-\d{2}-\d{2}$/;
const BARE_MONTH = /^\d{4}-\d{2}$/;

const dayText = new Intl.DateTimeFormat("en-GB", { day: "numeric", month: "short", year: "numeric", timeZone: "UTC" });
const monthText = new Intl.DateTimeFormat("en-GB", { month: "long", year: "numeric", timeZone: "UTC" });
const utcOfDay = (day: string) => Date.UTC(Number(day.slice(0, 4)), Number(day.slice(5, 7)) - 1, Number(day.slice(8, 10)));
const wordsOfDay = (day: string) => dayText.format(utcOfDay(day));

/**
 * The shop day a period edge stands for. Lists send either bare days or instants; an instant is
 * usually a midnight of the computer that picked it (or the millisecond before one, for a last
 * moment), so an edge within a few hours of a shop midnight is taken as that midnight, whatever the
 * computer's zone. An end names the last day it lets in.
 */
export function edgeDay(value: string, edge: Edge): string | null {
  if (BARE_DAY.test(value)) return LagosDays.isDay(value) ? (edge === "endExclusive" ? LagosDays.addDays(value, -1) : value) : null;
  let t = Date.parse(value);
  if (Number.isNaN(t)) return null;
  const lastMoment = edge !== "start" && ((t % 1000) + 1000) % 1000 === 999;
  if (lastMoment) t += 1;
  const shopMidnight = LagosDays.startOf(LagosDays.dayOf(t + DAY / 2));
  if (Math.abs(t - shopMidnight) <= 6 * HOUR) {
    const day = LagosDays.dayOf(shopMidnight);
    return edge === "start" ? day : LagosDays.addDays(day, -1);
  }
  return LagosDays.dayOf(lastMoment ? t - 1 : t);
}

/** The instant an edge puts into the period's comparison (inclusive start, exclusive end). */
function edgeInstant(value: string, edge: Edge): number | null {
  if (BARE_MONTH.test(value)) {
    const first = `${value}-01`;
    if (!LagosDays.isDay(first)) return null;
    return LagosDays.startOf(edge === "start" ? first : LagosDays.addDays(LagosDays.endOfMonth(first), 1));
  }
  if (BARE_DAY.test(value)) {
    if (!LagosDays.isDay(value)) return null;
    return LagosDays.startOf(edge === "end" ? LagosDays.addDays(value, 1) : value);
  }
  const t = Date.parse(value);
  if (Number.isNaN(t)) return null;
  // A last moment lets its own millisecond in.
  return edge !== "start" && ((t % 1000) + 1000) % 1000 === 999 ? t + 1 : t;
}

const day = (edge: Edge): Show => (v) => {
  const d = edgeDay(v, edge);
  return d ? wordsOfDay(d) : v;
};
const month: Show = (v) => (BARE_MONTH.test(v) && LagosDays.isDay(`${v}-01`) ? monthText.format(utcOfDay(`${v}-01`)) : v);
const plain: Show = (v) => v;
const money: Show = (v, ctx) => (v.trim() !== "" && Number.isFinite(Number(v)) ? shopMoney(ctx.dev.store, ctx.shopId, Number(v)) : v);
const yesNo: Show = (v) => (v === "true" ? "Yes" : v === "false" ? "No" : v);
/** Codes, one or several (comma-separated), as the list's words for them. */
const words = (table: Record<string, string>): Show => (v) => v.split(",").map((c) => ownEntry(table, c) ?? c).join(", ");
const dayCount = (v: string) => (/^\d+$/.test(v) ? `${Number(v)} ${Number(v) === 1 ? "day" : "days"}` : v);

/** Ids (one or several) as the names of their records in the shop; a record the shop lacks reads "Unknown". */
const named = (table: string, column = "name", shared = false): Show => (v, ctx) =>
  v
    .split(",")
    .map((id) => {
      const row = ctx.dev.store.getRow(table, id);
      const ours = row && (shared ? row.shop_id == null || row.shop_id === ctx.shopId : row.shop_id === ctx.shopId);
      return ours && str(row[column]).trim() !== "" ? str(row[column]) : "Unknown";
    })
    .join(", ");
/** Staff by name: people who are or were members of the shop (someone who left still sold what they sold). */
const person: Show = (v, ctx) =>
  v
    .split(",")
    .map((id) => {
      const member = ctx.dev.store.canAccess(id, ctx.shopId) || ctx.dev.store.allRows("shop_members").some((m) => m.user_id === id && m.shop_id === ctx.shopId);
      return member ? str(ctx.dev.store.getRow("users", id)?.full_name) || "Unknown" : "Unknown";
    })
    .join(", ");

const oneOf = (col: string): Test => (r, v) => v.split(",").includes(str(r[col]));
const atLeast = (...cols: string[]): Test => (r, v) => Number(cols.map((c) => r[c]).find((x) => x != null) ?? 0) >= Number(v);
const atMost = (...cols: string[]): Test => (r, v) => Number(cols.map((c) => r[c]).find((x) => x != null) ?? 0) <= Number(v);
const contains = (...cols: string[]): Test => (r, v) => cols.some((c) => str(r[c]).toLowerCase().includes(v.toLowerCase()));
const owing: Test = (r, v) => (Number(r.amount_due ?? 0) > 0) === (v === "true");
const activity: Test = (r, v) => (v === "active" ? Number(r.is_active ?? 1) === 1 : v === "inactive" || v === "archived" ? Number(r.is_active ?? 1) === 0 : true);
const channel: Test = (r, v) => (v === "online" ? r.order_id != null : v === "in_store" ? r.order_id == null : true);
/** A product in any of the (comma-separated) categories. */
const inCategory: Test = (r, v, dev) => {
  const wanted = v.split(",");
  return dev.store.allRows("item_category_lists").some((l) => l.deleted_at == null && l.item_id === r.id && wanted.includes(str(l.category_id)));
};
/** A sale paid (in part) with the method. */
const paidWith: Test = (r, v, dev) => dev.store.allRows("transactions").some((t) => t.deleted_at == null && t.sales_id === r.id && t.payment_method_id === v);

const CHANNELS = { all: "All sales", online: "Online", in_store: "In store" };
const TRANSACTION_TYPES = {
  funding: "Funding", withdrawal: "Withdrawal", sale: "Sale", expense: "Expense", purchase: "Purchase",
  sale_refund: "Sale Refund", purchase_return: "Purchase Return", reversal: "Reversal",
};
const RESTOCK_PLANS = { day: "Today", due: "Due now", week: "7 days", month: "30 days", quarter: "3 months" };

const from = (key = "From"): Filter => ({ label: key, show: day("start"), edge: "start" });
const to = (edge: Edge = "end"): Filter => ({ label: "To", show: day(edge), edge });
const location = (col?: string): Filter => ({ label: "Location", show: named("shop_locations"), ...(col ? { test: oneOf(col) } : {}) });
const method = (test?: Test): Filter => ({ label: "Payment method", show: named("shop_payment_methods"), ...(test ? { test } : {}) });
const productCategory = (test?: Test): Filter => ({ label: "Category", show: named("item_categories"), ...(test ? { test } : {}) });
const brand = (test?: Test): Filter => ({ label: "Brand", show: named("item_brands"), ...(test ? { test } : {}) });
const supplier = (test?: Test): Filter => ({ label: "Supplier", show: named("suppliers"), ...(test ? { test } : {}) });
const amount = (label: string, test?: Test): Filter => ({ label, show: money, ...(test ? { test } : {}) });
const search = (test?: Test): Filter => ({ label: "Search", show: plain, ...(test ? { test } : {}) });

const KIND_FILTERS: Record<string, Record<string, Filter>> = {
  sales_log: {
    date_from: from(), date_to: to(), channel: { label: "Channel", show: words(CHANNELS), test: channel },
    payment_method_id: method(paidWith), customer_id: { label: "Customer", show: named("customers"), test: oneOf("customer_id") },
    sold_by: { label: "Sold by", show: person, test: oneOf("sold_by") }, location_id: location("sales_location_id"),
    amount_min: amount("Amount from", atLeast("grand_total", "total_price")), amount_max: amount("Amount to", atMost("grand_total", "total_price")),
    has_outstanding: { label: "Outstanding", show: yesNo, test: owing },
  },
  transactions: {
    date_from: from(), date_to: to(), types: { label: "Type", show: words(TRANSACTION_TYPES), test: oneOf("type") },
    payment_method_id: method(oneOf("payment_method_id")),
    payment_method_type_id: { label: "Payment method type", show: named("payment_method_types", "label", true), test: oneOf("payment_method_type_id") },
    created_by: { label: "Created by", show: person, test: oneOf("created_by") },
    amount_min: amount("Amount from", atLeast("amount")), amount_max: amount("Amount to", atMost("amount")),
  },
  customers: {
    search: search(contains("name", "phone", "email")),
    status: { label: "Status", show: words({ active: "Active", inactive: "Inactive" }), test: activity },
    performance: { label: "Performance", show: words({ "has-sales": "Has sales", "no-sales": "No sales" }) },
    spend_min: amount("30d spend from"), spend_max: amount("30d spend to"),
    is_owing: { label: "Has outstanding balance", show: yesNo },
  },
  products: {
    search: search(contains("name", "barcode")),
    // The list sends a typed code both as text and as a barcode; one line says it.
    barcode: { label: "Barcode", show: (v, ctx) => (v === ctx.filters.search ? null : v) },
    location_id: location(), brand_id: brand(oneOf("brand_id")),
    categories: { label: "Categories", show: named("item_categories"), test: inCategory }, category_id: productCategory(inCategory),
    status: { label: "Status", show: words({ active: "Active", archived: "Archived" }), test: activity },
    stock_filter: { label: "Stock", show: words({ "in-stock": "In stock", "low-stock": "Low stock", "out-of-stock": "Out of stock" }) },
    performance: { label: "Performance (30d)", show: words({ "no-sales": "No sales" }) },
    variants: { label: "Has variants", show: words({ has: "With variants", no: "Without variants" }) },
    created_date: { label: "Created", show: words({ today: "Today", "last-7d": "Last 7d", "last-30d": "Last 30d" }) },
    price_min: amount("Minimum price"), price_max: amount("Maximum price"),
  },
  stock_ledger: {
    // The sheet's day range ends on the day after its last day.
    date_from: from(), date_to: to("endExclusive"),
    item_id: { label: "Product", show: named("inventory"), test: oneOf("item_id") }, location_id: location("location_id"),
  },
  product_performance: { start_date: from(), end_date: to() },
  business_summary: { start_date: from(), end_date: to(), channel: { label: "Channel", show: words(CHANNELS), test: channel } },
  tax_report: { from_month: { label: "From", show: month, edge: "start" }, to_month: { label: "To", show: month, edge: "end" } },
  purchases_log: {
    date_from: from(), date_to: to(), supplier_id: supplier(oneOf("supplier_id")),
    purchased_by: { label: "Purchased by", show: person, test: oneOf("purchased_by") }, location_id: location("location_id"),
    amount_min: amount("Amount from", atLeast("total_cost")), amount_max: amount("Amount to", atMost("total_cost")),
    has_returns: { label: "Has returns", show: yesNo }, has_outstanding: { label: "Owing", show: yesNo, test: owing },
    has_outstanding_all: { label: "Owing (All time)", show: yesNo, test: owing }, is_overdue: { label: "Overdue", show: yesNo },
    payment_method_id: method(), item_id: { label: "Product", show: named("inventory") },
  },
  transfers: {
    from_location: { label: "From location", show: named("shop_locations"), test: oneOf("transfer_from") },
    to_location: { label: "To location", show: named("shop_locations"), test: oneOf("transfer_to") },
    min_items: { label: "Fewest items", show: plain }, max_items: { label: "Most items", show: plain },
    start_date: from(), end_date: to(),
  },
  expenses: {
    date_from: from(), date_to: to(), search: search(contains("reason")),
    category_id: { label: "Category", show: named("expense_categories"), test: oneOf("expense_category_id") },
    created_by: { label: "Created by", show: person, test: oneOf("created_by") },
    cost_min: amount("Cost from", atLeast("cost")), cost_max: amount("Cost to", atMost("cost")),
  },
  online_orders: { date_from: from(), date_to: to() },
  restock_plan: {
    plan: { label: "Plan for", show: words(RESTOCK_PLANS) },
    group: { label: "Group by", show: words({ urgency: "By urgency", supplier: "By supplier" }) },
    history_days: { label: "Learn from the last", show: dayCount },
    cover_days: { label: "Cover", show: dayCount },
    lead_days: { label: "A delivery takes", show: (v) => (v === "0" ? "Same day" : dayCount(v)) },
    service_level: { label: "Have enough on", show: (v) => (/^\d+$/.test(v) ? `${v}% of days` : v) },
    budget: amount("Budget"),
    include_slow: { label: "Products", show: (v) => (v === "true" ? "All that sold" : "Top sellers") },
    location_id: location(), supplier_id: supplier(), category_id: productCategory(inCategory), brand_id: brand(oneOf("brand_id")),
  },
  wallet_statement: { start_date: from(), end_date: to() },
  payout_statement: { payout_id: { label: "Payout", show: (v, ctx) => String(payoutNumber(ctx.dev, ctx.shopId, v) ?? "Unknown") } },
};

/** Every kind's period, under whichever pair of names its list uses, unless its own table says otherwise. */
const PERIOD: Record<string, Filter> = { date_from: from(), date_to: to(), start_date: from(), end_date: to() };
const tableOf = (resource: string): Record<string, Filter> => ({ ...PERIOD, ...(ownEntry(KIND_FILTERS, resource) ?? {}) });

/** Keys that shape the list but narrow nothing: its order, paging and comparison window. */
const NOT_FILTERS = new Set(["sort_key", "sort_dir", "sort_col", "limit", "page", "offset", "prev_from", "prev_to", "has_30d_selected"]);

/**
 * The lines of "Filters applied": the kind's keys in its table's order. A key the kind does not know
 * narrows nothing, so the sheet does not claim it.
 */
export function filterLines(dev: DevServer, shopId: string, resource: string, filters: Record<string, string>, skip: ReadonlySet<string> = new Set()): Array<{ label: string; value: string }> {
  const known = tableOf(resource);
  const ctx: Ctx = { dev, shopId, filters };
  const given = (k: string) => filters[k] !== undefined && filters[k] !== "" && !NOT_FILTERS.has(k) && !skip.has(k);
  const lines: Array<{ label: string; value: string }> = [];
  for (const [key, f] of Object.entries(known)) {
    if (!given(key)) continue;
    const value = f.show(filters[key]!, ctx);
    if (value !== null) lines.push({ label: f.label, value });
  }
  return lines;
}

/** The period the kind's edges bound, as instants (from inclusive, to exclusive). */
export function periodOf(resource: string, filters: Record<string, string>): { from: number; to: number } {
  let from = -Infinity;
  let to = Infinity;
  for (const [key, f] of Object.entries(tableOf(resource))) {
    const v = filters[key];
    if (!f.edge || v === undefined || v === "") continue;
    const t = edgeInstant(v, f.edge);
    if (t === null) continue;
    if (f.edge === "start") from = Math.max(from, t);
    else to = Math.min(to, t);
  }
  return { from, to };
}

/** The rows that pass every filter the kind knows. */
export function applyListFilters(dev: DevServer, resource: string, rows: Row[], filters: Record<string, string>): Row[] {
  const known = tableOf(resource);
  const tests = Object.entries(filters).flatMap(([k, v]) => {
    const test = ownEntry(known, k)?.test;
    return test && v !== "" ? [[test, v] as const] : [];
  });
  return rows.filter((r) => tests.every(([test, v]) => test(r, v, dev)));
}
