// The product photo's size search: at most 1280 px on the longer side, then lower quality and, when
// that is not enough, fewer pixels, until the encoded file is at most 1 MB. Pure over an encoder, so the
// steps it takes are checked without a canvas.
import {
  PRODUCT_PHOTO_FIRST_QUALITY, PRODUCT_PHOTO_MAX_BYTES, PRODUCT_PHOTO_MAX_SIDE, scaledSize, type Size,
} from "./uploadRules";

export type EncodeAt = (size: Size, quality: number) => Promise<{ bytes: number }>;

const LOWEST_QUALITY = 0.4;
const QUALITY_STEP = 0.1;
const SHRINK = 0.8;
const MAX_STEPS = 12;

/** The pixel size the photo is prepared at: the first step whose file fits, else the last tried. */
export async function compressedSize(source: Size, encode: EncodeAt): Promise<Size> {
  let size = scaledSize(source, PRODUCT_PHOTO_MAX_SIDE, "longer");
  let quality = PRODUCT_PHOTO_FIRST_QUALITY;
  for (let step = 0; step < MAX_STEPS; step++) {
    if ((await encode(size, quality)).bytes <= PRODUCT_PHOTO_MAX_BYTES) return size;
    if (quality - QUALITY_STEP >= LOWEST_QUALITY - 1e-9) quality = Math.round((quality - QUALITY_STEP) * 10) / 10;
    else size = { width: Math.max(1, Math.round(size.width * SHRINK)), height: Math.max(1, Math.round(size.height * SHRINK)) };
  }
  return size;
}
