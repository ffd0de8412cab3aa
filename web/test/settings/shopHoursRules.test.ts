// Opening hours and special days: which days a save sends, and the checks a special day must pass.
import { describe, expect, it } from "vitest";
import {
  changedDays, checkSpecialDay, formFieldError, newSpecialDayForm, weekFromRows, withSaved, type SpecialDay, type SpecialDayForm,
} from "../../src/settings/shopHoursRules";

const week = weekFromRows([
  { day_of_week: 0, opens_at: "10:00:00", closes_at: "16:00:00", is_closed: 1 },
  { day_of_week: 1, opens_at: "08:00", closes_at: "18:00", is_closed: 0 },
]);

const day = (n: number, patch: Partial<SpecialDay> = {}): SpecialDay => ({
  id: `d${n}`, reason: `Day ${n}`, starts_at: `2026-01-${String(n).padStart(2, "0")}T00:00:00.000Z`,
  ends_at: `2026-01-${String(n).padStart(2, "0")}T23:59:59.999Z`, type: "closed", opens_at: null, closes_at: null, ...patch,
});
const form = (patch: Partial<SpecialDayForm> = {}): SpecialDayForm => ({ ...newSpecialDayForm("2026-12-25"), reason: "Christmas Day", ...patch });
const ids = () => "new-id";

describe("weekly hours", () => {
  it("reads seven days from the server's rows; a day without a row starts open 08:00 to 20:00", () => {
    expect(week).toHaveLength(7);
    expect(week[0]).toEqual({ day: 0, enabled: false, opens_at: "10:00", closes_at: "16:00" });
    expect(week[1]).toEqual({ day: 1, enabled: true, opens_at: "08:00", closes_at: "18:00" });
    expect(week[6]).toEqual({ day: 6, enabled: true, opens_at: "08:00", closes_at: "20:00" });
  });

  it("a save after changing only Monday sends Monday alone, is_closed the opposite of the switch", () => {
    const edited = week.map((d) => (d.day === 1 ? { ...d, closes_at: "19:30" } : d));
    expect(changedDays(week, edited)).toEqual([{ day_of_week: 1, opens_at: "08:00", closes_at: "19:30", is_closed: false }]);
    expect(changedDays(week, week)).toEqual([]);
    const closedMonday = week.map((d) => (d.day === 1 ? { ...d, enabled: false } : d));
    expect(changedDays(week, closedMonday)).toEqual([{ day_of_week: 1, opens_at: "08:00", closes_at: "18:00", is_closed: true }]);
  });

  it.each([["closing before opening", "07:00"], ["closing at opening", "08:00"]])("refuses an open day %s", (_n, closes) => {
    const edited = week.map((d) => (d.day === 1 ? { ...d, closes_at: closes } : d));
    expect(() => changedDays(week, edited)).toThrow(expect.objectContaining({ code: "INVALID_REQUEST", message: "Monday: Closing time must be later than opening time." }));
    // A closed day's times do not matter.
    expect(() => changedDays(week, edited.map((d) => (d.day === 1 ? { ...d, enabled: false } : d)))).not.toThrow();
  });
});

describe("special days", () => {
  const twenty = Array.from({ length: 20 }, (_, i) => day(i + 1));

  it.each<[string, SpecialDayForm, SpecialDay[], string]>([
    ["a 21st", form(), twenty, "You can only have up to 20 exceptions. Remove or edit existing exceptions to add a new one."],
    ["an end before the start", form({ startDate: "2026-12-26", endDate: "2026-12-25" }), [], "End date must be on or after the start date."],
    ["the same dates as another", form({ startDate: "2026-01-03", endDate: "2026-01-03" }), [day(3)], "An exception with the same date range already exists."],
    ["the same reason as another", form({ reason: " day 3 " }), [day(3)], "An exception with the same reason already exists."],
    ["custom hours without a time", form({ opens_at: "" }), [], "Opening and closing times are required for custom hours."],
    ["custom hours closing at opening", form({ opens_at: "09:00", closes_at: "09:00" }), [], "Closing time must be later than opening time."],
    ["custom hours closing before opening", form({ opens_at: "09:00", closes_at: "08:59" }), [], "Closing time must be later than opening time."],
  ])("refuses %s", (_n, f, existing, message) => {
    expect(() => checkSpecialDay(f, existing, ids)).toThrow(expect.objectContaining({ code: "INVALID_REQUEST", message }));
  });

  it("the limit is checked first: a 21st with an end before its start is refused for the count", () => {
    expect(() => checkSpecialDay(form({ startDate: "2026-12-26" }), twenty, ids)).toThrow("You can only have up to 20 exceptions");
  });

  it("editing one of 20 keeps its id and may keep its own dates and reason", () => {
    const edited = checkSpecialDay({ id: "d3", reason: "Day 3", startDate: "2026-01-03", endDate: "2026-01-03", type: "custom_hours", opens_at: "10:00", closes_at: "14:00" }, twenty, ids);
    expect(edited).toEqual({ id: "d3", reason: "Day 3", starts_at: "2026-01-03T00:00:00.000Z", ends_at: "2026-01-03T23:59:59.999Z", type: "custom_hours", opens_at: "10:00", closes_at: "14:00" });
  });

  it("a closed day carries no times and a new one gets a new id; the saved day goes first without its old copy", () => {
    const saved = checkSpecialDay(form({ type: "closed" }), [day(1)], ids);
    expect(saved).toMatchObject({ id: "new-id", type: "closed", opens_at: null, closes_at: null, reason: "Christmas Day" });
    expect(withSaved([day(1), day(2)], { ...day(2), reason: "Moved" }).map((d) => [d.id, d.reason])).toEqual([["d2", "Moved"], ["d1", "Day 1"]]);
  });

  it.each<[Partial<SpecialDayForm>, string | null]>([
    [{ reason: "   " }, "Reason is required"],
    [{ reason: "x".repeat(101) }, "Reason must be 100 characters or less"],
    [{ reason: "x".repeat(100) }, null],
    [{ startDate: "" }, "Start date is required"],
    [{ endDate: "" }, "End date is required"],
  ])("the form's own check of %j says %j", (patch, message) => {
    expect(formFieldError(form(patch))).toBe(message);
  });

  it("a new form is today to today, custom hours, 08:00 to 20:00", () => {
    expect(newSpecialDayForm("2026-05-01")).toEqual({ id: null, reason: "", startDate: "2026-05-01", endDate: "2026-05-01", type: "custom_hours", opens_at: "08:00", closes_at: "20:00" });
  });
});
