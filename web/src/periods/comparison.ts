// The comparison window of the logs and reports: the period a figure is compared with ("vs …"),
// found from the range asked. Shared by the sales log, the removed-items figures, buying and reports.
// No React, no bridge: golden tables test it directly.

const DAY_MS = 86_400_000;

/** The window of the previous period a figure is compared with (ISO instants). */
export interface PeriodWindow {
  from: string;
  to: string;
}

export type ComparisonUnit = "day" | "week" | "month" | "year" | "custom";

/** The window before, what kind of range it followed from, and how the figures name it ("vs …"). */
export interface Comparison extends PeriodWindow {
  unit: ComparisonUnit;
  label: string;
}

const MONTHS = ["Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"];
const LONG_MONTHS = ["January", "February", "March", "April", "May", "June", "July", "August", "September", "October", "November", "December"];
const WEEKDAYS = ["Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"];
const clock = (d: Date) => `${String(d.getHours()).padStart(2, "0")}:${String(d.getMinutes()).padStart(2, "0")}`;

/** The unit's start one step before or after `d` (local calendar; days and weeks follow daylight saving). */
function step(unit: Exclude<ComparisonUnit, "custom">, d: Date, by: number): Date {
  switch (unit) {
    case "day":
      return new Date(d.getFullYear(), d.getMonth(), d.getDate() + by);
    case "week":
      return new Date(d.getFullYear(), d.getMonth(), d.getDate() + 7 * by);
    case "month":
      return new Date(d.getFullYear(), d.getMonth() + by, 1);
    case "year":
      return new Date(d.getFullYear() + by, 0, 1);
  }
}

/**
 * The calendar unit a range is: it starts on the unit's first local midnight (weeks on a Monday) and
 * ends at its last instant (within 1 ms) or, when it runs to now (within a minute), inside it. Day,
 * week, month and year are tried in that order; null for any other range.
 */
function calendarUnit(start: number, end: number, runsToNow: boolean): { unit: Exclude<ComparisonUnit, "custom">; next: number; previous: number } | null {
  const s = new Date(start);
  if (s.getHours() !== 0 || s.getMinutes() !== 0 || s.getSeconds() !== 0 || s.getMilliseconds() !== 0) return null;
  const starts = { day: true, week: s.getDay() === 1, month: s.getDate() === 1, year: s.getDate() === 1 && s.getMonth() === 0 };
  for (const unit of ["day", "week", "month", "year"] as const) {
    if (!starts[unit]) continue;
    const next = step(unit, s, 1).getTime();
    if (Math.abs(end - (next - 1)) <= 1 || (runsToNow && end < next)) return { unit, next, previous: step(unit, s, -1).getTime() };
  }
  return null;
}

function unitLabel(unit: Exclude<ComparisonUnit, "custom">, prevFrom: Date, prevTo: Date, partial: boolean, reachesStart: boolean): string {
  if (!partial) return `vs the ${unit} before`;
  if (reachesStart) {
    if (unit === "year") return `vs all of ${prevFrom.getFullYear()}`;
    if (unit === "month") return `vs all of ${LONG_MONTHS[prevFrom.getMonth()]}`;
    return `vs all of last ${unit}`;
  }
  switch (unit) {
    case "day":
      return `vs yesterday by ${clock(prevTo)}`;
    case "week":
      return `vs last week to ${WEEKDAYS[prevTo.getDay()]} ${clock(prevTo)}`;
    case "month":
      return `vs ${MONTHS[prevFrom.getMonth()]} 1–${prevTo.getDate()} by ${clock(prevTo)}`;
    case "year":
      return `vs ${prevFrom.getFullYear()} to ${MONTHS[prevTo.getMonth()]} ${prevTo.getDate()}`;
  }
}

/**
 * The window figures are compared with, and its label. A calendar day, week, month or year (or this
 * one so far) is compared with the one before, up to the same time into it while now lies inside it;
 * any other range with the same length just before its start, stepped back by whole days (at least
 * one). Its start is never before `floor` when one is given (the label still names the whole window).
 */
export function comparison(from: string, to: string | null, now = Date.now(), floor?: Date): Comparison {
  const start = Date.parse(from);
  const asked = to ? Date.parse(to) : now;
  const end = Math.min(asked, now);
  const length = Math.max(0, end - start);
  const clamp = (prevFrom: number, prevTo: number) => {
    const f = floor && prevFrom < floor.getTime() ? floor.getTime() : prevFrom;
    return { from: new Date(f).toISOString(), to: new Date(Math.max(f, prevTo)).toISOString() };
  };
  const unit = calendarUnit(start, asked, Math.abs(asked - now) <= 60_000);
  if (unit) {
    const partial = now < unit.next;
    const prevTo = partial ? Math.min(start, unit.previous + length) : start;
    const label = unitLabel(unit.unit, new Date(unit.previous), new Date(prevTo), partial, prevTo >= start);
    return { ...clamp(unit.previous, prevTo), unit: unit.unit, label };
  }
  const stepDays = Math.max(1, Math.ceil(length / DAY_MS));
  const label = stepDays === 1 ? "vs the day before" : `vs the previous ${stepDays} days`;
  return { ...clamp(start - stepDays * DAY_MS, start - stepDays * DAY_MS + length), unit: "custom", label };
}

/** The window before alone, as the repositories bind it. */
export function comparisonWindow(from: string, to: string | null, now = Date.now(), floor?: Date): PeriodWindow {
  const c = comparison(from, to, now, floor);
  return { from: c.from, to: c.to };
}

/** `Comparison.window(from, to)`: the window before, as repositories bind it (`prev_from`, `prev_to`). */
export const Comparison = {
  of: comparison,
  window: comparisonWindow,
};
