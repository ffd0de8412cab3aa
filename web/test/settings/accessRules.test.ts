// Who may use the shop when: the staff access editor's rows, how the start-up data's access hours
// gate a member with them, and which hub cards and save buttons a person gets.
import { describe, expect, it } from "vitest";
import { mayUseShopNow, shopHoursNow, type ExceptionRow, type StaffAccess } from "../../src/app/startupRules";
import { amountRefusal, parseAmount } from "../../src/settings/cashAlertRules";
import { settingsSubtitle, visibleSettingGroups } from "../../src/settings/settingsSections";
import { accessFields, accessText, editorOf, type AccessEditor } from "../../src/settings/staffAccessRules";

const at = (hhmm: string) => new Date(`2026-12-14T${hhmm}:00`);

describe("staff access editor", () => {
  it.each<[AccessEditor, ReturnType<typeof accessFields> | string]>([
    [{ type: "24_hours", starts_at: "08:00", ends_at: "20:00" }, { type: "specific", is_24_hours: true, starts_at: null, ends_at: null }],
    [{ type: "specific", starts_at: "09:00", ends_at: "17:00" }, { type: "specific", is_24_hours: false, starts_at: "09:00", ends_at: "17:00" }],
    [{ type: "shop_scoped", starts_at: "09:00", ends_at: "17:00" }, { type: "shop_scoped", is_24_hours: false, starts_at: null, ends_at: null }],
    [{ type: "specific", starts_at: "", ends_at: "17:00" }, "Start and end times are required for specific hours."],
    [{ type: "specific", starts_at: "17:00", ends_at: "17:00" }, "End time must be later than start time."],
    [{ type: "specific", starts_at: "17:00", ends_at: "09:00" }, "End time must be later than start time."],
  ])("%j is saved as %j", (editor, expected) => {
    if (typeof expected === "string") expect(() => accessFields(editor)).toThrow(expected);
    else expect(accessFields(editor)).toEqual(expected);
  });

  it("opens a row as 24 hours when it says so, with 08:00 and 20:00 when it has no times, and lists it in words", () => {
    expect(editorOf({ type: "specific", is_24_hours: true, starts_at: null, ends_at: null })).toEqual({ type: "24_hours", starts_at: "08:00", ends_at: "20:00" });
    expect(editorOf({ type: "specific", is_24_hours: false, starts_at: "09:30:00", ends_at: "18:00:00" })).toEqual({ type: "specific", starts_at: "09:30", ends_at: "18:00" });
    expect(accessText({ type: "specific", is_24_hours: false, starts_at: "09:30", ends_at: "18:00" })).toBe("09:30–18:00");
    expect(accessText({ type: "specific", is_24_hours: true, starts_at: null, ends_at: null })).toBe("24 hr access");
    expect(accessText({ type: "shop_scoped", is_24_hours: false, starts_at: null, ends_at: null })).toBe("Shop hours");
  });
});

describe("how saved access hours gate a member at start-up", () => {
  const saved = (editor: AccessEditor): StaffAccess => accessFields(editor);
  const monday = { opens_at: "08:00", closes_at: "17:00", is_closed: 0 };
  const closedToday: ExceptionRow = { type: "closed", starts_at: "2026-12-14T00:00:00.000Z", ends_at: "2026-12-14T23:59:59.999Z", opens_at: null, closes_at: null };
  const shortDay: ExceptionRow = { type: "custom_hours", starts_at: "2026-12-14", ends_at: "2026-12-14", opens_at: "10:00", closes_at: "12:00" };
  const shopScoped = (exceptions: ExceptionRow[], now: Date) => {
    const hours = shopHoursNow(monday, exceptions, now);
    return { ...saved({ type: "shop_scoped", starts_at: "", ends_at: "" }), starts_at: hours?.starts_at ?? null, ends_at: hours?.ends_at ?? null };
  };

  it.each<[string, () => StaffAccess, string, boolean]>([
    ["24 hours, at night", () => saved({ type: "24_hours", starts_at: "", ends_at: "" }), "03:00", true],
    ["a window 09:00-17:00, at its end", () => saved({ type: "specific", starts_at: "09:00", ends_at: "17:00" }), "17:00", true],
    ["a window 09:00-17:00, a minute after", () => saved({ type: "specific", starts_at: "09:00", ends_at: "17:00" }), "17:01", false],
    ["a window 09:00-17:00, before it", () => saved({ type: "specific", starts_at: "09:00", ends_at: "17:00" }), "08:59", false],
    ["shop hours on a normal day", () => shopScoped([], at("12:00")), "12:00", true],
    ["shop hours on a day closed by an exception", () => shopScoped([closedToday], at("12:00")), "12:00", false],
    ["shop hours on a short day, after it closes", () => shopScoped([shortDay], at("13:00")), "13:00", false],
    ["shop hours on a short day, within it", () => shopScoped([shortDay], at("11:00")), "11:00", true],
  ])("%s", (_n, access, time, may) => {
    expect(mayUseShopNow(false, access(), at(time))).toBe(may);
  });

  it("the owner is let in whatever the hours say", () => {
    expect(mayUseShopNow(true, shopScoped([closedToday], at("12:00")), at("12:00"))).toBe(true);
  });
});

describe("settings hub", () => {
  const desktop = { desktop: true, till: false };
  const browser = { desktop: false, till: false };
  const cards = (groups: ReturnType<typeof visibleSettingGroups>) => groups.map((g) => [g.title, g.cards.map((c) => c.title)]);

  it("the owner on the desktop sees every group, the destructive card last, and the cash card only behind its switch", () => {
    const groups = visibleSettingGroups({ masks: {}, place: desktop, isOwner: true });
    expect(cards(groups)).toEqual([
      ["Store", ["Receipt Designer", "Tax", "Currency", "Pricing", "Removing items", "Order emails"]],
      ["Hardware", ["Printer", "Customer Display", "Price Checker"]],
      ["Data", ["Storage"]],
      ["Operations", ["Shop Hours", "Trusted Devices"]],
      ["Ownership", ["Hand over shop", "Delete shop"]],
    ]);
    expect(groups.at(-1)!.cards.at(-1)).toMatchObject({ section: "deleteShop", destructive: true });
    expect(visibleSettingGroups({ masks: {}, place: desktop, isOwner: true, cashCounts: true })[0]!.cards.map((c) => c.section)).toContain("cashSettings");
  });

  it("a manager sees what the role's rights open, no owner cards, and in a browser no desktop cards; empty groups go", () => {
    const manager = { store_settings: 1 | 4, staff: 0 };
    expect(cards(visibleSettingGroups({ masks: manager, place: browser, isOwner: false }))).toEqual([
      ["Store", ["Receipt Designer", "Tax", "Currency", "Pricing", "Removing items", "Order emails"]],
      ["Hardware", ["Price Checker"]],
      ["Operations", ["Shop Hours"]],
    ]);
    // A cashier on the till: only the cards open to anyone.
    expect(cards(visibleSettingGroups({ masks: { sales: 3 }, place: desktop, isOwner: false }))).toEqual([
      ["Hardware", ["Printer", "Customer Display"]],
      ["Data", ["Storage"]],
    ]);
  });

  it("the subtitle is the shop's for the owner or a reader of settings, else the till's", () => {
    expect(settingsSubtitle(true, {})).toBe("Manage your store preferences");
    expect(settingsSubtitle(false, { store_settings: 1 })).toBe("Manage your store preferences");
    expect(settingsSubtitle(false, { store_settings: 4 })).toBe("Set up the printer and screens on this till");
  });
});

describe("cash shortage amount", () => {
  // The field keeps what was typed; text that is no amount is refused with its sentence, where a third
  // decimal or a fourteenth digit was once dropped from the field without a word.
  it.each<[string, number | null, string | null]>([
    ["1,500.50", 1500.5, null],
    [" 20 ", 20, null],
    [".5", 0.5, null],
    ["5.", 5, null],
    ["0", 0, null],
    ["1234567890123", 1234567890123, null],
    ["", null, null],
    [".", null, "Enter an amount of 0 or more."],
    ["12a3", null, "Enter an amount of 0 or more."],
    ["1.2.3", null, "Enter an amount of 0 or more."],
    ["-3", null, "Enter an amount of 0 or more."],
    ["1.234", null, "Use at most 2 decimals."],
    ["12345678901234", null, "Use at most 13 digits before the point."],
    ["1,5", null, "Enter an amount of 0 or more."],
    ["1 500", null, "Enter an amount of 0 or more."],
  ])("%j reads as %j, refused with %j", (text, amount, said) => {
    expect(parseAmount(text)).toBe(amount);
    expect(amountRefusal(text)).toBe(said);
  });
});
