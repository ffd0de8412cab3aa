// What the native sync engine reports about one shop in "sync:status" and answers to "sync_status".

export type SyncPhase = "idle" | "bootstrapping" | "syncing" | "ready" | "offline" | "error";
export type SyncReadiness = "none" | "core" | "catalog" | "full";

export interface SyncStatus {
  shopId: string;
  phase: SyncPhase;
  readiness: SyncReadiness;
  /** 0 to 100. */
  progress: number;
  etaSeconds: number | null;
  startedAt?: number | null;
  pending: number;
  conflicts: number;
  /** Milliseconds since the epoch. */
  lastSyncedAt: number | null;
  /** The engine's error code, e.g. "offline", "http_403:shop_access_denied". */
  error: string | null;
  errorMessage: string | null;
  /** Milliseconds since the epoch. */
  retryAt: number | null;
  /** The table being downloaded, when there is one. */
  table?: string | null;
}

/** One outbox row the server refused because the record changed there first. */
export interface SyncConflict {
  id: number;
  table: string;
  operation: "upsert" | "delete";
  rowId: string;
  mine: Record<string, unknown>;
  base: Record<string, unknown> | null;
  server: Record<string, unknown> | null;
  fields: string[];
  updatedAt: string;
}
