// The person's tokens in the web view's local storage, and the session record screens read.
import { Storage } from "../db/storage";

export const TOKENS_KEY = "brenvik.auth.tokens";
/** Tokens count as expired this long before they do, so a call never leaves with a dying token. */
export const EXPIRY_MARGIN_MS = 60_000;

export interface TokenRecord {
  accessToken: string;
  idToken?: string;
  refreshToken: string;
  expiresAt: number;
}

export interface SessionUser {
  id: string;
  email: string;
  user_metadata: { email: string; full_name?: string; name?: string };
  app_metadata: Record<string, never>;
  aud: "authenticated";
  created_at: "";
}

export interface SessionRecord {
  access_token: string;
  refresh_token: string;
  expires_at: number;
  token_type: "Bearer";
  user: SessionUser;
}

export const TokenStore = {
  fromExpiresIn: (seconds: number, now = Date.now()): number => now + 1000 * seconds,
  async save(record: TokenRecord): Promise<void> {
    await Storage.setItem(TOKENS_KEY, JSON.stringify(record));
  },
  async get(): Promise<TokenRecord | null> {
    const text = await Storage.getItem(TOKENS_KEY);
    if (text === null) return null;
    try {
      const v = JSON.parse(text) as unknown;
      return typeof v === "object" && v !== null ? (v as TokenRecord) : null;
    } catch {
      return null;
    }
  },
  getAccessToken: async () => (await TokenStore.get())?.accessToken ?? null,
  getIdToken: async () => (await TokenStore.get())?.idToken ?? null,
  getRefreshToken: async () => (await TokenStore.get())?.refreshToken ?? null,
  async isExpired(now = Date.now()): Promise<boolean> {
    const r = await TokenStore.get();
    return !r || now >= r.expiresAt - EXPIRY_MARGIN_MS;
  },
  clear: (): Promise<void> => Storage.removeItem(TOKENS_KEY),
};

function base64UrlText(part: string): string {
  const b64 = part.replace(/-/g, "+").replace(/_/g, "/") + "=".repeat((4 - (part.length % 4)) % 4);
  const bin = atob(b64);
  const bytes = Uint8Array.from(bin, (c) => c.charCodeAt(0));
  return new TextDecoder("utf-8", { fatal: true }).decode(bytes);
}

export interface IdClaims {
  sub: string;
  email?: string;
  name?: string;
}

/** The identity token's payload; null for anything but three parts with a payload naming `sub`. */
export function decodeIdToken(token: string | null | undefined): IdClaims | null {
  if (!token) return null;
  const parts = token.split(".");
  if (parts.length !== 3) return null;
  try {
    const claims = JSON.parse(base64UrlText(parts[1]!)) as unknown;
    if (typeof claims !== "object" || claims === null) return null;
    const sub = (claims as { sub?: unknown }).sub;
    return typeof sub === "string" || typeof sub === "number" ? (claims as IdClaims) : null;
  } catch {
    return null;
  }
}

/** The session record of a token record; `emailOnly` leaves the names out, as a refresh does. */
export function sessionFromRecord(record: TokenRecord, emailOnly = false): SessionRecord {
  const claims = decodeIdToken(record.idToken);
  const email = typeof claims?.email === "string" ? claims.email : "";
  const name = typeof claims?.name === "string" ? claims.name : "";
  return {
    access_token: record.accessToken,
    refresh_token: record.refreshToken || "",
    expires_at: Math.trunc(record.expiresAt / 1000),
    token_type: "Bearer",
    user: {
      id: claims ? String(claims.sub) : "",
      email,
      user_metadata: emailOnly ? { email } : { email, full_name: name, name },
      app_metadata: {},
      aud: "authenticated",
      created_at: "",
    },
  };
}
