// The shop's weekly hours and its special days as the hours screen edits them: which days a save
// sends, and the checks a special day must pass, in the order a person meets them. Pure.
import { AppError } from "../api/errors";

export const SHOP_HOURS_DAY_NAMES = ["Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"] as const;
export const MAX_SPECIAL_DAYS = 20;
export const DEFAULT_OPENS = "08:00";
export const DEFAULT_CLOSES = "20:00";

export const HOURS_TEXTS = {
  hoursSaved: "Shop hours updated successfully",
  daysSaved: "Shop exceptions updated successfully",
  dayDeleted: "Shop exception deleted successfully",
  tooMany: "You can only have up to 20 exceptions. Remove or edit existing exceptions to add a new one.",
  endBeforeStart: "End date must be on or after the start date.",
  sameRange: "An exception with the same date range already exists.",
  sameReason: "An exception with the same reason already exists.",
  timesRequired: "Opening and closing times are required for custom hours.",
  closesAfterOpens: "Closing time must be later than opening time.",
  reasonRequired: "Reason is required",
  reasonTooLong: "Reason must be 100 characters or less",
  startRequired: "Start date is required",
  endRequired: "End date is required",
  getHoursFailed: "Couldn't load the shop's hours",
  saveHoursFailed: "Couldn't save the shop's hours",
  getDaysFailed: "Couldn't load the shop's exceptions",
  saveDaysFailed: "Couldn't save the exception",
  deleteFailed: "Couldn't delete the exception",
  noDays: "No exceptions, your shop follows the weekly schedule year-round",
  deleteAsk: "This will permanently remove this exception from your schedule.",
} as const;

/** One day of the weekly schedule as the editor holds it. */
export interface DayHours {
  day: number;
  enabled: boolean;
  opens_at: string;
  closes_at: string;
}

/** One day as the server keeps it. */
export interface StoredDayHours {
  day_of_week: number;
  opens_at: string;
  closes_at: string;
  is_closed: boolean;
}

export type SpecialDayType = "closed" | "custom_hours";

export interface SpecialDay {
  id: string;
  reason: string;
  starts_at: string;
  ends_at: string;
  type: SpecialDayType;
  opens_at: string | null;
  closes_at: string | null;
}

const invalid = (message: string): never => {
  throw new AppError(message, "INVALID_REQUEST");
};

const hhmm = (v: unknown, fallback: string): string => (typeof v === "string" && /^\d{2}:\d{2}/.test(v) ? v.slice(0, 5) : fallback);
const truthy = (v: unknown) => v === true || v === 1 || v === "true" || v === "1";

/** The seven days from the server's rows; a day it has no row for starts open at the default times. */
export function weekFromRows(rows: ReadonlyArray<Record<string, unknown>>): DayHours[] {
  return SHOP_HOURS_DAY_NAMES.map((_, day) => {
    const r = rows.find((x) => Number(x.day_of_week) === day);
    if (!r) return { day, enabled: true, opens_at: DEFAULT_OPENS, closes_at: DEFAULT_CLOSES };
    return { day, enabled: !truthy(r.is_closed), opens_at: hhmm(r.opens_at, DEFAULT_OPENS), closes_at: hhmm(r.closes_at, DEFAULT_CLOSES) };
  });
}

/**
 * The days to send: only those whose edited values differ from the loaded ones. An open day that
 * closes at or before it opens is refused, since the access check reads it as never open.
 */
export function changedDays(loaded: readonly DayHours[], edited: readonly DayHours[]): StoredDayHours[] {
  const out: StoredDayHours[] = [];
  for (const e of edited) {
    const l = loaded.find((x) => x.day === e.day);
    if (l && l.enabled === e.enabled && l.opens_at === e.opens_at && l.closes_at === e.closes_at) continue;
    if (e.enabled && e.closes_at <= e.opens_at) invalid(`${SHOP_HOURS_DAY_NAMES[e.day]}: ${HOURS_TEXTS.closesAfterOpens}`);
    out.push({ day_of_week: e.day, opens_at: e.opens_at, closes_at: e.closes_at, is_closed: !e.enabled });
  }
  return out;
}

/** The special-day form as a person fills it. */
export interface SpecialDayForm {
  id: string | null;
  reason: string;
  startDate: string;
  endDate: string;
  type: SpecialDayType;
  opens_at: string;
  closes_at: string;
}

/** A new form: today to today, custom hours, 08:00 to 20:00. */
export function newSpecialDayForm(today: string): SpecialDayForm {
  return { id: null, reason: "", startDate: today, endDate: today, type: "custom_hours", opens_at: DEFAULT_OPENS, closes_at: DEFAULT_CLOSES };
}

export function formOf(day: SpecialDay): SpecialDayForm {
  return {
    id: day.id, reason: day.reason, startDate: day.starts_at.slice(0, 10), endDate: day.ends_at.slice(0, 10), type: day.type,
    opens_at: day.opens_at ?? DEFAULT_OPENS, closes_at: day.closes_at ?? DEFAULT_CLOSES,
  };
}

/** The form's own field checks; null when they pass. */
export function formFieldError(form: SpecialDayForm): string | null {
  const reason = form.reason.trim();
  if (reason === "") return HOURS_TEXTS.reasonRequired;
  if (reason.length > 100) return HOURS_TEXTS.reasonTooLong;
  if (!form.startDate) return HOURS_TEXTS.startRequired;
  if (!form.endDate) return HOURS_TEXTS.endRequired;
  return null;
}

const utcDate = (iso: string) => new Date(iso).toISOString().slice(0, 10);

/**
 * The special day to save, checked against the others in the order the screen reports them (code
 * `INVALID_REQUEST`). Dates are whole days: the start at midnight UTC, the end at the day's last
 * millisecond, so a one-day exception covers the whole day.
 */
export function checkSpecialDay(form: SpecialDayForm, existing: readonly SpecialDay[], newId: () => string): SpecialDay {
  if (form.id === null && existing.length >= MAX_SPECIAL_DAYS) invalid(HOURS_TEXTS.tooMany);
  const starts_at = new Date(`${form.startDate}T00:00:00.000Z`).toISOString();
  const ends_at = new Date(`${form.endDate}T23:59:59.999Z`).toISOString();
  if (form.endDate < form.startDate) invalid(HOURS_TEXTS.endBeforeStart);
  const others = existing.filter((d) => d.id !== form.id);
  if (others.some((d) => utcDate(d.starts_at) === form.startDate && utcDate(d.ends_at) === form.endDate)) invalid(HOURS_TEXTS.sameRange);
  const reason = form.reason.trim();
  if (others.some((d) => d.reason.trim().toLowerCase() === reason.toLowerCase())) invalid(HOURS_TEXTS.sameReason);
  let opens_at: string | null = null;
  let closes_at: string | null = null;
  if (form.type === "custom_hours") {
    if (!form.opens_at || !form.closes_at) invalid(HOURS_TEXTS.timesRequired);
    if (form.closes_at <= form.opens_at) invalid(HOURS_TEXTS.closesAfterOpens);
    opens_at = form.opens_at;
    closes_at = form.closes_at;
  }
  return { id: form.id ?? newId(), reason, starts_at, ends_at, type: form.type, opens_at, closes_at };
}

/** The list after a save: the saved day first, any older copy of it gone. */
export function withSaved(list: readonly SpecialDay[], saved: SpecialDay): SpecialDay[] {
  return [saved, ...list.filter((d) => d.id !== saved.id)];
}

/** How a special day's hours read in the list. */
export function specialDayHoursText(day: SpecialDay): string {
  return day.type === "closed" ? "Closed" : `${day.opens_at ?? ""} – ${day.closes_at ?? ""}`;
}

export function specialDayFromRow(r: Record<string, unknown>): SpecialDay {
  return {
    id: String(r.id), reason: typeof r.reason === "string" ? r.reason : "", starts_at: String(r.starts_at), ends_at: String(r.ends_at),
    type: r.type === "closed" ? "closed" : "custom_hours",
    opens_at: typeof r.opens_at === "string" ? r.opens_at.slice(0, 5) : null, closes_at: typeof r.closes_at === "string" ? r.closes_at.slice(0, 5) : null,
  };
}
