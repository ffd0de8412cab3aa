// Shared-device selling: constants, texts and the pure rules of the picker, the idle lock, the
// resumable turn and a till's time window. Times are milliseconds since the epoch, passed in.
import { firstName } from "./pinWords";
import type { PinPerson } from "./pinRules";
import type { TurnStamp } from "../sync/outboxTurn";

export const SELLING_IDLE_DEFAULT = 5;
export const SELLING_IDLE_OPTIONS: ReadonlyArray<{ minutes: number; label: string }> = [
  { minutes: 2, label: "2 min" },
  { minutes: 5, label: "5 min" },
  { minutes: 10, label: "10 min" },
  { minutes: 0, label: "Never" },
];
export const SELLING_RESUME_KEY = "brenvik.selling.turn";
export const SELLING_RESUME_TOUCH_MS = 15_000;
export const SELLING_IDLE_CHECK_MS = 15_000;
export const SELLING_TOUCH_EVENTS = ["pointerdown", "keydown", "wheel"] as const;
export const TILL_PEOPLE_REFRESH_MS = 60_000;
export const OFFLINE_FRESH_MS = 518_400_000;
export const OFFLINE_MISSES = 5;
export const BACKGROUND_RETRY_MS = 30_000;
export const SHIFT_MEMORY_MS = 72_000_000;
export const TIME_SOON_MS = 300_000;
export const SHARED_TILL_KEY = "brenvik.sharedTill";

export const SELLING_COPY = {
  title: "Staff sign-in",
  share: "Use as shared device",
  shareWhy: "Staff sign in with their PIN before they sell, so every sale is recorded under the right person.",
  confirmTitle: "Use as shared device?",
  confirmBody:
    "Staff will sign in with their own PIN before they sell. Only the owner or someone who manages staff can turn it off, from the menu while they're signed in with their PIN.",
  confirmYes: "Turn on",
  stop: "Turn off shared device",
  stopConfirmTitle: "Turn off shared device?",
  stopConfirmBody: "Staff won't need a PIN to sell here any more. You can turn it back on from the menu.",
  lock: "Lock screen",
  lockAfter: "Auto-lock",
  lockAway: "Auto-lock in background",
  shareHint: "Staff sign in with a PIN",
  selling: (name: string) => `${firstName(name)} signed in`,
  notMe: "Switch user",
  ended: (name: string) => `${name}'s shift has ended. Next person, tap your name.`,
  typePin: "Enter your PIN",
  needsPin: "Set your PIN first, then turn on shared device.",
  offline: "Switching users needs an internet connection.",
  offlineFirst: "No internet. Only staff who signed in here with internet this week can sign in now.",
  wrongPin: "That PIN didn't match.",
  needsInternet: "Needs internet",
  nobody: "No staff have a PIN yet. Set PINs in Staff.",
  nobodyHere: "Nobody is on this till yet.",
  nobodyHereHow: "On your phone or computer, open Brenvik web, go to Your tills, and add this till.",
  timeSoon: "5 minutes left on this till",
  timeSoonWhy: "Add more time in Your tills on Brenvik web, or finish up.",
  timeUp: "Your time on this till is up",
  timeUpWhy: "Finish this payment. The till locks when it's done.",
} as const;

export interface SellerPermission {
  resource: string;
  actions_mask: number;
  view_own_records: boolean;
  read_window_hours: number | null;
}

/** The backend's answer to a selling turn. */
export interface TurnAnswer {
  token: string;
  turnId: string;
  userId: string;
  name: string;
  isOwner: boolean;
  role: string;
  permissions: SellerPermission[];
  expiresAt: string;
  allowedUntil?: string | null;
}

export type { TurnStamp };

export interface ResumeRecord {
  shopId: string;
  turn: TurnAnswer;
  stamp: TurnStamp;
  lastTouchAt: number;
}

export function readTurnAnswer(raw: unknown): TurnAnswer | null {
  if (typeof raw !== "object" || raw === null) return null;
  const r = raw as Record<string, unknown>;
  if (typeof r.userId !== "string" || r.userId === "") return null;
  const perms = Array.isArray(r.permissions) ? r.permissions : [];
  return {
    token: typeof r.token === "string" ? r.token : "",
    turnId: typeof r.turnId === "string" ? r.turnId : "",
    userId: r.userId,
    name: typeof r.name === "string" ? r.name : "",
    isOwner: r.isOwner === true,
    role: typeof r.role === "string" ? r.role : "",
    permissions: perms
      .filter((p): p is Record<string, unknown> => typeof p === "object" && p !== null && typeof (p as { resource?: unknown }).resource === "string")
      .map((p) => ({
        resource: String(p.resource),
        actions_mask: Number(p.actions_mask) || 0,
        view_own_records: p.view_own_records === true || p.view_own_records === 1,
        read_window_hours: typeof p.read_window_hours === "number" ? p.read_window_hours : null,
      })),
    expiresAt: typeof r.expiresAt === "string" ? r.expiresAt : "",
    allowedUntil: typeof r.allowedUntil === "string" && r.allowedUntil !== "" ? r.allowedUntil : null,
  };
}

const time = (iso: string | null | undefined): number | null => {
  if (!iso) return null;
  const t = Date.parse(iso);
  return Number.isNaN(t) ? null : t;
};

export const SellingRules = {
  canShare: (isOwner: boolean, mayManageStaff: boolean): boolean => isOwner || mayManageStaff,

  onTill(people: PinPerson[], isTill: boolean, now: number): PinPerson[] {
    if (!isTill) return people;
    return people.filter((p) => {
      if (!p.hasPin) return false;
      if (p.allowedUntil === null) return true;
      const t = time(p.allowedUntil);
      return t !== null && t > now;
    });
  },

  timeLeft(until: string | null | undefined, now: number): { warnIn: number; upIn: number } | null {
    const t = time(until);
    if (t === null) return null;
    const remaining = t - now;
    return { warnIn: Math.max(0, remaining - TIME_SOON_MS), upIn: Math.max(0, remaining) };
  },

  isIdle: (lastTouch: number, now: number, minutes: number, minuteMs = 60_000): boolean => minutes > 0 && now - lastTouch >= minuteMs * minutes,

  canResume(saved: ResumeRecord | null, shopId: string, now: number, minutes: number): boolean {
    if (!saved || saved.shopId !== shopId || !saved.turn?.token) return false;
    const ends = time(saved.turn.expiresAt);
    if (ends !== null && ends <= now) return false;
    return now - saved.lastTouchAt < 60_000 * (minutes || SELLING_IDLE_DEFAULT);
  },

  nextIdle(minutes: number): number {
    const i = SELLING_IDLE_OPTIONS.findIndex((o) => o.minutes === minutes);
    return SELLING_IDLE_OPTIONS[(i + 1) % SELLING_IDLE_OPTIONS.length]!.minutes;
  },

  idleLabel(minutes: number, label: string = SELLING_COPY.lockAfter): string {
    const o = SELLING_IDLE_OPTIONS.find((x) => x.minutes === minutes);
    return `${label} · ${o ? o.label.toLowerCase() : `${minutes} min`}`;
  },

  canPick: (p: PinPerson, ready?: readonly string[] | null): boolean => p.hasPin && !p.locked && (!ready || ready.includes(p.id)),

  tileNote(p: PinPerson, ready?: readonly string[] | null): string {
    if (!p.hasPin) return "No PIN";
    if (p.locked) return "Locked: too many attempts";
    if (ready && !ready.includes(p.id)) return SELLING_COPY.needsInternet;
    return "";
  },

  padTitle: (p: PinPerson | null): string => (p ? `Hi ${firstName(p.name)}` : SELLING_COPY.title),

  padLine: (isChecking: boolean, error: string | null): string => (isChecking ? "Checking…" : error ?? SELLING_COPY.typePin),

  endedLine: (name: string | null): string | null => (name ? SELLING_COPY.ended(name) : null),

  initials(name: string): string {
    const words = name.trim().split(/\s+/).filter(Boolean);
    if (words.length === 0) return "?";
    const first = words[0]![0]!;
    const last = words.length > 1 ? words[words.length - 1]![0]! : "";
    return (first + last).toUpperCase();
  },

  canTurnOff: (seller: { isOwner: boolean } | null, mayManageStaff: boolean): boolean => seller !== null && (seller.isOwner || mayManageStaff),

  /** The seller's rights as the screens read them: the read bit (1) is added for own or windowed reads. */
  rights(answer: Pick<TurnAnswer, "permissions">, scopedViewAsRead: boolean): Record<string, number> {
    const out: Record<string, number> = {};
    for (const p of answer.permissions) {
      const scoped = p.view_own_records || p.read_window_hours !== null;
      out[p.resource] = scopedViewAsRead && scoped ? p.actions_mask | 1 : p.actions_mask;
    }
    return out;
  },
};
