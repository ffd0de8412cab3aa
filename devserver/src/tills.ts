// Paired tills: pairing codes, the devices they become and the logins those devices refresh. Kept
// in memory, one registry per server; a till's bearer tokens name the principal "device:<id>", which
// the store lets use exactly the till's own shop.

import { createPublicKey, randomBytes, randomInt, randomUUID, verify, type KeyObject } from "node:crypto";
import type { DevServer } from "./server.js";
import { keepPerServer } from "./keep.js";

export const PAIRING_CODE_ALPHABET = "ABCDEFGHJKMNPQRSTUVWXYZ23456789";
export const PAIRING_CODE_LENGTH = 8;
export const PAIRING_TTL_MS = 10 * 60_000;
export const TILL_TOKEN_TTL_SECONDS = 3600;
/** How far a signed timestamp may be from the server's time. */
export const SIGNED_CLOCK_WINDOW_MS = 5 * 60_000;

export interface Pairing {
  id: string;
  code: string;
  publicKey: KeyObject;
  platform: string;
  expiresAt: number;
  /** Set once the owner's side has added the till. */
  deviceId: string | null;
  claimed: boolean;
}

export interface TillDeviceRow {
  id: string;
  shopId: string;
  locationId: string;
  name: string;
  deviceToken: string;
  platform: string;
  publicKey: KeyObject;
  addedBy: string;
  addedAt: string;
  removed: boolean;
}

export interface TillLoginRow {
  loginId: string;
  deviceId: string;
  refreshToken: string;
}

export const principalOf = (deviceId: string) => `device:${deviceId}`;

/** The public key of a base64 SubjectPublicKeyInfo, when it is an EC key on P-256; else null. */
export function p256KeyOf(base64: string): KeyObject | null {
  if (!/^[A-Za-z0-9+/]+={0,2}$/.test(base64)) return null;
  try {
    const key = createPublicKey({ key: Buffer.from(base64, "base64"), format: "der", type: "spki" });
    return key.asymmetricKeyType === "ec" && key.asymmetricKeyDetails?.namedCurve === "prime256v1" ? key : null;
  } catch {
    return null;
  }
}

/** Whether a base64 raw (r then s) ECDSA P-256 SHA-256 signature verifies over the text's UTF-8. */
export function verifiesOver(key: KeyObject, text: string, signature: string): boolean {
  if (!/^[A-Za-z0-9+/]+={0,2}$/.test(signature)) return false;
  const raw = Buffer.from(signature, "base64");
  if (raw.length !== 64) return false;
  try {
    return verify("sha256", Buffer.from(text, "utf8"), { key, dsaEncoding: "ieee-p1363" }, raw);
  } catch {
    return false;
  }
}

export class TillRegistry {
  readonly pairings = new Map<string, Pairing>();
  readonly devices = new Map<string, TillDeviceRow>();
  readonly logins = new Map<string, TillLoginRow>();

  constructor(private readonly dev: DevServer, readonly now: () => number = Date.now) {}

  private newCode(): string {
    const live = new Set([...this.pairings.values()].filter((p) => p.expiresAt > this.now()).map((p) => p.code));
    for (;;) {
      let code = "";
      for (let i = 0; i < PAIRING_CODE_LENGTH; i++) code += PAIRING_CODE_ALPHABET[randomInt(PAIRING_CODE_ALPHABET.length)];
      if (!live.has(code)) return code;
    }
  }

  startPairing(publicKey: KeyObject, platform: string): Pairing {
    const p: Pairing = {
      id: randomUUID(), code: this.newCode(), publicKey, platform, expiresAt: this.now() + PAIRING_TTL_MS, deviceId: null, claimed: false,
    };
    this.pairings.set(p.id, p);
    return p;
  }

  /** The waiting pairing with this code (expired ones included, so the caller can say so). */
  byCode(code: string): Pairing | null {
    for (const p of this.pairings.values()) if (p.code === code && !p.claimed && p.deviceId === null) return p;
    return null;
  }

  addDevice(p: Pairing, shopId: string, locationId: string, name: string, addedBy: string): TillDeviceRow {
    const d: TillDeviceRow = {
      id: randomUUID(), shopId, locationId, name, deviceToken: randomBytes(24).toString("base64url"), platform: p.platform,
      publicKey: p.publicKey, addedBy, addedAt: new Date(this.now()).toISOString(), removed: false,
    };
    this.devices.set(d.id, d);
    p.deviceId = d.id;
    this.dev.store.principalShops.set(principalOf(d.id), shopId);
    return d;
  }

  /** A new access token for the login's device; the refresh token stays. */
  issueAccess(login: TillLoginRow): { loginId: string; accessToken: string; accessExpiresAt: string; refreshToken: string } {
    const { token, info } = this.dev.tokens.issue(principalOf(login.deviceId), TILL_TOKEN_TTL_SECONDS);
    return { loginId: login.loginId, accessToken: token, accessExpiresAt: new Date(info.expiresAt).toISOString(), refreshToken: login.refreshToken };
  }

  newLogin(deviceId: string): TillLoginRow {
    const login: TillLoginRow = { loginId: randomUUID(), deviceId, refreshToken: randomBytes(32).toString("base64url") };
    this.logins.set(login.loginId, login);
    return login;
  }

  /** The shop forgets the till: its tokens stop working and its refreshes are refused. */
  removeDevice(deviceId: string): boolean {
    const d = this.devices.get(deviceId);
    if (!d || d.removed) return false;
    d.removed = true;
    this.dev.store.principalShops.delete(principalOf(d.id));
    // Its tokens are refused by name, so the till learns why rather than just that it was refused.
    this.dev.tokens.refusedPrincipals.set(principalOf(d.id), { code: "device_removed", message: "The shop removed this till" });
    return true;
  }

  /** The device behind a till principal, or null for a person. */
  deviceOf(principal: string): TillDeviceRow | null {
    if (!principal.startsWith("device:")) return null;
    return this.devices.get(principal.slice("device:".length)) ?? null;
  }

  clear(): void {
    for (const id of this.devices.keys()) {
      this.dev.store.principalShops.delete(principalOf(id));
      this.dev.tokens.refusedPrincipals.delete(principalOf(id));
    }
    this.pairings.clear();
    this.devices.clear();
    this.logins.clear();
  }
}

const registries = new WeakMap<DevServer, TillRegistry>();
keepPerServer("tills", registries, { make: (dev) => new TillRegistry(dev), fields: ["pairings", "devices", "logins"] });

/** The server's till registry, made on first use. */
export function tillsOf(dev: DevServer): TillRegistry {
  let r = registries.get(dev);
  if (!r) {
    r = new TillRegistry(dev);
    registries.set(dev, r);
  }
  return r;
}
