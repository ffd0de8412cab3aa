// The storage screen's state: the cache's usage, health and limits, and the running actions.
import { create } from "zustand";
import { isDesktop } from "../native/bridge";
import { registerStoreReset } from "../state/resets";
import { log } from "../log";
import { showToast } from "../ui/toast";
import { MediaCommands, type CacheHealth, type CacheLimits, type CacheUsage } from "./mediaCommands";
import { CLEAR_TEXTS, STORAGE_DEFAULTS, type ClearKind } from "./storageFormat";

interface StorageState {
  usage: CacheUsage | null;
  health: CacheHealth | null;
  limits: CacheLimits;
  isLoadingUsage: boolean;
  isLoadingHealth: boolean;
  isClearingImages: boolean;
  isClearingVideos: boolean;
  isClearingAll: boolean;
  isVerifying: boolean;
  pendingClear: ClearKind | null;
}

const INITIAL: StorageState = {
  usage: null,
  health: null,
  limits: { ...STORAGE_DEFAULTS },
  isLoadingUsage: false,
  isLoadingHealth: false,
  isClearingImages: false,
  isClearingVideos: false,
  isClearingAll: false,
  isVerifying: false,
  pendingClear: null,
};

export const useStorageStore = create<StorageState>(() => ({ ...INITIAL }));

registerStoreReset(() => useStorageStore.setState({ ...INITIAL }));

const set = useStorageStore.setState;

const CLEARING_FLAG = { image: "isClearingImages", video: "isClearingVideos", all: "isClearingAll" } as const;
const CLEAR_COMMAND = {
  image: MediaCommands.clearImageCache,
  video: MediaCommands.clearVideoCache,
  all: MediaCommands.clearAllCache,
} as const;

export const StorageActions = {
  async loadUsage(): Promise<void> {
    if (!isDesktop()) return;
    set({ isLoadingUsage: true });
    try {
      const usage = await MediaCommands.getCacheUsage();
      // The total the screen shows is always the sum of the two rows above it.
      set({ usage: { ...usage, totalSizeBytes: usage.imageSizeBytes + usage.videoSizeBytes } });
    } catch (e) {
      log.warn("storage: loading the cache usage failed", e);
    } finally {
      set({ isLoadingUsage: false });
    }
  },

  async loadLimits(): Promise<void> {
    if (!isDesktop()) return;
    try {
      set({ limits: await MediaCommands.getCacheLimits() });
    } catch (e) {
      log.warn("storage: loading the cache limits failed", e);
    }
  },

  async loadHealth(): Promise<void> {
    if (!isDesktop()) return;
    set({ isLoadingHealth: true });
    try {
      set({ health: await MediaCommands.getCacheHealth() });
    } catch (e) {
      log.warn("storage: loading the cache health failed", e);
    } finally {
      set({ isLoadingHealth: false });
    }
  },

  /** What the screen loads on entry: usage, then limits, and the health. */
  async enter(): Promise<void> {
    if (!isDesktop()) return;
    await Promise.all([
      (async () => {
        await StorageActions.loadUsage();
        await StorageActions.loadLimits();
      })(),
      StorageActions.loadHealth(),
    ]);
  },

  async verify(): Promise<void> {
    set({ isVerifying: true });
    try {
      const r = await MediaCommands.verifyCacheIntegrity();
      showToast(`Integrity check done — ${r.corrupted} corrupted, ${r.repaired} repaired`);
      await StorageActions.loadUsage();
    } catch (e) {
      log.warn("storage: integrity check failed", e);
      showToast("Integrity check failed", "error");
    } finally {
      set({ isVerifying: false });
    }
  },

  /** Opens one question; another one open is closed by it. */
  ask(kind: ClearKind | null): void {
    set({ pendingClear: kind });
  },

  async confirmClear(): Promise<void> {
    const kind = useStorageStore.getState().pendingClear;
    if (!kind) return;
    set({ pendingClear: null, [CLEARING_FLAG[kind]]: true });
    try {
      await CLEAR_COMMAND[kind]();
      showToast(CLEAR_TEXTS[kind].done);
      await StorageActions.loadUsage();
    } catch (e) {
      log.warn("storage: clearing the cache failed", e);
      showToast(CLEAR_TEXTS[kind].failed, "error");
    } finally {
      set({ [CLEARING_FLAG[kind]]: false });
    }
  },
};
