// Device sessions: who used which device of a shop, from when to when. One list per server, written
// by the heartbeat, end and offline-upload routes and read by the staff activity routes; kept in
// memory beside the shop store, read and written on the server's single thread. The double's reset
// empties it.

import type { DevServer } from "./server.js";
import { serverLists } from "./serverLists.js";

export interface DeviceSession {
  id: string;
  /** The device's own id for a session it logged offline; null for one the heartbeats kept. */
  client_session_id: string | null;
  shop_id: string;
  /** The shop device the calls came from; null when the caller named no device the shop knows. */
  device_id: string | null;
  user_id: string;
  started_at: string;
  last_active_at: string;
  ended_at: string | null;
  end_reason: string | null;
  platform: string | null;
  app_version: string | null;
  /** "online" (heartbeats) or "offline_upload". */
  source: "online" | "offline_upload";
  active_seconds: number;
}

const byServer = serverLists<DeviceSession>("device-sessions");
export const sessionsOf = byServer.of;
export const resetSessions = byServer.reset;

/** Seconds from the start to the last known activity; a clock that ran backwards counts as none. */
export function activeSecondsOf(s: Pick<DeviceSession, "started_at" | "last_active_at">): number {
  return Math.max(0, Math.floor((Date.parse(s.last_active_at) - Date.parse(s.started_at)) / 1000));
}

type Required = Pick<DeviceSession, "shop_id" | "user_id" | "started_at">;

/** Records a session; missing fields get plain defaults, the active time follows the times given. */
export function addSession(dev: DevServer, s: Partial<DeviceSession> & Required): DeviceSession {
  const last = s.last_active_at ?? s.ended_at ?? s.started_at;
  const full: DeviceSession = {
    id: crypto.randomUUID(),
    client_session_id: null,
    device_id: null,
    ended_at: null,
    end_reason: null,
    platform: null,
    app_version: null,
    source: "online",
    active_seconds: activeSecondsOf({ started_at: s.started_at, last_active_at: last }),
    ...s,
    last_active_at: last,
  };
  sessionsOf(dev).push(full);
  return full;
}

/** Ends the open sessions of a device (it was removed or revoked). */
export function endDeviceSessions(dev: DevServer, deviceId: string, reason: string, at: string): void {
  for (const s of sessionsOf(dev)) {
    if (s.device_id === deviceId && s.ended_at === null) {
      s.ended_at = at;
      s.end_reason = reason;
    }
  }
}
