// A shop's devices: the access requests of unknown computers, the owner's approval, trust, revoke
// and removal, and the staff activity read from device sessions. Rows live in the shop's
// `shop_devices` table, so every change also reaches tills through the change feed.

import { endDeviceSessions, sessionsOf, type DeviceSession } from "../deviceActivity.js";
import { ApiFail } from "../http.js";
import type { RestContext, RestRoute } from "../rest.js";
import { obj, shopOf } from "../restArgs.js";
import type { Row } from "../store.js";
import { tillsOf } from "../tills.js";

const body = (c: RestContext) => obj(c.body);

// READ 1, CREATE 2, UPDATE 4, DELETE 8 of the "staff" resource.
const STAFF_READ = 1;
const STAFF_CHANGE = 2 | 4 | 8;
/** A device unused for this many days is offered for removal. */
export const UNUSED_DAYS = 30;
const DAY_MS = 86_400_000;
const ONLINE_MS = 5 * 60_000;
const PAGE = 20;
const TOKEN = /^[A-Za-z0-9_-]{8,128}$/;

const live = (r: Row | null | undefined): r is Row => !!r && r.deleted_at == null;

const isOwner = (c: RestContext, shopId: string) => c.dev.store.getRow("shops", shopId)?.owner_id === c.userId;

function staffMask(c: RestContext, shopId: string): number {
  const { store } = c.dev;
  let mask = 0;
  for (const r of store.allRows("user_shop_roles")) {
    if (r.user_id !== c.userId || r.shop_id !== shopId || !live(r)) continue;
    for (const p of store.allRows("role_permissions")) {
      if (p.role_id === r.role_id && p.resource === "staff" && live(p)) mask |= Number(p.actions_mask) || 0;
    }
  }
  return mask;
}

/** Managing devices: the owner, or someone allowed to create, update or delete staff. */
function manager(c: RestContext): string {
  const shopId = shopOf(c);
  if (!isOwner(c, shopId) && (staffMask(c, shopId) & STAFF_CHANGE) === 0) {
    throw new ApiFail(403, "forbidden", "Only the shop owner or a staff manager can manage devices");
  }
  refuseBarredDevice(c, shopId);
  return shopId;
}

/**
 * The device list: the owner, or someone who may read staff, as the trusted-devices section opens;
 * changing a device stays with `manager`.
 */
function listReader(c: RestContext): string {
  const shopId = shopOf(c);
  if (!isOwner(c, shopId) && (staffMask(c, shopId) & STAFF_READ) === 0) {
    throw new ApiFail(403, "forbidden", "No access to the shop's devices");
  }
  refuseBarredDevice(c, shopId);
  return shopId;
}

/** Reading activity: the owner, or someone who may read staff. */
function reader(c: RestContext): string {
  const shopId = shopOf(c);
  if (!isOwner(c, shopId) && (staffMask(c, shopId) & (STAFF_READ | STAFF_CHANGE)) === 0) {
    throw new ApiFail(403, "forbidden", "No access to staff activity");
  }
  refuseBarredDevice(c, shopId);
  return shopId;
}

function deviceByToken(c: RestContext, shopId: string, token: string, withDeleted = false): Row | null {
  const rows = c.dev.store.allRows("shop_devices").filter((d) => d.shop_id === shopId && d.device_token === token);
  return rows.find(live) ?? (withDeleted ? (rows.at(-1) ?? null) : null);
}

/**
 * A computer the shop revoked or removed may still ask who it is and ask for access again, and
 * nothing more. The owner is never shut out of their own shop by it.
 */
function refuseBarredDevice(c: RestContext, shopId: string): void {
  if (isOwner(c, shopId)) return;
  const header = c.req.headers["x-device-token"];
  const token = typeof header === "string" ? header : "";
  if (!token) return;
  const rows = c.dev.store.allRows("shop_devices").filter((d) => d.shop_id === shopId && d.device_token === token);
  if (rows.length === 0 || rows.some((d) => live(d) && d.revoked_at == null)) return;
  const removed = rows.every((d) => !live(d));
  throw new ApiFail(403, removed ? "device_removed" : "device_revoked", removed ? "This device was removed from the shop" : "This device's access was revoked");
}

function deviceOf(c: RestContext, shopId: string): Row {
  const d = c.dev.store.getRow("shop_devices", c.params.device);
  if (!live(d) || d.shop_id !== shopId) throw new ApiFail(404, "not_found", "Device not found");
  return d;
}

const userName = (c: RestContext, id: unknown) => (typeof id === "string" ? ((c.dev.store.getRow("users", id)?.full_name as string | undefined) ?? null) : null);

function listRow(c: RestContext, d: Row) {
  return {
    id: d.id, device_token: d.device_token, device_name: d.device_name, platform: d.platform, os: d.os ?? null,
    browser: d.browser ?? null, last_ip: d.last_ip ?? null, user_name: userName(c, d.last_user_id ?? d.user_id), last_seen_at: d.last_seen_at ?? null,
    trusted_at: d.trusted_at ?? null, revoked_at: d.revoked_at ?? null, deleted_at: d.deleted_at ?? null, updated_at: d.updated_at ?? null,
  };
}

function optText(v: unknown, max: number): string | null {
  if (v === null || v === undefined || v === "") return null;
  if (typeof v !== "string") throw new ApiFail(400, "bad_request", "Device fields must be text");
  return v.slice(0, max);
}

function change(c: RestContext, shopId: string, d: Row, values: Row): Row {
  return c.dev.store.write(shopId, (w) => w.upsert("shop_devices", { id: d.id, ...values })).value;
}

function removeDevices(c: RestContext, shopId: string, devices: Row[]): number {
  const now = c.dev.store.nowIso();
  c.dev.store.write(shopId, (w) => {
    for (const d of devices) w.upsert("shop_devices", { id: d.id, deleted_at: now });
  });
  for (const d of devices) {
    endDeviceSessions(c.dev, String(d.id), "device_removed", now);
    // A paired till's tokens stop working with it, so the till learns it was removed.
    tillsOf(c.dev).removeDevice(String(d.id));
  }
  return devices.length;
}

function lastActive(c: RestContext, deviceId: string): string | null {
  return sessionsOf(c.dev).filter((s) => s.device_id === deviceId).map((s) => s.last_active_at).sort().at(-1) ?? null;
}

function unusedDevices(c: RestContext, shopId: string): Row[] {
  const since = Date.now() - UNUSED_DAYS * DAY_MS;
  return c.dev.store.allRows("shop_devices").filter((d) => {
    if (d.shop_id !== shopId || !live(d)) return false;
    const seen = [d.last_seen_at, lastActive(c, String(d.id))].filter((v): v is string => typeof v === "string").map(Date.parse);
    return !seen.some((t) => t >= since);
  });
}

function sessionRow(c: RestContext, s: DeviceSession) {
  return {
    id: s.id, started_at: s.started_at, ended_at: s.ended_at, last_active_at: s.last_active_at, end_reason: s.end_reason,
    source: s.source, user_id: s.user_id, user_name: userName(c, s.user_id), active_seconds: s.active_seconds,
  };
}

const MONTH = /^(\d{4})-(\d{2})$/;

export const DEVICE_ROUTES: RestRoute[] = [
  {
    method: "GET",
    path: "/v1/shops/{shop}/settings/devices",
    handler: (c) => {
      const shopId = listReader(c);
      return c.dev.store
        .allRows("shop_devices")
        .filter((d) => d.shop_id === shopId && live(d))
        .sort((a, b) => String(b.last_seen_at ?? "").localeCompare(String(a.last_seen_at ?? "")))
        .map((d) => listRow(c, d));
    },
  },
  {
    method: "GET",
    path: "/v1/shops/{shop}/settings/devices/by-token/{deviceToken}",
    handler: (c) => {
      const shopId = shopOf(c);
      const d = deviceByToken(c, shopId, c.params.deviceToken, true);
      if (!d) throw new ApiFail(404, "not_found", "Device not found");
      return listRow(c, d);
    },
  },
  {
    method: "POST",
    path: "/v1/shops/{shop}/settings/devices/request-access",
    handler: (c) => {
      const shopId = shopOf(c);
      const b = body(c);
      const token = b.device_token;
      if (typeof token !== "string" || !TOKEN.test(token)) throw new ApiFail(400, "bad_request", "device_token is required");
      const name = optText(b.device_name, 120);
      const platform = optText(b.platform, 40);
      if (!name || !platform) throw new ApiFail(400, "bad_request", "device_name and platform are required");
      const approve = b.approve === true;
      if (approve && !isOwner(c, shopId) && (staffMask(c, shopId) & STAFF_CHANGE) === 0) {
        throw new ApiFail(403, "forbidden", "Only the shop owner can approve a device");
      }
      const now = c.dev.store.nowIso();
      const old = deviceByToken(c, shopId, token);
      const values: Row = {
        shop_id: shopId, device_token: token, device_name: name, platform, os: optText(b.os, 80), browser: optText(b.browser, 80),
        last_ip: optText(b.last_ip, 64), last_user_id: c.userId, last_seen_at: now,
      };
      // Asking again after a revoke turns the device back into a request; it stays untrusted.
      if (approve) Object.assign(values, { trusted_at: now, revoked_at: null, approved_by: c.userId });
      else if (old?.revoked_at != null) values.revoked_at = null;
      const row = c.dev.store.write(shopId, (w) =>
        w.upsert("shop_devices", old ? { id: old.id, ...values } : { id: crypto.randomUUID(), user_id: c.userId, trusted_at: null, revoked_at: null, ...values }),
      ).value;
      return { success: true, device: listRow(c, row) };
    },
  },
  {
    method: "PATCH",
    path: "/v1/shops/{shop}/settings/devices/{device}/trust",
    handler: (c) => {
      const shopId = manager(c);
      return listRow(c, change(c, shopId, deviceOf(c, shopId), { trusted_at: c.dev.store.nowIso(), revoked_at: null, approved_by: c.userId }));
    },
  },
  {
    method: "PATCH",
    path: "/v1/shops/{shop}/settings/devices/{device}/revoke",
    handler: (c) => {
      const shopId = manager(c);
      const d = deviceOf(c, shopId);
      const now = c.dev.store.nowIso();
      const row = change(c, shopId, d, { revoked_at: now, trusted_at: null });
      endDeviceSessions(c.dev, String(d.id), "revoked", now);
      return listRow(c, row);
    },
  },
  {
    method: "DELETE",
    path: "/v1/shops/{shop}/settings/devices/{device}",
    handler: (c) => {
      const shopId = manager(c);
      removeDevices(c, shopId, [deviceOf(c, shopId)]);
      return { success: true };
    },
  },
  {
    method: "GET",
    path: "/v1/shops/{shop}/activity/online",
    handler: (c) => {
      const shopId = reader(c);
      const since = Date.now() - ONLINE_MS;
      const open = sessionsOf(c.dev).filter((s) => s.shop_id === shopId && s.ended_at === null && Date.parse(s.last_active_at) >= since);
      return {
        online: open.map((s) => ({
          user_id: s.user_id, user_name: userName(c, s.user_id), device_id: s.device_id,
          device_name: s.device_id === null ? null : ((c.dev.store.getRow("shop_devices", s.device_id)?.device_name as string | undefined) ?? null),
          started_at: s.started_at, last_active_at: s.last_active_at,
        })),
      };
    },
  },
  {
    method: "GET",
    path: "/v1/shops/{shop}/activity/devices",
    handler: (c) => {
      const shopId = reader(c);
      const devices = c.dev.store
        .allRows("shop_devices")
        .filter((d) => d.shop_id === shopId && live(d))
        .map((d) => ({
          id: d.id, device_name: d.device_name, platform: d.platform, os: d.os ?? null, user_name: userName(c, d.last_user_id ?? d.user_id),
          last_active_at: lastActive(c, String(d.id)), last_seen_at: d.last_seen_at ?? null,
        }))
        .sort((a, b) => String(b.last_active_at ?? b.last_seen_at ?? "").localeCompare(String(a.last_active_at ?? a.last_seen_at ?? "")));
      return { devices, unused_count: unusedDevices(c, shopId).length, unused_days: UNUSED_DAYS };
    },
  },
  {
    method: "GET",
    path: "/v1/shops/{shop}/activity/devices/{device}/sessions[?…]",
    handler: (c) => {
      const shopId = reader(c);
      const deviceId = c.params.device;
      const d = c.dev.store.getRow("shop_devices", deviceId);
      if (!d || d.shop_id !== shopId) throw new ApiFail(404, "not_found", "Device not found");
      const before = c.url.searchParams.get("before");
      if (before !== null && !Number.isFinite(Date.parse(before))) throw new ApiFail(400, "bad_request", "before must be a time");
      const rows = sessionsOf(c.dev)
        .filter((s) => s.shop_id === shopId && s.device_id === deviceId && (before === null || s.started_at < before))
        .sort((a, b) => b.started_at.localeCompare(a.started_at));
      const page = rows.slice(0, PAGE);
      return { sessions: page.map((s) => sessionRow(c, s)), next_before: rows.length > PAGE ? page.at(-1)!.started_at : null };
    },
  },
  {
    method: "GET",
    path: "/v1/shops/{shop}/activity/hours[?…]",
    handler: (c) => {
      const shopId = reader(c);
      const month = c.url.searchParams.get("month") ?? new Date().toISOString().slice(0, 7);
      const m = MONTH.exec(month);
      if (!m || Number(m[2]) < 1 || Number(m[2]) > 12) throw new ApiFail(400, "bad_request", "month must be YYYY-MM");
      const only = c.url.searchParams.get("user_id");
      const people = new Map<string, { user_id: string; user_name: string | null; active_seconds: number; days: Set<string>; sessions: number; devices: Set<string> }>();
      for (const s of sessionsOf(c.dev)) {
        if (s.shop_id !== shopId || !s.started_at.startsWith(month) || (only && s.user_id !== only)) continue;
        let p = people.get(s.user_id);
        if (!p) people.set(s.user_id, (p = { user_id: s.user_id, user_name: userName(c, s.user_id), active_seconds: 0, days: new Set(), sessions: 0, devices: new Set() }));
        p.active_seconds += s.active_seconds;
        p.days.add(s.started_at.slice(0, 10));
        p.sessions += 1;
        if (s.device_id !== null) p.devices.add(s.device_id);
      }
      return {
        month,
        people: [...people.values()]
          .map((p) => ({ user_id: p.user_id, user_name: p.user_name, active_seconds: p.active_seconds, days: p.days.size, sessions: p.sessions, devices: p.devices.size }))
          .sort((a, b) => b.active_seconds - a.active_seconds),
      };
    },
  },
  {
    method: "DELETE",
    path: "/v1/shops/{shop}/activity/devices/{device}",
    handler: (c) => {
      const shopId = manager(c);
      return { removed: removeDevices(c, shopId, [deviceOf(c, shopId)]) };
    },
  },
  {
    method: "POST",
    path: "/v1/shops/{shop}/activity/devices/remove-unused",
    handler: (c) => {
      const shopId = manager(c);
      return { removed: removeDevices(c, shopId, unusedDevices(c, shopId)) };
    },
  },
];

