import { describe, expect, it } from "vitest";
import { comparison, comparisonWindow, defaultFilters, midnightDaysAgo, SalesLogHelpers, SalesLogRange } from "../../src/salesLog/salesLogRules";
import { SalesLogRowActions } from "../../src/salesLog/salesLogActions";
import type { SaleChangeOpener } from "../../src/salesLog/saleChangeOpener";

const NOW = Date.parse("2026-12-13T12:00:00.000Z");
const ago = (days: number) => new Date(NOW - days * 86_400_000).toISOString();

describe("sales log rules", () => {
  it.each<[number, number, number]>([
    [150, 100, 50],
    [50, 100, -50],
    [10, 0, 100],
    [0, 0, 0],
  ])("pctDelta(%d, %d) = %d", (cur, prev, want) => expect(SalesLogHelpers.pctDelta(cur, prev)).toBe(want));

  it.each<[string, Parameters<typeof SalesLogRange.needsRemote>[0], boolean]>([
    ["30 days back", { p_date_from: ago(30), p_has_outstanding_all: false, p_is_overdue: false }, false],
    ["120 days back", { p_date_from: ago(120), p_has_outstanding_all: false, p_is_overdue: false }, true],
    ["120 days back, outstanding of all time", { p_date_from: ago(120), p_has_outstanding_all: true, p_is_overdue: false }, false],
    ["120 days back, overdue", { p_date_from: ago(120), p_has_outstanding_all: false, p_is_overdue: true }, false],
  ])("%s: from the server %s", (_n, p, want) => expect(SalesLogRange.needsRemote(p, NOW)).toBe(want));

  it("the three outstanding toggles exclude each other, and count as filters", () => {
    let f = SalesLogHelpers.setOutstanding(defaultFilters(NOW), "hasOutstanding", true);
    f = SalesLogHelpers.setOutstanding(f, "isOverdue", true);
    expect([f.hasOutstanding, f.hasOutstandingAll, f.isOverdue]).toEqual([null, false, true]);
    f = SalesLogHelpers.setOutstanding(f, "hasOutstandingAll", true);
    expect([f.hasOutstanding, f.hasOutstandingAll, f.isOverdue]).toEqual([null, true, false]);
    expect(SalesLogHelpers.activeFilterCount({ ...f, channel: "online", note: "gift" })).toBe(3);
    expect(SalesLogHelpers.isDefaultFilters(defaultFilters(NOW), NOW)).toBe(true);
    expect([SalesLogHelpers.noteFilter(" gi "), SalesLogHelpers.noteFilter("gif")]).toEqual([null, "gif"]);
  });

  it("the window before has the same length, stepped back by whole days, never before the floor", () => {
    expect(comparisonWindow(ago(10), ago(0), NOW)).toEqual({ from: ago(20), to: ago(10) });
    expect(comparisonWindow(ago(0.5), null, NOW)).toEqual({ from: ago(1.5), to: ago(1) });
    expect(comparisonWindow(ago(80), null, NOW, new Date(ago(90)))).toEqual({ from: ago(90), to: ago(80) });
  });

  it("a month so far is compared with the month before up to the same time into it; a whole month with all of the one before", () => {
    const local = (m: number, d = 1) => new Date(2026, m, d);
    const iso = (t: Date | number) => new Date(t).toISOString();
    const sofar = NOW - local(11).getTime();
    expect(comparisonWindow(iso(local(11)), null, NOW)).toEqual({ from: iso(local(10)), to: iso(local(10).getTime() + sofar) });
    expect(comparisonWindow(iso(local(10)), iso(local(11).getTime() - 1), NOW)).toEqual({ from: iso(local(9)), to: iso(local(10)) });
  });

  // Local times, so that the labels read the same in any zone. 16 Dec 2026 is a Wednesday.
  const at = (d: number, h = 0, m = 0, month = 11, year = 2026) => new Date(year, month, d, h, m).getTime();
  const WED = at(16, 14, 30);
  it.each<[string, number, number | null, number, number, number, string]>([
    ["today so far", at(16), null, WED, at(15), at(15, 14, 30), "vs yesterday by 14:30"],
    ["yesterday, whole", at(15), at(16) - 1, WED, at(14), at(15), "vs the day before"],
    ["this week so far", at(14), null, WED, at(7), at(9, 14, 30), "vs last week to Wed 14:30"],
    ["last week, whole", at(7), at(14) - 1, WED, at(30, 0, 0, 10), at(7), "vs the week before"],
    ["this month so far", at(1, 0, 0, 1, 2027), null, at(10, 14, 30, 1, 2027), at(1, 0, 0, 0, 2027), at(10, 14, 30, 0, 2027), "vs Jan 1–10 by 14:30"],
    ["last month, whole", at(1, 0, 0, 10), at(1) - 1, WED, at(1, 0, 0, 9), at(1, 0, 0, 10), "vs the month before"],
    ["this year so far", at(1, 0, 0, 0), null, WED, at(1, 0, 0, 0, 2025), at(16, 14, 30, 11, 2025), "vs 2025 to Dec 16"],
    ["the 31st against a 30-day month", at(1), null, at(31, 10), at(1, 0, 0, 10), at(1), "vs all of November"],
    ["three days in the past", at(2, 10), at(5, 10), WED, at(29, 10, 0, 10), at(2, 10), "vs the previous 3 days"],
    ["since 03:00", at(16, 3), null, WED, at(15, 3), at(15, 14, 30), "vs the day before"],
  ])("%s", (_n, from, to, now, wantFrom, wantTo, label) => {
    const iso = (t: number) => new Date(t).toISOString();
    expect(comparison(iso(from), to === null ? null : iso(to), now)).toMatchObject({ from: iso(wantFrom), to: iso(wantTo), label });
  });

  it("the last 30 days are today and the 29 before, compared with the 30 days just before them", () => {
    // 14:30 on Tuesday 10 March (local): the period starts at midnight on 9 February.
    const now = new Date(2026, 2, 10, 14, 30).getTime();
    const start = new Date(2026, 1, 9).getTime();
    const last30 = SalesLogHelpers.computePreset("Last 30 days", now);
    expect(last30).toEqual({ dateFrom: new Date(start).toISOString(), dateTo: null });
    expect(defaultFilters(now).dateFrom).toBe(last30.dateFrom);
    // The same length (29 days and the hours of today) stepped back 30 whole days.
    expect(comparison(last30.dateFrom, null, now)).toEqual({
      unit: "custom", label: "vs the previous 30 days", from: new Date(start - 30 * 86_400_000).toISOString(), to: new Date(now - 30 * 86_400_000).toISOString(),
    });
  });

  it.each<[string, number, number | null, number, number | null]>([
    ["the last 30 days stay", 30, null, 30, null],
    ["a start before the look-back moves up to it and the end closes a year on", 800, null, 730, 730 - 366],
    ["an end before the start becomes the start's day", 10, 20, 10, 9],
    ["a span over a year ends a year after the start", 400, 0, 400, 400 - 366],
  ])("%s", (_n, fromDays, toDays, wantFrom, wantToMidnight) => {
    // Days as local midnights, ends as the instant before a midnight.
    const mid = (days: number) => midnightDaysAgo(days, NOW).toISOString();
    const end = (days: number) => new Date(midnightDaysAgo(days, NOW).getTime() - 1).toISOString();
    const got = SalesLogHelpers.fitRange(mid(fromDays), toDays === null ? null : end(toDays), NOW);
    expect(got).toEqual({ dateFrom: mid(wantFrom), dateTo: wantToMidnight === null ? null : end(wantToMidnight) });
  });

  it("the change entries: only what the registered opener offers, asking without the right", () => {
    const opener = (kinds: string[]): SaleChangeOpener => ({ open: () => {}, offers: (k) => kinds.includes(k) });
    const all = opener(["refund", "delete", "payment"]);
    expect(SalesLogRowActions.changeEntries(15, 10, null)).toEqual([]);
    expect(SalesLogRowActions.changeEntries(15, 10, all).map((e) => e.label)).toEqual(["Add payment", "Refund or change", "Delete sale"]);
    expect(SalesLogRowActions.changeEntries(1, 10, all).map((e) => [e.label, e.asking])).toEqual([
      ["Ask to refund or change", true],
      ["Ask to delete sale", true],
    ]);
    expect(SalesLogRowActions.changeEntries(5, 0, opener(["refund"]), true).map((e) => e.label)).toEqual(["Edit sale"]);
  });
});
