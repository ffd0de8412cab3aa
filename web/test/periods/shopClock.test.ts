// The shop's clock (UTC + 1 hour, no summer time) against the computer's: the same instants give the
// same shop days, hours, report windows and log comparisons whatever zone the computer is set to,
// while the screens that count from local midnight keep the computer's days.
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { LagosDays } from "../../src/periods/lagosDays";
import { LocalDays } from "../../src/periods/localDays";
import { expenseWindow } from "../../src/expenses/expenseRules";
import { removalWindow } from "../../src/stockRemovals/removedItemsRules";
import { comparison as salesLogComparison, SalesLogHelpers } from "../../src/salesLog/salesLogRules";
import { comparisonLabel, makePeriod, periodWindows } from "../../src/reports/periods";

describe("day texts", () => {
  it.each([
    ["2024-02-28", 1, "2024-02-29"],
    ["2024-02-29", 1, "2024-03-01"],
    ["2023-02-28", 1, "2023-03-01"],
    ["2026-01-01", -1, "2025-12-31"],
    ["2026-03-29", 1, "2026-03-30"], // a clock change in Europe counts as one day
  ])("%s plus %i is %s", (day, n, want) => expect(LagosDays.addDays(day, n)).toBe(want));

  it("counts spans, weekdays, Mondays and month ends on the calendar; the till answers back to 88 days", () => {
    expect(LagosDays.span("2026-03-01", "2026-03-31")).toBe(31);
    expect(LagosDays.span("2026-12-14", "2026-12-14")).toBe(1);
    expect(LagosDays.weekday("2026-12-13")).toBe(0);
    expect(LagosDays.monday("2026-12-13")).toBe("2026-12-07");
    expect(LagosDays.monday("2026-12-14")).toBe("2026-12-14");
    expect(LagosDays.endOfMonth("2024-02-10")).toBe("2024-02-29");
    expect(LagosDays.endOfMonth("2026-12-01")).toBe("2026-12-31");
    expect(() => LagosDays.addDays("2026-02-30", 1)).toThrow();
    expect(LagosDays.isLocal(LagosDays.addDays("2026-12-14", -88), "2026-12-14")).toBe(true);
    expect(LagosDays.isLocal(LagosDays.addDays("2026-12-14", -89), "2026-12-14")).toBe(false);
  });
});

// New York changes to summer time on 8 March 2026, London on 29 March; Tokyo is ahead of the shop.
describe.each(["UTC", "America/New_York", "Asia/Tokyo", "Europe/London"])("on a computer set to %s", (zone) => {
  const saved = process.env.TZ;
  beforeAll(() => {
    process.env.TZ = zone;
  });
  afterAll(() => {
    if (saved === undefined) delete process.env.TZ;
    else process.env.TZ = saved;
  });

  it.each([
    // instant (UTC), shop day, shop hour, shop clock
    ["2026-03-09T22:59:59.999Z", "2026-03-09", 23, "23:59"],
    ["2026-03-09T23:00:00.000Z", "2026-03-10", 0, "00:00"],
    ["2026-03-09T23:10:00.000Z", "2026-03-10", 0, "00:10"],
    ["2026-03-09T23:59:59.999Z", "2026-03-10", 0, "00:59"],
    ["2026-03-10T00:00:00.000Z", "2026-03-10", 1, "01:00"],
    ["2026-03-10T00:30:00.000Z", "2026-03-10", 1, "01:30"],
    ["2026-03-28T23:30:00.000Z", "2026-03-29", 0, "00:30"],
    ["2026-12-31T23:00:00.000Z", "2027-01-01", 0, "00:00"],
    ["2024-02-28T23:30:00.000Z", "2024-02-29", 0, "00:30"],
  ])("%s is the shop's %s at hour %i (%s)", (instant, day, hour, clock) => {
    const t = Date.parse(instant);
    expect([LagosDays.dayOf(instant), LagosDays.today(t), LagosDays.hourOf(t), LagosDays.clock(t)]).toEqual([day, day, hour, clock]);
  });

  it("bounds shop days at 23:00 UTC, and a picked day covers exactly that", () => {
    expect(LagosDays.range("2026-03-10", "2026-03-10")).toEqual({ from: "2026-03-09T23:00:00.000Z", to: "2026-03-10T23:00:00.000Z" });
    expect([LagosDays.fromField("2026-03-10"), LagosDays.fromField("2026-03-10", true), LagosDays.fromField("")]).toEqual([
      "2026-03-09T23:00:00.000Z", "2026-03-10T22:59:59.999Z", null,
    ]);
    expect([LagosDays.fieldDay("2026-03-09T23:00:00.000Z"), LagosDays.fieldDay("2026-03-10T22:59:59.999Z"), LagosDays.fieldDay(null)]).toEqual(["2026-03-10", "2026-03-10", ""]);
    expect(LagosDays.at("2026-03-10")).toBe("2026-03-10T00:00:00+01:00");
  });

  it("a report of today at 14:30 covers the shop's day and compares with last week up to 14:30", () => {
    const now = Date.parse("2026-03-10T13:30:00Z");
    const p = makePeriod("2026-03-10", "2026-03-10", "all", now);
    expect(periodWindows(p)).toEqual({
      from: "2026-03-09T23:00:00.000Z", to: "2026-03-10T23:00:00.000Z", prevFrom: "2026-03-02T23:00:00.000Z", prevTo: "2026-03-03T13:30:00.000Z",
    });
    expect(comparisonLabel(p, now)).toBe("3 Mar by 14:30");
  });

  // The purchase, expense and removal logs compare on the shop's calendar; it is 14:30 there.
  const NOW = Date.parse("2026-03-10T13:30:00Z");
  it.each([
    ["today so far", "2026-03-09T23:00:00.000Z", null, "day", "vs yesterday by 14:30", "2026-03-08T23:00:00.000Z", "2026-03-09T13:30:00.000Z"],
    ["this week so far (Monday the 9th)", "2026-03-08T23:00:00.000Z", null, "week", "vs last week to Tue 14:30", "2026-03-01T23:00:00.000Z", "2026-03-03T13:30:00.000Z"],
    ["this month so far", "2026-02-28T23:00:00.000Z", null, "month", "vs Feb 1–10 by 14:30", "2026-01-31T23:00:00.000Z", "2026-02-10T13:30:00.000Z"],
    ["a whole day picked", LagosDays.fromField("2026-03-05"), LagosDays.fromField("2026-03-05", true), "day", "vs the day before", "2026-03-03T23:00:00.000Z", "2026-03-04T23:00:00.000Z"],
    ["three whole days picked", LagosDays.fromField("2026-03-03"), LagosDays.fromField("2026-03-05", true), "custom", "vs the previous 3 days", "2026-02-27T23:00:00.000Z", "2026-03-02T22:59:59.999Z"],
  ])("logs: %s", (_n, from, to, unit, label, prevFrom, prevTo) => {
    const w = expenseWindow(from, to, NOW);
    expect(w.previous).toEqual({ unit, label, from: prevFrom, to: prevTo });
    expect(removalWindow({ dateFrom: from, dateTo: to }, NOW).previous).toEqual(w.previous);
  });

  it("the sales log counts from the computer's midnight, as its presets do", () => {
    const today = SalesLogHelpers.computePreset("Today", NOW);
    expect(Date.parse(today.dateFrom)).toBe(Date.parse(LocalDays.bound(LocalDays.today(NOW))));
    expect(salesLogComparison(today.dateFrom, today.dateTo, NOW)).toMatchObject({ unit: "day", label: `vs yesterday by ${LocalDays.clock(NOW)}` });
  });
});
