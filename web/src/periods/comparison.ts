// The comparison window of the logs and reports: the period a figure is compared with ("vs …"),
// found from the range asked. Its days, weeks, months and years are those of the clock it is given:
// the shop's (LagosDays.wall) for the purchase, expense and removal logs, the computer's
// (LocalDays.wall) for the screens that count from local midnight (the sales log, the home overview).
// No React, no bridge: golden tables test it directly.

import type { WallClock } from "./wallClock";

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
const hhmm = (w: Date) => `${String(w.getUTCHours()).padStart(2, "0")}:${String(w.getUTCMinutes()).padStart(2, "0")}`;

/** The unit's start one step before or after the wall time `w` (a unit's start itself). */
function step(unit: Exclude<ComparisonUnit, "custom">, w: number, by: number): number {
  const d = new Date(w);
  switch (unit) {
    case "day":
      return Date.UTC(d.getUTCFullYear(), d.getUTCMonth(), d.getUTCDate() + by);
    case "week":
      return Date.UTC(d.getUTCFullYear(), d.getUTCMonth(), d.getUTCDate() + 7 * by);
    case "month":
      return Date.UTC(d.getUTCFullYear(), d.getUTCMonth() + by, 1);
    case "year":
      return Date.UTC(d.getUTCFullYear() + by, 0, 1);
  }
}

/**
 * The calendar unit a range is: it starts on the unit's first midnight of the clock (weeks on a
 * Monday) and ends at its last instant (within 1 ms) or, when it runs to now (within a minute), inside
 * it. Day, week, month and year are tried in that order; null for any other range.
 */
function calendarUnit(start: number, end: number, runsToNow: boolean, clock: WallClock): { unit: Exclude<ComparisonUnit, "custom">; next: number; previous: number } | null {
  const sw = clock.toWall(start);
  const s = new Date(sw);
  if (s.getUTCHours() !== 0 || s.getUTCMinutes() !== 0 || s.getUTCSeconds() !== 0 || s.getUTCMilliseconds() !== 0) return null;
  const starts = { day: true, week: s.getUTCDay() === 1, month: s.getUTCDate() === 1, year: s.getUTCDate() === 1 && s.getUTCMonth() === 0 };
  for (const unit of ["day", "week", "month", "year"] as const) {
    if (!starts[unit]) continue;
    const next = clock.fromWall(step(unit, sw, 1));
    if (Math.abs(end - (next - 1)) <= 1 || (runsToNow && end < next)) return { unit, next, previous: clock.fromWall(step(unit, sw, -1)) };
  }
  return null;
}

/** The label of a unit's window before; `prevFrom` and `prevTo` as wall times of the clock. */
function unitLabel(unit: Exclude<ComparisonUnit, "custom">, prevFrom: Date, prevTo: Date, partial: boolean, reachesStart: boolean): string {
  if (!partial) return `vs the ${unit} before`;
  if (reachesStart) {
    if (unit === "year") return `vs all of ${prevFrom.getUTCFullYear()}`;
    if (unit === "month") return `vs all of ${LONG_MONTHS[prevFrom.getUTCMonth()]}`;
    return `vs all of last ${unit}`;
  }
  switch (unit) {
    case "day":
      return `vs yesterday by ${hhmm(prevTo)}`;
    case "week":
      return `vs last week to ${WEEKDAYS[prevTo.getUTCDay()]} ${hhmm(prevTo)}`;
    case "month":
      return `vs ${MONTHS[prevFrom.getUTCMonth()]} 1–${prevTo.getUTCDate()} by ${hhmm(prevTo)}`;
    case "year":
      return `vs ${prevFrom.getUTCFullYear()} to ${MONTHS[prevTo.getUTCMonth()]} ${prevTo.getUTCDate()}`;
  }
}

/**
 * The window figures are compared with, and its label. A calendar day, week, month or year (or this
 * one so far) is compared with the one before, up to the same time into it while now lies inside it;
 * any other range with the same length just before its start, stepped back by whole days (at least
 * one). Its start is never before `floor` when one is given (the label still names the whole window).
 */
export function comparison(from: string, to: string | null, clock: WallClock, now = Date.now(), floor?: Date): Comparison {
  const start = Date.parse(from);
  const asked = to ? Date.parse(to) : now;
  const end = Math.min(asked, now);
  const length = Math.max(0, end - start);
  const clamp = (prevFrom: number, prevTo: number) => {
    const f = floor && prevFrom < floor.getTime() ? floor.getTime() : prevFrom;
    return { from: new Date(f).toISOString(), to: new Date(Math.max(f, prevTo)).toISOString() };
  };
  const unit = calendarUnit(start, asked, Math.abs(asked - now) <= 60_000, clock);
  if (unit) {
    const partial = now < unit.next;
    const prevTo = partial ? Math.min(start, unit.previous + length) : start;
    const label = unitLabel(unit.unit, new Date(clock.toWall(unit.previous)), new Date(clock.toWall(prevTo)), partial, prevTo >= start);
    return { ...clamp(unit.previous, prevTo), unit: unit.unit, label };
  }
  const stepDays = Math.max(1, Math.ceil(length / DAY_MS));
  const label = stepDays === 1 ? "vs the day before" : `vs the previous ${stepDays} days`;
  return { ...clamp(start - stepDays * DAY_MS, start - stepDays * DAY_MS + length), unit: "custom", label };
}

/** The window before alone, as the repositories bind it. */
export function comparisonWindow(from: string, to: string | null, clock: WallClock, now = Date.now(), floor?: Date): PeriodWindow {
  const c = comparison(from, to, clock, now, floor);
  return { from: c.from, to: c.to };
}

/** `Comparison.window(from, to)`: the window before, as repositories bind it (`prev_from`, `prev_to`). */
export const Comparison = {
  of: comparison,
  window: comparisonWindow,
};
