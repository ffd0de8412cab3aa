import { describe, expect, it } from "vitest";
import { comparisonWindow, defaultFilters, SalesLogHelpers, SalesLogRange } from "../../src/salesLog/salesLogRules";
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
