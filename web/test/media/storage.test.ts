import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { setBridgeForTests, type NativeBridge } from "../../src/native/bridge";
import { formatCacheSize, healthLine, usagePercent, STORAGE_DEFAULTS } from "../../src/media/storageFormat";
import { StorageActions, useStorageStore } from "../../src/media/storageStore";
import { resetAllStores } from "../../src/state/resets";
import { useToastStore } from "../../src/ui/toast";

describe("storage figures", () => {
  it.each([
    [0, "0.0 KB"],
    [900 * 1024, "900.0 KB"],
    [1048575, "1024.0 KB"],
    [2 * 1048576, "2.0 MB"],
    [262144000, "250.0 MB"],
  ])("%i bytes show as %s", (bytes, text) => {
    expect(formatCacheSize(bytes)).toBe(text);
  });

  it.each([
    [0, 100, 0],
    [25, 100, 25],
    [300, 100, 100],
    [5, 0, 100],
    [0, 0, 0],
  ])("%i of %i fills %i %%", (used, limit, pct) => {
    expect(usagePercent(used, limit)).toBe(pct);
  });

  it("writes the health line", () => {
    expect(healthLine({ failedEntries: 2, corruptedEntries: 1, pendingEntries: 3, status: "degraded" })).toBe(
      "2 failed · 1 corrupted · 3 pending",
    );
  });
});

// A native side whose media commands answer from a table (a function throws to fail).
function fakeNative(answers: Record<string, unknown>) {
  const calls: string[] = [];
  const b: NativeBridge = {
    label: "main",
    config: {},
    invoke: async (cmd) => {
      calls.push(cmd);
      const a = answers[cmd];
      if (typeof a === "function") return (a as () => unknown)();
      if (a === undefined) throw new Error(`unexpected ${cmd}`);
      return a;
    },
    listen: async () => () => {},
    emit: async () => null,
    emitTo: async () => null,
  };
  setBridgeForTests(b);
  return calls;
}

const USAGE = { imageSizeBytes: 3000, videoSizeBytes: 5000, imageCount: 2, videoCount: 1, totalSizeBytes: 1, oldestAccessedAt: null, newestAccessedAt: null };
const HEALTH = { failedEntries: 0, corruptedEntries: 0, pendingEntries: 1, status: "healthy" };
const toasts = () => useToastStore.getState().toasts.map((t) => t.text);

beforeEach(() => {
  resetAllStores();
  useToastStore.setState({ toasts: [] });
});
afterEach(() => setBridgeForTests(null));

describe("the storage screen's state", () => {
  it("in a browser calls no command", async () => {
    await StorageActions.enter();
    expect(useStorageStore.getState()).toMatchObject({ usage: null, limits: STORAGE_DEFAULTS });
  });

  it("loads usage with a recomputed total, the limits and the health; a failed limits read keeps the defaults", async () => {
    const calls = fakeNative({
      get_cache_usage: USAGE,
      get_cache_health: HEALTH,
      get_cache_limits: () => {
        throw new Error("media cache not available");
      },
    });
    await StorageActions.enter();
    const s = useStorageStore.getState();
    expect(s.usage?.totalSizeBytes).toBe(8000);
    expect(s.health).toEqual(HEALTH);
    expect(s.limits).toEqual(STORAGE_DEFAULTS);
    expect(calls.sort()).toEqual(["get_cache_health", "get_cache_limits", "get_cache_usage"]);
  });

  it("keeps the previous figures when a usage load fails", async () => {
    fakeNative({ get_cache_usage: USAGE });
    await StorageActions.loadUsage();
    fakeNative({ get_cache_usage: () => Promise.reject(new Error("db")) });
    await StorageActions.loadUsage();
    expect(useStorageStore.getState()).toMatchObject({ usage: { imageCount: 2 }, isLoadingUsage: false });
  });

  it.each([
    ["image", "clear_image_cache", "Image cache cleared", "Failed to clear image cache"],
    ["video", "clear_video_cache", "Video cache cleared", "Failed to clear video cache"],
    ["all", "clear_cache", "All cached media cleared", "Failed to clear cache"],
  ] as const)("clears the %s cache after the question, then reloads the usage; or says it failed", async (kind, command, done, failed) => {
    let calls = fakeNative({ [command]: null, get_cache_usage: USAGE });
    StorageActions.ask(kind);
    await StorageActions.confirmClear();
    expect(calls).toEqual([command, "get_cache_usage"]);
    expect(toasts()).toEqual([done]);

    calls = fakeNative({ [command]: () => Promise.reject(new Error("busy")) });
    StorageActions.ask(kind);
    await StorageActions.confirmClear();
    expect(toasts()).toEqual([done, failed]);
    expect(useStorageStore.getState()).toMatchObject({ isClearingImages: false, isClearingVideos: false, isClearingAll: false, pendingClear: null });
  });

  it("opens one question at a time and clears nothing without a question", async () => {
    const calls = fakeNative({});
    StorageActions.ask("image");
    StorageActions.ask("all");
    expect(useStorageStore.getState().pendingClear).toBe("all");
    StorageActions.ask(null);
    await StorageActions.confirmClear();
    expect(calls).toEqual([]);
  });

  it("verifies the files and reports what it found", async () => {
    fakeNative({ verify_cache_integrity: { checked: 9, missing: 1, corrupted: 2, repaired: 0 }, get_cache_usage: USAGE });
    await StorageActions.verify();
    expect(toasts()).toEqual(["Integrity check done — 2 corrupted, 0 repaired"]);
    fakeNative({ verify_cache_integrity: () => Promise.reject(new Error("x")) });
    await StorageActions.verify();
    expect(toasts().at(-1)).toBe("Integrity check failed");
    expect(useStorageStore.getState().isVerifying).toBe(false);
  });
});
