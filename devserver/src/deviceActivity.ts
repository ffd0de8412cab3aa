// Device sessions the activity screens read: who used which device of a shop, from when to when.
// Kept in memory per server (the session routes and tests add to it); one list per server, read and
// written on the server's single thread.

import type { DevServer } from "./server.js";

export interface DeviceSession {
  id: string;
  shop_id: string;
  device_id: string;
  user_id: string;
  started_at: string;
  ended_at: string | null;
  last_active_at: string;
  end_reason: string | null;
  /** "online" or "offline_upload". */
  source: string;
  active_seconds: number;
}

const byServer = new WeakMap<DevServer, DeviceSession[]>();

export function sessionsOf(dev: DevServer): DeviceSession[] {
  let list = byServer.get(dev);
  if (!list) byServer.set(dev, (list = []));
  return list;
}

/** Records a session; missing fields get plain defaults. */
export function addSession(dev: DevServer, s: Partial<DeviceSession> & Pick<DeviceSession, "shop_id" | "device_id" | "user_id" | "started_at">): DeviceSession {
  const full: DeviceSession = {
    id: crypto.randomUUID(),
    ended_at: null,
    last_active_at: s.ended_at ?? s.started_at,
    end_reason: null,
    source: "online",
    active_seconds: 0,
    ...s,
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
