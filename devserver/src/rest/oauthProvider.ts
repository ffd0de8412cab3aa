// The double's own hosted authorization page, standing in for the identity providers: GET
// /oauth2/authorize shows who may sign in, the form's POST sends the browser back to the redirect
// address with a one-time code (or error=access_denied), and the code exchange checks PKCE (S256),
// the redirect address and the client. Also the control calls of the sign-in codes.

import { createHash, randomBytes, timingSafeEqual } from "node:crypto";
import type { IncomingMessage, ServerResponse } from "node:http";
import { ApiFail, envelope, readBody } from "../http.js";
import type { DevServer } from "../server.js";
import { CLIENT_ID } from "./sessions.js";
import { codesOf } from "./signInCodes.js";

/** A code from the authorization page can be exchanged this long after it was given. */
export const GRANT_TTL_MS = 5 * 60_000;

const PROVIDERS: Record<string, string> = { Google: "Google", SignInWithApple: "Apple" };
/** RFC 7636: 43 to 128 characters of the unreserved set. */
const VERIFIER = /^[A-Za-z0-9\-._~]{43,128}$/;
const CHALLENGE = /^[A-Za-z0-9_-]{43}$/;

interface Grant {
  userId: string;
  redirectUri: string;
  clientId: string;
  challenge: string;
  expiresAt: number;
}

export class Grants {
  private grants = new Map<string, Grant>();

  give(g: Omit<Grant, "expiresAt">): string {
    const code = randomBytes(24).toString("base64url");
    this.grants.set(code, { ...g, expiresAt: Date.now() + GRANT_TTL_MS });
    return code;
  }

  /** The user of a code; a code is spent by its first exchange, right or wrong. */
  redeem(r: { code: string; redirectUri: string; clientId: string; verifier: string }): string {
    const g = this.grants.get(r.code);
    this.grants.delete(r.code);
    const fail = (why: string): never => {
      throw new ApiFail(400, "invalid_grant", why);
    };
    if (!g) return fail("Unknown or used code");
    if (Date.now() >= g.expiresAt) return fail("The code has expired");
    if (g.redirectUri !== r.redirectUri || g.clientId !== r.clientId) return fail("The code was given to another redirect or client");
    if (!VERIFIER.test(r.verifier)) return fail("code_verifier is missing or malformed");
    const derived = Buffer.from(createHash("sha256").update(r.verifier).digest("base64url"));
    const expected = Buffer.from(g.challenge);
    if (derived.length !== expected.length || !timingSafeEqual(derived, expected)) return fail("code_verifier does not match");
    return g.userId;
  }
}

const perServer = new WeakMap<DevServer, Grants>();

export function grantsOf(dev: DevServer): Grants {
  let g = perServer.get(dev);
  if (!g) {
    g = new Grants();
    perServer.set(dev, g);
  }
  return g;
}

/** Loopback redirect addresses only: the desktop's one-shot server, or a web build's callback page. */
export function redirectAllowed(uri: string): boolean {
  let u: URL;
  try {
    u = new URL(uri);
  } catch {
    return false;
  }
  const loopback = u.hostname === "localhost" || u.hostname === "127.0.0.1" || u.hostname === "[::1]";
  return u.protocol === "http:" && loopback && u.search === "" && u.hash === "" && (u.pathname === "/callback" || u.pathname === "/signin/oauth");
}

const esc = (s: string) =>
  s.replace(/[&<>"']/g, (ch) => ({ "&": "&amp;", "<": "&lt;", ">": "&gt;", '"': "&quot;", "'": "&#39;" })[ch]!);

interface AuthorizeAsk {
  redirectUri: string;
  state: string;
  provider: string;
  challenge: string;
}

/** The checked query (or form) of an authorization request; refusals never redirect. */
function readAsk(p: URLSearchParams): AuthorizeAsk {
  const bad = (why: string): never => {
    throw new ApiFail(400, "invalid_request", why);
  };
  if (p.get("response_type") !== "code") bad("response_type must be code");
  if (p.get("client_id") !== CLIENT_ID) bad("Unknown client_id");
  const redirectUri = p.get("redirect_uri") ?? "";
  if (!redirectAllowed(redirectUri)) bad("redirect_uri is not a registered address");
  const provider = p.get("identity_provider") ?? "";
  if (!(provider in PROVIDERS)) bad("Unknown identity_provider");
  const state = p.get("state") ?? "";
  if (state === "") bad("state is required");
  if (p.get("code_challenge_method") !== "S256") bad("code_challenge_method must be S256");
  const challenge = p.get("code_challenge") ?? "";
  if (!CHALLENGE.test(challenge)) bad("code_challenge is missing or malformed");
  return { redirectUri, state, provider, challenge };
}

function page(dev: DevServer, ask: AuthorizeAsk, q: URLSearchParams): string {
  const hidden = [...q.entries()]
    .filter(([k]) => k !== "email" && k !== "choice")
    .map(([k, v]) => `<input type="hidden" name="${esc(k)}" value="${esc(v)}">`)
    .join("");
  const people = dev.store
    .allRows("users")
    .filter((u) => typeof u.email === "string" && !Number(u.is_system_actor ?? 0))
    .map((u) => `<button name="email" value="${esc(String(u.email))}">${esc(String(u.full_name ?? u.email))} · ${esc(String(u.email))}</button>`)
    .join("");
  const name = PROVIDERS[ask.provider];
  return `<!doctype html><html lang="en"><head><meta charset="utf-8"><title>Sign in with ${name}</title>
<meta http-equiv="Content-Security-Policy" content="default-src 'none'; style-src 'unsafe-inline'; form-action 'self' http://localhost:* http://127.0.0.1:*">
<style>body{font:16px system-ui,sans-serif;max-width:28rem;margin:3rem auto;padding:0 1rem}button{display:block;width:100%;margin:.4rem 0;padding:.7rem;font:inherit;text-align:left}</style>
</head><body><h1>Sign in with ${name}</h1><p>Development sign-in: choose who you are.</p>
<form method="post" action="/oauth2/authorize">${hidden}${people}<button name="choice" value="cancel">Cancel</button></form></body></html>`;
}

function sendText(res: ServerResponse, status: number, type: string, text: string, extra: Record<string, string> = {}): void {
  res.writeHead(status, { ...extra, "Content-Type": type, "Content-Length": Buffer.byteLength(text), "Cache-Control": "no-store" });
  res.end(text);
}

function back(res: ServerResponse, redirectUri: string, params: Record<string, string>): void {
  const u = new URL(redirectUri);
  for (const [k, v] of Object.entries(params)) u.searchParams.set(k, v);
  sendText(res, 302, "text/plain; charset=utf-8", "", { Location: u.toString() });
}

async function authorize(dev: DevServer, req: IncomingMessage, res: ServerResponse, url: URL): Promise<void> {
  if (req.method === "GET") {
    const ask = readAsk(url.searchParams);
    return sendText(res, 200, "text/html; charset=utf-8", page(dev, ask, url.searchParams));
  }
  if (req.method !== "POST") throw new ApiFail(405, "method_not_allowed", "Use GET or POST");
  const form = new URLSearchParams((await readBody(req)).toString("utf8"));
  const ask = readAsk(form);
  if (form.get("choice") === "cancel") return back(res, ask.redirectUri, { error: "access_denied", error_description: "The person cancelled", state: ask.state });
  const email = (form.get("email") ?? "").toLowerCase();
  const user = dev.store.allRows("users").find((u) => typeof u.email === "string" && u.email.toLowerCase() === email);
  if (!user) throw new ApiFail(400, "invalid_request", "Unknown person");
  const code = grantsOf(dev).give({ userId: String(user.id), redirectUri: ask.redirectUri, clientId: CLIENT_ID, challenge: ask.challenge });
  back(res, ask.redirectUri, { code, state: ask.state });
}

function control(dev: DevServer, method: string, path: string, q: URLSearchParams, body: Record<string, unknown>): unknown {
  const codes = codesOf(dev);
  switch (`${method} ${path}`) {
    case "GET last-code": {
      const code = codes.lastCodeFor(q.get("email") ?? "");
      if (code === null) throw new ApiFail(404, "not_found", "No code was sent to that address");
      return { code };
    }
    case "POST expire-codes":
      return { expired: codes.expireAll() };
    case "POST settings": {
      const s = codes.settings;
      const num = (v: unknown, was: number) => (typeof v === "number" && Number.isFinite(v) && v >= 0 ? v : was);
      s.ttlMs = num(body.ttl_ms, s.ttlMs);
      s.maxAttempts = num(body.max_attempts, s.maxAttempts);
      s.perMinute = num(body.per_minute, s.perMinute);
      if (typeof body.print === "boolean") s.print = body.print;
      return { ttl_ms: s.ttlMs, max_attempts: s.maxAttempts, per_minute: s.perMinute, print: s.print };
    }
    case "POST reset":
      codes.reset();
      return { reset: true };
    default:
      throw new ApiFail(404, "not_found", `No control call ${method} sign-in/${path}`);
  }
}

const CONTROL = "/__control/sign-in/";

/** Answers the authorization page and the sign-in control calls; false for any other request. */
export async function handleSignInPages(dev: DevServer, req: IncomingMessage, res: ServerResponse, url: URL): Promise<boolean> {
  const isControl = url.pathname.startsWith(CONTROL);
  if (url.pathname !== "/oauth2/authorize" && !isControl) return false;
  try {
    if (url.pathname === "/oauth2/authorize") await authorize(dev, req, res, url);
    else {
      const raw = (await readBody(req)).toString("utf8");
      let body: Record<string, unknown> = {};
      if (raw !== "") {
        try {
          body = JSON.parse(raw) as Record<string, unknown>;
        } catch {
          throw new ApiFail(400, "bad_request", "Body is not valid JSON");
        }
      }
      const out = control(dev, req.method ?? "GET", url.pathname.slice(CONTROL.length), url.searchParams, body ?? {});
      sendText(res, 200, "application/json", JSON.stringify(out));
    }
  } catch (e) {
    if (!(e instanceof ApiFail)) throw e;
    sendText(res, e.status, "application/json", JSON.stringify(envelope(e.code, e.message)));
  }
  return true;
}
