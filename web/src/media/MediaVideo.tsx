// A product's video. The web view cannot play a video straight from the media scheme, so a cached
// copy is read with fetch and played from a blob: address; a remote address plays as it is.
import { useEffect, useState } from "react";
import type { MediaDescriptor } from "./descriptors";
import { useMediaSrc } from "./useMediaSrc";

export function isMediaSchemeUrl(src: string): boolean {
  return src.startsWith("brenvik-media:") || src.startsWith("http://brenvik-media.localhost");
}

export function MediaVideo({ descriptor, className }: { descriptor: MediaDescriptor | null | undefined; className?: string }) {
  const { src } = useMediaSrc(descriptor);
  const [playable, setPlayable] = useState<string | null>(null);

  useEffect(() => {
    if (!src) {
      setPlayable(null);
      return;
    }
    if (!isMediaSchemeUrl(src)) {
      setPlayable(src);
      return;
    }
    let blobUrl: string | null = null;
    let live = true;
    void fetch(src)
      .then((r) => (r.ok ? r.blob() : Promise.reject(new Error(`media scheme answered ${r.status}`))))
      .then((blob) => {
        if (!live) return;
        blobUrl = URL.createObjectURL(blob);
        setPlayable(blobUrl);
      })
      .catch((e: unknown) => console.warn("media video: the cached copy could not be read", e));
    return () => {
      live = false;
      if (blobUrl) URL.revokeObjectURL(blobUrl);
    };
  }, [src]);

  if (!playable) return <span className={`media-placeholder ${className ?? ""}`} aria-hidden />;
  return <video className={className} src={playable} controls playsInline preload="metadata" />;
}
