// Device activity: a heartbeat every two minutes for the shop and person in use, and while the
// backend cannot be reached, the local session log that the next good heartbeat uploads.
// Thread rule: the page's single thread; one tick at a time (a tick while one runs is skipped).
// Lifetime: one per page; configure before start (the application does so at load), stop on a shop
// switch or sign-out.
import { ActivityApi, OFFLINE_UPLOAD_MAX } from "../api/endpoints";
import { ApiClient } from "../api/client";
import { ApiError } from "../api/errors";
import { log } from "../log";
import {
  DEVICE_SESSIONS_KEY, HEARTBEAT_MS, SessionLog, UPLOAD_BATCHES_MAX, type DeviceSession, type EndReason,
  type SessionDeviceMeta,
} from "./sessionLog";

export interface SessionStorage {
  load(): string | null;
  save(text: string): void;
}

export interface ActivityCalls {
  heartbeat(shopId: string): Promise<unknown>;
  endSession(shopId: string, reason: string): Promise<unknown>;
  uploadSessions(shopId: string, sessions: unknown[]): Promise<unknown>;
}

export interface DeviceActivityConfig {
  storage: SessionStorage;
  newId: () => string;
  now?: () => number;
  api?: ActivityCalls;
  meta?: () => SessionDeviceMeta;
}

const isApiError = ApiError.is;

export const localSessionStorage: SessionStorage = {
  load: () => globalThis.localStorage?.getItem(DEVICE_SESSIONS_KEY) ?? null,
  save: (text) => globalThis.localStorage?.setItem(DEVICE_SESSIONS_KEY, text),
};

const clientMeta = (): SessionDeviceMeta => {
  const m = ApiClient.deviceMeta;
  return { platform: m?.platform ?? "desktop", appVersion: m?.appVersion ?? "" };
};

let cfg: Required<DeviceActivityConfig> = {
  storage: localSessionStorage,
  newId: () => crypto.randomUUID(),
  now: () => Date.now(),
  api: ActivityApi,
  meta: clientMeta,
};
let pair: { shopId: string; userId: string } | null = null;
let timer: ReturnType<typeof setInterval> | undefined;
let ticking: Promise<void> | null = null;

const samePair = (p: typeof pair, q: typeof pair) => !!p && !!q && p.shopId === q.shopId && p.userId === q.userId;

function load(): DeviceSession[] {
  try {
    return SessionLog.parse(cfg.storage.load());
  } catch {
    return [];
  }
}

function save(entries: DeviceSession[]): void {
  try {
    cfg.storage.save(JSON.stringify(SessionLog.prune(entries, cfg.now())));
  } catch (e) {
    log.warn("saving the device-session log failed", e);
  }
}

function arm(): void {
  clearInterval(timer);
  timer = setInterval(() => void DeviceActivity.tick(), HEARTBEAT_MS);
}

async function upload(p: { shopId: string; userId: string }): Promise<void> {
  let entries = SessionLog.close(load(), p.shopId, p.userId, "idle", cfg.now());
  try {
    for (let i = 0; i < UPLOAD_BATCHES_MAX; i++) {
      const batch = SessionLog.pending(entries, p.shopId, p.userId, OFFLINE_UPLOAD_MAX);
      if (batch.length === 0) break;
      await cfg.api.uploadSessions(p.shopId, batch);
      entries = SessionLog.sent(entries, batch.map((s) => s.client_session_id));
    }
  } catch (e) {
    log.warn("uploading the device-session log failed", e);
  }
  save(entries);
}

async function runTick(): Promise<void> {
  const p = pair;
  if (!p) return;
  try {
    await cfg.api.heartbeat(p.shopId);
  } catch (e) {
    if (isApiError(e) || !samePair(p, pair)) return;
    save(SessionLog.touch(load(), p.shopId, p.userId, cfg.now(), cfg.newId(), cfg.meta()));
    return;
  }
  if (load().some((e) => e.shop_id === p.shopId && e.user_id === p.userId)) await upload(p);
}

export const DeviceActivity = {
  configure(next: DeviceActivityConfig): void {
    cfg = { ...cfg, ...next };
  },

  /** Starts the heartbeat for the pair; the pair already running is left alone. */
  start(shopId: string, userId: string): void {
    const next = { shopId, userId };
    if (samePair(pair, next)) return;
    pair = next;
    void DeviceActivity.tick();
    arm();
  },

  /** Ends the pair's session on the server, or in the local log when the server cannot be reached. */
  async stop(reason: EndReason): Promise<void> {
    const p = pair;
    pair = null;
    clearInterval(timer);
    timer = undefined;
    if (!p) return;
    try {
      await cfg.api.endSession(p.shopId, reason);
    } catch (e) {
      if (isApiError(e)) return;
      save(SessionLog.close(load(), p.shopId, p.userId, reason, cfg.now()));
    }
  },

  setForeground(visible: boolean): void {
    if (!visible) {
      clearInterval(timer);
      timer = undefined;
      return;
    }
    if (!pair) return;
    void DeviceActivity.tick();
    arm();
  },

  tick(): Promise<void> {
    if (ticking) return ticking;
    ticking = runTick().finally(() => {
      ticking = null;
    });
    return ticking;
  },

  /** The pair being recorded, if any. */
  current: () => (pair ? { ...pair } : null),
};
