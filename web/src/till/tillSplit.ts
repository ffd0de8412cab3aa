// The divider between the product panel and the cart: the products' share of the width in percent.
// Pure. It lives as long as the screen; a new start begins at the default again.

export const SPLIT_DEFAULT = 60;
export const SPLIT_MIN = 35;
export const SPLIT_MAX = 72;

/** A share kept within 35–72 %; anything that is not a number gives the default. */
export function clampSplit(percent: number): number {
  if (!Number.isFinite(percent)) return SPLIT_DEFAULT;
  return Math.min(SPLIT_MAX, Math.max(SPLIT_MIN, percent));
}

/** The share for a pointer at `x` over a row that starts at `left` and is `width` wide. */
export function splitAt(x: number, left: number, width: number): number {
  if (!(width > 0)) return SPLIT_DEFAULT;
  return clampSplit(((x - left) / width) * 100);
}
