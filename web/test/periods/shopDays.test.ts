import { describe, expect, it } from "vitest";
import { ShopDays } from "../../src/periods/shopDays";

describe("shop days", () => {
  it.each([
    ["2024-02-28", 1, "2024-02-29"],
    ["2024-02-29", 1, "2024-03-01"],
    ["2023-02-28", 1, "2023-03-01"],
    ["2026-01-01", -1, "2025-12-31"],
    ["2026-03-29", 1, "2026-03-30"], // a clock change in Europe counts as one day
  ])("%s plus %i is %s", (day, n, want) => expect(ShopDays.addDays(day, n)).toBe(want));

  it("counts spans, weekdays, Mondays and month ends on the calendar", () => {
    expect(ShopDays.span("2026-03-01", "2026-03-31")).toBe(31);
    expect(ShopDays.span("2026-12-14", "2026-12-14")).toBe(1);
    expect(ShopDays.weekday("2026-12-13")).toBe(0);
    expect(ShopDays.monday("2026-12-13")).toBe("2026-12-07");
    expect(ShopDays.monday("2026-12-14")).toBe("2026-12-14");
    expect(ShopDays.endOfMonth("2024-02-10")).toBe("2024-02-29");
    expect(ShopDays.endOfMonth("2026-12-01")).toBe("2026-12-31");
    expect(() => ShopDays.addDays("2026-02-30", 1)).toThrow();
  });

  it("bounds a day by the shop's local midnights", () => {
    expect(ShopDays.bound("2026-12-14", "Africa/Lagos")).toBe("2026-12-13T23:00:00.000Z");
    expect(ShopDays.range("2026-12-14", "2026-12-14", "UTC")).toEqual({ from: "2026-12-14T00:00:00.000Z", to: "2026-12-15T00:00:00.000Z" });
    // The first hour after midnight in Lagos is already the next shop day there.
    expect(ShopDays.today(Date.parse("2026-12-13T23:30:00Z"), "Africa/Lagos")).toBe("2026-12-14");
    expect(ShopDays.clock(Date.parse("2026-12-13T23:30:00Z"), "Africa/Lagos")).toBe("00:30");
  });

  it("answers locally back to 88 days before today", () => {
    expect(ShopDays.isLocal(ShopDays.addDays("2026-12-14", -88), "2026-12-14")).toBe(true);
    expect(ShopDays.isLocal(ShopDays.addDays("2026-12-14", -89), "2026-12-14")).toBe(false);
  });
});
