// Days of the shop's clock as "YYYY-MM-DD" texts: the calendar arithmetic every report, the home
// overview and product performance share, and the instants a day's figures are read between. Which
// zone a shop day lives in is selling/shopDay.ts's rule (the till's own clock); this file only counts
// days and asks it for their bounds. Pure.

import { deviceZone, shopDayKey, startOfDay } from "../selling/shopDay";

const DAY_MS = 86_400_000;

/** A day text's calendar parts (month 1-12). Throws on anything that is not a real "YYYY-MM-DD". */
function parts(day: string): { y: number; m: number; d: number } {
  const match = /^(\d{4})-(\d{2})-(\d{2})$/.exec(day);
  if (!match) throw new Error(`Not a day: ${day}`);
  const [y, m, d] = [Number(match[1]), Number(match[2]), Number(match[3])];
  const check = new Date(Date.UTC(y, m - 1, d));
  if (check.getUTCFullYear() !== y || check.getUTCMonth() !== m - 1 || check.getUTCDate() !== d) throw new Error(`Not a day: ${day}`);
  return { y, m, d };
}

// Calendar days are counted on UTC dates: no zone has a say in how many days lie between two dates.
const utc = (day: string) => {
  const { y, m, d } = parts(day);
  return Date.UTC(y, m - 1, d);
};
const text = (t: number) => new Date(t).toISOString().slice(0, 10);

// Making a formatter costs far more than using one; lists format a clock per row.
const clockFormats = new Map<string, Intl.DateTimeFormat>();
function clockFormat(zone: string): Intl.DateTimeFormat {
  let f = clockFormats.get(zone);
  if (!f) clockFormats.set(zone, (f = new Intl.DateTimeFormat("en-GB", { timeZone: zone, hour: "2-digit", minute: "2-digit", hourCycle: "h23" })));
  return f;
}

export const ShopDays = {
  /** Today on the shop's clock. */
  today(now: number = Date.now(), zone: string = deviceZone()): string {
    return shopDayKey(now, zone);
  },

  /** "HH:MM" on the shop's clock. */
  clock(now: number = Date.now(), zone: string = deviceZone()): string {
    return clockFormat(zone).format(new Date(now));
  },

  addDays(day: string, n: number): string {
    return text(utc(day) + n * DAY_MS);
  },

  /** Days from `start` to `end`, both counted (1 for the same day; 0 or less when `end` is before). */
  span(start: string, end: string): number {
    return Math.round((utc(end) - utc(start)) / DAY_MS) + 1;
  },

  /** 0 = Sunday. */
  weekday(day: string): number {
    return new Date(utc(day)).getUTCDay();
  },

  /** The Monday on or before a day. */
  monday(day: string): string {
    return ShopDays.addDays(day, -((ShopDays.weekday(day) + 6) % 7));
  },

  endOfMonth(day: string): string {
    const { y, m } = parts(day);
    return text(Date.UTC(y, m, 0));
  },

  /** The first moment of a day on the shop's clock, as an ISO UTC text that compares with stored times. */
  bound(day: string, zone: string = deviceZone()): string {
    const { y, m, d } = parts(day);
    return new Date(startOfDay(y, m, d, zone)).toISOString();
  },

  /** The instants a run of days covers: from the first day's first moment up to the day after the last. */
  range(start: string, end: string, zone: string = deviceZone()): { from: string; to: string } {
    return { from: ShopDays.bound(start, zone), to: ShopDays.bound(ShopDays.addDays(end, 1), zone) };
  },

  /** Whether the till's own copy reaches back to `day`: it keeps the last 88 days besides today. */
  isLocal(day: string, today: string): boolean {
    return ShopDays.span(day, today) - 1 <= LOCAL_REACH_DAYS;
  },
};

/** How many days back the till's own data answers a report; older ones are asked of the server. */
export const LOCAL_REACH_DAYS = 88;
