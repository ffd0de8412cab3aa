import { create } from "zustand";
import type { SyncStatus } from "./syncStatus";

export interface SyncStatusState {
  /** The latest status of the active shop; null while no shop is active. */
  status: SyncStatus | null;
  /** A manual retry is waiting for its answer. */
  retryPending: boolean;
}

/** Written by the sync lifecycle, read by the sync screens. */
export const useSyncStatusStore = create<SyncStatusState>(() => ({ status: null, retryPending: false }));
