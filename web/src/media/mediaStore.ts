// The resolved-address state shared by every view of the window, the resolution of a descriptor
// into it and the native cache's events that switch views to their local copies.
import { create } from "zustand";
import { isDesktop, listen } from "../native/bridge";
import { registerStoreReset } from "../state/resets";
import { log } from "../log";
import { mediaKey, remoteUrlOf, type MediaDescriptor } from "./descriptors";
import { MediaCommands } from "./mediaCommands";

export interface ResolvedSrc {
  src: string | null;
  isLocal: boolean;
}

interface MediaState {
  resolvedSrcs: Record<string, ResolvedSrc>;
}

export const useMediaStore = create<MediaState>(() => ({ resolvedSrcs: {} }));

registerStoreReset(() => useMediaStore.setState({ resolvedSrcs: {} }));

function store(key: string, entry: ResolvedSrc): void {
  useMediaStore.setState((s) => ({ resolvedSrcs: { ...s.resolvedSrcs, [key]: entry } }));
}

// The window listens once; a subscription that failed is tried again at the next use.
let subscription: Promise<void> | null = null;

export function ensureMediaEvents(): Promise<void> {
  if (!isDesktop()) return Promise.resolve();
  if (subscription) return subscription;
  subscription = (async () => {
    await listen<{ key: string; localUrl: string }>("media-cached", ({ key, localUrl }) => {
      store(key, { src: localUrl, isLocal: true });
    });
    await listen<{ key: string; error: string }>("media-cache-error", ({ key, error }) => {
      console.warn("[media-cache-error] key:", key);
      console.warn("[media-cache-error] msg:", error);
    });
  })().catch((e: unknown) => {
    subscription = null;
    log.warn("media: listening to the cache failed", e);
  });
  return subscription;
}

/** Tests start each case with a window that has not subscribed yet. */
export function forgetMediaEventsForTests(): void {
  subscription = null;
}

/**
 * Puts the descriptor's address into the state. An entry already there is the answer and is never
 * resolved again while the state lives; resolves with whether the native cache was asked.
 */
export async function resolveMediaSrc(d: MediaDescriptor, base: string): Promise<boolean> {
  const key = mediaKey(d);
  if (useMediaStore.getState().resolvedSrcs[key]) return false;
  const remote = remoteUrlOf(d, base);
  if (!isDesktop() || !remote?.startsWith("https://")) {
    store(key, { src: remote, isLocal: false });
    return false;
  }
  try {
    const answer = await MediaCommands.resolveMedia({
      normalizedPath: d.normalizedPath,
      variant: d.variant,
      mediaType: d.mediaType,
      remoteUrl: remote,
    });
    // An event may have delivered the local copy while the answer was on its way: keep it.
    if (useMediaStore.getState().resolvedSrcs[key]?.isLocal) return true;
    store(key, { src: answer.localPath ?? answer.remoteUrl ?? null, isLocal: answer.localPath != null });
  } catch (e) {
    log.warn("useMediaSrc: resolve_media failed", e);
    store(key, { src: remote, isLocal: false });
  }
  return true;
}
