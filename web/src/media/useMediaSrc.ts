// A descriptor's current address for a view: the shared state's entry, resolved on first use.
import { useEffect, useState } from "react";
import { mediaKey, type MediaDescriptor } from "./descriptors";
import { mediaBase } from "./mediaBase";
import { ensureMediaEvents, resolveMediaSrc, useMediaStore } from "./mediaStore";

export function useMediaSrc(descriptor: MediaDescriptor | null | undefined): { src: string | null; isLoading: boolean } {
  const key = descriptor ? mediaKey(descriptor) : null;
  const entry = useMediaStore((s) => (key ? s.resolvedSrcs[key] : undefined));
  const [loadingKey, setLoadingKey] = useState<string | null>(null);

  useEffect(() => {
    if (!descriptor || !key) return;
    void ensureMediaEvents();
    if (useMediaStore.getState().resolvedSrcs[key]) return;
    let live = true;
    setLoadingKey(key);
    void resolveMediaSrc(descriptor, mediaBase()).finally(() => {
      if (live) setLoadingKey((k) => (k === key ? null : k));
    });
    return () => {
      live = false;
    };
    // The key is the descriptor's identity: a new object with the same key is the same asset.
  }, [key]);

  return { src: entry?.src ?? null, isLoading: key !== null && loadingKey === key };
}
