// The sync engine's commands and events as plain calls and subscriptions. Page thread only.
import { invoke, listen } from "../native/bridge";
import { createIngestBuffer } from "./ingestBuffer";
import type { SyncConflict, SyncStatus } from "./syncStatus";
import type { SyncConfig } from "../native/bridge";

export interface SyncChanged {
  shopId: string;
  tables: string[];
}

export interface SyncRealtime {
  shopId: string;
  messages: string[];
}

export interface SyncBridge {
  configure(config: SyncConfig): Promise<void>;
  setAuth(accessToken: string | null, expiresAt: number | null): Promise<void>;
  activate(shopId: string): Promise<SyncStatus>;
  deactivate(): Promise<void>;
  status(shopId: string): Promise<SyncStatus | null>;
  ingest(shopId: string, events: unknown[]): Promise<void>;
  catchUp(shopId: string): Promise<void>;
  resync(shopId: string): Promise<void>;
  kick(shopId: string): Promise<void>;
  listConflicts(shopId: string): Promise<SyncConflict[]>;
  resolveConflict(shopId: string, id: number, keepMine: boolean): Promise<void>;
  onStatus(handler: (status: SyncStatus) => void): Promise<() => void>;
  onChanged(handler: (changed: SyncChanged) => void): Promise<() => void>;
  onAuthNeeded(handler: () => void): Promise<() => void>;
  onRealtime(handler: (realtime: SyncRealtime) => void): Promise<() => void>;
}

const ingestBuffer = createIngestBuffer((shopId, events) => invoke("sync_ingest", { shopId, events }));

const done = async (p: Promise<unknown>): Promise<void> => {
  await p;
};

export const NativeSyncBridge: SyncBridge = {
  configure: (config) => done(invoke("sync_configure", { config })),
  setAuth: (accessToken, expiresAt) => done(invoke("sync_set_auth", { accessToken, expiresAt })),
  activate: (shopId) => invoke("sync_activate", { shopId }),
  async deactivate() {
    ingestBuffer.clear();
    await invoke("sync_deactivate", {});
  },
  status: (shopId) => invoke("sync_status", { shopId }),
  async ingest(shopId, events) {
    for (const e of events) ingestBuffer.push(shopId, e);
  },
  catchUp: (shopId) => done(invoke("sync_catch_up", { shopId })),
  resync: (shopId) => done(invoke("sync_resync", { shopId })),
  kick: (shopId) => done(invoke("sync_kick", { shopId })),
  listConflicts: (shopId) => invoke("sync_list_conflicts", { shopId }),
  resolveConflict: (shopId, id, keepMine) => done(invoke("sync_resolve_conflict", { shopId, id, keepMine })),
  onStatus: (handler) => listen<SyncStatus>("sync:status", handler),
  onChanged: (handler) => listen<SyncChanged>("sync:changed", handler),
  onAuthNeeded: (handler) => listen<null>("sync:auth-needed", () => handler()),
  onRealtime: (handler) => listen<SyncRealtime>("sync:realtime", handler),
};
