// The device-session log kept while the backend cannot be reached: pure operations on the array
// stored under DEVICE_SESSIONS_KEY. Times are ISO texts; "now" is always an argument.

export const DEVICE_SESSIONS_KEY = "brenvik.deviceSessions";
export const HEARTBEAT_MS = 120_000;
/** A session not touched for this long is over. */
export const SESSION_IDLE_MS = 1_800_000;
/** A session ended by a shop switch can be reopened within this time. */
export const SESSION_REOPEN_MS = 300_000;
/** Entries whose last activity is older than this are dropped when the log is saved. */
export const SESSION_KEEP_MS = 7_776_000_000;
export const UPLOAD_BATCHES_MAX = 20;

export type EndReason = "idle" | "signed_out" | "switched_shop" | "device_removed" | "revoked";

export interface DeviceSession {
  client_session_id: string;
  shop_id: string;
  user_id: string;
  started_at: string;
  last_active_at: string;
  ended_at: string | null;
  end_reason: string | null;
  platform: string;
  app_version: string;
}

/** A session as it is uploaded: the shop and person are the request's own. */
export type UploadedSession = Omit<DeviceSession, "shop_id" | "user_id">;

export interface SessionDeviceMeta {
  platform: string;
  appVersion: string;
}

const ms = (iso: string | null | undefined): number => {
  const t = iso ? Date.parse(iso) : NaN;
  return Number.isFinite(t) ? t : 0;
};
const iso = (t: number) => new Date(t).toISOString();
const later = (a: string, now: number) => iso(Math.max(ms(a), now));
const ofPair = (e: DeviceSession, shopId: string, userId: string) => e.shop_id === shopId && e.user_id === userId;
const byStart = (a: DeviceSession, b: DeviceSession) => ms(a.started_at) - ms(b.started_at);

export const SessionLog = {
  /** Records that the pair was in use at `now`: extends, reopens or starts a session. */
  touch(log: DeviceSession[], shopId: string, userId: string, now: number, newId: string, meta: SessionDeviceMeta): DeviceSession[] {
    const mine = log.filter((e) => ofPair(e, shopId, userId));
    const open = mine.filter((e) => e.ended_at === null).sort(byStart).at(-1);
    if (open && now - ms(open.last_active_at) < SESSION_IDLE_MS) {
      return log.map((e) => (e === open ? { ...e, last_active_at: later(e.last_active_at, now) } : e));
    }
    if (!open) {
      const latest = [...mine].sort(byStart).at(-1);
      if (latest && latest.end_reason === "switched_shop" && now - ms(latest.ended_at) <= SESSION_REOPEN_MS) {
        return log.map((e) => (e === latest ? { ...e, ended_at: null, end_reason: null, last_active_at: later(e.last_active_at, now) } : e));
      }
    }
    const closed = SessionLog.close(log, shopId, userId, "idle", now);
    const fresh: DeviceSession = {
      client_session_id: newId, shop_id: shopId, user_id: userId, started_at: iso(now), last_active_at: iso(now),
      ended_at: null, end_reason: null, platform: meta.platform, app_version: meta.appVersion,
    };
    return [...closed, fresh];
  },

  /** Ends the pair's open sessions: an idle one at its last activity, any other at now (never before it). */
  close(log: DeviceSession[], shopId: string, userId: string, reason: EndReason, now: number): DeviceSession[] {
    return log.map((e) => {
      if (!ofPair(e, shopId, userId) || e.ended_at !== null) return e;
      const end = reason === "idle" ? e.last_active_at : later(e.last_active_at, now);
      return { ...e, ended_at: end, end_reason: reason };
    });
  },

  /** The pair's first `limit` sessions by start, in their uploaded form. */
  pending(log: DeviceSession[], shopId: string, userId: string, limit: number): UploadedSession[] {
    return log
      .filter((e) => ofPair(e, shopId, userId))
      .sort(byStart)
      .slice(0, limit)
      .map(({ shop_id: _s, user_id: _u, ...rest }) => rest);
  },

  /** Drops the sent sessions that have ended; an open one stays to be sent again when it ends. */
  sent(log: DeviceSession[], ids: Iterable<string>): DeviceSession[] {
    const gone = new Set(ids);
    return log.filter((e) => !(gone.has(e.client_session_id) && e.ended_at !== null));
  },

  prune(log: DeviceSession[], now: number): DeviceSession[] {
    return log.filter((e) => now - ms(e.last_active_at) < SESSION_KEEP_MS);
  },

  /** The stored log; anything unreadable reads as empty, and only entries with a text id are kept. */
  parse(text: string | null | undefined): DeviceSession[] {
    if (!text) return [];
    let v: unknown;
    try {
      v = JSON.parse(text);
    } catch {
      return [];
    }
    if (!Array.isArray(v)) return [];
    return v.filter(
      (e): e is DeviceSession => typeof e === "object" && e !== null && !Array.isArray(e) && typeof e.client_session_id === "string",
    );
  },
};
