// The page's start: the stored session, then the sync lifecycle, whose first reconcile boots the
// local database. Page thread only; runs once per page load.
import { restoreSessionAtStart } from "../identity/session";
import { TillBoot } from "../identity/tillBoot";
import { useAuthStore } from "../state/auth";
import { DesktopSync } from "../sync/desktopSync";
import { log } from "../log";

let started = false;

/** Reads the stored session (then counts sign-in state as loaded) and times the boot. */
export function startPage(): void {
  if (started) return;
  started = true;
  TillBoot.load()
    .then((till) => {
      // The lifecycle's first look may have come before the till's record was read.
      if (till) void DesktopSync.reconcileNow();
      return restoreSessionAtStart();
    })
    .catch((e) => log.error("Restoring the session failed", e))
    .finally(() => useAuthStore.getState().setAuthLoaded(true));
  const t0 = performance.now();
  const record = (loaded: boolean) => {
    if (!loaded) return false;
    performance.mark("brenvik-boot-done");
    (window as unknown as { __BRENVIK_BOOT_MS__?: number }).__BRENVIK_BOOT_MS__ = performance.now() - t0;
    return true;
  };
  if (record(useAuthStore.getState().syncLoaded)) return;
  const off = useAuthStore.subscribe((s) => {
    if (record(s.syncLoaded)) off();
  });
}

/** The start screen's "Try again": the next reconcile runs the failed boot again. */
export function retryBoot(): Promise<void> {
  return DesktopSync.reconcileNow();
}
