// Paired tills: pairing codes, the signed claim, the owner's side that adds a till by its code, the
// signed refresh and the till's initial data. Every signature is ECDSA P-256 over the exact text
// the till signs, checked against the key the pairing started with.

import { ApiFail } from "../http.js";
import type { RestContext, RestRoute } from "../rest.js";
import { obj, text } from "../restArgs.js";
import type { Row } from "../store.js";
import { SIGNED_CLOCK_WINDOW_MS, p256KeyOf, tillsOf, verifiesOver } from "../tills.js";

const TILL_NAME_MAX = 60;
const STAFF_UPDATE = 4;

/** The signed timestamp: milliseconds since the epoch, as a number or its decimal text. */
function tsOf(v: unknown): number {
  const n = typeof v === "number" ? v : typeof v === "string" && /^\d{1,16}$/.test(v) ? Number(v) : NaN;
  if (!Number.isSafeInteger(n) || n < 0) throw new ApiFail(400, "bad_request", "ts must be milliseconds since the epoch");
  return n;
}

function checkClock(c: RestContext, ts: number): void {
  if (Math.abs(tillsOf(c.dev).now() - ts) > SIGNED_CLOCK_WINDOW_MS) {
    throw new ApiFail(401, "bad_signature", "The signed time is too far from the server's clock");
  }
}

const live = (r: Row | null | undefined): r is Row => !!r && r.deleted_at == null;

/** The shop's owner, or someone whose role may update staff. */
function mayAddTills(c: RestContext, shopId: string): boolean {
  const { store } = c.dev;
  if (store.getRow("shops", shopId)?.owner_id === c.userId) return true;
  const roles = store.allRows("user_shop_roles").filter((r) => r.user_id === c.userId && r.shop_id === shopId && live(r));
  return roles.some((r) =>
    store.allRows("role_permissions").some((p) => p.role_id === r.role_id && p.resource === "staff" && live(p) && (Number(p.actions_mask) & STAFF_UPDATE) !== 0),
  );
}

function sessionOf(d: { id: string; shopId: string; locationId: string; deviceToken: string; name: string }) {
  return { deviceId: d.id, shopId: d.shopId, locationId: d.locationId, deviceToken: d.deviceToken, deviceName: d.name };
}

export const TILL_ROUTES: RestRoute[] = [
  {
    method: "POST",
    path: "/v1/device-pairing/start",
    auth: false,
    handler: (c) => {
      const b = obj(c.body);
      const key = p256KeyOf(text(b.publicKey, "publicKey"));
      if (!key) throw new ApiFail(400, "bad_request", "publicKey must be a P-256 public key");
      const p = tillsOf(c.dev).startPairing(key, text(b.platform, "platform"));
      return { pairingId: p.id, code: p.code, expiresAt: new Date(p.expiresAt).toISOString() };
    },
  },
  {
    method: "POST",
    path: "/v1/device-pairing/claim",
    auth: false,
    handler: (c) => {
      const b = obj(c.body);
      const tills = tillsOf(c.dev);
      const p = tills.pairings.get(text(b.pairingId, "pairingId"));
      const ts = tsOf(b.ts);
      const signature = text(b.signature, "signature");
      if (!p || p.claimed) throw new ApiFail(404, "pairing_invalid", "No such pairing");
      if (!verifiesOver(p.publicKey, `brenvik:claim:${p.id}:${ts}`, signature)) throw new ApiFail(401, "bad_signature", "The signature does not verify");
      checkClock(c, ts);
      if (p.deviceId === null) {
        if (p.expiresAt <= tills.now()) throw new ApiFail(410, "pairing_expired", "The pairing code has expired");
        return { status: "pending" };
      }
      const device = tills.devices.get(p.deviceId);
      if (!device || device.removed) throw new ApiFail(404, "pairing_invalid", "The till was removed");
      p.claimed = true;
      return { status: "paired", login: tills.issueAccess(tills.newLogin(device.id)), session: sessionOf(device) };
    },
  },
  {
    method: "POST",
    path: "/v1/shops/{shop}/devices/pair",
    handler: (c) => {
      const shopId = c.params.shop;
      const { store } = c.dev;
      if (!store.canAccess(c.userId, shopId)) throw new ApiFail(403, "forbidden", "No access to this shop");
      if (!mayAddTills(c, shopId)) throw new ApiFail(403, "forbidden", "Only the owner or someone who manages staff adds tills");
      const b = obj(c.body);
      const code = text(b.code, "code").toUpperCase();
      const name = typeof b.name === "string" ? b.name.trim() : "";
      if (name === "" || [...name].length > TILL_NAME_MAX) throw new ApiFail(400, "bad_request", "Give the till a name of at most 60 characters");
      const location = store.getRow("shop_locations", text(b.locationId, "locationId"));
      if (!live(location) || location.shop_id !== shopId || Number(location.is_archived ?? 0) === 1) {
        throw new ApiFail(400, "bad_request", "No such location in this shop");
      }
      const tills = tillsOf(c.dev);
      const p = tills.byCode(code);
      if (!p) throw new ApiFail(404, "pairing_invalid", "No till is showing this code");
      if (p.expiresAt <= tills.now()) throw new ApiFail(410, "pairing_expired", "The code has expired");
      const d = tills.addDevice(p, shopId, String(location.id), name, c.userId);
      // The till is one of the shop's devices like any other, trusted by the person who added it, so
      // the activity screens list it and removing it there removes the till.
      const now = store.nowIso();
      store.write(shopId, (w) =>
        w.upsert("shop_devices", {
          id: d.id, shop_id: shopId, user_id: c.userId, last_user_id: c.userId, device_token: d.deviceToken, device_name: d.name,
          platform: d.platform, trusted_at: now, approved_by: c.userId, last_seen_at: now,
        }),
      );
      return { status: 201, body: { id: d.id, name: d.name, locationId: d.locationId, platform: d.platform, addedAt: d.addedAt } };
    },
  },
  {
    method: "POST",
    path: "/v1/device-auth/refresh",
    auth: false,
    handler: (c) => {
      const b = obj(c.body);
      const tills = tillsOf(c.dev);
      const login = tills.logins.get(text(b.loginId, "loginId"));
      const refreshToken = text(b.refreshToken, "refreshToken");
      const ts = tsOf(b.ts);
      const signature = text(b.signature, "signature");
      if (!login || login.refreshToken !== refreshToken) throw new ApiFail(401, "pairing_invalid", "This till's login is not known");
      const device = tills.devices.get(login.deviceId);
      if (!device || device.removed) throw new ApiFail(401, "device_removed", "The shop removed this till");
      if (!verifiesOver(device.publicKey, `brenvik:refresh:${login.loginId}:${ts}`, signature)) {
        throw new ApiFail(401, "bad_signature", "The signature does not verify");
      }
      checkClock(c, ts);
      return tills.issueAccess(login);
    },
  },
  {
    method: "GET",
    path: "/v1/device/initial-data",
    handler: (c) => {
      const device = tillsOf(c.dev).deviceOf(c.userId);
      if (!device) throw new ApiFail(403, "forbidden", "Only a paired till has device data");
      const { store } = c.dev;
      const shop = store.getRow("shops", device.shopId);
      if (!live(shop)) throw new ApiFail(404, "not_found", "The till's shop is gone");
      return {
        shop,
        settings: store.allRows("shop_settings").find((r) => r.shop_id === device.shopId && live(r)) ?? null,
        locations: store.allRows("shop_locations").filter((r) => r.id === device.locationId && live(r)),
        device: { id: device.id, name: device.name, locationId: device.locationId },
      };
    },
  },
];
