// The conflicts panel's state: which refused changes the active shop has and which one is being resolved.
// Page thread only. The list is the engine's; it is read again on open and whenever the engine's count moves.
import { create } from "zustand";
import { registerStoreReset } from "../state/resets";
import { showToast } from "../ui/toast";
import { log } from "../log";
import { DesktopSync } from "./desktopSync";
import { NativeSyncBridge } from "./nativeSyncBridge";
import type { SyncConflict } from "./syncStatus";

export interface SyncConflictsState {
  open: boolean;
  loading: boolean;
  conflicts: SyncConflict[];
  /** The conflict whose resolution is running; null when none is. */
  resolvingId: number | null;
}

const EMPTY: SyncConflictsState = { open: false, loading: false, conflicts: [], resolvingId: null };

export const useSyncConflictsStore = create<SyncConflictsState>(() => ({ ...EMPTY }));

// Loads can overlap (open, then the count moves); only the latest answer may replace the list.
let loadSeq = 0;

registerStoreReset(() => {
  loadSeq += 1;
  useSyncConflictsStore.setState({ ...EMPTY });
});

async function load(): Promise<void> {
  const shopId = DesktopSync.activeShopId();
  if (!shopId) return;
  const seq = ++loadSeq;
  useSyncConflictsStore.setState({ loading: true });
  try {
    const conflicts = await NativeSyncBridge.listConflicts(shopId);
    if (seq !== loadSeq) return;
    useSyncConflictsStore.setState(conflicts.length === 0 ? { conflicts, open: false } : { conflicts });
  } catch (e) {
    log.error("[SyncConflicts] load failed", e);
  } finally {
    if (seq === loadSeq) useSyncConflictsStore.setState({ loading: false });
  }
}

async function resolve(id: number, keepMine: boolean): Promise<void> {
  const shopId = DesktopSync.activeShopId();
  if (!shopId || useSyncConflictsStore.getState().resolvingId !== null) return;
  useSyncConflictsStore.setState({ resolvingId: id });
  try {
    await NativeSyncBridge.resolveConflict(shopId, id, keepMine);
    useSyncConflictsStore.setState((s) => {
      const conflicts = s.conflicts.filter((c) => c.id !== id);
      return conflicts.length === 0 ? { conflicts, open: false } : { conflicts };
    });
  } catch (e) {
    log.error("[SyncConflicts] resolve failed", e);
    showToast("Couldn't resolve that change. Try again.", "error");
  } finally {
    useSyncConflictsStore.setState({ resolvingId: null });
  }
}

export const SyncConflictActions = {
  /** Shows the panel and reads the list. */
  open(): void {
    useSyncConflictsStore.setState({ open: true });
    void load();
  },
  close(): void {
    useSyncConflictsStore.setState({ open: false });
  },
  load,
  resolve,
};
