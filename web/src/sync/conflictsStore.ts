// Placeholder until the conflicts panel lands.
export const SyncConflictActions = {
  open: (): void => {},
};
