// Bearer tokens issued by the development sign-in. Tokens live in memory only; the request log
// names a token by its token_id, never by its value.

import { randomBytes } from "node:crypto";

export interface TokenInfo {
  tokenId: string;
  userId: string;
  /** Milliseconds since the epoch; 0 for a token that does not expire. */
  expiresAt: number;
}

export type AuthResult =
  | { ok: true; token: TokenInfo }
  | { ok: false; code: string; message: string; tokenId?: string };

export class Tokens {
  private byValue = new Map<string, TokenInfo>();
  /** Refresh token value to the user it signs in again. */
  private refreshes = new Map<string, string>();
  private count = 0;
  /** Principals whose every token is refused with this code (a till the shop removed). */
  readonly refusedPrincipals = new Map<string, { code: string; message: string }>();

  constructor(private readonly now: () => number = Date.now) {}

  issue(userId: string, ttlSeconds: number | null): { token: string; info: TokenInfo } {
    const token = randomBytes(32).toString("base64url");
    this.count += 1;
    const info: TokenInfo = {
      tokenId: `t${this.count}`,
      userId,
      expiresAt: ttlSeconds === null ? 0 : this.now() + Math.round(ttlSeconds * 1000),
    };
    this.byValue.set(token, info);
    return { token, info };
  }

  issueRefresh(userId: string): string {
    const token = randomBytes(32).toString("base64url");
    this.refreshes.set(token, userId);
    return token;
  }

  /** The user a refresh token belongs to, or null when it is unknown or revoked. */
  refreshUser(token: string): string | null {
    return this.refreshes.get(token) ?? null;
  }

  /** Revokes by token value (access or refresh) or by token id; true when something was revoked. */
  revoke(tokenOrId: string): boolean {
    if (this.byValue.delete(tokenOrId)) return true;
    if (this.refreshes.delete(tokenOrId)) return true;
    for (const [k, v] of this.byValue) {
      if (v.tokenId === tokenOrId) {
        this.byValue.delete(k);
        return true;
      }
    }
    return false;
  }

  check(token: string | null): AuthResult {
    if (token === null || token === "") return { ok: false, code: "unauthorized", message: "Missing bearer token" };
    const info = this.byValue.get(token);
    if (!info) return { ok: false, code: "invalid_token", message: "Token not recognised" };
    if (info.expiresAt !== 0 && info.expiresAt <= this.now()) {
      return { ok: false, code: "token_expired", message: "Token expired", tokenId: info.tokenId };
    }
    const refused = this.refusedPrincipals.get(info.userId);
    if (refused) return { ok: false, ...refused, tokenId: info.tokenId };
    return { ok: true, token: info };
  }
}

/** The token of an "Authorization: Bearer ..." header, or null. */
export function bearerOf(header: string | undefined): string | null {
  if (!header) return null;
  const m = /^Bearer[ ]+(\S+)\s*$/i.exec(header);
  return m ? m[1] : null;
}
