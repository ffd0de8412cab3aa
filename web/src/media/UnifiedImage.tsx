// A picture from the media cache (or the CDN meanwhile), with a placeholder until it has loaded.
import { useEffect, useRef, useState, type CSSProperties } from "react";
import { decode, isBlurhashValid } from "blurhash";
import { mediaKey, type MediaDescriptor } from "./descriptors";
import { useMediaSrc } from "./useMediaSrc";
import "./media.css";

export interface UnifiedImageProps {
  descriptor: MediaDescriptor | null | undefined;
  alt: string;
  className?: string;
  blurhash?: string | null;
  placeholder?: string;
  style?: CSSProperties;
  /** A file the person has just picked: shown as it is, without the cache. */
  previewImagePath?: string | null;
}

const HASH_PIXELS = 32;

function BlurhashCanvas({ hash }: { hash: string }) {
  const ref = useRef<HTMLCanvasElement>(null);
  useEffect(() => {
    const canvas = ref.current;
    const ctx = canvas?.getContext("2d");
    if (!ctx) return;
    const pixels = decode(hash, HASH_PIXELS, HASH_PIXELS);
    const image = ctx.createImageData(HASH_PIXELS, HASH_PIXELS);
    image.data.set(pixels);
    ctx.putImageData(image, 0, 0);
  }, [hash]);
  return <canvas ref={ref} className="media-blurhash" width={HASH_PIXELS} height={HASH_PIXELS} aria-hidden />;
}

export function UnifiedImage({
  descriptor,
  alt,
  className,
  blurhash,
  placeholder = "#f3f4f6",
  style,
  previewImagePath,
}: UnifiedImageProps) {
  const { src } = useMediaSrc(previewImagePath ? null : descriptor);
  const shown = previewImagePath || src;
  // Loaded state belongs to one asset: a new path or variant fades in again, while the switch from
  // the remote address to the cached copy of the same asset does not bring the placeholder back.
  const identity = previewImagePath ? `preview:${previewImagePath}` : descriptor ? mediaKey(descriptor) : null;
  const [loadedIdentity, setLoadedIdentity] = useState<string | null>(null);
  const loaded = !!shown && identity !== null && loadedIdentity === identity;
  const hashOk = !!blurhash && isBlurhashValid(blurhash).result;

  return (
    <span className={`media-image ${className ?? ""}`} style={style}>
      {!loaded &&
        (hashOk ? (
          <BlurhashCanvas hash={blurhash!} />
        ) : (
          <span className="media-placeholder" style={{ background: placeholder }} aria-hidden />
        ))}
      {shown && (
        <img
          key={shown}
          src={shown}
          alt={alt}
          loading="lazy"
          decoding="async"
          className={loaded ? "media-img media-img-in" : "media-img"}
          onLoad={() => setLoadedIdentity(identity)}
        />
      )}
    </span>
  );
}
