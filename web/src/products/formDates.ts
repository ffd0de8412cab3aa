// Days of the product form (expiry dates): year-month-day texts in local time. Pure apart from "today".
import { EXPIRING_SOON_DAYS } from "./formTypes";

const DAY = /^(\d{4})-(\d{2})-(\d{2})$/;
const DAY_MS = 86_400_000;

export type ExpiryStatus = "expired" | "soon" | "ok" | "none";

function parts(text: string | null | undefined): [number, number, number] | null {
  const m = DAY.exec(String(text ?? ""));
  if (!m) return null;
  const [y, mo, d] = [Number(m[1]), Number(m[2]), Number(m[3])];
  const probe = new Date(Date.UTC(y, mo - 1, d));
  // 2025-02-30 rolls over into March: not a real day.
  if (probe.getUTCFullYear() !== y || probe.getUTCMonth() !== mo - 1 || probe.getUTCDate() !== d) return null;
  return [y, mo, d];
}

const pad = (n: number, w = 2) => String(n).padStart(w, "0");

function utcMidnight(day: string): number | null {
  const p = parts(day);
  return p ? Date.UTC(p[0], p[1] - 1, p[2]) : null;
}

export const FormDates = {
  isDay: (text: string | null | undefined): boolean => parts(text) !== null,
  /** The local day of a moment. */
  dayOf: (at: Date): string => `${pad(at.getFullYear(), 4)}-${pad(at.getMonth() + 1)}-${pad(at.getDate())}`,
  /** Whole days from `from` to `to`, counted on UTC midnights; null when either is not a day. */
  daysBetween(from: string, to: string): number | null {
    const a = utcMidnight(from);
    const b = utcMidnight(to);
    return a === null || b === null ? null : Math.round((b - a) / DAY_MS);
  },
  expiryStatus(day: string | null | undefined, now: Date = new Date()): ExpiryStatus {
    if (!day || !parts(day)) return "none";
    const left = FormDates.daysBetween(FormDates.dayOf(now), day)!;
    if (left < 0) return "expired";
    return left <= EXPIRING_SOON_DAYS ? "soon" : "ok";
  },
};
