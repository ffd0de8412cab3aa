// "Logo": the shop's logo as the store shows it, and uploading a new one through the logo upload
// (one 512-pixel WebP, confirmed on the shop).
import { useEffect } from "react";
import { AppError } from "../api/errors";
import { useShopStore } from "../identity/shopStore";
import { MediaDescriptors } from "../media/descriptors";
import { UnifiedImage } from "../media/UnifiedImage";
import { showToast } from "../ui/toast";
import { PFP_OR_LOGO_ACCEPTED_MIME } from "../uploads/uploadRules";
import { PfpOrLogoUploads, useUpload } from "../uploads";
import { STOREFRONT_TEXTS, StorefrontActions, storefrontFailureText } from "./storefrontStore";

/** How long the finished upload's 100 % stays before the progress clears. */
const PROGRESS_CLEAR_MS = 800;

export const LOGO_TEXTS = {
  title: "Shop logo",
  hint: "Appears as a circle on your storefront. JPG, PNG, WebP or AVIF · Max 15 MB",
  upload: "Upload logo",
  replace: "Replace logo",
} as const;

export function StorefrontLogo({ shopId, logoKey }: { shopId: string; logoKey: string | null }) {
  const upload = useUpload(async (file, onProgress) => {
    try {
      const key = await PfpOrLogoUploads.uploadItemImage({ table: "shops", id: shopId, file, onProgress });
      StorefrontActions.logoUploaded(shopId, key);
      return key;
    } catch (e) {
      throw new AppError(storefrontFailureText(e, STOREFRONT_TEXTS.logoFailed), "UPLOAD_ERROR", e);
    }
  });
  useEffect(() => {
    if (upload.status === "failed" && upload.error) showToast(upload.error, "error");
    if (upload.status !== "done") return;
    const t = setTimeout(upload.reset, PROGRESS_CLEAR_MS);
    return () => clearTimeout(t);
  }, [upload.status, upload.error, upload.reset]);

  // The shop's own copy takes a new logo at once; the store's copy follows a moment later.
  const shopLogo = useShopStore((s) => (s.shopId === shopId ? ((s.shop?.logo_key as string | null | undefined) ?? null) : null));
  const shown = shopLogo ?? logoKey;
  const busy = upload.status === "uploading";
  const logo = MediaDescriptors.shopLogo({ logo_key: shown, variant: "small" });
  return (
    <div className="storefront-logo">
      {logo ? <UnifiedImage className="storefront-logo-image" descriptor={logo} alt={LOGO_TEXTS.title} /> : <span className="storefront-logo-image storefront-logo-empty" aria-hidden="true" />}
      <div className="storefront-logo-text">
        <strong>{LOGO_TEXTS.title}</strong>
        <span className="storefront-muted">{LOGO_TEXTS.hint}</span>
        <label className="ui-button ui-button-secondary upload-pick" aria-busy={busy}>
          {upload.progress !== null && upload.status !== "idle" ? `${upload.progress}%` : shown ? LOGO_TEXTS.replace : LOGO_TEXTS.upload}
          <input
            type="file"
            accept={PFP_OR_LOGO_ACCEPTED_MIME.join(",")}
            aria-label={shown ? LOGO_TEXTS.replace : LOGO_TEXTS.upload}
            disabled={busy}
            onChange={(e) => {
              const file = e.target.files?.[0];
              e.target.value = "";
              if (file) void upload.start(file);
            }}
          />
        </label>
      </div>
    </div>
  );
}
