import { describe, expect, it } from "vitest";
import { ACTIVITY_COPY, ActivityRules, SessionList, type ActivitySession } from "../../src/staff/activityRules";

const NOW = Date.parse("2026-12-13T12:00:00Z");
const MIN = 60_000;

describe("activity texts", () => {
  it.each<[number, string]>([
    [0, "under a minute"],
    [59, "under a minute"],
    [60, "1m"],
    [3599, "59m"],
    [3600, "1h 00m"],
    [3660 + 5, "1h 01m"],
    [36_000 + 59 * 60, "10h 59m"],
  ])("duration %i → %s", (s, want) => {
    expect(ActivityRules.duration(s)).toBe(want);
  });

  it.each<[string | null, string]>([
    [null, "Never"],
    [new Date(NOW - 90_000).toISOString(), "Active now"],
    [new Date(NOW - 5 * MIN).toISOString(), "5m ago"],
    [new Date(NOW - 61 * MIN).toISOString(), "1h ago"],
    [new Date(NOW - 49 * 60 * MIN).toISOString(), "2d ago"],
  ])("lastSeen %s → %s", (t, want) => {
    expect(ActivityRules.lastSeen(t, NOW)).toBe(want);
  });

  it.each<[string | null, string, string]>([
    [null, "Open", "Open"],
    ["signed_out", "Signed out", "Signed out"],
    ["idle", "Idle", "Idle"],
    ["switched_shop", "Switched shop", ""],
    ["device_removed", "Device removed", "Device removed"],
    ["revoked", "Access revoked", "Access revoked"],
    ["crashed", "Ended", "Ended"],
  ])("end reason %s", (reason, end, note) => {
    expect(ActivityRules.endText(reason)).toBe(end);
    expect(SessionList.note({ end_reason: reason })).toBe(note);
  });

  it.each<[string, string[]]>([
    ["2026-12-13T12:00:00Z", ["2026-12", "2026-11", "2026-10"]],
    // An hour ahead of UTC: the last hour of a month already counts as the next.
    ["2026-12-31T23:30:00Z", ["2027-01", "2026-12", "2026-11"]],
    ["2026-02-10T00:00:00Z", ["2026-02", "2026-01", "2025-12"]],
  ])("months at %s", (now, want) => {
    expect(ActivityRules.months(Date.parse(now))).toEqual(want);
  });

  it("month labels, totals, counts and the copy's plurals", () => {
    expect(ActivityRules.monthLabel("2026-01")).toBe("January 2026");
    expect(ActivityRules.totalSeconds([{ active_seconds: 3600 }, { active_seconds: 120 }, {}])).toBe(3720);
    expect(ActivityRules.countsLine({ user_id: "u", user_name: "A", active_seconds: 0, days: 1, sessions: 3, devices: 1 })).toBe("1 day · 3 sessions · 1 device");
    expect(ACTIVITY_COPY.unusedHint(1, 30)).toBe("1 device hasn't been used for 30 days.");
    expect(ACTIVITY_COPY.unusedHint(2, 30)).toBe("2 devices haven't been used for 30 days.");
    expect(ACTIVITY_COPY.removeUnusedTitle(1)).toBe("Remove 1 unused device?");
    expect(ACTIVITY_COPY.removeUnusedTitle(3)).toBe("Remove 3 unused devices?");
    expect(ACTIVITY_COPY.removed(1)).toBe("1 device removed");
    expect(ACTIVITY_COPY.removeTitle("Till PC")).toBe("Remove Till PC?");
  });
});

const session = (over: Partial<ActivitySession>): ActivitySession => ({
  started_at: "2026-12-13T08:00:00Z", ended_at: null, last_active_at: null, end_reason: null, source: "online",
  user_id: "u1", user_name: "Ada", active_seconds: 0, ...over,
});

describe("session list", () => {
  it("groups consecutive sessions by the local day, labelled Today, Yesterday or the date", () => {
    const list = [
      session({ started_at: "2026-12-13T09:00:00Z" }),
      session({ started_at: "2026-12-13T00:30:00Z" }),
      // 23:30 UTC on the 12th is already the 13th in Lagos (UTC+1).
      session({ started_at: "2026-12-12T23:30:00Z" }),
      session({ started_at: "2026-12-12T08:00:00Z" }),
      session({ started_at: "2026-12-07T08:00:00Z" }),
    ];
    expect(SessionList.days(list, NOW, "Africa/Lagos").map((g) => [g.label, g.sessions.length])).toEqual([
      ["Today", 3], ["Yesterday", 1], ["Mon 7 Dec", 1],
    ]);
    expect(SessionList.days(list, NOW, "UTC").map((g) => [g.label, g.sessions.length])).toEqual([
      ["Today", 2], ["Yesterday", 2], ["Mon 7 Dec", 1],
    ]);
  });

  it.each<[Partial<ActivitySession>, string]>([
    [{ ended_at: "2026-12-13T09:30:00Z" }, "09:00 – 10:30"],
    [{ last_active_at: "2026-12-13T08:15:00Z" }, "09:00 – 09:15"],
    [{ ended_at: "2026-12-13T09:30:00Z", source: "offline_upload" }, "09:00 – 10:30 · logged offline"],
    [{}, "09:00"],
  ])("span %j", (over, want) => {
    expect(SessionList.span(session(over), "Africa/Lagos")).toBe(want);
  });

  it("people sharing a name are told apart by their active time; missing names read Unnamed", () => {
    const labels = SessionList.personLabels([
      session({ user_id: "u1", user_name: "Ada", active_seconds: 600 }),
      session({ user_id: "u2", user_name: "Ada", active_seconds: 4000 }),
      session({ user_id: "u1", user_name: "Ada", active_seconds: 120 }),
      session({ user_id: "u3", user_name: "Bayo", active_seconds: 60 }),
      session({ user_id: "u4", user_name: null, active_seconds: 60 }),
    ]);
    expect(labels).toEqual({ u1: "Ada · 12m", u2: "Ada · 1h 06m", u3: "Bayo", u4: "Unnamed" });
  });
});
