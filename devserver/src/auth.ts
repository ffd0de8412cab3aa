// Bearer tokens issued by the development sign-in. Tokens are held by their SHA-256, never by value,
// so the books the double keeps in its data folder name no usable token; the request log names a
// token by its token_id.

import { createHash, randomBytes } from "node:crypto";

export interface TokenInfo {
  tokenId: string;
  userId: string;
  /** Milliseconds since the epoch; 0 for a token that does not expire. */
  expiresAt: number;
  /** The digest of the refresh token of the sign-in it belongs to; revoking that refuses this too. */
  session?: string;
}

export type AuthResult =
  | { ok: true; token: TokenInfo }
  | { ok: false; code: string; message: string; tokenId?: string };

const digest = (token: string) => createHash("sha256").update(token).digest("base64url");

/** What a restart must find again: the live tokens by digest, and the principals refused. */
export interface KeptTokens {
  byDigest: Map<string, TokenInfo>;
  refreshes: Map<string, string>;
  count: number;
  refusedPrincipals: Map<string, { code: string; message: string }>;
}

export class Tokens {
  /** A token's digest to what it grants. */
  private byDigest = new Map<string, TokenInfo>();
  /** A refresh token's digest to the user it signs in again. */
  private refreshes = new Map<string, string>();
  private count = 0;
  /** Principals whose every token is refused with this code (a till the shop removed). */
  readonly refusedPrincipals = new Map<string, { code: string; message: string }>();

  constructor(private readonly now: () => number = Date.now) {}

  /** An access token; given the refresh token of its sign-in, it ends when that is revoked. */
  issue(userId: string, ttlSeconds: number | null, refreshToken?: string): { token: string; info: TokenInfo } {
    const token = randomBytes(32).toString("base64url");
    this.count += 1;
    const info: TokenInfo = {
      tokenId: `t${this.count}`,
      userId,
      expiresAt: ttlSeconds === null ? 0 : this.now() + Math.round(ttlSeconds * 1000),
    };
    if (refreshToken !== undefined) info.session = digest(refreshToken);
    this.byDigest.set(digest(token), info);
    return { token, info };
  }

  issueRefresh(userId: string): string {
    const token = randomBytes(32).toString("base64url");
    this.refreshes.set(digest(token), userId);
    return token;
  }

  /** The user a refresh token belongs to, or null when it is unknown or revoked. */
  refreshUser(token: string): string | null {
    return this.refreshes.get(digest(token)) ?? null;
  }

  /**
   * Revokes by token value (access or refresh) or by token id; true when something was revoked. A
   * refresh token ends its whole sign-in: the access tokens it gave out are refused as well.
   */
  revoke(tokenOrId: string): boolean {
    const d = digest(tokenOrId);
    if (this.byDigest.delete(d)) return true;
    if (this.refreshes.delete(d)) {
      for (const [k, v] of this.byDigest) if (v.session === d) this.byDigest.delete(k);
      return true;
    }
    for (const [k, v] of this.byDigest) {
      if (v.tokenId === tokenOrId) {
        this.byDigest.delete(k);
        return true;
      }
    }
    return false;
  }

  check(token: string | null): AuthResult {
    if (token === null || token === "") return { ok: false, code: "unauthorized", message: "Missing bearer token" };
    const info = this.byDigest.get(digest(token));
    if (!info) return { ok: false, code: "invalid_token", message: "Token not recognised" };
    if (info.expiresAt !== 0 && info.expiresAt <= this.now()) {
      return { ok: false, code: "token_expired", message: "Token expired", tokenId: info.tokenId };
    }
    const refused = this.refusedPrincipals.get(info.userId);
    if (refused) return { ok: false, ...refused, tokenId: info.tokenId };
    return { ok: true, token: info };
  }

  kept(): KeptTokens {
    return { byDigest: this.byDigest, refreshes: this.refreshes, count: this.count, refusedPrincipals: this.refusedPrincipals };
  }

  restore(k: KeptTokens): void {
    this.byDigest = k.byDigest;
    this.refreshes = k.refreshes;
    this.count = k.count;
    for (const [principal, why] of k.refusedPrincipals) this.refusedPrincipals.set(principal, why);
  }
}

/** The token of an "Authorization: Bearer ..." header, or null. */
export function bearerOf(header: string | undefined): string | null {
  if (!header) return null;
  const m = /^Bearer[ ]+(\S+)\s*$/i.exec(header);
  return m ? m[1] : null;
}
