// The backend double: an HTTP server on 127.0.0.1 with the sync endpoints, the realtime websocket
// and the control API that tests use to sign in, inspect and break it.

import { chmodSync, closeSync, mkdirSync, openSync } from "node:fs";
import { createServer, type IncomingMessage, type ServerResponse } from "node:http";
import { join } from "node:path";
import type { Socket } from "node:net";
import { Tokens, bearerOf } from "./auth.js";
import { handleControl } from "./control.js";
import { handleUpdateRequests } from "./updates.js";
import { allowPage, answerPreflight, isPreflight } from "./cors.js";
import { Faults, PushRules, RequestLog, loggedBody, type Fault, type LogEntry, type Route } from "./faults.js";
import { Keeper, keepBook } from "./keep.js";
import { ApiFail, envelope, jsonBody, parseJsonBody, readBody, reason, sleep } from "./http.js";
import { Realtime, defaultCode } from "./realtime.js";
import { requireShopAccess } from "./shopRefusal.js";
import { RestTable } from "./rest.js";
import { handleSignInPages } from "./rest/oauthProvider.js";
import { defaultSeed, type LoadedSeed } from "./seed.js";
import { afterChanges, seedSummaries } from "./summaries.js";
import { Store } from "./store.js";
import { handleUploadPut } from "./uploadStore.js";
import * as sync from "./sync.js";

export interface ServerOptions {
  /** 0 picks a free port. */
  port?: number;
  seed?: LoadedSeed;
  /** Overrides the seed's lsn_start. */
  lsnStart?: bigint;
  /** Interval of the websocket keep-alive pings; 0 turns them off. */
  pingIntervalMs?: number;
  /** Clock for row timestamps and token expiry. */
  now?: () => Date;
  /**
   * Keep the shop and everything the double remembers in this folder (made readable by its owner
   * only), so that a restart goes on where the last run stopped; none: all in memory, new each start.
   */
  dataDir?: string;
  /**
   * How long an idle connection is kept for the client's next request; Node's 5 s unless given. A
   * double started inside a test's process shares its event loop with the client, and a loop held
   * past this limit drops a connection just as the client sends on it: such tests keep connections
   * longer than any hold.
   */
  keepAliveMs?: number;
}

export interface DevServer {
  port: number;
  url: string;
  store: Store;
  tokens: Tokens;
  faults: Faults;
  pushRules: PushRules;
  recentPushes: sync.RecentPushes;
  log: RequestLog;
  realtime: Realtime;
  rest: RestTable;
  /** Writes what the double remembers outside its rows to the data folder; null in memory. */
  keeper: Keeper | null;
  /** Where finished export files are served over https (the media CDN's server, when one runs). */
  fileHost: { publish(path: string, body: Buffer, type: string): string } | null;
  /** Destroys requests held by "hang" faults. */
  releaseHung(): void;
  close(): Promise<void>;
}

const HOST = "127.0.0.1";
const SYNC_PATH = /^\/v1\/shops\/([^/]+)\/sync\/(info|table|delta|push)$/;

export async function startServer(opts: ServerOptions = {}): Promise<DevServer> {
  const loaded = opts.seed ?? defaultSeed();
  const now = opts.now ?? (() => new Date());
  const explicitStart = opts.lsnStart ?? loaded.lsnStart;
  const nowSec = Math.floor(now().getTime() / 1000);
  const file = opts.dataDir ? shopFileIn(opts.dataDir) : undefined;
  const store = new Store({
    tables: loaded.tables,
    seed: seedSummaries(loaded.seed),
    // Without a given start, positions begin at this second's high half, so a till that followed an
    // earlier run of the server finds its stored position unknown here and downloads again.
    lsnStart: explicitStart ?? BigInt(nowSec) << 32n,
    idBase: explicitStart === null || explicitStart === undefined ? nowSec * 1_000_000 : 0,
    now,
    file,
  });
  store.beforeCommit((w, changes) => afterChanges(store, w, changes));
  const tokens = new Tokens(() => now().getTime());
  const faults = new Faults();
  const pushRules = new PushRules();
  const log = new RequestLog();
  const realtime = new Realtime(store, tokens, faults, log, opts.pingIntervalMs ?? 25_000);
  const hung = new Set<ServerResponse>();

  const dev: DevServer = {
    port: 0,
    url: "",
    store,
    tokens,
    faults,
    pushRules,
    recentPushes: new sync.RecentPushes(),
    log,
    realtime,
    rest: new RestTable(),
    keeper: opts.dataDir ? new Keeper(store.db, opts.dataDir) : null,
    fileHost: null,
    releaseHung() {
      for (const res of hung) res.socket?.destroy();
      hung.clear();
      realtime.releaseHung();
    },
    close: async () => {},
  };
  dev.keeper?.load(dev);

  const server = createServer((req, res) => {
    if (dev.keeper) keepBeforeAnswer(dev, res);
    handle(dev, hung, req, res).catch((e) => {
      console.error("request failed:", e);
      if (!res.headersSent) sendJson(res, 500, envelope("server_error", "Internal error"));
      else res.destroy();
    });
  });
  if (opts.keepAliveMs !== undefined) server.keepAliveTimeout = opts.keepAliveMs;
  server.on("upgrade", (req, socket, head) => {
    realtime.upgrade(req, socket, head).catch((e) => {
      console.error("upgrade failed:", e);
      socket.destroy();
    });
  });
  const sockets = new Set<Socket>();
  server.on("connection", (s) => {
    sockets.add(s);
    s.on("close", () => sockets.delete(s));
  });

  await new Promise<void>((resolve, reject) => {
    server.once("error", reject);
    server.listen(opts.port ?? 0, HOST, () => resolve());
  });
  const addr = server.address();
  dev.port = typeof addr === "object" && addr ? addr.port : 0;
  dev.url = `http://${HOST}:${dev.port}`;
  dev.close = () =>
    new Promise<void>((resolve) => {
      realtime.close();
      dev.releaseHung();
      for (const s of sockets) s.destroy();
      server.close(() => {
        saveBooks(dev);
        store.db.close();
        resolve();
      });
    });
  return dev;
}

// What the double remembers beside its rows and the routes' own books: sign-in tokens (kept by hash),
// which till principals may use which shop, and each till's last push (so a batch sent again after a
// restart is still answered as applied).
keepBook("tokens", (dev) => dev.tokens.kept(), (dev, v) => dev.tokens.restore(v));
keepBook("principal-shops", (dev) => dev.store.principalShops, (dev, v: Map<string, string>) => {
  for (const [principal, shop] of v) dev.store.principalShops.set(principal, shop);
});
keepBook("recent-pushes", (dev) => dev.recentPushes["last"], (dev, v) => (dev.recentPushes["last"] = v));

/** The shop's database file in the data folder, which is made (or narrowed) to its owner alone. */
function shopFileIn(dir: string): string {
  mkdirSync(dir, { recursive: true, mode: 0o700 });
  chmodSync(dir, 0o700);
  const file = join(dir, "shop.sqlite");
  // Made here with the owner's rights alone; SQLite gives its WAL files the same.
  closeSync(openSync(file, "a", 0o600));
  chmodSync(file, 0o600);
  return file;
}

function saveBooks(dev: DevServer): void {
  // A connection that closes after the server stopped has nothing left to keep.
  if (!dev.store.db.open) return;
  try {
    dev.keeper?.save(dev);
  } catch (e) {
    console.error("could not keep the double's books:", e);
  }
}

/**
 * Every answer waits until the books are written: whatever a route changed is on disk before the
 * caller learns that it was done. A request that ends without an answer (a dropped connection) is
 * kept when it closes.
 */
function keepBeforeAnswer(dev: DevServer, res: ServerResponse): void {
  const writeHead = res.writeHead;
  res.writeHead = function (this: ServerResponse, ...args: unknown[]) {
    saveBooks(dev);
    return (writeHead as (...a: unknown[]) => ServerResponse).apply(this, args);
  } as typeof res.writeHead;
  res.once("close", () => saveBooks(dev));
}

function sendJson(res: ServerResponse, status: number, body: unknown): void {
  const text = jsonBody(body);
  res.writeHead(status, { "Content-Type": "application/json", "Content-Length": Buffer.byteLength(text) });
  res.end(text);
}

function matchRoute(path: string): { route: Route | "unknown"; shopId?: string; allowed?: string } {
  if (path === "/healthz") return { route: "healthz", allowed: "GET" };
  const m = SYNC_PATH.exec(path);
  if (!m) return { route: path.startsWith("/v1/") ? "rest" : "unknown" };
  let shopId: string;
  try {
    shopId = decodeURIComponent(m[1]);
  } catch {
    return { route: "unknown" };
  }
  const op = m[2] as Route;
  return { route: op, shopId, allowed: op === "push" ? "POST" : "GET" };
}

async function handle(dev: DevServer, hung: Set<ServerResponse>, req: IncomingMessage, res: ServerResponse): Promise<void> {
  const url = new URL(req.url ?? "/", "http://127.0.0.1");
  const method = req.method ?? "GET";
  if (await handleSignInPages(dev, req, res, url)) return;
  if (await handleUploadPut(dev, req, res, url)) return;
  if (url.pathname.startsWith("/__control/")) return handleControl(dev, req, res, url);
  if (await handleUpdateRequests(dev, req, res, url)) return;

  const { route, shopId, allowed } = matchRoute(url.pathname);
  // Pages call the REST routes; a preflight is the page engine's question, not a call: no fault
  // takes it and the log leaves it out.
  if (route === "rest" || route === "healthz") {
    if (isPreflight(req)) return answerPreflight(req, res);
    allowPage(req, res);
  }
  const entry = dev.log.start(method, url, route, req.headers);
  if (shopId !== undefined) entry.shop_id = shopId;

  let body: unknown;
  let bodyUnreadable: ApiFail | null = null;
  let fault: Fault | null = null;
  try {
    const raw = await readBody(req);
    if (method !== "GET" && method !== "HEAD" && raw.length > 0) {
      try {
        body = parseJsonBody(raw);
      } catch (e) {
        bodyUnreadable = e as ApiFail;
        body = raw.toString("utf8");
      }
      entry.body = loggedBody(body);
    }
    if (route !== "unknown") fault = dev.faults.take(route, method, url.pathname);
    if (fault) entry.fault = fault.kind;
    switch (fault?.kind) {
      case "drop":
        entry.status = "dropped";
        req.socket.destroy();
        return;
      case "hang":
        entry.status = "hung";
        hung.add(res);
        res.on("close", () => hung.delete(res));
        return;
      case "fail": {
        const status = fault.status!;
        const text = fault.body ?? JSON.stringify(envelope(fault.code ?? defaultCode(status), fault.message ?? reason(status)));
        entry.status = status;
        res.writeHead(status, { "Content-Type": fault.body === null ? "application/json" : "text/plain", "Content-Length": Buffer.byteLength(text) });
        res.end(text);
        return;
      }
      case "delay": {
        const gone = new AbortController();
        res.on("close", () => gone.abort());
        await sleep(fault.delayMs, gone.signal);
        if (res.destroyed) return;
        break;
      }
      case "hold": {
        const gone = new AbortController();
        res.on("close", () => gone.abort());
        entry.status = "held";
        await dev.faults.held(fault, gone.signal);
        if (res.destroyed) {
          entry.status = "dropped";
          return;
        }
        delete entry.status;
        break;
      }
      default:
        break;
    }

    if (route === "unknown") throw new ApiFail(404, "not_found", "Not found");
    if (route === "rest" || route === "healthz") {
      if (bodyUnreadable) throw bodyUnreadable;
      const out = dev.rest.handle(dev, req, url, body, () => authenticate(dev, req, entry));
      if (fault?.kind === "commit_then_drop") {
        entry.status = "dropped";
        req.socket.destroy();
        return;
      }
      entry.status = out.status;
      if (fault?.kind === "slow_body" && out.status !== 204) return sendSlow(res, JSON.stringify(out.body), fault.delayMs);
      if (out.status === 204) {
        res.writeHead(204);
        res.end();
      } else sendJson(res, out.status, out.body);
      return;
    }
    if (method !== allowed) throw new ApiFail(405, "method_not_allowed", `Use ${allowed}`);
    let answer: unknown;
    const userId = authorize(dev, req, entry, shopId!);
    const q = url.searchParams;
    if (route === "info") answer = sync.info(dev.store, shopId!);
    else if (route === "table") answer = sync.table(dev.store, shopId!, q);
    else if (route === "delta") answer = sync.delta(dev.store, shopId!, q);
    else {
      if (bodyUnreadable) throw bodyUnreadable;
      answer = sync.push({ dev, shopId: shopId!, userId }, body);
    }
    if (fault?.kind === "commit_then_drop") {
      // The work is done and committed; the till never learns of it.
      entry.status = "dropped";
      req.socket.destroy();
      return;
    }
    entry.status = 200;
    if (fault?.kind === "slow_body") return sendSlow(res, jsonBody(answer), fault.delayMs);
    sendJson(res, 200, answer);
  } catch (e) {
    if (!(e instanceof ApiFail)) throw e;
    entry.status = e.status;
    const headers: Record<string, string> = {};
    if (e.status === 401) headers["WWW-Authenticate"] = "Bearer";
    if (e.status === 405 && allowed) headers["Allow"] = allowed;
    const text = JSON.stringify(envelope(e.code, e.message, e.details));
    res.writeHead(e.status, { ...headers, "Content-Type": "application/json", "Content-Length": Buffer.byteLength(text) });
    res.end(text);
  }
}

/** Checks the bearer token; gives the user's id. */
function authenticate(dev: DevServer, req: IncomingMessage, entry: LogEntry): string {
  const auth = dev.tokens.check(bearerOf(req.headers.authorization));
  if (!auth.ok) {
    entry.auth = auth.code === "unauthorized" ? "missing" : auth.code === "token_expired" ? "expired" : "invalid";
    if (auth.tokenId) entry.token_id = auth.tokenId;
    throw new ApiFail(401, auth.code, auth.message);
  }
  entry.auth = "ok";
  entry.token_id = auth.token.tokenId;
  entry.user_id = auth.token.userId;
  return auth.token.userId;
}

/** Checks the bearer token and the user's access to the shop; gives the user's id. */
function authorize(dev: DevServer, req: IncomingMessage, entry: LogEntry, shopId: string): string {
  const userId = authenticate(dev, req, entry);
  requireShopAccess(dev.store, userId, shopId);
  return userId;
}

/** Sends the body in four pieces with a pause before each, so the answer trickles in. */
async function sendSlow(res: ServerResponse, text: string | Buffer, pauseMs: number): Promise<void> {
  const buf = Buffer.from(text);
  res.writeHead(200, { "Content-Type": "application/json", "Content-Length": buf.length });
  // The status line and headers go out at once; only the body trickles.
  res.flushHeaders();
  const gone = new AbortController();
  res.on("close", () => gone.abort());
  const step = Math.ceil(buf.length / 4);
  for (let i = 0; i < buf.length; i += step) {
    await sleep(pauseMs, gone.signal);
    if (res.destroyed) return;
    res.write(buf.subarray(i, i + step));
  }
  res.end();
}
