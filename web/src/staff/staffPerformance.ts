// A member's last 30 days as the member panel draws them: the server's day figures made into exactly
// 30 days ending today, and the bars' heights. Pure.

export interface DayFigures {
  date: string;
  total_sales: number;
  total_orders: number;
  total_profit: number;
}

export const PERFORMANCE_DAYS = 30;

const num = (v: unknown): number => (typeof v === "number" && Number.isFinite(v) ? v : Number(v) || 0);
const dayOf = (d: Date) => d.toISOString().slice(0, 10);

/**
 * The 30 days up to `today` (a "yyyy-mm-dd" text; by default the server's latest day, which is its
 * today, else this device's UTC date), oldest first, each with the figures the server sent for it
 * (summed when a day comes twice) or zeros. Days outside the window and malformed entries are dropped.
 */
export function performanceDays(sent: unknown, today?: string): DayFigures[] {
  const list: unknown[] = Array.isArray(sent) ? sent : [];
  const dates = list.map((r) => (r as { date?: unknown } | null)?.date).filter((d): d is string => typeof d === "string" && !Number.isNaN(Date.parse(d.slice(0, 10))));
  const last = today ?? dates.map((d) => d.slice(0, 10)).sort().at(-1) ?? dayOf(new Date());
  const end = Date.parse(last);
  const days = new Map<string, DayFigures>();
  for (let i = PERFORMANCE_DAYS - 1; i >= 0; i -= 1) {
    const date = dayOf(new Date(end - i * 86_400_000));
    days.set(date, { date, total_sales: 0, total_orders: 0, total_profit: 0 });
  }
  for (const raw of list) {
    const r = raw as Partial<Record<keyof DayFigures, unknown>> | null;
    const day = r && typeof r.date === "string" ? days.get(r.date.slice(0, 10)) : undefined;
    if (!day) continue;
    day.total_sales += num(r!.total_sales);
    day.total_orders += num(r!.total_orders);
    day.total_profit += num(r!.total_profit);
  }
  return [...days.values()];
}

/** Whether anything was sold in the window. */
export const hadActivity = (days: DayFigures[]): boolean => days.some((d) => d.total_orders > 0 || d.total_sales !== 0);

/** Each day's sales as a share of the best day (0 to 1); a day that sold below nothing draws as 0. */
export function barHeights(days: DayFigures[]): number[] {
  const top = Math.max(0, ...days.map((d) => d.total_sales));
  return days.map((d) => (top > 0 ? Math.max(0, d.total_sales) / top : 0));
}

export function performanceTotals(days: DayFigures[]): { sales: number; orders: number; profit: number } {
  return days.reduce((t, d) => ({ sales: t.sales + d.total_sales, orders: t.orders + d.total_orders, profit: t.profit + d.total_profit }), { sales: 0, orders: 0, profit: 0 });
}
