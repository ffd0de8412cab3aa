// The shop day's edges: either side of midnight, the days clocks change, and a zone that skips midnight.
import { describe, expect, it } from "vitest";
import { shopDayKey, shopDayRange } from "../../src/selling/shopDay";

const at = (iso: string) => Date.parse(iso);

describe("shop day", () => {
  it.each([
    // zone, instant, expected range (from, to)
    ["Africa/Lagos", "2026-12-13T22:59:59.999Z", "2026-12-12T23:00:00.000Z", "2026-12-13T23:00:00.000Z"],
    ["Africa/Lagos", "2026-12-13T23:00:00.000Z", "2026-12-13T23:00:00.000Z", "2026-12-14T23:00:00.000Z"],
    ["UTC", "2026-12-31T23:59:59.999Z", "2026-12-31T00:00:00.000Z", "2027-01-01T00:00:00.000Z"],
    // London springs forward on 29 March: a 23-hour day.
    ["Europe/London", "2026-03-29T12:00:00.000Z", "2026-03-29T00:00:00.000Z", "2026-03-29T23:00:00.000Z"],
    // ... and falls back on 25 October: a 25-hour day whose repeated hour belongs to it.
    ["Europe/London", "2026-10-25T00:30:00.000Z", "2026-10-24T23:00:00.000Z", "2026-10-26T00:00:00.000Z"],
    ["Europe/London", "2026-10-25T01:30:00.000Z", "2026-10-24T23:00:00.000Z", "2026-10-26T00:00:00.000Z"],
    ["Europe/London", "2026-10-25T23:59:59.000Z", "2026-10-24T23:00:00.000Z", "2026-10-26T00:00:00.000Z"],
    // Santiago's clocks jump from 00:00 to 01:00 on 6 September: that day starts at 01:00 local.
    ["America/Santiago", "2026-09-06T12:00:00.000Z", "2026-09-06T04:00:00.000Z", "2026-09-07T03:00:00.000Z"],
    ["America/Santiago", "2026-09-06T03:59:59.000Z", "2026-09-05T04:00:00.000Z", "2026-09-06T04:00:00.000Z"],
  ])("%s at %s runs %s to %s", (zone, instant, from, to) => {
    expect(shopDayRange(at(instant), zone)).toEqual({ from, to });
  });

  it("days before and after, across a clock change, and the day's key", () => {
    const noon = at("2026-03-30T12:00:00.000Z");
    expect(shopDayRange(noon, "Europe/London", -1)).toEqual({ from: "2026-03-29T00:00:00.000Z", to: "2026-03-29T23:00:00.000Z" });
    expect(shopDayRange(noon, "Europe/London", 2).from).toBe("2026-03-31T23:00:00.000Z");
    expect(shopDayRange(at("2026-12-31T12:00:00.000Z"), "Africa/Lagos", 1).from).toBe("2026-12-31T23:00:00.000Z");
    expect(shopDayKey(at("2026-12-31T23:30:00.000Z"), "Africa/Lagos")).toBe("2027-01-01");
    expect(shopDayKey(at("2026-12-31T23:30:00.000Z"), "UTC")).toBe("2026-12-31");
  });
});
