import { conflictChipText, offlineBannerText, syncPillText, type SyncOverlayModel } from "./syncUi";
import "./syncOverlay.css";

/** Bottom left: what the engine is doing after the first download; the error pill retries on a click. */
export function SyncStatusPill({ model, onRetry }: { model: SyncOverlayModel; onRetry: () => void }) {
  const p = syncPillText(model);
  if (!p) return null;
  const dot = <span className={p.tone === "error" ? "sync-dot sync-dot-error" : "sync-dot sync-dot-busy"} aria-hidden="true" />;
  if (p.tone === "error") {
    return (
      <button
        type="button"
        className="sync-pill sync-pill-error"
        title={p.tooltip ?? undefined}
        disabled={!p.clickable}
        onClick={onRetry}
      >
        {dot}
        {p.text}
      </button>
    );
  }
  return (
    <div className="sync-pill sync-pill-busy" role="status">
      {dot}
      {p.text}
    </div>
  );
}

/** Top of the window, full width, while the shop is offline after its first download. */
export function OfflineBanner({ pendingCount }: { pendingCount: number }) {
  return (
    <div className="sync-offline-banner" role="status">
      {offlineBannerText(pendingCount)}
    </div>
  );
}

/** Bottom right: how many changes the server refused; opens the conflicts panel. */
export function ConflictChip({ count, onOpen }: { count: number; onOpen: () => void }) {
  return (
    <button type="button" className="sync-conflict-chip" onClick={onOpen}>
      {conflictChipText(count)}
    </button>
  );
}
