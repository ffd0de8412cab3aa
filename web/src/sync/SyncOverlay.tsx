import { useEffect, useMemo, useRef } from "react";
import { isDesktop } from "../native/bridge";
import { useShopStore } from "../identity/shopStore";
import { log } from "../log";
import { ConflictsPanel } from "./ConflictsPanel";
import { SyncConflictActions, useSyncConflictsStore, type SyncConflictsState } from "./conflictsStore";
import { DesktopSync } from "./desktopSync";
import { FirstSyncCard } from "./FirstSyncCard";
import { deriveSyncUi, IDLE_SYNC_UI, overlayModel, type SyncOverlayModel } from "./syncUi";
import { useSecondClock } from "./secondClock";
import { useSyncStatusStore } from "./syncStatusStore";
import { ConflictChip, OfflineBanner, SyncStatusPill } from "./SyncIndicators";

function useSyncOverlayModel(): SyncOverlayModel {
  const status = useSyncStatusStore((s) => s.status);
  const retryPending = useSyncStatusStore((s) => s.retryPending);
  const shopId = useShopStore((s) => s.shopId);
  // The web runtime has no engine: it always shows the idle model.
  const ui = useMemo(() => (isDesktop() ? deriveSyncUi(status, shopId) : IDLE_SYNC_UI), [status, shopId]);
  const counting = ui !== IDLE_SYNC_UI && ui.retryAt !== null;
  const now = useSecondClock(counting);
  return useMemo(() => overlayModel(ui, retryPending, now), [ui, retryPending, now]);
}

const retry = () => {
  DesktopSync.retryNow().catch((e) => log.error("[Sync] retry failed", e));
};

/** The selected shop's sync state over every dashboard page: first-download card, pill, banner, conflicts. */
export function SyncOverlay() {
  const model = useSyncOverlayModel();
  const panel = useSyncConflictsStore();

  // While the panel is open the list follows the engine's count (a resolution elsewhere, a new refusal).
  const seenCount = useRef(model.conflictCount);
  useEffect(() => {
    if (seenCount.current === model.conflictCount) return;
    seenCount.current = model.conflictCount;
    if (useSyncConflictsStore.getState().open) void SyncConflictActions.load();
  }, [model.conflictCount]);

  return <SyncOverlayView model={model} panel={panel} />;
}

/** The overlay for a model and the conflicts panel's state. */
export function SyncOverlayView({ model, panel }: { model: SyncOverlayModel; panel: SyncConflictsState }) {
  const showConflicts = model.conflictCount > 0 && !model.isFirstSync;
  return (
    <>
      {model.isOffline ? <OfflineBanner pendingCount={model.pendingCount} /> : null}
      <SyncStatusPill model={model} onRetry={retry} />
      {showConflicts ? <ConflictChip count={model.conflictCount} onOpen={SyncConflictActions.open} /> : null}
      {showConflicts && panel.open ? (
        <ConflictsPanel loading={panel.loading} conflicts={panel.conflicts} resolvingId={panel.resolvingId} />
      ) : null}
      {model.isFirstSync ? <FirstSyncCard model={model} onRetry={retry} /> : null}
    </>
  );
}
