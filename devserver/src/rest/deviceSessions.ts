// Device sessions and the server's clock: the heartbeat, the end of a session and the batch upload of
// sessions kept offline, written to the one session list the staff activity routes read
// (deviceActivity.ts), plus GET /healthz with a time that a control call can skew so tests can put a
// till's clock in the wrong. Kept per running double, beside its shop store.

import { activeSecondsOf, addSession, resetSessions, sessionsOf, type DeviceSession } from "../deviceActivity.js";
import { ApiFail } from "../http.js";
import type { RestContext, RestRoute } from "../rest.js";
import { obj, shopOf } from "../restArgs.js";
import { meOf } from "../rest_pins.js";
import type { DevServer } from "../server.js";
import { tillsOf } from "../tills.js";

const skews = new WeakMap<DevServer, number>();

/** The sessions of a shop (for tests), oldest first. */
export function deviceSessionsOf(dev: DevServer, shopId: string): DeviceSession[] {
  return sessionsOf(dev).filter((s) => s.shop_id === shopId);
}

/** Control: skew the time /healthz answers; the reset puts it and the sessions back. */
export function setClockSkew(dev: DevServer, skewMs: unknown): { skew_ms: number } {
  if (typeof skewMs !== "number" || !Number.isFinite(skewMs)) throw new ApiFail(400, "bad_request", "skew_ms must be a number");
  skews.set(dev, skewMs);
  return { skew_ms: skewMs };
}

export function resetActivity(dev: DevServer): void {
  skews.delete(dev);
  resetSessions(dev);
}

const MAX_BATCH = 200;
/** A live session not heard from for this long is over; the next heartbeat starts another. */
const IDLE_MS = 30 * 60_000;
const END_REASONS = new Set(["idle", "signed_out", "switched_shop", "device_removed", "revoked"]);

const isoOrNull = (v: unknown): string | null => (typeof v === "string" && Number.isFinite(Date.parse(v)) ? v : null);

/**
 * Who is calling from which device: a paired till is its own device (and the seller seated on it
 * the person); anyone else names their device by its token header, which counts only when the shop
 * knows that token. A device id in the body is never believed.
 */
function callerOf(c: RestContext, shopId: string): { userId: string; deviceId: string | null } {
  const userId = meOf(c, shopId);
  const till = tillsOf(c.dev).deviceOf(c.userId);
  if (till) return { userId, deviceId: till.id };
  const h = c.req.headers["x-device-token"];
  if (typeof h !== "string" || h === "") return { userId, deviceId: null };
  const row = c.dev.store.allRows("shop_devices").find((d) => d.shop_id === shopId && d.device_token === h && d.deleted_at == null);
  return { userId, deviceId: row ? String(row.id) : null };
}

function liveOf(dev: DevServer, shopId: string, who: { userId: string; deviceId: string | null }): DeviceSession | undefined {
  return sessionsOf(dev).find(
    (s) => s.source === "online" && s.shop_id === shopId && s.user_id === who.userId && s.device_id === who.deviceId && s.ended_at === null,
  );
}

/** Reads one uploaded session; anything malformed refuses the whole batch, so nothing is half-stored. */
function uploaded(v: unknown, i: number) {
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
    client_session_id: id, started_at: started, last_active_at: last, ended_at: ended, end_reason: reason,
    platform: typeof o.platform === "string" ? o.platform : null, app_version: typeof o.app_version === "string" ? o.app_version : null,
    active_seconds: activeSecondsOf({ started_at: started, last_active_at: last }), source: "offline_upload" as const,
  };
}

export const DEVICE_SESSION_ROUTES: RestRoute[] = [
  {
    method: "GET",
    path: "/healthz",
    auth: false,
    handler: (c) => ({ ok: true, time: new Date(Date.now() + (skews.get(c.dev) ?? 0)).toISOString() }),
  },
  {
    method: "POST",
    path: "/v1/shops/{shop}/device-sessions/heartbeat",
    handler: (c) => {
      const shopId = shopOf(c);
      const who = callerOf(c, shopId);
      const now = new Date().toISOString();
      const live = liveOf(c.dev, shopId, who);
      if (live && Date.parse(now) - Date.parse(live.last_active_at) >= IDLE_MS) {
        live.ended_at = live.last_active_at;
        live.end_reason = "idle";
      } else if (live) {
        live.last_active_at = now;
        live.active_seconds = activeSecondsOf(live);
        return { ok: true };
      }
      addSession(c.dev, { shop_id: shopId, user_id: who.userId, device_id: who.deviceId, started_at: now, source: "online" });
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
      const live = liveOf(c.dev, shopId, callerOf(c, shopId));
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
      const incoming = list.map((s, i) => uploaded(s, i));
      const who = callerOf(c, shopId);
      // The same session sent again (an upload whose answer was lost) replaces its earlier copy.
      for (const s of incoming) {
        const known = sessionsOf(c.dev).find((x) => x.client_session_id === s.client_session_id && x.shop_id === shopId && x.user_id === who.userId);
        if (known) Object.assign(known, s, { device_id: who.deviceId });
        else addSession(c.dev, { ...s, shop_id: shopId, user_id: who.userId, device_id: who.deviceId });
      }
      return { ok: true, accepted: incoming.length };
    },
  },
];
