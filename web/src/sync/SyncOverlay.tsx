/** The first-download card, sync pill, offline banner and conflict chip (placeholder). */
export function SyncOverlay() {
  return null;
}
