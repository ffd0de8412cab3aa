// Preparing picked files for upload, by kind: the logo or profile picture's one WebP, a banner's
// renditions, a product photo compressed and re-encoded with its blurhash, a product video as picked.
// Page thread only; no state.
import { AppError } from "../api/errors";
import { compressedSize } from "./compress";
import { blurhashOf, decodePicture, draw, encodeWebp, sha256Hex, type Decoded } from "./picture";
import {
  PFP_OR_LOGO_MAX_SIDE, PFP_OR_LOGO_QUALITY, PRODUCT_MEDIA_TEXTS, PRODUCT_PHOTO_WEBP_QUALITY, UPLOAD_TEXTS, scaledSize, webpName, type Size,
} from "./uploadRules";

export interface Rendition extends Size {
  blob: Blob;
}

async function decodedOr(file: Blob, unreadable: string, code = "RESIZE_ERROR"): Promise<Decoded> {
  const picture = await decodePicture(file);
  if (!picture) throw new AppError(unreadable, code);
  return picture;
}

async function renditionOf(picture: Decoded, limit: number, measure: "longer" | "width", quality: number): Promise<Rendition> {
  const size = scaledSize(picture, limit, measure);
  return { ...size, blob: await encodeWebp(draw(picture, size), quality) };
}

/** A logo or profile picture: one WebP, the longer side at most 512 px, quality 0.88. */
export async function pfpOrLogoWebp(file: Blob): Promise<Rendition> {
  const picture = await decodedOr(file, UPLOAD_TEXTS.unreadableLogo);
  try {
    return await renditionOf(picture, PFP_OR_LOGO_MAX_SIDE, "longer", PFP_OR_LOGO_QUALITY);
  } finally {
    picture.close();
  }
}

/** A banner's rendition at most `maxWidth` wide (never enlarged). */
export async function bannerWebp(file: Blob, maxWidth: number, quality: number): Promise<Rendition> {
  const picture = await decodedOr(file, UPLOAD_TEXTS.unreadableBanner);
  try {
    return await renditionOf(picture, maxWidth, "width", quality);
  } finally {
    picture.close();
  }
}

export interface PreparedFile {
  blob: Blob;
  name: string;
  type: "image" | "video";
  mimeType: string;
  size: number;
  sha256: string;
  width: number | null;
  height: number | null;
  blurhash: string | null;
  durationMs: number;
}

/** A video's length from its metadata, in whole milliseconds; null when the web view cannot tell. */
export function videoDurationMs(file: Blob): Promise<number | null> {
  return new Promise((resolve) => {
    const url = URL.createObjectURL(file);
    const video = document.createElement("video");
    const done = (ms: number | null) => {
      URL.revokeObjectURL(url);
      resolve(ms);
    };
    video.preload = "metadata";
    video.onloadedmetadata = () => done(Number.isFinite(video.duration) ? Math.round(video.duration * 1000) : null);
    video.onerror = () => done(null);
    video.src = url;
  });
}

/**
 * A product file made ready: a photo compressed to at most 1 MB and 1280 px, then re-encoded as WebP at
 * 0.85 at that size, with its blurhash; a video as it is. Both with their SHA-256.
 */
export async function prepareProductFile(file: File, type: "image" | "video"): Promise<PreparedFile> {
  if (type === "video") {
    return {
      blob: file, name: file.name, type, mimeType: file.type || "video/mp4", size: file.size, sha256: await sha256Hex(file),
      width: null, height: null, blurhash: null, durationMs: (await videoDurationMs(file)) ?? 0,
    };
  }
  const picture = await decodedOr(file, PRODUCT_MEDIA_TEXTS.INVALID_ITEM_IMAGE!, "INVALID_ITEM_IMAGE");
  try {
    const size = await compressedSize(picture, async (s, q) => ({ bytes: (await encodeWebp(draw(picture, s), q)).size }));
    const blob = await encodeWebp(draw(picture, size), PRODUCT_PHOTO_WEBP_QUALITY);
    return {
      blob, name: webpName(file.name), type, mimeType: "image/webp", size: blob.size, sha256: await sha256Hex(blob),
      width: size.width, height: size.height, blurhash: blurhashOf(picture), durationMs: 0,
    };
  } finally {
    picture.close();
  }
}
