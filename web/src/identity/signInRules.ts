// The sign-in screens' rules as plain functions: codes, masks, field checks, where to go after
// signing in, and the texts a failed provider sign-in is reported with. No React, no bridge.

import { characterCount } from "../ui/characters";
import { NAME_LIMITS } from "../ui/nameLimits";

export const CODE_LENGTH = 6;
export const RESEND_SECONDS = 60;

/** Button key to the identity provider the authorization page is asked for. */
export const PROVIDERS = { google: "Google", apple: "SignInWithApple" } as const;
export type ProviderKey = keyof typeof PROVIDERS;

export const OAUTH_STATE_MISMATCH = "oauth_state_mismatch";
export const OAUTH_STATE_MISMATCH_MESSAGE = "That sign-in didn't start here, so we stopped it. Please sign in again.";

function randomHex(bytes: number): string {
  const b = new Uint8Array(bytes);
  crypto.getRandomValues(b);
  return Array.from(b, (x) => x.toString(16).padStart(2, "0")).join("");
}

/** The state that a provider's answer must carry back unchanged. */
export const OAuthState = {
  create: (): string => randomHex(16),
  matches(received: unknown, expected: string | null | undefined): boolean {
    return typeof received === "string" && typeof expected === "string" && expected.length >= 16 && received === expected;
  },
};

/** Digits of a typed or pasted code, at most six. */
export function cleanCode(text: string): string {
  return text.replace(/\D/g, "").slice(0, CODE_LENGTH);
}

/** A paste into the sign-in boxes fills them only when it is exactly six digits. */
export function pastedCode(text: string): string | null {
  const t = text.trim();
  return /^\d{6}$/.test(t) ? t : null;
}

/** The code step's address: "o***r@shop.test"; no "@" unchanged; none as "your email". */
export function maskEmail(email: string | null | undefined): string {
  if (!email) return "your email";
  const at = email.lastIndexOf("@");
  if (at < 0) return email;
  const local = email.slice(0, at);
  return `${local.slice(0, 1)}***${local.slice(-1)}@${email.slice(at + 1)}`;
}

/** The re-authentication gate's address: "o***@shop.test". */
export function maskEmailShort(email: string | null | undefined): string {
  if (!email) return "your email";
  const at = email.lastIndexOf("@");
  if (at < 0) return email;
  return `${email.slice(0, 1)}***@${email.slice(at + 1)}`;
}

/** Seconds as two-digit minutes and seconds: 65 → "01:05". */
export function formatCountdown(seconds: number): string {
  const s = Math.max(0, Math.floor(seconds));
  return `${String(Math.floor(s / 60)).padStart(2, "0")}:${String(s % 60).padStart(2, "0")}`;
}

/** Where a finished sign-in goes: a same-site path from `next`, never another site. */
export function nextPath(next: string | null | undefined): string {
  if (typeof next === "string" && next.startsWith("/") && !next.startsWith("//") && !next.startsWith("/\\")) return next;
  return "/dashboard";
}

/** The sentence for an account that signs in with a provider, named in an error description. */
export function socialAccountMessage(description: string | null | undefined): string | null {
  const m = /SOCIAL_ACCOUNT:([A-Za-z]+)/.exec(description ?? "");
  if (!m) return null;
  const provider = m[1] === "SignInWithApple" ? "Apple" : "Google";
  return `This email already signs in with ${provider}. Use Continue with ${provider}.`;
}

/** The toast for an `error` that a provider sign-in sent back to the sign-in page's address. */
export function returnedErrorText(error: string, description: string | null): string {
  const social = socialAccountMessage(description);
  if (social) return social;
  switch (error) {
    case OAUTH_STATE_MISMATCH:
      return OAUTH_STATE_MISMATCH_MESSAGE;
    case "access_denied":
      return "Sign-in was cancelled.";
    case "server_error":
    case "unexpected_failure":
      return "Apple sign-in failed. Please try again or use email instead.";
    default:
      return description ? `Sign-in failed: ${description}` : "Sign-in failed. Please try again.";
  }
}

export type CallbackOutcome = { kind: "code"; code: string } | { kind: "refused"; message: string };

/** What the loopback server's callback text (a query) means for the attempt that expects `state`. */
export function callbackOutcome(payload: string, expectedState: string): CallbackOutcome {
  const q = new URLSearchParams(payload.replace(/^[?#]/, ""));
  const code = q.get("code");
  const error = q.get("error");
  if (code) {
    if (!OAuthState.matches(q.get("state"), expectedState)) return { kind: "refused", message: OAUTH_STATE_MISMATCH_MESSAGE };
    return { kind: "code", code };
  }
  if (error) {
    const social = socialAccountMessage(q.get("error_description"));
    if (social) return { kind: "refused", message: social };
    if (error === "access_denied") return { kind: "refused", message: "Sign-in was cancelled." };
  }
  return { kind: "refused", message: "Sign-in didn't complete. Please try again." };
}

/** The hosted authorization page's address for one attempt (PKCE fields after the provider's own keys). */
export function authorizeUrl(base: string, a: { clientId: string; redirectUri: string; provider: ProviderKey; state: string; challenge: string }): string {
  const q = [
    "response_type=code",
    `client_id=${encodeURIComponent(a.clientId)}`,
    `redirect_uri=${encodeURIComponent(a.redirectUri)}`,
    `identity_provider=${PROVIDERS[a.provider]}`,
    `state=${encodeURIComponent(a.state)}`,
    `code_challenge=${encodeURIComponent(a.challenge)}`,
    "code_challenge_method=S256",
  ];
  return `${base.replace(/\/+$/, "")}/oauth2/authorize?${q.join("&")}`;
}

export type AuthType = "signin" | "signup";
export interface FormData {
  first_name: string;
  last_name: string;
  email: string;
}
export type FieldErrors = Partial<Record<keyof FormData, string>>;

/** Runs of white space as one space, ends trimmed: how names are checked and sent. */
export const cleanName = (s: string) => s.replace(/\s+/g, " ").trim();
const collapse = cleanName;
// Letters and combining marks, words joined by single hyphens or apostrophes.
const NAME_WORD = /^[\p{L}\p{M}]+(?:['’-][\p{L}\p{M}]+)*$/u;
const EMAIL = /^[^\s@]+@[^\s@.]+(?:\.[^\s@.]+)+$/;

function nameError(value: string, label: "First name" | "Last name"): string | undefined {
  const v = collapse(value);
  if (v.length < 1) return `${label} is required`;
  const rule = label === "First name" ? NAME_LIMITS.sign_up.first_name : NAME_LIMITS.sign_up.last_name;
  if (characterCount(v) > rule.max) return rule.text;
  if (!v.split(" ").every((w) => NAME_WORD.test(w))) return "Use letters; hyphen or apostrophe allowed";
  return undefined;
}

/** The e-mail step's checks; names only on sign-up. */
export function checkForm(form: FormData, authType: AuthType): FieldErrors {
  const errors: FieldErrors = {};
  if (authType === "signup") {
    const f = nameError(form.first_name, "First name");
    const l = nameError(form.last_name, "Last name");
    if (f) errors.first_name = f;
    if (l) errors.last_name = l;
  }
  if (!EMAIL.test(form.email.trim())) errors.email = "Enter a valid email";
  return errors;
}

/** The code's own check: null when it is six digits. */
export function codeError(code: string): string | null {
  if (code.length !== CODE_LENGTH) return "Enter 6 digits";
  if (!/^\d+$/.test(code)) return "Digits only";
  return null;
}

export const REAUTH_CODE_LENGTH = 6;
export const RESEND_COOLDOWN_MS = 60_000;
export const REAUTH_TTL_MS = 600_000;

export function isReauthValid(time: number | null | undefined, now = Date.now()): boolean {
  return typeof time === "number" && now - time < REAUTH_TTL_MS;
}

/** Whole seconds left until `until` (0 when past or unset). */
export function secondsLeft(until: number | null, now = Date.now()): number {
  return until === null ? 0 : Math.max(0, Math.ceil((until - now) / 1000));
}
