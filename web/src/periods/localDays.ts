// Days of the computer's own clock as "YYYY-MM-DD" texts, for the screens that count from local
// midnight (the home overview, campaigns ending on a local day, online order history, special
// opening days). Which zone a local day lives in is selling/shopDay.ts's rule; this file adds the
// day-text arithmetic. Reports and the logs' comparisons count on the shop's clock (LagosDays). Pure.

import { deviceZone, shopDayKey, startOfDay } from "../selling/shopDay";
import { DayTexts } from "./dayTexts";
import { COMPUTER_CLOCK } from "./wallClock";

// Making a formatter costs far more than using one; lists format a clock per row.
const clockFormats = new Map<string, Intl.DateTimeFormat>();
function clockFormat(zone: string): Intl.DateTimeFormat {
  let f = clockFormats.get(zone);
  if (!f) clockFormats.set(zone, (f = new Intl.DateTimeFormat("en-GB", { timeZone: zone, hour: "2-digit", minute: "2-digit", hourCycle: "h23" })));
  return f;
}

export const LocalDays = {
  ...DayTexts,

  /** The computer's clock as wall times, for calendar windows (`Comparison`). */
  wall: COMPUTER_CLOCK,

  /** Today on the computer's clock. */
  today(now: number = Date.now(), zone: string = deviceZone()): string {
    return shopDayKey(now, zone);
  },

  /** "HH:MM" on the computer's clock. */
  clock(now: number = Date.now(), zone: string = deviceZone()): string {
    return clockFormat(zone).format(new Date(now));
  },

  /** The first moment of a local day, as an ISO UTC text that compares with stored times. */
  bound(day: string, zone: string = deviceZone()): string {
    const { y, m, d } = DayTexts.parts(day);
    return new Date(startOfDay(y, m, d, zone)).toISOString();
  },

  /** The instants a run of days covers: from the first day's first moment up to the day after the last. */
  range(start: string, end: string, zone: string = deviceZone()): { from: string; to: string } {
    return { from: LocalDays.bound(start, zone), to: LocalDays.bound(DayTexts.addDays(end, 1), zone) };
  },
};
