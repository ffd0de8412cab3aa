// What each kind of upload accepts, its limits and rendition sizes, the multipart plan of a large
// video and the progress figures the screens show. Pure: no I/O, so every rule is checked against
// literal tables.
import { AppError, PlainError } from "../api/errors";

export const PICTURE_MAX_INPUT_BYTES = 15_728_640;
export const PFP_OR_LOGO_ACCEPTED_MIME = ["image/jpeg", "image/png", "image/webp", "image/avif", "image/gif", "image/heic", "image/heif"];
export const BANNER_ACCEPTED_MIME = ["image/jpeg", "image/png", "image/webp", "image/avif", "image/heic", "image/heif"];
export const BANNER_MAX_INPUT_BYTES = PICTURE_MAX_INPUT_BYTES;
export const BANNER_LARGE_MAX_WIDTH = 2560;
export const BANNER_MEDIUM_MAX_WIDTH = 768;
export const BANNER_WEBP_QUALITY = 0.85;
export const PFP_OR_LOGO_MAX_SIDE = 512;
export const PFP_OR_LOGO_QUALITY = 0.88;
export const PRODUCT_PHOTO_MAX_SIDE = 1280;
export const PRODUCT_PHOTO_MAX_BYTES = 1_000_000;
export const PRODUCT_PHOTO_FIRST_QUALITY = 0.8;
export const PRODUCT_PHOTO_WEBP_QUALITY = 0.85;
export { MAX_PRODUCT_PHOTOS } from "../products/formTypes";
/** One limit for a product video everywhere: 40,000,000 bytes (the smaller of the two the texts name). */
export const VIDEO_MAX_BYTES = 40_000_000;
export const VIDEO_MAX_DURATION_MS = 30_000;
/** Larger videos go in parts. */
export const MULTIPART_THRESHOLD_BYTES = 16_777_216;
export const DEFAULT_PART_SIZE = 8_388_608;
export const PARTS_AT_ONCE = 3;
export const FILES_AT_ONCE = 3;
export const SHOP_LOGO_SIZES_READY_MS = 3000;

export const UPLOAD_TEXTS = {
  wrongType: "Use a JPG, PNG, WebP or AVIF image.",
  tooLarge: "That image is over 15 MB. Pick a smaller one.",
  videoTooLarge: "Video must be less than 40MB, please try again with a smaller video.",
  videoTooLong: "Video must be 30 seconds or less",
  notStarted: "The upload couldn't start. Try again.",
  unreadableLogo: "This browser can't read that image. Try a JPG or PNG.",
  unreadableBanner: "Failed to load image for resize",
  noCanvas: "Canvas unavailable",
  noWebp: "WebP conversion failed",
  queueFailed: "We encountered an error while uploading the files: ",
  bannerSign: "Failed to sign banner upload",
  badInitiate: "Invalid initiate response",
  noImagesSynced: "Failed to sync item images: No data returned",
  videoNotSaved: "We encountered an error while updating the video. Please try again.",
} as const;

/** What the product editor shows for a media failure, by its code. */
export const PRODUCT_MEDIA_TEXTS: Record<string, string> = {
  UPLOAD_ERROR: "The images didn't upload. Try again.",
  INVALID_ITEM_IMAGE: "One of the images didn't work. Remove it and add it again.",
  INVALID_FILE_TYPE: "That file type isn't supported. Try a different photo or video.",
  IMAGE_REMOVE_FAILED: "Couldn't remove the image. Try again.",
  FAILED_TO_UPLOAD_IMAGES: "Some images failed to upload, please retry the upload by tapping the retry button on the image.",
  INVALID_VIDEO_DURATION: "The video must be 30 seconds or less, please try again with a shorter video.",
};

/** The product editor's sentence for a media failure: the failure's own plain text, else its code's. */
export function productMediaText(error: unknown): string {
  const code = typeof error === "object" && error !== null ? (error as { code?: unknown }).code : undefined;
  const given = typeof code === "string" ? PRODUCT_MEDIA_TEXTS[code] : undefined;
  return PlainError.say(error, given ?? PRODUCT_MEDIA_TEXTS.UPLOAD_ERROR);
}

export type PictureKind = "pfpOrLogo" | "banner";

/** Why a logo, profile picture or banner is refused before any work; null when it may go on. */
export function rejectReason(kind: PictureKind, type: string, size: number): string | null {
  // A file whose type the system does not know passes for logos and profile pictures only.
  const typeOk = kind === "banner" ? BANNER_ACCEPTED_MIME.includes(type) : type === "" || PFP_OR_LOGO_ACCEPTED_MIME.includes(type);
  if (!typeOk) return UPLOAD_TEXTS.wrongType;
  if (size > PICTURE_MAX_INPUT_BYTES) return UPLOAD_TEXTS.tooLarge;
  return null;
}

/** A video's refusal, with its code, or null. */
export function videoRefusal(size: number, durationMs: number | null): AppError | null {
  if (size > VIDEO_MAX_BYTES) return new AppError(UPLOAD_TEXTS.videoTooLarge, "INVALID_VIDEO_SIZE");
  if (durationMs !== null && durationMs > VIDEO_MAX_DURATION_MS) return new AppError(UPLOAD_TEXTS.videoTooLong, "INVALID_VIDEO_DURATION");
  return null;
}

export interface Size {
  width: number;
  height: number;
}

/** A picture scaled down (never up) so that the measured side is at most `limit`; each side rounded. */
export function scaledSize(source: Size, limit: number, measure: "longer" | "width"): Size {
  const side = measure === "width" ? source.width : Math.max(source.width, source.height);
  const scale = Math.min(1, limit / side);
  return { width: Math.round(source.width * scale), height: Math.round(source.height * scale) };
}

/** The copy a blurhash is computed from: 32 pixels wide, the height in proportion. */
export function blurhashSize(source: Size): Size {
  return { width: 32, height: Math.max(1, Math.round((32 * source.height) / source.width)) };
}

export interface PartPlan {
  partNumber: number;
  start: number;
  end: number;
}

/** Whether a file goes in parts: only a video over the threshold. */
export function goesMultipart(type: "image" | "video", size: number): boolean {
  return type === "video" && size > MULTIPART_THRESHOLD_BYTES;
}

/** The parts of a multipart upload, numbered from 1; the last holds what is left. */
export function partPlan(size: number, partSize = DEFAULT_PART_SIZE): PartPlan[] {
  const count = Math.ceil(size / partSize);
  return Array.from({ length: count }, (_, i) => ({ partNumber: i + 1, start: i * partSize, end: Math.min(size, (i + 1) * partSize) }));
}

/** A multipart upload's progress while parts are sent: never above 94 until it is completed. */
export function multipartProgress(sentBytes: number, size: number): number {
  return Math.min(94, Math.round((sentBytes / size) * 94));
}

/** A shop banner's progress while its two renditions are sent. */
export function bannerProgress(largePercent: number, mediumPercent: number): number {
  return Math.round(20 + ((largePercent + mediumPercent) / 200) * 75);
}

/** A campaign banner's progress while one rendition reports. */
export function campaignBannerProgress(renditionPercent: number): number {
  return 45 + Math.round(0.27 * renditionPercent);
}

/** The stored path of a product file without its "/original…" file part. */
export function basePathOf(publicPath: string): string {
  const at = publicPath.indexOf("/original");
  return at === -1 ? publicPath : publicPath.slice(0, at);
}

/** A picked file's name with the extension of the prepared WebP. */
export function webpName(name: string): string {
  const dot = name.lastIndexOf(".");
  return `${dot > 0 ? name.slice(0, dot) : name}.webp`;
}
