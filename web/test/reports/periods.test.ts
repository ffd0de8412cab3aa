import { describe, expect, it } from "vitest";
import {
  comparisonLabel, compactNumber, granularityOf, hourText, isLocalPeriod, makePeriod, marginOf, marginText, percentChange,
  periodLabel, periodWindows, presetRange, shareText, trendBuckets,
} from "../../src/reports/periods";

// A day that is not today, so no comparison is cut at a time.
const LATER = Date.parse("2027-06-01T12:00:00Z");

describe("comparison periods", () => {
  it.each([
    ["one day: the same weekday a week before", "2026-03-10", "2026-03-10", "2026-03-03", "2026-03-03"],
    ["1st to the 15th: the same days of the month before", "2026-03-01", "2026-03-15", "2026-02-01", "2026-02-15"],
    ["a whole month: the whole month before", "2026-03-01", "2026-03-31", "2026-02-01", "2026-02-28"],
    ["a whole month in a leap year", "2024-03-01", "2024-03-31", "2024-02-01", "2024-02-29"],
    ["a day number the month before lacks", "2026-03-01", "2026-03-30", "2026-02-01", "2026-02-28"],
    ["a day number a leap February has", "2024-03-01", "2024-03-29", "2024-02-01", "2024-02-29"],
    ["whole April against March's 31 days", "2026-04-01", "2026-04-30", "2026-03-01", "2026-03-31"],
    ["January against December", "2026-01-01", "2026-01-10", "2025-12-01", "2025-12-10"],
    ["Monday to Wednesday: a week before", "2026-03-09", "2026-03-11", "2026-03-02", "2026-03-04"],
    ["a Monday week: a week before", "2026-03-09", "2026-03-15", "2026-03-02", "2026-03-08"],
    ["a week from a Tuesday: the 7 days before", "2026-03-10", "2026-03-16", "2026-03-03", "2026-03-09"],
    ["a month's run not from the 1st: as many days before", "2026-03-02", "2026-03-31", "2026-01-31", "2026-03-01"],
    ["across two months from the 1st", "2026-03-01", "2026-04-05", "2026-01-24", "2026-02-28"],
  ])("%s", (_, start, end, compareStart, compareEnd) => {
    const p = makePeriod(start, end, "all", LATER);
    expect([p.compareStart, p.compareEnd, p.compareUntil]).toEqual([compareStart, compareEnd, undefined]);
  });

  it("cuts a range at 366 days and takes an end before the start as the start", () => {
    expect(makePeriod("2025-01-01", "2026-12-31", "online", LATER)).toMatchObject({ end: "2026-01-01", channel: "online" });
    expect(makePeriod("2026-03-10", "2026-03-01", "all", LATER)).toMatchObject({ end: "2026-03-10", compareStart: "2026-03-03" });
  });

  it("today at 14:30 compares with the same day last week up to 14:30", () => {
    const now = Date.parse("2026-03-10T13:30:00Z"); // 14:30 in Lagos
    const p = makePeriod("2026-03-10", "2026-03-10", "all", now);
    expect(p).toEqual({ start: "2026-03-10", end: "2026-03-10", compareStart: "2026-03-03", compareEnd: "2026-03-03", channel: "all", compareUntil: "2026-03-03T13:30:00.000Z" });
    expect(periodWindows(p)).toEqual({
      from: "2026-03-09T23:00:00.000Z", to: "2026-03-10T23:00:00.000Z", prevFrom: "2026-03-02T23:00:00.000Z", prevTo: "2026-03-03T13:30:00.000Z",
    });
    expect(comparisonLabel(p, now)).toBe("3 Mar by 14:30");
  });

  it("counts days on the shop's clock: half past midnight there is already the next day", () => {
    const early = Date.parse("2026-03-09T23:30:00Z");
    expect(makePeriod("2026-03-10", "2026-03-10", "all", early).compareUntil).toBe("2026-03-02T23:30:00.000Z");
    // A week in late March is 168 hours whatever the computer's zone does that weekend.
    const w = periodWindows(makePeriod("2026-03-23", "2026-03-29", "all", LATER));
    expect([w.from, w.to, w.prevFrom]).toEqual(["2026-03-22T23:00:00.000Z", "2026-03-29T23:00:00.000Z", "2026-03-15T23:00:00.000Z"]);
    expect(presetRange("today", "2026-03-10")).toEqual({ start: "2026-03-10", end: "2026-03-10" });
  });

  it.each([
    ["today", { start: "2026-03-11", end: "2026-03-11" }],
    ["week", { start: "2026-03-09", end: "2026-03-11" }],
    ["month", { start: "2026-03-01", end: "2026-03-11" }],
    ["lastMonth", { start: "2026-02-01", end: "2026-02-28" }],
  ] as const)("preset %s", (id, range) => {
    expect(presetRange(id, "2026-03-11")).toEqual(range);
  });

  it("reads the till's copy only when the whole comparison lies within 88 days", () => {
    const today = "2026-06-30";
    const p = (start: string, end: string) => makePeriod(start, end, "all", LATER);
    expect(isLocalPeriod(p("2026-05-17", "2026-06-29"), today)).toBe(true); // 44 days, comparison from 2 Apr: 89 days back
    expect(isLocalPeriod(p("2026-05-18", "2026-06-30"), today)).toBe(true); // comparison from 4 Apr: 87 days back
    expect(isLocalPeriod(p("2026-03-22", "2026-03-22"), today)).toBe(false); // 100 days ago
    expect(isLocalPeriod(p("2026-04-10", "2026-04-10"), today)).toBe(true); // compared with 3 April, 88 days back
  });
});

describe("trend buckets", () => {
  it("shows one day by hour, up to 62 days by day and 63 by Monday weeks", () => {
    expect(granularityOf("2026-03-10", "2026-03-10")).toBe("hour");
    expect(trendBuckets("2026-03-10", "2026-03-10")).toEqual(Array.from({ length: 24 }, (_, h) => String(h)));
    expect(granularityOf("2026-03-01", "2026-05-01")).toBe("day"); // 62 days
    expect(trendBuckets("2026-03-01", "2026-05-01")).toHaveLength(62);
    expect(granularityOf("2026-03-01", "2026-05-02")).toBe("week"); // 63 days
    // 4 March is a Wednesday: its week is named by the start, the rest by their Mondays.
    expect(trendBuckets("2026-03-04", "2026-03-24", "week")).toEqual(["2026-03-04", "2026-03-09", "2026-03-16", "2026-03-23"]);
  });
});

describe("words and numbers", () => {
  it("names hours, shares, changes, margins and compact numbers", () => {
    expect([0, 1, 11, 12, 13, 23].map(hourText)).toEqual(["12am", "1am", "11am", "12pm", "1pm", "11pm"]);
    expect([shareText(0.124), shareText(0.125), shareText(1)]).toEqual(["12%", "13%", "100%"]);
    expect([percentChange(150, 100), percentChange(50, -100), percentChange(10, 0), percentChange(0, 0)]).toEqual([50, 150, null, null]);
    expect([marginText(marginOf(300, 1100, 100)), marginText(marginOf(0, 100, 100)), marginText(marginOf(5, 0, 0))]).toEqual(["30%", "No cost", "No cost"]);
    expect([compactNumber(1234), compactNumber(1_250_000), compactNumber(950)]).toEqual(["1.2K", "1.3M", "950"]);
  });

  it.each([
    ["2026-03-14", "2026-03-14", undefined, "14 Mar"],
    ["2025-03-14", "2025-03-14", undefined, "14 Mar 2025"],
    ["2026-03-01", "2026-03-15", undefined, "1–15 Mar"],
    ["2026-02-28", "2026-03-03", "09:05", "28 Feb – 3 Mar by 09:05"],
    ["2025-12-29", "2026-01-04", undefined, "29 Dec 2025 – 4 Jan"],
  ])("label of %s..%s", (start, end, by, text) => {
    expect(periodLabel(start, end, "2026-12-01", by)).toBe(text);
  });
});
