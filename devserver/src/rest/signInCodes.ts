// E-mailed codes of the double's sign-in: codes for signing in and for re-authentication, each tied
// to an opaque session, with an expiry, a cap on wrong tries and a cap on how many are sent per
// minute. "Sending" a code prints it on standard output, so a person running the double can sign in.
// One instance per server (see codesOf); the server's single thread is the only user.

import { createHash, randomBytes, randomInt, timingSafeEqual } from "node:crypto";
import type { DevServer } from "../server.js";

export interface CodeSettings {
  /** How long a code can be used. */
  ttlMs: number;
  /** Wrong entries after which a code is spent. */
  maxAttempts: number;
  /** Codes sent to one address within a minute before further requests are refused. */
  perMinute: number;
  /** Prints each code; a test may silence it. */
  print: boolean;
}

/** How long a verified re-authentication lets a person change sensitive settings without a new code. */
export const REAUTH_FRESH_MS = 10 * 60_000;

export const DEFAULT_CODE_SETTINGS: CodeSettings = { ttlMs: 10 * 60_000, maxAttempts: 3, perMinute: 5, print: true };

export interface PendingCode {
  email: string;
  /** SHA-256 of the code; the code itself lives only in the printed line. */
  digest: Buffer;
  expiresAt: number;
  attempts: number;
  /** Names given with a sign-up request, used when the account is made. */
  names?: { given: string; last: string };
}

export type CheckResult =
  | { ok: true; pending: PendingCode }
  | { ok: false; code: "invalid_code"; session?: string }
  | { ok: false; code: "expired_code" | "too_many_attempts" };

const digestOf = (code: string) => createHash("sha256").update(code).digest();

function sameCode(pending: PendingCode, code: string): boolean {
  return timingSafeEqual(pending.digest, digestOf(code));
}

export class SignInCodes {
  settings: CodeSettings = { ...DEFAULT_CODE_SETTINGS };
  /** Sign-in sessions by their opaque text. */
  private sessions = new Map<string, PendingCode>();
  /** The one live re-authentication code per user. */
  private reauth = new Map<string, PendingCode>();
  /** When each user last verified a re-authentication code. */
  private reauthed = new Map<string, number>();
  /** Send times per address (lower case), for the per-minute cap. */
  private sent = new Map<string, number[]>();
  /** The last code sent to each address (lower case), for control calls in tests. */
  private lastSent = new Map<string, string>();

  constructor(private readonly now: () => number = Date.now) {}

  /** False when the address has had its codes for this minute. Counts the send when true. */
  private allowSend(email: string): boolean {
    const key = email.toLowerCase();
    const t = this.now();
    const recent = (this.sent.get(key) ?? []).filter((at) => t - at < 60_000);
    if (recent.length >= this.settings.perMinute) {
      this.sent.set(key, recent);
      return false;
    }
    recent.push(t);
    this.sent.set(key, recent);
    return true;
  }

  private fresh(email: string, why: string): { code: string; pending: PendingCode } {
    const code = String(randomInt(0, 1_000_000)).padStart(6, "0");
    this.lastSent.set(email.toLowerCase(), code);
    if (this.settings.print) console.log(`${why} code for ${email}: ${code}`);
    return { code, pending: { email, digest: digestOf(code), expiresAt: this.now() + this.settings.ttlMs, attempts: 0 } };
  }

  /** A new sign-in code and its session; null when too many were sent to the address this minute. */
  startSignIn(email: string, names?: PendingCode["names"]): string | null {
    if (!this.allowSend(email)) return null;
    const { pending } = this.fresh(email, "sign-in");
    if (names) pending.names = names;
    const session = randomBytes(24).toString("base64url");
    this.sessions.set(session, pending);
    return session;
  }

  /**
   * Checks a sign-in code. A wrong code with tries left moves the code to a new session (the old one
   * stops working); the last wrong try, like an expired code, spends it.
   */
  checkSignIn(email: string, session: string, code: string): CheckResult {
    const pending = this.sessions.get(session);
    if (!pending || pending.email.toLowerCase() !== email.toLowerCase()) return { ok: false, code: "invalid_code" };
    this.sessions.delete(session);
    if (this.now() >= pending.expiresAt) return { ok: false, code: "expired_code" };
    if (sameCode(pending, code)) return { ok: true, pending };
    pending.attempts += 1;
    if (pending.attempts >= this.settings.maxAttempts) return { ok: false, code: "invalid_code" };
    const next = randomBytes(24).toString("base64url");
    this.sessions.set(next, pending);
    return { ok: false, code: "invalid_code", session: next };
  }

  /** A new re-authentication code for the user (replacing any earlier one); false when rate-capped. */
  startReauth(userId: string, email: string): boolean {
    if (!this.allowSend(email)) return false;
    this.reauth.set(userId, this.fresh(email, "re-authentication").pending);
    return true;
  }

  /** Checks without spending a right code, so an action may check once and use the code again. */
  checkReauth(userId: string, code: string, spend: boolean): CheckResult {
    const pending = this.reauth.get(userId);
    if (!pending) return { ok: false, code: "invalid_code" };
    if (this.now() >= pending.expiresAt) {
      this.reauth.delete(userId);
      return { ok: false, code: "expired_code" };
    }
    if (pending.attempts >= this.settings.maxAttempts) return { ok: false, code: "too_many_attempts" };
    if (sameCode(pending, code)) {
      if (spend) this.reauth.delete(userId);
      return { ok: true, pending };
    }
    pending.attempts += 1;
    return { ok: false, code: pending.attempts >= this.settings.maxAttempts ? "too_many_attempts" : "invalid_code" };
  }

  /** Notes a verified re-authentication of the user, now. */
  noteReauthed(userId: string): void {
    this.reauthed.set(userId, this.now());
  }

  /** True when the user verified a re-authentication code within the last ten minutes. */
  isFreshlyReauthed(userId: string): boolean {
    const at = this.reauthed.get(userId);
    return at !== undefined && this.now() - at < REAUTH_FRESH_MS;
  }

  /** Makes every pending code expired and every verified re-authentication stale (tests of the expired path). */
  expireAll(): number {
    const past = this.now() - 1;
    let n = 0;
    for (const p of [...this.sessions.values(), ...this.reauth.values()]) {
      p.expiresAt = past;
      n += 1;
    }
    for (const userId of this.reauthed.keys()) this.reauthed.set(userId, this.now() - REAUTH_FRESH_MS);
    return n;
  }

  lastCodeFor(email: string): string | null {
    return this.lastSent.get(email.toLowerCase()) ?? null;
  }

  reset(): void {
    this.sessions.clear();
    this.reauth.clear();
    this.reauthed.clear();
    this.sent.clear();
    this.lastSent.clear();
    this.settings = { ...DEFAULT_CODE_SETTINGS, print: this.settings.print };
  }
}

const perServer = new WeakMap<DevServer, SignInCodes>();

/** The codes of one running double. */
export function codesOf(dev: DevServer): SignInCodes {
  let c = perServer.get(dev);
  if (!c) {
    c = new SignInCodes();
    perServer.set(dev, c);
  }
  return c;
}
