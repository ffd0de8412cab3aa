// The sign-in operations of the REST table: the e-mail check, e-mailed codes, the provider code
// exchange (with its PKCE check) and re-authentication codes.

import { ApiFail } from "../http.js";
import type { RestContext, RestRoute } from "../rest.js";
import { obj } from "../restArgs.js";
import { NAME_LIMITS, pastLimit } from "../textLimits.js";
import { grantsOf } from "./oauthProvider.js";
import { CLIENT_ID, createUser, requireClient, tokenAnswer, userByEmail } from "./sessions.js";
import { codesOf, type CheckResult } from "./signInCodes.js";

const body = (c: RestContext) => obj(c.body);

type Json = Record<string, unknown>;

function text(v: unknown, what: string): string {
  if (typeof v !== "string" || v.trim() === "") throw new ApiFail(400, "bad_request", `${what} is required`);
  return v;
}

const EMAIL = /^[^\s@]+@[^\s@]+\.[^\s@]+$/;

function email(v: unknown): string {
  const e = text(v, "email").trim();
  if (!EMAIL.test(e)) throw new ApiFail(400, "bad_request", "email is not an address");
  return e;
}

const CODE_MESSAGES: Record<string, string> = {
  invalid_code: "That code is wrong. Try again.",
  expired_code: "That code has expired. Send a new one.",
  too_many_attempts: "Too many wrong tries. Send a new code.",
};

/** A failed code check as an answer; a wrong code with tries left names the session to use next. */
function refused(r: Exclude<CheckResult, { ok: true }>): { status: number; body: unknown } {
  const answer: Json = { error: { code: r.code, message: CODE_MESSAGES[r.code] } };
  if (r.code === "invalid_code" && r.session) answer.session = r.session;
  return { status: 400, body: answer };
}

function tooMany(): never {
  throw new ApiFail(429, "too_many_attempts", "Too many codes sent. Wait a minute, then try again.");
}

export const SIGN_IN_ROUTES: RestRoute[] = [
  {
    method: "GET",
    path: "/v1/auth/check-email?email={email}",
    auth: false,
    handler: (c) => ({ exists: userByEmail(c.dev, email(c.url.searchParams.get("email"))) !== null }),
  },
  {
    method: "POST",
    path: "/v1/auth/otp/request",
    auth: false,
    handler: (c) => {
      const b = body(c);
      requireClient(b.client_id);
      const address = email(b.email);
      const known = userByEmail(c.dev, address);
      const hasNames = b.given_name !== undefined || b.last_name !== undefined;
      let names: { given: string; last: string } | undefined;
      if (hasNames) {
        // Names are for a new account; an existing one refuses them, as the backend's user pool does.
        if (known) throw new ApiFail(400, "bad_request", "This address already has an account");
        names = { given: text(b.given_name, "given_name").trim(), last: text(b.last_name, "last_name").trim() };
        // The sign-up form's limits, in its words.
        const long = pastLimit(NAME_LIMITS.sign_up.first_name, names.given) ?? pastLimit(NAME_LIMITS.sign_up.last_name, names.last);
        if (long) throw new ApiFail(400, "bad_request", long);
      } else if (!known) throw new ApiFail(404, "user_not_found", "No account with this address");
      const session = codesOf(c.dev).startSignIn(known ? String(known.email) : address, names);
      if (session === null) tooMany();
      return { session };
    },
  },
  {
    method: "POST",
    path: "/v1/auth/otp/verify",
    auth: false,
    handler: (c) => {
      const b = body(c);
      requireClient(b.client_id);
      const r = codesOf(c.dev).checkSignIn(email(b.email), text(b.session, "session"), text(b.code, "code"));
      if (!r.ok) return refused(r);
      let user = userByEmail(c.dev, r.pending.email);
      if (!user) {
        if (!r.pending.names) throw new ApiFail(404, "user_not_found", "No account with this address");
        user = createUser(c.dev, r.pending.email, r.pending.names.given, r.pending.names.last);
      }
      return tokenAnswer(c.dev, user);
    },
  },
  {
    method: "POST",
    path: "/v1/auth/oauth/token",
    auth: false,
    handler: (c) => {
      const b = body(c);
      requireClient(b.client_id);
      const userId = grantsOf(c.dev).redeem({
        code: text(b.code, "code"),
        redirectUri: text(b.redirect_uri, "redirect_uri"),
        clientId: CLIENT_ID,
        verifier: typeof b.code_verifier === "string" ? b.code_verifier : "",
      });
      const user = c.dev.store.getRow("users", userId);
      if (!user) throw new ApiFail(400, "invalid_grant", "The account is gone");
      return tokenAnswer(c.dev, user);
    },
  },
  {
    method: "POST",
    path: "/v1/auth/reauth/request",
    handler: (c) => {
      const user = c.dev.store.getRow("users", c.userId);
      if (!user || typeof user.email !== "string") throw new ApiFail(404, "not_found", "No such user");
      if (!codesOf(c.dev).startReauth(c.userId, user.email)) tooMany();
      return { sent: true };
    },
  },
  {
    method: "POST",
    path: "/v1/auth/reauth/verify",
    handler: (c) => {
      const codes = codesOf(c.dev);
      const r = codes.checkReauth(c.userId, text(body(c).code, "code"), false);
      if (!r.ok) return refused(r);
      codes.noteReauthed(c.userId);
      return { verified: true };
    },
  },
];
