// The shop report as the server works it out: GET /v1/shops/{shop}/analytics/report with start_date,
// end_date (shop days) and channel ("online", "in_store"; all sales without it). Computed here from
// the double's own rows by its own statements, so that a till's local report agreeing with it means
// something. The shop's days are the shop clock's (UTC + 1 hour), whatever zone this process runs in. The caller needs the "reports" right. The other analytics reports share the route: one
// catalogue operation, one handler per report name in ANALYTICS_REPORTS.

import { ApiFail } from "../http.js";
import type { Answer, RestContext, RestRoute } from "../rest.js";
import { shopWithRight } from "../restRights.js";
import type { Row } from "../store.js";
import { salesFigureLimits, seesCosts } from "./exportRights.js";
import { PEOPLE_ANALYTICS } from "./analyticsPeople.js";
import { LagosDays } from "../lagosDays.js";

type Json = Record<string, unknown>;
const READ = 1;
const DAY_MS = 86_400_000;
const MAX_DAYS = 366;
/** To the cent, halves away from zero, after cutting binary residue at 15 digits (1.005 stays 1.01). */
const cents = (n: number) => {
  if (!Number.isFinite(n)) return 0;
  const r = Math.round(Number((Math.abs(n) * 100).toPrecision(15))) / 100;
  return n < 0 && r !== 0 ? -r : r;
};
const ratio = (n: number) => Math.round(n * 10_000) / 10_000;
const num = (v: unknown) => Number(v) || 0;

// ---- days ----

function dayParts(v: string | null, what: string): [number, number, number] {
  const m = /^(\d{4})-(\d{2})-(\d{2})$/.exec(v ?? "");
  const d = m ? new Date(Date.UTC(+m[1]!, +m[2]! - 1, +m[3]!)) : null;
  if (!m || !d || d.getUTCDate() !== +m[3]!) throw new ApiFail(400, "bad_request", `${what} must be a day (YYYY-MM-DD)`);
  return [+m[1]!, +m[2]!, +m[3]!];
}
const plus = LagosDays.addDays;
const spanOf = LagosDays.span;
const weekdayOf = LagosDays.weekday;
const mondayOf = LagosDays.monday;
const lastOfMonth = LagosDays.endOfMonth;
/** The shop clock's midnight of a day, in ms. */
const midnight = LagosDays.startOf;

function compareDays(start: string, end: string): [string, string] {
  const span = spanOf(start, end);
  if (span === 1) return [plus(start, -7), plus(start, -7)];
  if (start.endsWith("-01") && start.slice(0, 7) === end.slice(0, 7)) {
    const prevStart = `${plus(start, -1).slice(0, 8)}01`;
    const prevLast = lastOfMonth(prevStart);
    if (end === lastOfMonth(end) || +end.slice(8) > +prevLast.slice(8)) return [prevStart, prevLast];
    return [prevStart, `${prevStart.slice(0, 8)}${end.slice(8)}`];
  }
  if (weekdayOf(start) === 1 && span <= 7) return [plus(start, -7), plus(end, -7)];
  return [plus(start, -span), plus(start, -1)];
}

// ---- the shop's rows ----

const COLS = (cols: string[]) => cols.map((c) => `json_extract(data, '$.${c}') AS ${c}`).join(", ");

/** Live rows of a table made in [lo, hi), with the named columns. Table and columns are this file's own words. */
function rowsIn(c: RestContext, table: string, shop: string, lo: string, hi: string, cols: string[]): Json[] {
  return c.dev.store.db
    .prepare(
      `SELECT ${COLS(["created_at", ...cols])} FROM rows WHERE tbl = ? AND shop_id = ? AND json_extract(data, '$.deleted_at') IS NULL
         AND json_extract(data, '$.created_at') >= ? AND json_extract(data, '$.created_at') < ?`,
    )
    .all(table, shop, lo, hi) as Json[];
}

function rowsById(c: RestContext, table: string, shop: string, cols: string[]): Map<string, Json> {
  const rows = c.dev.store.db.prepare(`SELECT id, ${COLS(cols)} FROM rows WHERE tbl = ? AND (shop_id = ? OR shop_id IS NULL)`).all(table, shop) as Json[];
  return new Map(rows.map((r) => [String(r.id), r]));
}

const isOnline = (s: Json) => typeof s.order_id === "string" && s.order_id !== "";
/** A sale's grand total; its price only where a row has none (a sale fully discounted earned 0). */
const revenueOf = (s: Json) => (s.grand_total == null ? num(s.total_price) : num(s.grand_total));

// ---- the report ----

interface Windows {
  from: string;
  to: string;
  prevFrom: string;
  prevTo: string;
}

function report(c: RestContext): Json {
  const shop = shopWithRight(c, "reports", READ);
  const q = c.url.searchParams;
  dayParts(q.get("start_date"), "start_date");
  dayParts(q.get("end_date"), "end_date");
  const start = q.get("start_date")!;
  let end = q.get("end_date")!;
  if (end < start) end = start;
  if (spanOf(start, end) > MAX_DAYS) end = plus(start, MAX_DAYS - 1);
  const channel = q.get("channel") ?? "all";
  if (!["all", "online", "in_store"].includes(channel)) throw new ApiFail(400, "bad_request", "channel must be online or in_store");
  const [compareStart, compareEnd] = compareDays(start, end);
  const now = Date.parse(c.dev.store.nowIso());
  const compareUntil = end === LagosDays.dayOf(now) ? new Date(midnight(compareEnd) + (now - midnight(end))).toISOString() : null;
  const w: Windows = {
    from: new Date(midnight(start)).toISOString(),
    to: new Date(midnight(plus(end, 1))).toISOString(),
    prevFrom: new Date(midnight(compareStart)).toISOString(),
    prevTo: compareUntil ?? new Date(midnight(plus(compareEnd, 1))).toISOString(),
  };
  const winOf = (at: unknown): 0 | 1 | null => {
    const t = String(at ?? "");
    return t >= w.from && t < w.to ? 0 : t >= w.prevFrom && t < w.prevTo ? 1 : null;
  };
  const lo = w.prevFrom < w.from ? w.prevFrom : w.from;
  const hi = w.prevTo > w.to ? w.prevTo : w.to;
  const inChannel = (s: Json | undefined) => channel === "all" || (!!s && isOnline(s) === (channel === "online"));

  const granularity = spanOf(start, end) === 1 ? "hour" : spanOf(start, end) <= 62 ? "day" : "week";
  const bucketsOf = (first: string, last: string): string[] => {
    if (granularity === "hour") return Array.from({ length: 24 }, (_, h) => String(h));
    const out: string[] = [];
    if (granularity === "day") for (let d = first; d <= last; d = plus(d, 1)) out.push(d);
    else for (let d = mondayOf(first); d <= last; d = plus(d, 7)) out.push(d < first ? first : d);
    return out;
  };
  const bucketAt = (t: number, first: string) => {
    if (granularity === "hour") return String(LagosDays.hourOf(t));
    const day = LagosDays.dayOf(t);
    if (granularity === "day") return day;
    const m = mondayOf(day);
    return m < first ? first : m;
  };

  // Sales of the channel in both windows, as the home figures count them: only the caller's own since
  // their read window's start when their role limits them, and profit only for who may see costs.
  const costs = seesCosts(c, shop);
  const { by, since } = salesFigureLimits(c, shop);
  const readable = (s: Row) => (by === null || s.sold_by === by) && (since === null || Date.parse(String(s.created_at ?? "")) >= Date.parse(since));
  const sales = rowsIn(c, "sales", shop, lo, hi, ["id", "grand_total", "total_price", "tax_amount", "discount", "profit", "amount_due", "order_id", "sold_by"])
    .filter((s) => winOf(s.created_at) !== null && inChannel(s) && readable(s as Row))
    .map((s) => (costs ? s : { ...s, profit: 0 }));
  const blank = () => ({ revenue: 0, tax: 0, discount: 0, gross_profit: 0, sales: 0, owed: 0, expenses: 0, losses: 0, stock_bought: 0, supplier_owed: 0 });
  const totals = [blank(), blank()];
  const current = bucketsOf(start, end);
  const trend = new Map(current.map((b) => [b, { bucket: b, revenue: 0, gross_profit: 0, sales: 0 }]));
  const previousBuckets = bucketsOf(compareStart, compareEnd);
  const previous = new Map(previousBuckets.map((b) => [b, 0]));
  const hourCounts = new Array<number>(24).fill(0);
  const dayCounts = new Array<number>(7).fill(0);
  const weeks = new Map<string, Json & { revenue: number; gross_profit: number; expenses: number; losses: number; stock_bought: number }>();
  for (let m = mondayOf(start); m <= end; m = plus(m, 7)) {
    const first = m < start ? start : m;
    const last = plus(m, 6) > end ? end : plus(m, 6);
    weeks.set(first, { start: first, end: last, revenue: 0, gross_profit: 0, expenses: 0, losses: 0, stock_bought: 0 });
  }
  const weekAt = (at: unknown) => {
    const m = mondayOf(LagosDays.dayOf(String(at)));
    return weeks.get(m < start ? start : m);
  };
  for (const s of sales) {
    const win = winOf(s.created_at)!;
    const t = totals[win]!;
    const revenue = revenueOf(s);
    t.revenue += revenue;
    t.tax += num(s.tax_amount);
    t.discount += num(s.discount);
    t.gross_profit += num(s.profit);
    t.sales += 1;
    t.owed += Math.max(num(s.amount_due), 0);
    const at = Date.parse(String(s.created_at));
    if (win === 1) {
      const b = bucketAt(at, compareStart);
      if (previous.has(b)) previous.set(b, previous.get(b)! + revenue);
      continue;
    }
    const row = trend.get(bucketAt(at, start));
    if (row) {
      row.revenue += revenue;
      row.gross_profit += num(s.profit);
      row.sales += 1;
    }
    hourCounts[LagosDays.hourOf(at)]! += 1;
    dayCounts[weekdayOf(LagosDays.dayOf(at))]! += 1;
    const wk = weekAt(s.created_at);
    if (wk) {
      wk.revenue += revenue;
      wk.gross_profit += num(s.profit);
    }
  }

  // Money moved, whole shop, by type.
  const money = [new Map<string, number>(), new Map<string, number>()];
  for (const t of rowsIn(c, "transactions", shop, lo, hi, ["type", "amount"])) {
    const win = winOf(t.created_at);
    if (win !== null) money[win]!.set(String(t.type), (money[win]!.get(String(t.type)) ?? 0) + num(t.amount));
  }

  // Payments per account: sale and refund rows of the period, of the channel's sales.
  const accounts = rowsById(c, "shop_payment_methods", shop, ["name"]);
  const saleChannel = new Map(rowsIn(c, "sales", shop, "", "~", ["id", "order_id", "sold_by"]).map((s) => [String(s.id), s]));
  // A payment of a sale no longer listed is read as a sale of no one at no time: counted for a role
  // that reads every sale, not for one kept to its own or to a window.
  const readableSale = (id: unknown) => readable((saleChannel.get(String(id)) ?? {}) as Row);
  const perAccount = new Map<string, { account_id: string | null; label: string; count: number; received: number; refunded: number }>();
  for (const t of rowsIn(c, "transactions", shop, w.from, w.to, ["type", "amount", "payment_method_id", "sales_id"])) {
    if (t.type !== "sale" && t.type !== "sale_refund") continue;
    if (channel !== "all" && !inChannel(saleChannel.get(String(t.sales_id)))) continue;
    if (!readableSale(t.sales_id)) continue;
    const id = t.payment_method_id == null ? null : String(t.payment_method_id);
    const row = perAccount.get(id ?? "") ?? { account_id: id, label: String(accounts.get(id ?? "")?.name ?? "Other"), count: 0, received: 0, refunded: 0 };
    if (t.type === "sale") {
      row.count += 1;
      row.received += num(t.amount);
    } else row.refunded += num(t.amount);
    perAccount.set(id ?? "", row);
  }
  const payments = [...perAccount.values()].map((r) => ({ ...r, received: cents(r.received), refunded: cents(r.refunded), net: cents(cents(r.received) - cents(r.refunded)), share: 0 }));
  const paidNet = payments.reduce((n, r) => n + r.net, 0);
  for (const p of payments) p.share = paidNet === 0 ? 0 : ratio(p.net / paidNet);
  payments.sort((a, b) => b.net - a.net || a.label.localeCompare(b.label));

  // Expenses and losses, whole shop, with their categories.
  const byCategory = (rows: Array<{ win: 0 | 1 | null; id: string | null; name: string; amount: number; at: unknown }>, key: "expenses" | "losses") => {
    const list = new Map<string, { id: string | null; name: string; entries: number; total: number; share: number }>();
    for (const r of rows) {
      if (r.win === null) continue;
      totals[r.win]![key] += r.amount;
      if (r.win !== 0) continue;
      const wk = weekAt(r.at);
      if (wk) wk[key] += r.amount;
      const row = list.get(r.id ?? "") ?? { id: r.id, name: r.name, entries: 0, total: 0, share: 0 };
      row.entries += 1;
      row.total += r.amount;
      list.set(r.id ?? "", row);
    }
    const out = [...list.values()].map((r) => ({ ...r, total: cents(r.total) }));
    const sum = out.reduce((n, r) => n + r.total, 0);
    for (const r of out) r.share = sum === 0 ? 0 : ratio(r.total / sum);
    return out.sort((a, b) => b.total - a.total || a.name.localeCompare(b.name));
  };
  const expenseCats = rowsById(c, "expense_categories", shop, ["name"]);
  const expenses = byCategory(
    rowsIn(c, "expenses", shop, lo, hi, ["cost", "expense_category_id"]).map((e) => {
      const cat = e.expense_category_id == null ? undefined : expenseCats.get(String(e.expense_category_id));
      return { win: winOf(e.created_at), id: cat ? String(e.expense_category_id) : null, name: cat ? String(cat.name) : "Uncategorised", amount: num(e.cost), at: e.created_at };
    }),
    "expenses",
  );
  const removalCats = rowsById(c, "removed_item_categories", shop, ["name", "affects_pnl", "deleted_at"]);
  const losses = byCategory(
    rowsIn(c, "removed_items", shop, lo, hi, ["quantity", "unit_cost", "category_id"]).flatMap((r) => {
      const cat = removalCats.get(String(r.category_id));
      if (!cat || !(cat.affects_pnl === 1 || cat.affects_pnl === true)) return [];
      return [{ win: winOf(r.created_at), id: String(r.category_id), name: String(cat.name), amount: num(r.quantity) * num(r.unit_cost), at: r.created_at }];
    }),
    "losses",
  );

  for (const p of rowsIn(c, "purchases", shop, lo, hi, ["total_cost", "amount_due"])) {
    const win = winOf(p.created_at);
    if (win === null) continue;
    totals[win]!.stock_bought += num(p.total_cost);
    totals[win]!.supplier_owed += Math.max(num(p.amount_due), 0);
    if (win === 0) {
      const wk = weekAt(p.created_at);
      if (wk) wk.stock_bought += num(p.total_cost);
    }
  }

  // Lines of the period's sales whose profit is unknown.
  const periodSales = new Set(sales.filter((s) => winOf(s.created_at) === 0).map((s) => String(s.id)));
  const noCost = c.dev.store.db
    .prepare(
      `SELECT json_extract(data, '$.item_id') AS item_id, json_extract(data, '$.total_price') AS price, json_extract(data, '$.total_profit') AS profit,
         json_extract(data, '$.sales_id') AS sales_id
       FROM rows WHERE tbl = 'sold_items' AND shop_id = ? AND json_extract(data, '$.deleted_at') IS NULL
         AND json_extract(data, '$.total_price') > 0
         AND (json_extract(data, '$.total_profit') = 0 OR json_extract(data, '$.total_profit') >= json_extract(data, '$.total_price'))`,
    )
    .all(shop)
    .filter((r: any) => costs && periodSales.has(String(r.sales_id))) as Json[];

  const windowOf = (i: 0 | 1) => {
    const t = totals[i]!;
    const r = Object.fromEntries(Object.entries(t).map(([k, v]) => [k, k === "sales" ? v : cents(v)])) as typeof t;
    const m = money[i]!;
    const v = (k: string) => cents(m.get(k) ?? 0);
    const flows = {
      received: v("sale"), refunds_paid: v("sale_refund"), paid_to_suppliers: v("purchase"), supplier_refunds: v("purchase_return"),
      expenses_paid: v("expense"), funding: v("funding"), withdrawals: v("withdrawal"), reversals: v("reversal"),
    };
    const moneyIn = cents(flows.received + flows.supplier_refunds + flows.funding + flows.reversals);
    const moneyOut = cents(flows.refunds_paid + flows.paid_to_suppliers + flows.expenses_paid + flows.withdrawals);
    return {
      totals: { ...r, average_sale: r.sales > 0 ? cents(r.revenue / r.sales) : 0, net_profit: cents(r.gross_profit - r.expenses - r.losses) },
      money: { ...flows, money_in: moneyIn, money_out: moneyOut, net: cents(moneyIn - moneyOut) },
    };
  };

  const days = spanOf(start, end);
  const weekdaysIn = new Array<number>(7).fill(0);
  for (let d = start; d <= end; d = plus(d, 1)) weekdaysIn[weekdayOf(d)]! += 1;
  const hours = hourCounts.map((count, hour) => ({ hour, count, average: ratio(count / days) }));
  const weekdays = dayCounts.map((count, weekday) => ({ weekday, count, average: weekdaysIn[weekday] ? ratio(count / weekdaysIn[weekday]!) : 0 }));
  const top = Math.max(...hourCounts);
  let peakWeekday: number | null = null;
  if (days >= 7) for (const d of [1, 2, 3, 4, 5, 6, 0]) if (weekdays[d]!.count > 0 && (peakWeekday === null || weekdays[d]!.average > weekdays[peakWeekday]!.average)) peakWeekday = d;
  const previousList = previousBuckets.map((b) => previous.get(b)!);

  return {
    period: { start, end, compare_start: compareStart, compare_end: compareEnd, channel, compare_until: compareUntil },
    granularity,
    current: windowOf(0),
    previous: windowOf(1),
    no_cost: { products: new Set(noCost.map((r) => String(r.item_id))).size, revenue: cents(noCost.reduce((n, r) => n + num(r.price), 0)) },
    payments,
    expenses_by_category: expenses,
    losses_by_category: losses,
    busiest: { hours, weekdays, peak_hour: top > 0 ? hourCounts.indexOf(top) : null, peak_weekday: peakWeekday },
    weekly: [...weeks.values()].map((wk) => {
      const r = { ...wk, revenue: cents(wk.revenue), gross_profit: cents(wk.gross_profit), expenses: cents(wk.expenses), losses: cents(wk.losses), stock_bought: cents(wk.stock_bought) };
      return { ...r, net_profit: cents(r.gross_profit - r.expenses - r.losses) };
    }),
    trend: current.map((b, i) => {
      const r = trend.get(b)!;
      return { bucket: b, revenue: cents(r.revenue), gross_profit: cents(r.gross_profit), sales: r.sales, previous_revenue: i < previousList.length ? cents(previousList[i]!) : null };
    }),
  };
}

/** The analytics reports by the name in the path; a name not here is not found. */
export const ANALYTICS_REPORTS: Record<string, (c: RestContext) => Answer> = {
  report,
  ...PEOPLE_ANALYTICS,
};

function analytics(c: RestContext): Answer {
  const handler = Object.hasOwn(ANALYTICS_REPORTS, c.params.report ?? "") ? ANALYTICS_REPORTS[c.params.report!] : undefined;
  if (!handler) throw new ApiFail(404, "not_found", "No such report");
  return handler(c);
}

export const ANALYTICS_ROUTES: RestRoute[] = [{ method: "GET", path: "/v1/shops/{shop}/analytics/{report}[?…]", handler: analytics }];
