// Pictures in the web view: decoding a picked file, drawing it at a size, encoding WebP, its SHA-256
// and its blurhash. A canvas that writes WebP does it itself; the desktop's web view writes PNG when
// asked for WebP, so there the pixels go to the core's `encode_webp` instead. Page thread only.
import { encode as blurhashEncode } from "blurhash";
import { AppError } from "../api/errors";
import { invoke, isDesktop } from "../native/bridge";
import { blurhashSize, UPLOAD_TEXTS, type Size } from "./uploadRules";

export interface Decoded extends Size {
  source: CanvasImageSource;
  close(): void;
}

/** The picked file decoded; null when the web view cannot read it. */
export async function decodePicture(file: Blob): Promise<Decoded | null> {
  try {
    const bitmap = await createImageBitmap(file);
    return { source: bitmap, width: bitmap.width, height: bitmap.height, close: () => bitmap.close() };
  } catch {
    return null;
  }
}

function canvasOf(size: Size): HTMLCanvasElement {
  const c = document.createElement("canvas");
  c.width = size.width;
  c.height = size.height;
  return c;
}

/** The picture drawn at `size`; "Canvas unavailable" when there is no drawing surface. */
export function draw(picture: Decoded, size: Size): { canvas: HTMLCanvasElement; ctx: CanvasRenderingContext2D } {
  const canvas = canvasOf(size);
  const ctx = canvas.getContext("2d");
  if (!ctx) throw new AppError(UPLOAD_TEXTS.noCanvas, "RESIZE_ERROR");
  ctx.imageSmoothingQuality = "high";
  ctx.drawImage(picture.source, 0, 0, size.width, size.height);
  return { canvas, ctx };
}

function toBlob(canvas: HTMLCanvasElement, type: string, quality: number): Promise<Blob | null> {
  return new Promise((resolve) => canvas.toBlob(resolve, type, quality));
}

/** Base64 of bytes, in slices so that a large picture does not overflow the argument list. */
export function base64Of(bytes: Uint8Array | Uint8ClampedArray): string {
  let text = "";
  for (let i = 0; i < bytes.length; i += 0x8000) text += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
  return btoa(text);
}

function bytesOf(base64: string): Uint8Array<ArrayBuffer> {
  const text = atob(base64);
  const out = new Uint8Array(text.length);
  for (let i = 0; i < text.length; i++) out[i] = text.charCodeAt(i);
  return out;
}

// Whether this web view's canvas writes WebP itself; learnt from the first encoding.
let canvasWritesWebp: boolean | null = null;

/** The drawn picture as WebP at `quality`; "WebP conversion failed" when nothing could make one. */
export async function encodeWebp(drawn: { canvas: HTMLCanvasElement; ctx: CanvasRenderingContext2D }, quality: number): Promise<Blob> {
  const { canvas, ctx } = drawn;
  if (canvasWritesWebp !== false) {
    const blob = await toBlob(canvas, "image/webp", quality);
    canvasWritesWebp = blob?.type === "image/webp";
    if (blob && canvasWritesWebp) return blob;
  }
  if (!isDesktop()) throw new AppError(UPLOAD_TEXTS.noWebp, "RESIZE_ERROR");
  try {
    const pixels = ctx.getImageData(0, 0, canvas.width, canvas.height).data;
    const file = await invoke("encode_webp", { width: canvas.width, height: canvas.height, quality, rgba: base64Of(pixels) });
    return new Blob([bytesOf(file)], { type: "image/webp" });
  } catch (e) {
    throw new AppError(UPLOAD_TEXTS.noWebp, "RESIZE_ERROR", e);
  }
}

/** Lowercase hexadecimal SHA-256 of the bytes. */
export async function sha256Hex(data: Blob): Promise<string> {
  const digest = await crypto.subtle.digest("SHA-256", await data.arrayBuffer());
  return [...new Uint8Array(digest)].map((b) => b.toString(16).padStart(2, "0")).join("");
}

/** Blurhash with 4 × 4 components of a 32-pixel-wide copy. */
export function blurhashOf(picture: Decoded): string {
  const size = blurhashSize(picture);
  const { ctx } = draw(picture, size);
  const data = ctx.getImageData(0, 0, size.width, size.height).data;
  return blurhashEncode(data, size.width, size.height, 4, 4);
}
