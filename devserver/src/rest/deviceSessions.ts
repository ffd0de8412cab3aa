// Device sessions and the server's clock: the heartbeat, the end of a session and the batch upload of
// sessions kept offline, plus GET /healthz with a time that a control call can skew so tests can put
// a till's clock in the wrong. Kept per running double, beside its shop store.

import { ApiFail } from "../http.js";
import type { RestContext, RestRoute } from "../rest.js";
import { obj, shopOf } from "../restArgs.js";
import type { DevServer } from "../server.js";

/** One device session as the double keeps it: the live one of a heartbeat or an uploaded one. */
export interface DeviceSession {
  client_session_id: string | null;
  shop_id: string;
  user_id: string;
  started_at: string;
  last_active_at: string;
  ended_at: string | null;
  end_reason: string | null;
  platform: string | null;
  app_version: string | null;
  source: "heartbeat" | "upload";
}

interface Activity {
  /** Milliseconds added to the time /healthz reports. */
  skewMs: number;
  sessions: DeviceSession[];
}

const state = new WeakMap<DevServer, Activity>();

function activityOf(dev: DevServer): Activity {
  let a = state.get(dev);
  if (!a) state.set(dev, (a = { skewMs: 0, sessions: [] }));
  return a;
}

/** The sessions of a shop (for the activity screens and tests), oldest first. */
export function deviceSessionsOf(dev: DevServer, shopId: string): DeviceSession[] {
  return activityOf(dev).sessions.filter((s) => s.shop_id === shopId);
}

/** Control: skew the time /healthz answers; the reset puts it and the sessions back. */
export function setClockSkew(dev: DevServer, skewMs: unknown): { skew_ms: number } {
  if (typeof skewMs !== "number" || !Number.isFinite(skewMs)) throw new ApiFail(400, "bad_request", "skew_ms must be a number");
  activityOf(dev).skewMs = skewMs;
  return { skew_ms: skewMs };
}

export function resetActivity(dev: DevServer): void {
  state.delete(dev);
}

const MAX_BATCH = 200;
const END_REASONS = new Set(["idle", "signed_out", "switched_shop", "device_removed", "revoked"]);

const isoOrNull = (v: unknown): string | null => (typeof v === "string" && Number.isFinite(Date.parse(v)) ? v : null);

function liveOf(a: Activity, shopId: string, userId: string): DeviceSession | undefined {
  return a.sessions.find((s) => s.source === "heartbeat" && s.shop_id === shopId && s.user_id === userId && s.ended_at === null);
}

/** Reads one uploaded session; anything malformed refuses the whole batch, so nothing is half-stored. */
function uploaded(v: unknown, i: number, shopId: string, userId: string): DeviceSession {
  const o = obj(v);
  const id = o.client_session_id;
  if (typeof id !== "string" || id === "") throw new ApiFail(400, "bad_request", `sessions[${i}].client_session_id is required`);
  const started = isoOrNull(o.started_at);
  const last = isoOrNull(o.last_active_at);
  if (!started || !last) throw new ApiFail(400, "bad_request", `sessions[${i}] needs started_at and last_active_at`);
  const ended = o.ended_at == null ? null : isoOrNull(o.ended_at);
  if (o.ended_at != null && !ended) throw new ApiFail(400, "bad_request", `sessions[${i}].ended_at is not a time`);
  const reason = o.end_reason == null ? null : String(o.end_reason);
  if (reason !== null && !END_REASONS.has(reason)) throw new ApiFail(400, "bad_request", `sessions[${i}].end_reason is unknown`);
  return {
    client_session_id: id, shop_id: shopId, user_id: userId, started_at: started, last_active_at: last, ended_at: ended,
    end_reason: reason, platform: typeof o.platform === "string" ? o.platform : null,
    app_version: typeof o.app_version === "string" ? o.app_version : null, source: "upload",
  };
}

export const DEVICE_SESSION_ROUTES: RestRoute[] = [
  {
    method: "GET",
    path: "/healthz",
    auth: false,
    handler: (c) => ({ ok: true, time: new Date(Date.now() + activityOf(c.dev).skewMs).toISOString() }),
  },
  {
    method: "POST",
    path: "/v1/shops/{shop}/device-sessions/heartbeat",
    handler: (c) => {
      const shopId = shopOf(c);
      const a = activityOf(c.dev);
      const now = new Date().toISOString();
      const live = liveOf(a, shopId, c.userId);
      if (live) live.last_active_at = now;
      else {
        a.sessions.push({
          client_session_id: null, shop_id: shopId, user_id: c.userId, started_at: now, last_active_at: now, ended_at: null,
          end_reason: null, platform: null, app_version: null, source: "heartbeat",
        });
      }
      return { ok: true };
    },
  },
  {
    method: "POST",
    path: "/v1/shops/{shop}/device-sessions/end",
    handler: (c) => {
      const shopId = shopOf(c);
      const reason = obj(c.body ?? {}).reason ?? "signed_out";
      if (typeof reason !== "string" || !END_REASONS.has(reason)) throw new ApiFail(400, "bad_request", "reason is unknown");
      const live = liveOf(activityOf(c.dev), shopId, c.userId);
      if (live) {
        live.ended_at = new Date().toISOString();
        live.end_reason = reason;
      }
      return { ok: true, ended: live ? 1 : 0 };
    },
  },
  {
    method: "POST",
    path: "/v1/shops/{shop}/device-sessions/batch",
    handler: (c) => {
      const shopId = shopOf(c);
      const list = obj(c.body).sessions;
      if (!Array.isArray(list)) throw new ApiFail(400, "bad_request", "sessions must be an array");
      if (list.length > MAX_BATCH) throw new ApiFail(400, "bad_request", `At most ${MAX_BATCH} sessions per batch`);
      const incoming = list.map((s, i) => uploaded(s, i, shopId, c.userId));
      const a = activityOf(c.dev);
      // The same session sent again (an upload whose answer was lost) replaces its earlier copy.
      for (const s of incoming) {
        const at = a.sessions.findIndex((x) => x.client_session_id === s.client_session_id && x.shop_id === shopId);
        if (at >= 0) a.sessions[at] = s;
        else a.sessions.push(s);
      }
      return { ok: true, accepted: incoming.length };
    },
  },
];
