// A campaign's banner: what an upload hands back to store on the campaign (CampaignBannerField.tsx
// uploads it), and where the media cache shows it from.
import { MediaDescriptors, type MediaDescriptor } from "../media/descriptors";
import { mediaBase } from "../media/mediaBase";

/** What an uploaded banner is stored as on the campaign. */
export interface UploadedBanner {
  banner_key: string;
  banner_mime: string;
  banner_sha256: string;
}

/** A campaign's banner through the media cache: "<base>/<key>/medium.webp". */
export function bannerDescriptor(key: string | null | undefined): MediaDescriptor | null {
  return MediaDescriptors.fromImgPath({ path: key, variant: "medium" }, mediaBase());
}
