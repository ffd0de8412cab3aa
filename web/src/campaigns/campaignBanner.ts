// Where a campaign's banner upload joins the campaign form. The upload itself belongs to the media
// uploads; it registers a field here (`CampaignBannerJoin.set`) that prepares and uploads a picture
// and hands back the stored key. Until one is set, the form only shows the banner a campaign has.
import type { ComponentType } from "react";
import { MediaDescriptors, type MediaDescriptor } from "../media/descriptors";
import { mediaBase } from "../media/mediaBase";

/** What an uploaded banner is stored as on the campaign. */
export interface UploadedBanner {
  banner_key: string;
  banner_mime: string;
  banner_sha256: string;
}

export interface BannerFieldProps {
  shopId: string;
  /** Campaign banners are recorded against this table. */
  table: "shop_campaigns";
  onUploaded: (b: UploadedBanner) => void;
  onFailed: (message: string) => void;
}

let field: ComponentType<BannerFieldProps> | null = null;

export const CampaignBannerJoin = {
  set(f: ComponentType<BannerFieldProps> | null): void {
    field = f;
  },
  field: (): ComponentType<BannerFieldProps> | null => field,
};

/** A campaign's banner through the media cache: "<base>/<key>/medium.webp". */
export function bannerDescriptor(key: string | null | undefined): MediaDescriptor | null {
  return MediaDescriptors.fromImgPath({ path: key, variant: "medium" }, mediaBase());
}
