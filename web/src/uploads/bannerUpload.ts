// Banners: the storefront's and a campaign's. Both make a "large" (2560 px) and a "medium" (768 px)
// WebP rendition of the picked file and sign each under the picked file's SHA-256; the key is the large
// rendition's path. Page thread only; each call owns its upload.
import { AppError } from "../api/errors";
import { bannerWebp, type Rendition } from "./prepare";
import { sha256Hex } from "./picture";
import { putPicture, putWithRetry, type Progress } from "./transfer";
import { post, shopUploads, type SignedUpload } from "./uploadApi";
import {
  BANNER_LARGE_MAX_WIDTH, BANNER_MEDIUM_MAX_WIDTH, BANNER_WEBP_QUALITY, UPLOAD_TEXTS, bannerProgress, campaignBannerProgress, rejectReason,
} from "./uploadRules";

export type BannerVariant = "large" | "medium";

/** What a banner is made from: the picked file's SHA-256 and its renditions by maximum width. */
export interface BannerSource {
  sha256(): Promise<string>;
  webp(maxWidth: number): Promise<Rendition>;
}

export function bannerSourceOf(file: Blob): BannerSource {
  return { sha256: () => sha256Hex(file), webp: (w) => bannerWebp(file, w, BANNER_WEBP_QUALITY) };
}

const WIDTHS: Record<BannerVariant, number> = { large: BANNER_LARGE_MAX_WIDTH, medium: BANNER_MEDIUM_MAX_WIDTH };

function signRendition(shopId: string, table: string, sha256: string, variant: BannerVariant, r: Rendition): Promise<SignedUpload> {
  return post<SignedUpload>(shopUploads(shopId, "sign-shop-asset"), { sha256, fileType: "image/webp", type: "image", table, variant, fileSize: r.blob.size });
}

export const ShopBannerUpload = {
  async upload(shopId: string, source: BannerSource, onProgress: Progress = () => {}, table = "shop_banners"): Promise<{ key: string; sha256: string }> {
    onProgress(5);
    const sha256 = await source.sha256();
    const [large, medium] = await Promise.all([source.webp(WIDTHS.large), source.webp(WIDTHS.medium)]);
    onProgress(20);
    const pct: Record<BannerVariant, number> = { large: 0, medium: 0 };
    const report = () => onProgress(bannerProgress(pct.large, pct.medium));
    const keys = await Promise.all(
      ([["large", large], ["medium", medium]] as const).map(async ([variant, r]) => {
        const signed = await signRendition(shopId, table, sha256, variant, r);
        if (!signed?.publicPath) throw new AppError("Failed to sign banner upload", "UPLOAD_ERROR");
        if (signed.alreadyExists || !signed.signedUrl) pct[variant] = 100;
        else {
          const url = signed.signedUrl;
          await putWithRetry(() => putPicture(url, r.blob, "image/webp", (p) => ((pct[variant] = p), report())));
          pct[variant] = 100;
        }
        report();
        return signed.publicPath;
      }),
    );
    onProgress(100);
    return { key: keys[0]!, sha256 };
  },
};

/**
 * A campaign's banner: the same renditions and signing under "shop_campaigns", progress in the
 * campaign screen's steps, transfers not retried. Refuses a file a banner may not be.
 */
export async function uploadBanner(shopId: string, file: File, onProgress: (p: number | null) => void = () => {}): Promise<{ publicPath: string; sha256: string; mime: "image/webp" }> {
  const refused = rejectReason("banner", file.type, file.size);
  if (refused) throw new AppError(refused, "INVALID_FILE");
  const source = bannerSourceOf(file);
  onProgress(5);
  const sha256 = await source.sha256();
  onProgress(15);
  const [large, medium] = await Promise.all([source.webp(WIDTHS.large), source.webp(WIDTHS.medium)]);
  onProgress(30);
  const signed = await Promise.all([signRendition(shopId, "shop_campaigns", sha256, "large", large), signRendition(shopId, "shop_campaigns", sha256, "medium", medium)]);
  if (signed.some((s) => !s?.publicPath)) throw new AppError(UPLOAD_TEXTS.bannerSign, "UPLOAD_ERROR");
  onProgress(45);
  await Promise.all(
    signed.map((s, i) =>
      s.alreadyExists || !s.signedUrl ? Promise.resolve() : putPicture(s.signedUrl, [large, medium][i]!.blob, "image/webp", (p) => onProgress(campaignBannerProgress(p))),
    ),
  );
  onProgress(100);
  setTimeout(() => onProgress(null), 800);
  return { publicPath: signed[0]!.publicPath!, sha256, mime: "image/webp" };
}
