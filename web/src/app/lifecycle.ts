import { LocalDbBoot } from "../db/boot";
import { useAuthStore } from "../state/auth";
import { log } from "../log";

let started = false;

/**
 * Opens the local database once per page load. The sign-in state has no stored session yet, so it
 * counts as loaded at once.
 */
export function startLocalDatabase(): void {
  if (started) return;
  started = true;
  useAuthStore.getState().setAuthLoaded(true);
  const t0 = performance.now();
  LocalDbBoot.ensure().then(
    () => {
      const ms = performance.now() - t0;
      performance.mark("brenvik-boot-done");
      (window as unknown as { __BRENVIK_BOOT_MS__?: number }).__BRENVIK_BOOT_MS__ = ms;
    },
    (e) => log.error("Boot failed", e),
  );
}
