// The rules of the dashboard's start-up data that need no database: a role's masks as the screens
// test them, today's access hours and whether they let the person in now, and the selected location.

export interface PermissionSetup {
  actions_mask: number;
  view_own_records: boolean;
  read_window_hours: number | null;
}

export interface StaffAccess {
  type: string;
  starts_at: string | null;
  ends_at: string | null;
  is_24_hours: boolean;
}

export interface OpeningRow {
  opens_at: string;
  closes_at: string;
  is_closed?: unknown;
}

export interface ExceptionRow {
  type: string;
  starts_at: string;
  ends_at: string;
  opens_at: string | null;
  closes_at: string | null;
}

/** A resource's mask as the screens test it: own-records or a read window imply reading. */
export function effectiveMask(p: PermissionSetup): number {
  const mask = Math.trunc(Number(p.actions_mask) || 0);
  if ((mask & 1) === 0 && (p.view_own_records || p.read_window_hours !== null)) return mask + 1;
  return mask;
}

/** True for true, "true" and 1 as the local tables store flags. */
export const truthy = (v: unknown): boolean => v === true || v === "true" || v === 1 || v === "1";

/**
 * The shop's hours on `now`'s day: the weekday's row, overridden by the latest exception that covers
 * now (closed: no hours; custom hours: its own times). Exceptions are given newest first.
 */
export function shopHoursNow(today: OpeningRow | null, exceptions: ExceptionRow[], now: Date): { starts_at: string; ends_at: string } | null {
  const covering = exceptions.find((e) => covers(e, now));
  if (covering) {
    if (covering.type === "custom_hours" && covering.opens_at && covering.closes_at) return { starts_at: covering.opens_at, ends_at: covering.closes_at };
    return null;
  }
  if (!today || truthy(today.is_closed)) return null;
  return { starts_at: today.opens_at, ends_at: today.closes_at };
}

const DAY_ONLY = /^\d{4}-\d{2}-\d{2}$/;
const localDay = (d: Date) =>
  `${d.getFullYear()}-${String(d.getMonth() + 1).padStart(2, "0")}-${String(d.getDate()).padStart(2, "0")}`;

/** Whether an exception covers `now`: plain dates count whole local days, times count to the millisecond. */
function covers(e: ExceptionRow, now: Date): boolean {
  const start = DAY_ONLY.test(e.starts_at) ? e.starts_at <= localDay(now) : Date.parse(e.starts_at) <= now.getTime();
  const end = DAY_ONLY.test(e.ends_at) ? localDay(now) <= e.ends_at : now.getTime() <= Date.parse(e.ends_at);
  return start && end;
}

const minutes = (hhmm: string | null): number | null => {
  const m = /^(\d{1,2}):(\d{2})/.exec(hhmm ?? "");
  return m ? Number(m[1]) * 60 + Number(m[2]) : null;
};

/** Whether the person may use the shop at `now` (local clock): the owner, 24 hours, or within the hours, both ends inclusive. */
export function mayUseShopNow(isOwner: boolean, access: StaffAccess, now: Date): boolean {
  if (isOwner || access.is_24_hours) return true;
  const from = minutes(access.starts_at);
  const to = minutes(access.ends_at);
  if (from === null || to === null) return false;
  const at = now.getHours() * 60 + now.getMinutes();
  return from <= at && at <= to;
}

/** The location to select: the remembered one while the person still works there, else the first. */
export function chooseLocation(locations: Array<{ id: string }>, remembered: string | null): string | null {
  if (remembered && locations.some((l) => l.id === remembered)) return remembered;
  return locations[0]?.id ?? null;
}
