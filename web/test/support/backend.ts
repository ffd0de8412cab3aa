// The backend double started in this process on a free loopback port, with its control calls.
import { vi } from "vitest";

/** What these tests use of the double; its own types stay in its own build. */
export interface DevServer {
  url: string;
  log: { list(since?: number): Array<{ seq: number; path: string; method: string }> };
  close(): Promise<void>;
}

// Loaded by path at run time so that the web type check does not compile the double's sources.
const SERVER_MODULE = "../../../devserver/src/server.ts";
const SEED_MODULE = "../../../devserver/src/seed.ts";

/**
 * The limit of each hook in a file that starts the double (set when this module loads, before the
 * file registers its hooks). The start compiles the double's sources in this worker before it listens:
 * 5-6 s with every core busy, and over 30 s was seen on a loaded machine, where the start itself takes
 * 0.3 s. The hooks after it reset the double, sign in, and boot and download a till's database through
 * it. Four times the slowest start seen; a hook that hangs still fails.
 */
export const DOUBLE_HOOK_LIMIT_MS = 120_000;
vi.setConfig({ hookTimeout: DOUBLE_HOOK_LIMIT_MS });

// The double shares this process's event loop with the client: a loop held by synchronous work on a
// loaded machine must not outlast the idle connections the client goes on to use.
const KEEP_ALIVE_MS = 10 * 60_000;

/** `now` sets the double's clock (the stamps it writes, its tokens' times). */
export async function startBackend(opts: { now?: () => Date } = {}): Promise<DevServer> {
  const { startServer } = (await import(/* @vite-ignore */ SERVER_MODULE)) as {
    startServer: (o: { port: number; pingIntervalMs: number; keepAliveMs: number; now?: () => Date }) => Promise<DevServer>;
  };
  return startServer({ port: 0, pingIntervalMs: 0, keepAliveMs: KEEP_ALIVE_MS, ...opts });
}

export async function seedId(key: string): Promise<string> {
  const { seedId: f } = (await import(/* @vite-ignore */ SEED_MODULE)) as { seedId: (k: string) => string };
  return f(key);
}

export async function control(dev: DevServer, method: string, path: string, body?: unknown): Promise<any> {
  const res = await fetch(`${dev.url}/__control${path}`, {
    method,
    headers: { "Content-Type": "application/json" },
    body: body === undefined ? undefined : JSON.stringify(body),
  });
  const text = await res.text();
  if (!res.ok) throw new Error(`control ${method} ${path}: ${res.status} ${text}`);
  return JSON.parse(text);
}

/** Requests the double received on a path since the log mark. */
export function requestsTo(dev: DevServer, path: string, since = 0): number {
  return dev.log.list(since).filter((e) => e.path === path).length;
}

/** Puts the double back to its seed and signs `email` in; the access token. */
export async function resetSignedIn(dev: DevServer, email: string): Promise<string> {
  await control(dev, "POST", "/reset");
  return (await control(dev, "POST", "/dev-sign-in", { email })).access_token;
}
