// The shop report from the grouped rows of the till's statements (analyticsRepo.ts): which shop day
// and hour each quarter-hour slot falls in, the totals of each window, busiest times, weeks and the
// trend, on the shop's clock. Pure.

import { LagosDays } from "../periods/lagosDays";
import { roundMoney } from "../selling/money";
import { bucketOf, granularityOf, trendBuckets, type ReportPeriod } from "./periods";
import type { BusiestTimes, CategoryRow, PaymentRow, ReportMoney, ReportTotals, ReportWindow, ShopReport, TrendRow, WeekRow } from "./reportTypes";

/** 0: the period, 1: its comparison. */
export type Win = 0 | 1;

export interface SlotSales {
  win: Win;
  /** "YYYY-MM-DDTHH:MM", the UTC quarter hour the sales were made in. */
  slot: string;
  revenue: number;
  tax: number;
  discount: number;
  profit: number;
  sales: number;
  owed: number;
}

export interface SlotCategory {
  win: Win;
  slot: string;
  category_id: string | null;
  name: string | null;
  entries: number;
  total: number;
}

export interface SlotPurchases {
  win: Win;
  slot: string;
  total: number;
  owed: number;
}

export interface ReportRows {
  sales: SlotSales[];
  money: Array<{ win: Win; type: string; amount: number }>;
  payments: Array<{ account_id: string | null; label: string | null; count: number; received: number; refunded: number }>;
  expenses: SlotCategory[];
  losses: SlotCategory[];
  purchases: SlotPurchases[];
  noCost: { products: number; revenue: number };
}

const ratio = (n: number) => Math.round(n * 10_000) / 10_000;
const share = (part: number, whole: number) => (whole === 0 ? 0 : ratio(part / whole));

/** The shop day and hour (shop clock) a UTC slot "YYYY-MM-DDTHH:MM" falls in. */
function readSlot(slot: string): { day: string; hour: number } {
  const at = Date.parse(`${slot}:00Z`);
  return { day: LagosDays.dayOf(at), hour: LagosDays.hourOf(at) };
}

function emptyTotals(): ReportTotals {
  return { revenue: 0, tax: 0, discount: 0, gross_profit: 0, sales: 0, owed: 0, expenses: 0, losses: 0, stock_bought: 0, supplier_owed: 0, average_sale: 0, net_profit: 0 };
}

function moneyOf(byType: Map<string, number>): ReportMoney {
  const v = (t: string) => roundMoney(byType.get(t) ?? 0);
  const m = {
    received: v("sale"),
    refunds_paid: v("sale_refund"),
    paid_to_suppliers: v("purchase"),
    supplier_refunds: v("purchase_return"),
    expenses_paid: v("expense"),
    funding: v("funding"),
    withdrawals: v("withdrawal"),
    reversals: v("reversal"),
  };
  const money_in = roundMoney(m.received + m.supplier_refunds + m.funding + m.reversals);
  const money_out = roundMoney(m.refunds_paid + m.paid_to_suppliers + m.expenses_paid + m.withdrawals);
  return { ...m, money_in, money_out, net: roundMoney(money_in - money_out) };
}

function finish(t: ReportTotals): ReportTotals {
  const out = { ...t };
  for (const k of ["revenue", "tax", "discount", "gross_profit", "owed", "expenses", "losses", "stock_bought", "supplier_owed"] as const) out[k] = roundMoney(t[k]);
  out.average_sale = out.sales > 0 ? roundMoney(out.revenue / out.sales) : 0;
  out.net_profit = roundMoney(out.gross_profit - out.expenses - out.losses);
  return out;
}

function categories(rows: SlotCategory[], fallback: string): CategoryRow[] {
  const by = new Map<string, CategoryRow>();
  for (const r of rows) {
    if (r.win !== 0) continue;
    const key = r.category_id ?? "";
    const row = by.get(key) ?? { id: r.category_id, name: r.name ?? fallback, entries: 0, total: 0, share: 0 };
    row.entries += r.entries;
    row.total += r.total;
    by.set(key, row);
  }
  const list = [...by.values()].map((r) => ({ ...r, total: roundMoney(r.total) }));
  const sum = list.reduce((n, r) => n + r.total, 0);
  return list.map((r) => ({ ...r, share: share(r.total, sum) })).sort((a, b) => b.total - a.total || a.name.localeCompare(b.name));
}

function payments(rows: ReportRows["payments"]): PaymentRow[] {
  const list = rows.map((r) => {
    const received = roundMoney(r.received);
    const refunded = roundMoney(r.refunded);
    return { account_id: r.account_id, label: r.label ?? "Other", count: r.count, received, refunded, net: roundMoney(received - refunded), share: 0 };
  });
  const total = list.reduce((n, r) => n + r.net, 0);
  return list.map((r) => ({ ...r, share: share(r.net, total) })).sort((a, b) => b.net - a.net || a.label.localeCompare(b.label));
}

function busiest(period: ReportPeriod, perSlot: Array<{ weekday: number; hour: number; sales: number }>): BusiestTimes {
  const days = LagosDays.span(period.start, period.end);
  const hourCounts = new Array<number>(24).fill(0);
  const dayCounts = new Array<number>(7).fill(0);
  for (const s of perSlot) {
    hourCounts[s.hour]! += s.sales;
    dayCounts[s.weekday]! += s.sales;
  }
  const weekdaysIn = new Array<number>(7).fill(0);
  for (let d = period.start; d <= period.end; d = LagosDays.addDays(d, 1)) weekdaysIn[LagosDays.weekday(d)]! += 1;
  const hours = hourCounts.map((count, hour) => ({ hour, count, average: ratio(count / days) }));
  const weekdays = dayCounts.map((count, weekday) => ({ weekday, count, average: weekdaysIn[weekday] ? ratio(count / weekdaysIn[weekday]!) : 0 }));
  let peak_hour: number | null = null;
  for (const h of hours) if (h.count > 0 && (peak_hour === null || h.count > hourCounts[peak_hour]!)) peak_hour = h.hour;
  let peak_weekday: number | null = null;
  if (days >= 7) {
    // Weeks start on Monday, so on a tie Monday comes first and Sunday last.
    for (const w of [1, 2, 3, 4, 5, 6, 0]) {
      const row = weekdays[w]!;
      if (row.count > 0 && (peak_weekday === null || row.average > weekdays[peak_weekday]!.average)) peak_weekday = w;
    }
  }
  return { hours, weekdays, peak_hour, peak_weekday };
}

export function assembleReport(period: ReportPeriod, rows: ReportRows): ShopReport {
  const read = readSlot;
  const granularity = granularityOf(period.start, period.end);
  const totals: [ReportTotals, ReportTotals] = [emptyTotals(), emptyTotals()];
  const byType: [Map<string, number>, Map<string, number>] = [new Map(), new Map()];

  const weekKey = (day: string) => {
    const m = LagosDays.monday(day);
    return m < period.start ? period.start : m;
  };
  const weeks = new Map<string, WeekRow>();
  for (let w = LagosDays.monday(period.start); w <= period.end; w = LagosDays.addDays(w, 7)) {
    const start = w < period.start ? period.start : w;
    const last = LagosDays.addDays(w, 6);
    weeks.set(start, { start, end: last > period.end ? period.end : last, revenue: 0, gross_profit: 0, expenses: 0, losses: 0, stock_bought: 0, net_profit: 0 });
  }
  const week = (slot: string) => weeks.get(weekKey(read(slot).day));

  const currentBuckets = trendBuckets(period.start, period.end, granularity);
  const previousBuckets = trendBuckets(period.compareStart, period.compareEnd, granularity);
  const trend = new Map<string, TrendRow>(currentBuckets.map((bucket) => [bucket, { bucket, revenue: 0, gross_profit: 0, sales: 0, previous_revenue: null }]));
  const previousAt = new Map<string, number>(previousBuckets.map((b) => [b, 0]));
  const perSlot: Array<{ weekday: number; hour: number; sales: number }> = [];

  for (const s of rows.sales) {
    const t = totals[s.win];
    t.revenue += s.revenue;
    t.tax += s.tax;
    t.discount += s.discount;
    t.gross_profit += s.profit;
    t.sales += s.sales;
    t.owed += s.owed;
    const { day, hour } = read(s.slot);
    if (s.win === 1) {
      const b = bucketOf(day, hour, period.compareStart, granularity);
      if (previousAt.has(b)) previousAt.set(b, previousAt.get(b)! + s.revenue);
      continue;
    }
    perSlot.push({ weekday: LagosDays.weekday(day), hour, sales: s.sales });
    const row = trend.get(bucketOf(day, hour, period.start, granularity));
    if (row) {
      row.revenue += s.revenue;
      row.gross_profit += s.profit;
      row.sales += s.sales;
    }
    const w = weeks.get(weekKey(day));
    if (w) {
      w.revenue += s.revenue;
      w.gross_profit += s.profit;
    }
  }
  for (const m of rows.money) byType[m.win].set(m.type, (byType[m.win].get(m.type) ?? 0) + m.amount);
  for (const e of rows.expenses) {
    totals[e.win].expenses += e.total;
    if (e.win === 0) {
      const w = week(e.slot);
      if (w) w.expenses += e.total;
    }
  }
  for (const l of rows.losses) {
    totals[l.win].losses += l.total;
    if (l.win === 0) {
      const w = week(l.slot);
      if (w) w.losses += l.total;
    }
  }
  for (const p of rows.purchases) {
    totals[p.win].stock_bought += p.total;
    totals[p.win].supplier_owed += p.owed;
    if (p.win === 0) {
      const w = week(p.slot);
      if (w) w.stock_bought += p.total;
    }
  }

  const windows = [0, 1].map((i) => ({ totals: finish(totals[i]!), money: moneyOf(byType[i]!) })) as [ReportWindow, ReportWindow];
  const previousList = previousBuckets.map((b) => previousAt.get(b)!);
  return {
    period: { start: period.start, end: period.end, compare_start: period.compareStart, compare_end: period.compareEnd, channel: period.channel, compare_until: period.compareUntil ?? null },
    granularity,
    current: windows[0],
    previous: windows[1],
    no_cost: { products: rows.noCost.products, revenue: roundMoney(rows.noCost.revenue) },
    payments: payments(rows.payments),
    expenses_by_category: categories(rows.expenses, "Uncategorised"),
    losses_by_category: categories(rows.losses, "Other"),
    busiest: busiest(period, perSlot),
    weekly: [...weeks.values()].map((w) => {
      const r = { ...w, revenue: roundMoney(w.revenue), gross_profit: roundMoney(w.gross_profit), expenses: roundMoney(w.expenses), losses: roundMoney(w.losses), stock_bought: roundMoney(w.stock_bought) };
      return { ...r, net_profit: roundMoney(r.gross_profit - r.expenses - r.losses) };
    }),
    trend: currentBuckets.map((b, i) => {
      const row = trend.get(b)!;
      return { bucket: b, revenue: roundMoney(row.revenue), gross_profit: roundMoney(row.gross_profit), sales: row.sales, previous_revenue: i < previousList.length ? roundMoney(previousList[i]!) : null };
    }),
  };
}
