// Report periods: a run of shop days, the run it is compared with, how its trend is bucketed, and the
// words and numbers the reports show for them. Every day here is a day of the shop's clock
// (LagosDays, UTC + 1 hour) and instants come only from LagosDays.bound, so a period covers the same
// instants on every till and on the server, whatever the computer's time zone. Pure.

import { LagosDays } from "../periods/lagosDays";

export type ReportChannel = "all" | "online" | "in_store";
export type Granularity = "hour" | "day" | "week";
export type PresetId = "today" | "week" | "month" | "lastMonth";

export interface ReportPeriod {
  start: string;
  end: string;
  compareStart: string;
  compareEnd: string;
  channel: ReportChannel;
  /** When the period ends today: the instant (ISO) the comparison stops at, the same time into its last day. */
  compareUntil?: string;
}

export const MAX_PERIOD_DAYS = 366;

export const ANALYTICS_PRESET_OPTIONS: ReadonlyArray<{ id: PresetId; label: string }> = [
  { id: "today", label: "Today" },
  { id: "week", label: "This week" },
  { id: "month", label: "This month" },
  { id: "lastMonth", label: "Last month" },
];

export const ANALYTICS_CHANNEL_OPTIONS: ReadonlyArray<{ id: ReportChannel; label: string }> = [
  { id: "all", label: "All sales" },
  { id: "online", label: "Online" },
  { id: "in_store", label: "In store" },
];

export const ANALYTICS_CHANNEL_NOTE = "Expenses and write-offs are for the whole shop, so net profit shows under All sales.";

const MONTHS = ["Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"];
const WEEKDAYS = ["Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"];

const dayOf = (day: string) => Number(day.slice(8, 10));
const monthStart = (day: string) => `${day.slice(0, 8)}01`;

export function channelLabel(channel: ReportChannel): string {
  return ANALYTICS_CHANNEL_OPTIONS.find((c) => c.id === channel)?.label ?? "All sales";
}

/** The days a preset covers on a given shop day. */
export function presetRange(id: PresetId, today: string): { start: string; end: string } {
  switch (id) {
    case "today":
      return { start: today, end: today };
    case "week":
      return { start: LagosDays.monday(today), end: today };
    case "month":
      return { start: monthStart(today), end: today };
    case "lastMonth": {
      const end = LagosDays.addDays(monthStart(today), -1);
      return { start: monthStart(end), end };
    }
  }
}

/** The days a period is compared with (see the four rules in order). */
function comparisonDays(start: string, end: string): { compareStart: string; compareEnd: string } {
  const span = LagosDays.span(start, end);
  if (span === 1) {
    const d = LagosDays.addDays(start, -7);
    return { compareStart: d, compareEnd: d };
  }
  if (dayOf(start) === 1 && start.slice(0, 7) === end.slice(0, 7)) {
    const prevStart = monthStart(LagosDays.addDays(start, -1));
    const prevLast = LagosDays.endOfMonth(prevStart);
    const wholeMonth = end === LagosDays.endOfMonth(end);
    const compareEnd = wholeMonth || dayOf(end) > dayOf(prevLast) ? prevLast : `${prevStart.slice(0, 8)}${end.slice(8, 10)}`;
    return { compareStart: prevStart, compareEnd };
  }
  if (LagosDays.weekday(start) === 1 && span <= 7) {
    return { compareStart: LagosDays.addDays(start, -7), compareEnd: LagosDays.addDays(end, -7) };
  }
  return { compareStart: LagosDays.addDays(start, -span), compareEnd: LagosDays.addDays(start, -1) };
}

/**
 * A period of shop days with its comparison. An end before the start is taken as the start; a range
 * longer than MAX_PERIOD_DAYS is cut at that many days from its start.
 */
export function makePeriod(start: string, end: string, channel: ReportChannel = "all", now: number = Date.now()): ReportPeriod {
  let last = LagosDays.span(start, end) < 1 ? start : end;
  if (LagosDays.span(start, last) > MAX_PERIOD_DAYS) last = LagosDays.addDays(start, MAX_PERIOD_DAYS - 1);
  const period: ReportPeriod = { start, end: last, ...comparisonDays(start, last), channel };
  const today = LagosDays.today(now);
  if (last === today) {
    const elapsed = now - LagosDays.startOf(today);
    period.compareUntil = new Date(LagosDays.startOf(period.compareEnd) + elapsed).toISOString();
  }
  return period;
}

/** The instants a period and its comparison cover, ISO, end exclusive. */
export function periodWindows(p: ReportPeriod): { from: string; to: string; prevFrom: string; prevTo: string } {
  const now = LagosDays.range(p.start, p.end);
  const prev = LagosDays.range(p.compareStart, p.compareEnd);
  return { from: now.from, to: now.to, prevFrom: prev.from, prevTo: p.compareUntil ?? prev.to };
}

export function granularityOf(start: string, end: string): Granularity {
  const span = LagosDays.span(start, end);
  return span <= 1 ? "hour" : span <= 62 ? "day" : "week";
}

/** The trend's buckets of a run of days: hours "0".."23", each day, or Monday weeks (the first named by the start). */
export function trendBuckets(start: string, end: string, granularity: Granularity = granularityOf(start, end)): string[] {
  if (granularity === "hour") return Array.from({ length: 24 }, (_, h) => String(h));
  const out: string[] = [];
  if (granularity === "day") {
    for (let d = start; d <= end; d = LagosDays.addDays(d, 1)) out.push(d);
    return out;
  }
  for (let w = LagosDays.monday(start); w <= end; w = LagosDays.addDays(w, 7)) out.push(w < start ? start : w);
  return out;
}

/** The bucket a shop day and hour fall in, for the given granularity and period start. */
export function bucketOf(day: string, hour: number, start: string, granularity: Granularity): string {
  if (granularity === "hour") return String(hour);
  if (granularity === "day") return day;
  const monday = LagosDays.monday(day);
  return monday < start ? start : monday;
}

/** Whether a period is read from the till's own data: its comparison must lie within the local reach. */
export function isLocalPeriod(p: ReportPeriod, today: string): boolean {
  return LagosDays.isLocal(p.compareStart, today);
}

// ---- words and numbers ----

export function hourText(hour: number): string {
  const h = ((hour % 24) + 24) % 24;
  return `${h % 12 === 0 ? 12 : h % 12}${h < 12 ? "am" : "pm"}`;
}

export const weekdayName = (weekday: number): string => WEEKDAYS[weekday] ?? "";

/** A share (0.123) as a rounded percent ("12%"). */
export function shareText(share: number): string {
  return `${Math.round(share * 100)}%`;
}

/** (now − before) ÷ |before| × 100; null when before is 0. */
export function percentChange(now: number, before: number): number | null {
  if (before === 0) return null;
  return ((now - before) / Math.abs(before)) * 100;
}

const compact = new Intl.NumberFormat("en-NG", { notation: "compact", maximumFractionDigits: 1 });

export function compactNumber(n: number): string {
  return compact.format(n);
}

/** Gross profit ÷ (revenue − tax); null when that base is not above 0. */
export function marginOf(grossProfit: number, revenue: number, tax: number): number | null {
  const base = revenue - tax;
  return base > 0 ? grossProfit / base : null;
}

export function marginText(margin: number | null): string {
  return margin === null ? "No cost" : shareText(margin);
}

function dayLabel(day: string, currentYear: string, withMonth = true): string {
  const text = withMonth ? `${dayOf(day)} ${MONTHS[Number(day.slice(5, 7)) - 1]}` : String(dayOf(day));
  return day.slice(0, 4) === currentYear ? text : `${text} ${day.slice(0, 4)}`;
}

/** "14 Mar", "1–15 Mar" or "28 Feb – 3 Mar" (with the year outside the current one), and " by HH:MM" when cut at a time. */
export function periodLabel(start: string, end: string, today: string, by?: string): string {
  const year = today.slice(0, 4);
  let text: string;
  if (start === end) text = dayLabel(start, year);
  else if (start.slice(0, 7) === end.slice(0, 7)) {
    const month = MONTHS[Number(start.slice(5, 7)) - 1];
    text = `${dayOf(start)}–${dayOf(end)} ${month}${start.slice(0, 4) === year ? "" : ` ${start.slice(0, 4)}`}`;
  } else text = `${dayLabel(start, year)} – ${dayLabel(end, year)}`;
  return by ? `${text} by ${by}` : text;
}

/** The comparison's label: its days, and the shop clock now when the period runs to now. */
export function comparisonLabel(p: ReportPeriod, now: number = Date.now()): string {
  const today = LagosDays.today(now);
  return periodLabel(p.compareStart, p.compareEnd, today, p.compareUntil ? LagosDays.clock(now) : undefined);
}
