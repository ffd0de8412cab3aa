// The figures of the storage screen.
import type { CacheHealth } from "./mediaCommands";

export const STORAGE_DEFAULTS = { imageLimitBytes: 262144000, videoLimitBytes: 524288000 } as const;

const MIB = 1048576;

/** Below one MiB in kilobytes, else in megabytes, one decimal each. */
export function formatCacheSize(bytes: number): string {
  return bytes < MIB ? `${(bytes / 1024).toFixed(1)} KB` : `${(bytes / MIB).toFixed(1)} MB`;
}

/** How full a bar is, in percent, never past 100 (nor NaN for a zero limit). */
export function usagePercent(used: number, limit: number): number {
  if (!(limit > 0)) return used > 0 ? 100 : 0;
  return Math.min((used / limit) * 100, 100);
}

export const HEALTH_WORD: Record<CacheHealth["status"], string> = {
  healthy: "Healthy",
  degraded: "Degraded",
  critical: "Critical",
};

export function healthLine(h: CacheHealth): string {
  return `${h.failedEntries} failed · ${h.corruptedEntries} corrupted · ${h.pendingEntries} pending`;
}

export type ClearKind = "image" | "video" | "all";

export const CLEAR_TEXTS: Record<ClearKind, { button: string; question: string; done: string; failed: string }> = {
  image: {
    button: "Clear Image Cache",
    question: "Clear all cached images?",
    done: "Image cache cleared",
    failed: "Failed to clear image cache",
  },
  video: {
    button: "Clear Video Cache",
    question: "Clear all cached videos?",
    done: "Video cache cleared",
    failed: "Failed to clear video cache",
  },
  all: {
    button: "Clear All Cache",
    question: "Clear all cached media? This cannot be undone.",
    done: "All cached media cleared",
    failed: "Failed to clear cache",
  },
};
