/** The dashboard header's sync button and its popover (placeholder). */
export function HeaderSyncButton() {
  return null;
}
