// The paired till's stored record: its login at the backend and its session. Pure.
import type { TillSession } from "./tillStore";

export const TILL_RECORD_KEY = "brenvik.till";

/**
 * The database a till left behind with changes still unsent, kept for the next pairing of this
 * computer so that they are sent under it rather than stranded in a file no pairing opens.
 */
export const TILL_KEPT_DATABASE_KEY = "brenvik.till.keptDatabase";

/** A database file id as the core takes it (`db_use_user`). */
export const isDatabaseId = (v: unknown): v is string => typeof v === "string" && /^[A-Za-z0-9_-]{1,128}$/.test(v);

export interface TillLoginData {
  loginId: string;
  accessToken: string;
  /** ISO time. */
  accessExpiresAt: string;
  refreshToken: string;
}

export interface TillRecord {
  login: TillLoginData;
  session: TillSession;
  /** The database this pairing took over from an earlier one; absent: its own, named after the device. */
  fileId?: string;
}

const isObject = (v: unknown): v is Record<string, unknown> => typeof v === "object" && v !== null && !Array.isArray(v);
const present = (v: unknown): v is string => typeof v === "string" && v !== "";

/** The login of a claim's or a refresh's answer, or null when it lacks its id or token. */
export function asTillLogin(v: unknown): TillLoginData | null {
  if (!isObject(v) || !present(v.loginId) || !present(v.accessToken)) return null;
  return {
    loginId: v.loginId,
    accessToken: v.accessToken,
    accessExpiresAt: typeof v.accessExpiresAt === "string" ? v.accessExpiresAt : "",
    refreshToken: typeof v.refreshToken === "string" ? v.refreshToken : "",
  };
}

/** The session as the backend sent it (kept whole), or null without a device and a shop. */
export function asTillSession(v: unknown): TillSession | null {
  if (!isObject(v) || !present(v.deviceId) || !present(v.shopId)) return null;
  return {
    ...v,
    deviceId: v.deviceId,
    shopId: v.shopId,
    locationId: typeof v.locationId === "string" ? v.locationId : null,
    deviceToken: typeof v.deviceToken === "string" ? v.deviceToken : "",
    deviceName: typeof v.deviceName === "string" ? v.deviceName : "",
  };
}

/** The stored text as a record; it counts only with a login id, a device id and a shop id. */
export function parseTillRecord(text: string | null): TillRecord | null {
  if (text === null) return null;
  let v: unknown;
  try {
    v = JSON.parse(text);
  } catch {
    return null;
  }
  if (!isObject(v) || !isObject(v.login) || !present(v.login.loginId)) return null;
  const session = asTillSession(v.session);
  if (!session) return null;
  const l = v.login;
  const login: TillLoginData = {
    loginId: l.loginId as string,
    accessToken: typeof l.accessToken === "string" ? l.accessToken : "",
    accessExpiresAt: typeof l.accessExpiresAt === "string" ? l.accessExpiresAt : "",
    refreshToken: typeof l.refreshToken === "string" ? l.refreshToken : "",
  };
  return isDatabaseId(v.fileId) ? { login, session, fileId: v.fileId } : { login, session };
}

/** The id under which the till's database is opened (`db_use_user`). */
export const databaseIdOf = (r: TillRecord): string => r.fileId ?? `device-${r.session.deviceId}`;

/** `accessExpiresAt` in milliseconds since the epoch, or null when it does not read as a time. */
export function expiresAtMs(login: TillLoginData | null | undefined): number | null {
  if (!login || login.accessExpiresAt === "") return null;
  const ms = Date.parse(login.accessExpiresAt);
  return Number.isFinite(ms) ? ms : null;
}
