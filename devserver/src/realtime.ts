// The realtime websocket, /v1/realtime/ws?token=...: the till subscribes to a shop's change stream,
// the server answers "ready" (or "resync_required" first when it cannot vouch for the till's position)
// and then sends one "event" frame per committed change.

import type { IncomingMessage } from "node:http";
import type { Duplex } from "node:stream";
import { WebSocketServer, type WebSocket } from "ws";
import type { Tokens } from "./auth.js";
import type { Faults, LogEntry, RequestLog } from "./faults.js";
import { envelope, reason, sleep } from "./http.js";
import { parseLsn } from "./lsn.js";
import { toSyncEvent, type Change, type Store } from "./store.js";

export const REALTIME_PATH = "/v1/realtime/ws";

export interface Connection {
  id: number;
  ws: WebSocket;
  userId: string;
  tokenId: string;
  shopId: string | null;
  ready: boolean;
  /** A "silent" fault: the socket stays open and says nothing, not even pings. */
  silent: boolean;
  /** Delay before "ready", from a "delay" fault. */
  readyDelayMs: number;
}

export class Realtime {
  private readonly wss = new WebSocketServer({ noServer: true });
  readonly connections = new Set<Connection>();
  private count = 0;
  private pinger: NodeJS.Timeout | null = null;
  private readonly hung = new Set<Duplex>();
  private readonly closing = new AbortController();

  constructor(
    private readonly store: Store,
    private readonly tokens: Tokens,
    private readonly faults: Faults,
    private readonly log: RequestLog,
    pingIntervalMs: number,
  ) {
    store.onCommit((changes) => this.broadcast(changes));
    if (pingIntervalMs > 0) {
      this.pinger = setInterval(() => this.pingAll(), pingIntervalMs);
      this.pinger.unref();
    }
  }

  async upgrade(req: IncomingMessage, socket: Duplex, head: Buffer): Promise<void> {
    const url = new URL(req.url ?? "/", "http://127.0.0.1");
    const entry = this.log.start("GET", url, "realtime", req.headers);
    socket.on("error", () => {});
    if (url.pathname !== REALTIME_PATH) {
      entry.route = "unknown";
      return refuse(socket, entry, 404, "not_found", "Not found");
    }
    const fault = this.faults.take("realtime", "GET", url.pathname);
    if (fault) entry.fault = fault.kind;
    let silent = false;
    let readyDelayMs = 0;
    switch (fault?.kind) {
      case "fail":
        return refuse(socket, entry, fault.status!, fault.code ?? defaultCode(fault.status!), fault.message ?? reason(fault.status!), fault.body);
      case "drop":
        entry.status = "dropped";
        socket.destroy();
        return;
      case "hang":
        entry.status = "hung";
        this.hung.add(socket);
        socket.on("close", () => this.hung.delete(socket));
        return;
      case "delay":
        // Holds the "ready" answer back; the upgrade itself goes through.
        readyDelayMs = fault.delayMs;
        break;
      case "silent":
        silent = true;
        break;
      default:
        break;
    }
    const auth = this.tokens.check(url.searchParams.get("token"));
    if (!auth.ok) {
      entry.auth = auth.code === "unauthorized" ? "missing" : auth.code === "token_expired" ? "expired" : "invalid";
      if (auth.tokenId) entry.token_id = auth.tokenId;
      return refuse(socket, entry, 401, auth.code, auth.message);
    }
    entry.auth = "ok";
    entry.token_id = auth.token.tokenId;
    entry.user_id = auth.token.userId;
    this.wss.handleUpgrade(req, socket, head, (ws) => {
      entry.status = 101;
      this.count += 1;
      const conn: Connection = {
        id: this.count, ws, userId: auth.token.userId, tokenId: auth.token.tokenId, shopId: null, ready: false,
        silent, readyDelayMs,
      };
      this.connections.add(conn);
      ws.on("close", () => this.connections.delete(conn));
      ws.on("error", () => {});
      ws.on("message", (data, isBinary) => {
        if (!isBinary) void this.onText(conn, data.toString());
      });
    });
  }

  private async onText(conn: Connection, text: string): Promise<void> {
    const url = new URL(REALTIME_PATH, "http://127.0.0.1");
    const entry = this.log.start("WS", url, "realtime", {});
    entry.token_id = conn.tokenId;
    entry.user_id = conn.userId;
    let msg: unknown;
    try {
      msg = JSON.parse(text);
    } catch {
      entry.body = text;
      return;
    }
    entry.body = msg;
    if (typeof msg !== "object" || msg === null || (msg as { type?: unknown }).type !== "subscribe") return;
    if (conn.silent) return;
    const { shop_id: shopId, last_lsn: lastLsn } = msg as { shop_id?: unknown; last_lsn?: unknown };
    if (typeof shopId !== "string" || !this.store.canAccess(conn.userId, shopId)) {
      entry.shop_id = typeof shopId === "string" ? shopId : undefined;
      send(conn, { type: "error", error: envelope("forbidden", "No access to this shop").error });
      conn.ws.close(1008, "forbidden");
      return;
    }
    entry.shop_id = shopId;
    conn.shopId = shopId;
    conn.ready = false;
    if (conn.readyDelayMs > 0) await sleep(conn.readyDelayMs, this.closing.signal);
    if (conn.ws.readyState !== conn.ws.OPEN || conn.shopId !== shopId) return;
    if (typeof lastLsn === "string" && lastLsn !== "") {
      const v = parseLsn(lastLsn);
      const { floorTick, currentTick } = this.store;
      // A position this log cannot continue from: the till must start its catch-up over.
      if (v === null || v < floorTick.lsnValue || v > currentTick.lsnValue) send(conn, { type: "resync_required" });
    }
    send(conn, { type: "ready", lsn: this.store.currentLsn });
    conn.ready = true;
  }

  private broadcast(changes: Change[]): void {
    for (const conn of this.connections) {
      if (!conn.ready) continue;
      for (const c of changes) {
        if (c.shopId === conn.shopId) send(conn, { type: "event", lsn: c.lsn, event: toSyncEvent(c) });
      }
    }
  }

  pingAll(): number {
    let n = 0;
    for (const conn of this.connections) {
      if (conn.silent || conn.ws.readyState !== conn.ws.OPEN) continue;
      conn.ws.ping();
      n += 1;
    }
    return n;
  }

  /** Ends every connection (of one shop, when given): with a Close frame, or by cutting the socket. */
  drop(opts: { shopId?: string; terminate?: boolean; code?: number }): number {
    let n = 0;
    for (const conn of [...this.connections]) {
      if (opts.shopId !== undefined && conn.shopId !== opts.shopId) continue;
      if (opts.terminate) conn.ws.terminate();
      else conn.ws.close(opts.code ?? 1001);
      this.connections.delete(conn);
      n += 1;
    }
    return n;
  }

  /** Sends frames as given (text as is, anything else as JSON) to every open connection, or one shop's. */
  sendRaw(frames: unknown[], shopId?: string): number {
    let n = 0;
    for (const conn of this.connections) {
      if (shopId !== undefined && conn.shopId !== shopId) continue;
      for (const f of frames) conn.ws.send(typeof f === "string" ? f : JSON.stringify(f));
      n += 1;
    }
    return n;
  }

  /** Tells every subscribed till that its position no longer holds (after a reset to the seed). */
  resyncAll(): void {
    for (const conn of this.connections) if (conn.ready) send(conn, { type: "resync_required" });
  }

  /** Sends each open connection the frame `frameFor` gives it; null passes the connection by. */
  tell(frameFor: (conn: Connection) => unknown): void {
    for (const conn of this.connections) {
      const frame = frameFor(conn);
      if (frame !== null) send(conn, frame);
    }
  }

  releaseHung(): void {
    for (const s of this.hung) s.destroy();
    this.hung.clear();
  }

  close(): void {
    this.closing.abort();
    if (this.pinger) clearInterval(this.pinger);
    this.releaseHung();
    for (const conn of this.connections) conn.ws.terminate();
    this.connections.clear();
    this.wss.close();
  }
}

function send(conn: Connection, frame: unknown): void {
  if (conn.ws.readyState === conn.ws.OPEN) conn.ws.send(JSON.stringify(frame));
}

export function defaultCode(status: number): string {
  if (status === 401) return "unauthorized";
  if (status === 403) return "forbidden";
  if (status === 404) return "not_found";
  if (status === 429) return "rate_limited";
  if (status >= 500) return "server_error";
  return "bad_request";
}

function refuse(socket: Duplex, entry: LogEntry, status: number, code: string, message: string, raw?: string | null): void {
  const body = raw ?? JSON.stringify(envelope(code, message));
  entry.status = status;
  socket.end(
    `HTTP/1.1 ${status} ${reason(status)}\r\n` +
      "Connection: close\r\n" +
      "Content-Type: application/json\r\n" +
      `Content-Length: ${Buffer.byteLength(body)}\r\n\r\n` +
      body,
  );
}
