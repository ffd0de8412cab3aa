// The shop's clock: UTC + 1 hour all year (West Africa time, no daylight saving). Every report, the
// logs' comparison windows, product performance, the tax report, the activity log and past requests
// count their days on it, so a figure reads the same on every till and on the server, whatever zone
// the computer is set to. Screens the shop reads by the computer's clock ("local midnight") use
// LocalDays instead. Pure.

import { DayTexts, isLocalDay } from "./dayTexts";
import { fixedOffsetClock, type WallClock } from "./wallClock";

export const LAGOS_OFFSET_MS = 3_600_000;
const wall: WallClock = fixedOffsetClock(LAGOS_OFFSET_MS);

const instantOf = (at: number | string): number => (typeof at === "number" ? at : Date.parse(at));
const pad = (n: number) => String(n).padStart(2, "0");

export const LagosDays = {
  ...DayTexts,

  /** The shop clock as wall times, for calendar windows (`Comparison`). */
  wall,

  /** The shop day an instant (ms or an ISO text with its zone) falls on. */
  dayOf(at: number | string): string {
    return DayTexts.ofUtc(wall.toWall(instantOf(at)));
  },

  /** The hour (0-23) the shop clock shows at an instant. */
  hourOf(at: number | string): number {
    return new Date(wall.toWall(instantOf(at))).getUTCHours();
  },

  /** Today on the shop's clock: the UTC date of now + 1 hour. */
  today(now: number = Date.now()): string {
    return LagosDays.dayOf(now);
  },

  /** "HH:MM" on the shop's clock. */
  clock(now: number = Date.now()): string {
    const d = new Date(wall.toWall(now));
    return `${pad(d.getUTCHours())}:${pad(d.getUTCMinutes())}`;
  },

  /** The first moment of a shop day (its midnight, 23:00 UTC the day before), in ms. */
  startOf(day: string): number {
    const { y, m, d } = DayTexts.parts(day);
    return wall.fromWall(Date.UTC(y, m - 1, d));
  },

  /**
   * The first moment of a shop day as an ISO UTC text, which compares as text with the stored times
   * (and, unlike a text without its zone, parses back to the same instant anywhere).
   */
  bound(day: string): string {
    return new Date(LagosDays.startOf(day)).toISOString();
  },

  /** The last millisecond of a shop day, ISO: the end of a range picked as whole days. */
  lastMoment(day: string): string {
    return new Date(LagosDays.startOf(DayTexts.addDays(day, 1)) - 1).toISOString();
  },

  /** A date field's day for a range edge stored as an instant: the shop day it falls on ("" for none). */
  fieldDay(iso: string | null): string {
    return iso ? LagosDays.dayOf(iso) : "";
  },

  /** A date field's day as the range edge it stands for: its first moment, or its last for an end. */
  fromField(day: string, end = false): string | null {
    if (!day) return null;
    return end ? LagosDays.lastMoment(day) : LagosDays.bound(day);
  },

  /** The instants a run of days covers: from the first day's first moment up to the day after the last. */
  range(start: string, end: string): { from: string; to: string } {
    return { from: LagosDays.bound(start), to: LagosDays.bound(DayTexts.addDays(end, 1)) };
  },

  /** The first moment of the shop day `n` days before today, ISO: where a log's reach begins. */
  midnightDaysAgo(n: number, now: number = Date.now()): string {
    return LagosDays.bound(DayTexts.addDays(LagosDays.today(now), -n));
  },

  /** A day's midnight as the server takes it in a query: the day, "T00:00:00" and the shop's offset. */
  at(day: string): string {
    return `${day}T00:00:00+01:00`;
  },

  /** Whether the till's own copy reaches back to `day`: it keeps the last 88 days besides today. */
  isLocal: isLocalDay,
};
