// The staff activity screen's words and times: durations, "last active", session end reasons, month
// choices and the session list's day groups and labels. Pure; `timeZone` is the screen's local zone
// (left undefined it is the computer's own).

const plural = (n: number, one: string, many: string) => `${n} ${n === 1 ? one : many}`;

export const ACTIVITY_COPY = {
  timeActive: "Time active in the app",
  timeActiveNote: "Time the app was open and in use. Not hours worked.",
  onlineNow: "Online now",
  nobodyOnline: "Nobody is using the app right now.",
  devices: "Devices",
  noDevices: "No devices yet.",
  unusedHint: (count: number, days: number) => `${count} ${count === 1 ? "device hasn't" : "devices haven't"} been used for ${days} days.`,
  removeUnused: "Remove all unused",
  removeUnusedTitle: (count: number) => `Remove ${count} unused ${count === 1 ? "device" : "devices"}?`,
  removeTitle: (name: string) => `Remove ${name}?`,
  removeBody: "It can't open this shop again until it asks for access and someone approves it. Anyone using it now is signed out of this shop.",
  remove: "Remove",
  removed: (count: number) => `${plural(count, "device", "devices")} removed`,
  sessions: "Sessions",
  noSessions: "No sessions in this period.",
  hours: "Monthly time active",
  noHours: "Nobody used the app this month.",
  history: "Device history",
  kept: "Activity is kept for 3 months.",
} as const;

export interface ActivitySession {
  id?: string;
  started_at: string;
  ended_at: string | null;
  last_active_at: string | null;
  end_reason: string | null;
  source: string | null;
  user_id: string;
  user_name: string | null;
  active_seconds: number;
}

export interface HoursPerson {
  user_id: string;
  user_name: string | null;
  active_seconds: number;
  days?: number;
  sessions?: number;
  devices?: number;
}

const MINUTE = 60_000;
const HOUR = 60 * MINUTE;
const DAY = 24 * HOUR;

const END_TEXT: Record<string, string> = {
  signed_out: "Signed out",
  idle: "Idle",
  switched_shop: "Switched shop",
  device_removed: "Device removed",
  revoked: "Access revoked",
};

export const ActivityRules = {
  duration(seconds: number): string {
    const s = Math.max(0, Math.floor(seconds || 0));
    if (s < 60) return "under a minute";
    if (s < 3600) return `${Math.floor(s / 60)}m`;
    return `${Math.floor(s / 3600)}h ${String(Math.floor((s % 3600) / 60)).padStart(2, "0")}m`;
  },
  lastSeen(time: string | null | undefined, now = Date.now()): string {
    const t = time ? Date.parse(time) : NaN;
    if (!Number.isFinite(t)) return "Never";
    const ago = Math.max(0, now - t);
    if (ago < 5 * MINUTE) return "Active now";
    if (ago < HOUR) return `${Math.floor(ago / MINUTE)}m ago`;
    if (ago < DAY) return `${Math.floor(ago / HOUR)}h ago`;
    return `${Math.floor(ago / DAY)}d ago`;
  },
  endText: (reason: string | null | undefined): string => (reason ? (END_TEXT[reason] ?? "Ended") : "Open"),
  /** The three calendar months ending with the current one (UTC, an hour ahead), newest first. */
  months(now = Date.now()): string[] {
    const d = new Date(now + HOUR);
    const out: string[] = [];
    for (let i = 0; i < 3; i++) {
      const m = new Date(Date.UTC(d.getUTCFullYear(), d.getUTCMonth() - i, 1));
      out.push(`${m.getUTCFullYear()}-${String(m.getUTCMonth() + 1).padStart(2, "0")}`);
    }
    return out;
  },
  monthLabel(month: string): string {
    const [y, m] = month.split("-").map(Number);
    if (!y || !m) return month;
    return new Intl.DateTimeFormat("en-GB", { month: "long", year: "numeric", timeZone: "UTC" }).format(new Date(Date.UTC(y, m - 1, 1)));
  },
  totalSeconds: (people: Array<{ active_seconds?: number | null }>): number => people.reduce((n, p) => n + (Number(p.active_seconds) || 0), 0),
  /** The hours row's middle line: days active, sessions and devices. */
  countsLine: (p: HoursPerson): string =>
    [plural(p.days ?? 0, "day", "days"), plural(p.sessions ?? 0, "session", "sessions"), plural(p.devices ?? 0, "device", "devices")].join(" · "),
};

export interface DayGroup {
  label: string;
  sessions: ActivitySession[];
}

function dayKey(ms: number, timeZone?: string): string {
  return new Intl.DateTimeFormat("en-CA", { year: "numeric", month: "2-digit", day: "2-digit", timeZone }).format(ms);
}

const clock = (ms: number, timeZone?: string) =>
  new Intl.DateTimeFormat("en-GB", { hour: "2-digit", minute: "2-digit", hourCycle: "h23", timeZone }).format(ms);

export const SessionList = {
  /** Consecutive sessions grouped by the local day they started on. */
  days(sessions: ActivitySession[], now = Date.now(), timeZone?: string): DayGroup[] {
    const today = dayKey(now, timeZone);
    // Noon keeps a day's step clear of daylight-saving shifts.
    const yesterday = dayKey(Date.parse(`${today}T12:00:00Z`) - DAY, timeZone);
    const groups: Array<DayGroup & { key: string }> = [];
    for (const s of sessions) {
      const t = Date.parse(s.started_at);
      const key = Number.isFinite(t) ? dayKey(t, timeZone) : "";
      const last = groups.at(-1);
      if (last && last.key === key) {
        last.sessions.push(s);
        continue;
      }
      const label =
        key === today ? "Today"
        : key === yesterday ? "Yesterday"
        : Number.isFinite(t) ? new Intl.DateTimeFormat("en-GB", { weekday: "short", day: "numeric", month: "short", timeZone }).format(t)
        : "";
      groups.push({ key, label, sessions: [s] });
    }
    return groups.map(({ label, sessions: list }) => ({ label, sessions: list }));
  },
  span(s: ActivitySession, timeZone?: string): string {
    const start = Date.parse(s.started_at);
    const endText = s.ended_at ?? s.last_active_at;
    const end = endText ? Date.parse(endText) : NaN;
    const parts = [Number.isFinite(start) ? clock(start, timeZone) : ""];
    if (Number.isFinite(end)) parts.push(clock(end, timeZone));
    const text = parts.join(" – ");
    return s.source === "offline_upload" ? `${text} · logged offline` : text;
  },
  note: (s: Pick<ActivitySession, "end_reason">): string => (s.end_reason === "switched_shop" ? "" : ActivityRules.endText(s.end_reason)),
  /** Each person's label by user id; people sharing a name are told apart by their active time. */
  personLabels(sessions: ActivitySession[]): Record<string, string> {
    const byUser = new Map<string, { name: string; seconds: number }>();
    for (const s of sessions) {
      const p = byUser.get(s.user_id) ?? { name: s.user_name || "Unnamed", seconds: 0 };
      p.seconds += Number(s.active_seconds) || 0;
      byUser.set(s.user_id, p);
    }
    const count = new Map<string, number>();
    for (const p of byUser.values()) count.set(p.name, (count.get(p.name) ?? 0) + 1);
    const out: Record<string, string> = {};
    for (const [id, p] of byUser) out[id] = (count.get(p.name) ?? 0) > 1 ? `${p.name} · ${ActivityRules.duration(p.seconds)}` : p.name;
    return out;
  },
};
