// The realtime client: dispatches frames to the page's subscribers and, in the web runtime only, keeps
// the backend's realtime websocket open for the selected shop. Thread rule: the page's single thread.
// Lifetime: one shared instance (`WsClient`) for the page's whole life; subscriptions last until the
// function they return is called. Callbacks of a replaced socket are ignored by generation number.
import { ApiClient, SELLING_HEADER, type DeviceMeta } from "../api/client";
import { log } from "../log";
import {
  parseFrame,
  realtimeAddress,
  reconnectDelayMs,
  subscribeMessage,
  type AccessChange,
  type RevokedInfo,
  type SyncEvent,
} from "./realtimeFrames";

export type { AccessChange, RevokedInfo, SyncEvent } from "./realtimeFrames";

/** The part of a browser WebSocket the client uses. */
export interface RealtimeSocket {
  readonly readyState: number;
  send(data: string): void;
  close(code?: number, reason?: string): void;
  onopen: ((ev: unknown) => void) | null;
  onmessage: ((ev: { data: unknown }) => void) | null;
  onclose: ((ev: unknown) => void) | null;
  onerror: ((ev: unknown) => void) | null;
}

const CLOSING = 2;
const OPEN = 1;

/** Where the client gets its socket and what it tells the backend; the application's come from ApiClient. */
export interface RealtimeSources {
  createSocket(address: string): RealtimeSocket;
  baseUrl(): string;
  getAccessToken(): Promise<string | null>;
  getDeviceToken(shopId: string): Promise<string | null>;
  getHeaders(): Promise<Record<string, string>>;
  deviceMeta(): DeviceMeta | null;
}

/** The window's events that bring a dropped connection back. */
export interface WindowSignals {
  window: Pick<EventTarget, "addEventListener" | "removeEventListener">;
  document: Pick<EventTarget, "addEventListener" | "removeEventListener"> & { visibilityState?: string };
}

type Handler<T> = (value: T) => void;

class HandlerList<T> {
  private readonly entries = new Set<Handler<T>>();

  add(handler: Handler<T>): () => void {
    // A wrapper per registration, so the same function added twice is removed once per unsubscribe.
    const entry: Handler<T> = (v) => handler(v);
    this.entries.add(entry);
    return () => {
      this.entries.delete(entry);
    };
  }

  call(value: T, what: string): void {
    for (const h of [...this.entries]) {
      try {
        h(value);
      } catch (e) {
        // One screen's broken handler must not keep a frame from the others.
        log.error(`[WsClient] ${what} handler failed`, e);
      }
    }
  }
}

class HandlerMap<T> {
  private readonly lists = new Map<string, HandlerList<T>>();

  add(key: string, handler: Handler<T>): () => void {
    let list = this.lists.get(key);
    if (!list) this.lists.set(key, (list = new HandlerList<T>()));
    return list.add(handler);
  }

  call(key: string, value: T): void {
    this.lists.get(key)?.call(value, key);
  }
}

export const defaultSources: RealtimeSources = {
  createSocket: (address) => new WebSocket(address) as unknown as RealtimeSocket,
  baseUrl: () => ApiClient.baseUrl,
  getAccessToken: () => ApiClient.getAccessToken(),
  getDeviceToken: (shopId) => ApiClient.deviceToken(shopId),
  getHeaders: () => ApiClient.extraHeaders(),
  deviceMeta: () => ApiClient.deviceMeta,
};

export class RealtimeClient {
  private readonly tableHandlers = new HandlerMap<SyncEvent>();
  private readonly frameHandlers = new HandlerMap<unknown>();
  private readonly readyHandlers = new HandlerList<string>();
  private readonly resyncHandlers = new HandlerList<string>();
  private readonly revokedHandlers = new HandlerList<RevokedInfo>();
  private readonly accessHandlers = new HandlerList<AccessChange>();

  private socket: RealtimeSocket | null = null;
  private shopId = "";
  private stopped = false;
  private attempts = 0;
  private reconnectTimer: ReturnType<typeof setTimeout> | null = null;
  private generation = 0;
  private lastLsn: string | null = null;
  private windowWatched = false;

  constructor(
    private readonly sources: RealtimeSources = defaultSources,
    private readonly windowSignals: () => WindowSignals | null = browserWindow,
  ) {}

  // ---- frames and subscriptions (both runtimes)

  dispatch(raw: string): void {
    const frame = parseFrame(raw);
    if (!frame) return;
    switch (frame.kind) {
      case "ready":
        this.lastLsn = frame.lsn;
        this.readyHandlers.call(frame.lsn, "ready");
        return;
      case "resync":
        this.lastLsn = null;
        this.resyncHandlers.call(frame.reason, "resync");
        return;
      case "revoked":
        if (frame.info.scope === "user" || (this.shopId !== "" && frame.info.shop_id === this.shopId)) this.disconnect();
        this.revokedHandlers.call(frame.info, "revoked");
        return;
      case "access_changed":
        this.accessHandlers.call(frame.change, "access_changed");
        return;
      case "event":
        if (frame.lsn) this.lastLsn = frame.lsn;
        if (frame.event.event === "REFRESH") {
          // A bulk change names no rows: everything the page holds must be caught up afresh.
          this.lastLsn = null;
          this.resyncHandlers.call("bulk_refresh", "resync");
          return;
        }
        if (typeof frame.event.table === "string") this.tableHandlers.call(frame.event.table, frame.event);
        this.tableHandlers.call("*", frame.event);
        return;
      case "named":
        this.frameHandlers.call(frame.type, frame.data);
        return;
    }
  }

  /** Change events of one table, or of every table with "*". */
  on(table: string, handler: (event: SyncEvent) => void): () => void {
    return this.tableHandlers.add(table, handler);
  }

  onFrame(type: string, handler: (data: unknown) => void): () => void {
    return this.frameHandlers.add(type, handler);
  }

  onReady(handler: (lsn: string) => void): () => void {
    return this.readyHandlers.add(handler);
  }

  onResync(handler: (reason: string) => void): () => void {
    return this.resyncHandlers.add(handler);
  }

  onRevoked(handler: (info: RevokedInfo) => void): () => void {
    return this.revokedHandlers.add(handler);
  }

  onAccessChanged(handler: (change: AccessChange) => void): () => void {
    return this.accessHandlers.add(handler);
  }

  // ---- the connection (web runtime only; the desktop engine keeps its own)

  connect(shopId: string): void {
    if (this.shopId === shopId && !this.stopped && this.socket?.readyState === OPEN) return;
    this.watchWindow();
    this.stopped = false;
    this.shopId = shopId;
    this.attempts = 0;
    this.dropSocket();
    void this.open();
  }

  disconnect(): void {
    this.stopped = true;
    this.generation += 1;
    this.dropSocket();
    this.shopId = "";
    this.lastLsn = null;
  }

  /** Opens again at once when the socket is gone; true when it did. */
  reconnectIfClosed(): boolean {
    if (this.shopId === "" || this.stopped) return false;
    if (this.socket && this.socket.readyState < CLOSING) return false;
    this.attempts = 0;
    void this.open();
    return true;
  }

  private async open(): Promise<void> {
    this.cancelReconnect();
    if (this.stopped || this.shopId === "") return;
    const generation = ++this.generation;
    const current = () => generation === this.generation && !this.stopped;
    let token: string | null = null;
    try {
      token = await this.sources.getAccessToken();
    } catch {
      token = null;
    }
    if (!current()) return;
    if (!token) {
      this.scheduleReconnect();
      return;
    }
    const shopId = this.shopId;
    const [deviceToken, headers] = await Promise.all([this.sources.getDeviceToken(shopId).catch(() => null), this.sources.getHeaders().catch(() => ({}))]);
    const meta = this.sources.deviceMeta();
    if (!current()) return;
    const selling = (headers as Record<string, string>)[SELLING_HEADER] ?? "";

    let socket: RealtimeSocket;
    try {
      socket = this.sources.createSocket(realtimeAddress(this.sources.baseUrl(), token));
    } catch (e) {
      // The address is not logged: it carries the token.
      log.error("[WsClient] could not open the realtime socket", e instanceof Error ? e.name : "");
      this.scheduleReconnect();
      return;
    }
    this.socket = socket;
    socket.onopen = () => {
      if (!current()) return;
      this.attempts = 0;
      const msg = subscribeMessage({ shopId, lastLsn: this.lastLsn, selling, deviceToken, platform: meta?.platform, appVersion: meta?.appVersion });
      socket.send(JSON.stringify(msg));
    };
    socket.onmessage = (ev) => {
      if (current() && typeof ev.data === "string") this.dispatch(ev.data);
    };
    socket.onerror = () => {};
    socket.onclose = () => {
      if (!current()) return;
      if (this.socket === socket) this.socket = null;
      this.scheduleReconnect();
    };
  }

  private scheduleReconnect(): void {
    if (this.stopped || this.shopId === "") return;
    this.cancelReconnect();
    const delay = reconnectDelayMs(this.attempts);
    this.attempts += 1;
    this.reconnectTimer = setTimeout(() => {
      this.reconnectTimer = null;
      void this.open();
    }, delay);
  }

  private cancelReconnect(): void {
    if (this.reconnectTimer !== null) clearTimeout(this.reconnectTimer);
    this.reconnectTimer = null;
  }

  /** Closes the current socket without the reconnect its close would schedule. */
  private dropSocket(): void {
    this.cancelReconnect();
    const s = this.socket;
    this.socket = null;
    if (!s) return;
    s.onclose = null;
    s.onmessage = null;
    s.onopen = null;
    try {
      s.close();
    } catch {
      // Closing a socket that never connected may throw; it is gone either way.
    }
  }

  private watchWindow(): void {
    if (this.windowWatched) return;
    const w = this.windowSignals();
    if (!w) return;
    this.windowWatched = true;
    w.document.addEventListener("visibilitychange", () => {
      if (w.document.visibilityState === "visible") this.reconnectIfClosed();
    });
    w.window.addEventListener("focus", () => this.reconnectIfClosed());
    w.window.addEventListener("online", () => {
      if (this.shopId === "" || this.stopped) return;
      this.dropSocket();
      this.attempts = 0;
      void this.open();
    });
  }
}

function browserWindow(): WindowSignals | null {
  if (typeof window === "undefined" || typeof document === "undefined") return null;
  return { window, document };
}

/** The application's realtime client. */
export const WsClient = new RealtimeClient();
