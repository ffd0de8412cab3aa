// What a finished sign-in hands out: an access token, a refresh token the refresh and sign-out
// routes know, and an identity token naming the person. Shared by the code and provider sign-ins.

import { createHmac, randomBytes } from "node:crypto";
import { ApiFail } from "../http.js";
import type { DevServer } from "../server.js";
import type { Row } from "../store.js";
import { markNewcomer } from "./legal.js";

/** The application's public client id, as the web application sends it. */
export const CLIENT_ID = process.env.BRENVIK_OAUTH_CLIENT_ID ?? "brenvikdesktop0000000000aa";

/** Access tokens of a sign-in live this long, as those of a refresh do. */
export const SIGNED_IN_TTL_SECONDS = 3600;

const idSecret = randomBytes(32);

const b64 = (v: unknown) => Buffer.from(JSON.stringify(v)).toString("base64url");

function idToken(user: Row): string {
  const now = Math.floor(Date.now() / 1000);
  const body = `${b64({ alg: "HS256", typ: "JWT" })}.${b64({
    sub: user.id, email: user.email, name: user.full_name ?? "", aud: CLIENT_ID, iat: now, exp: now + SIGNED_IN_TTL_SECONDS,
  })}`;
  return `${body}.${createHmac("sha256", idSecret).update(body).digest("base64url")}`;
}

export function requireClient(clientId: unknown): void {
  if (clientId !== CLIENT_ID) throw new ApiFail(400, "invalid_client", "Unknown client_id");
}

export function userByEmail(dev: DevServer, email: string): Row | null {
  const e = email.trim().toLowerCase();
  return dev.store.allRows("users").find((u) => typeof u.email === "string" && u.email.toLowerCase() === e) ?? null;
}

/** A new person's account, in no shop yet. */
export function createUser(dev: DevServer, email: string, given: string, last: string): Row {
  const row: Row = {
    id: crypto.randomUUID(), email: email.trim(), full_name: `${given} ${last}`.trim(), is_system_actor: 0, open_for_roles: 0,
    linked_providers: "[]",
  };
  // Written outside every shop, so no shop's feed carries it.
  const made = dev.store.write("", (w) => w.upsert("users", row)).value;
  markNewcomer(dev, String(made.id));
  return made;
}

export function tokenAnswer(dev: DevServer, user: Row): Record<string, unknown> {
  const userId = String(user.id);
  const refreshToken = dev.tokens.issueRefresh(userId);
  const { token } = dev.tokens.issue(userId, SIGNED_IN_TTL_SECONDS, refreshToken);
  return {
    access_token: token,
    id_token: idToken(user),
    refresh_token: refreshToken,
    expires_in: SIGNED_IN_TTL_SECONDS,
    token_type: "Bearer",
  };
}
