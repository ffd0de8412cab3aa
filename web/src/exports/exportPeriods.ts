// The export sheet's periods: days of one month for the stock ledger, a run of months for the tax
// report and the wallet statement, their texts and the parameters the backend takes. Months are
// "yyyy-mm" texts and days numbers of the month; "this month" and "today" are the shop's. Pure.
import { LagosDays } from "../periods/lagosDays";
import { MONTH_RANGE_MAX } from "./exportKinds";

export type LedgerSpan = "month" | "first" | "second" | "custom";

export const LEDGER_SPANS: Array<{ id: LedgerSpan; label: string }> = [
  { id: "month", label: "Whole month" },
  { id: "first", label: "1st to 15th" },
  { id: "second", label: "16th to end" },
  { id: "custom", label: "Pick days" },
];

export type RangePreset = "1" | "last" | "3" | "6" | "year" | "12";

export const MONTH_RANGE_PRESETS: Array<{ id: RangePreset; label: string }> = [
  { id: "1", label: "This month" },
  { id: "last", label: "Last month" },
  { id: "3", label: "Last 3 months" },
  { id: "6", label: "Last 6 months" },
  { id: "year", label: "This year" },
  { id: "12", label: "Last 12 months" },
];

const pad = (n: number) => String(n).padStart(2, "0");
const index = (month: string) => Number(month.slice(0, 4)) * 12 + Number(month.slice(5, 7)) - 1;
const fromIndex = (i: number) => `${Math.floor(i / 12)}-${pad((i % 12) + 1)}`;

export const Months = {
  of: (day: string) => day.slice(0, 7),
  shift: (month: string, n: number) => fromIndex(index(month) + n),
  /** Months from `a` to `b`, both counted. */
  count: (a: string, b: string) => index(b) - index(a) + 1,
  daysIn: (month: string) => Number(LagosDays.endOfMonth(`${month}-01`).slice(8, 10)),
  name: (month: string, style: "long" | "short") =>
    new Intl.DateTimeFormat("en-US", { month: style, timeZone: "UTC" }).format(new Date(Date.UTC(Number(month.slice(0, 4)), Number(month.slice(5, 7)) - 1, 1))),
};

export interface LedgerPeriod {
  month: string;
  span: LedgerSpan;
  fromDay: number;
  toDay: number;
}

/** The last day a ledger month can show: today in this month, else its last day. */
function lastDay(month: string, today: string): number {
  return month === Months.of(today) ? Number(today.slice(8, 10)) : Months.daysIn(month);
}

/** The days a ledger period covers. */
export function ledgerDays(p: LedgerPeriod, today: string): { from: number; to: number } {
  const last = lastDay(p.month, today);
  const clamp = (d: number) => Math.min(last, Math.max(1, Math.trunc(d) || 1));
  switch (p.span) {
    case "first":
      return { from: 1, to: Math.min(15, last) };
    case "second":
      return { from: Math.min(16, last), to: last };
    case "custom": {
      const from = clamp(p.fromDay);
      return { from, to: Math.max(from, clamp(p.toDay)) };
    }
    default:
      return { from: 1, to: last };
  }
}

/** A one-day custom choice waits for its last day. */
export const choosingLastDay = (p: LedgerPeriod) => p.span === "custom" && p.fromDay === p.toDay;

/** Picking a day starts a one-day custom range, or extends the one waiting for its last day. */
export function pickLedgerDay(p: LedgerPeriod, day: number): LedgerPeriod {
  if (!choosingLastDay(p)) return { ...p, span: "custom", fromDay: day, toDay: day };
  return { ...p, fromDay: Math.min(p.fromDay, day), toDay: Math.max(p.fromDay, day) };
}

export function ledgerLine(p: LedgerPeriod, today: string): string {
  if (choosingLastDay(p)) return "Tap the last day";
  const { from, to } = ledgerDays(p, today);
  const n = to - from + 1;
  return `${from} to ${to} ${Months.name(p.month, "long")} · ${n} ${n === 1 ? "day" : "days"}`;
}

/** The month's calendar, weeks from Monday: blanks before the 1st, then each day and whether it can be picked. */
export function ledgerCalendar(month: string, today: string): { blanks: number; days: Array<{ day: number; disabled: boolean }> } {
  const blanks = (LagosDays.weekday(`${month}-01`) + 6) % 7;
  const last = lastDay(month, today);
  return { blanks, days: Array.from({ length: Months.daysIn(month) }, (_, i) => ({ day: i + 1, disabled: i + 1 > last })) };
}

/** A neighbouring month, or null past this month. */
export function shiftLedgerMonth(month: string, by: -1 | 1, today: string): string | null {
  const next = Months.shift(month, by);
  return index(next) > index(Months.of(today)) ? null : next;
}

export function ledgerParams(p: LedgerPeriod, today: string): Record<string, string> {
  const { from, to } = ledgerDays(p, today);
  return { date_from: `${p.month}-${pad(from)}`, date_to: LagosDays.addDays(`${p.month}-${pad(to)}`, 1) };
}

export interface MonthRange {
  from: string;
  to: string;
}

/** Moves one end by a month; null when it would pass this month. The other end follows, and the range stays within 12 months. */
export function shiftRange(r: MonthRange, end: "from" | "to", by: -1 | 1, today: string): MonthRange | null {
  const moved = Months.shift(r[end], by);
  if (index(moved) > index(Months.of(today))) return null;
  let { from, to } = r;
  if (end === "from") {
    from = moved;
    if (index(to) < index(from)) to = from;
    if (Months.count(from, to) > MONTH_RANGE_MAX) to = Months.shift(from, MONTH_RANGE_MAX - 1);
  } else {
    to = moved;
    if (index(from) > index(to)) from = to;
    if (Months.count(from, to) > MONTH_RANGE_MAX) from = Months.shift(to, -(MONTH_RANGE_MAX - 1));
  }
  return { from, to };
}

export function rangePreset(preset: RangePreset, today: string): MonthRange {
  const now = Months.of(today);
  switch (preset) {
    case "last":
      return { from: Months.shift(now, -1), to: Months.shift(now, -1) };
    case "3":
    case "6":
    case "12":
      return { from: Months.shift(now, -(Number(preset) - 1)), to: now };
    case "year":
      return { from: `${now.slice(0, 4)}-01`, to: now };
    default:
      return { from: now, to: now };
  }
}

export function rangeLabel(r: MonthRange): string {
  if (r.from === r.to) return `${Months.name(r.from, "long")} ${r.from.slice(0, 4)}`;
  return `${Months.name(r.from, "short")} ${r.from.slice(0, 4)} to ${Months.name(r.to, "short")} ${r.to.slice(0, 4)}`;
}

export function rangeNote(r: MonthRange, taxReport: boolean): string {
  const n = Months.count(r.from, r.to);
  const base = `${n} ${n === 1 ? "month" : "months"} · up to ${MONTH_RANGE_MAX}`;
  return taxReport ? `${base}. The PDF lists up to 1,000 products a month; the CSV has them all.` : base;
}

/** The tax report takes months; the others the instants the months cover on the shop's clock. */
export function rangeParams(r: MonthRange, taxReport: boolean): Record<string, string> {
  if (taxReport) return { from_month: r.from, to_month: r.to };
  return { start_date: LagosDays.bound(`${r.from}-01`), end_date: LagosDays.bound(`${Months.shift(r.to, 1)}-01`) };
}
