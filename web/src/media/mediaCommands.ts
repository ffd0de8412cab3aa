// The native media cache's commands, typed here for the media screens and views.
import { bridge } from "../native/bridge";

export interface MediaRequest {
  normalizedPath: string;
  variant: string;
  mediaType: "image" | "video";
  remoteUrl?: string | null;
}

export interface ResolveResult {
  localPath: string | null;
  remoteUrl: string | null;
  status: "hit" | "miss" | "stale" | "failed";
}

export interface CacheUsage {
  imageSizeBytes: number;
  videoSizeBytes: number;
  imageCount: number;
  videoCount: number;
  totalSizeBytes: number;
  oldestAccessedAt: number | null;
  newestAccessedAt: number | null;
}

export interface CacheHealth {
  failedEntries: number;
  corruptedEntries: number;
  pendingEntries: number;
  status: "healthy" | "degraded" | "critical";
}

export interface CacheLimits {
  imageLimitBytes: number;
  videoLimitBytes: number;
}

export interface IntegrityReport {
  checked: number;
  missing: number;
  corrupted: number;
  repaired: number;
}

function call<T>(cmd: string, args?: unknown): Promise<T> {
  const b = bridge();
  if (!b) return Promise.reject(new Error(`native command ${cmd} needs the desktop shell`));
  return b.invoke(cmd, args ?? {}) as Promise<T>;
}

export const MediaCommands = {
  resolveMedia: (req: MediaRequest) => call<ResolveResult>("resolve_media", { req }),
  getCacheUsage: () => call<CacheUsage>("get_cache_usage"),
  getCacheHealth: () => call<CacheHealth>("get_cache_health"),
  getCacheLimits: () => call<CacheLimits>("get_cache_limits"),
  verifyCacheIntegrity: () => call<IntegrityReport>("verify_cache_integrity"),
  clearImageCache: () => call<null>("clear_image_cache"),
  clearVideoCache: () => call<null>("clear_video_cache"),
  clearAllCache: () => call<null>("clear_cache"),
};
