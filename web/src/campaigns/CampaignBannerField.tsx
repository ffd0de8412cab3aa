// The campaign form's banner picker: a picked picture is prepared and uploaded as the campaign's two
// banner sizes, and the stored key goes back to the form, which saves it with the campaign.
import { useEffect, type ChangeEvent } from "react";
import { BANNER_ACCEPTED_MIME, uploadBanner, useUpload } from "../uploads";
import type { UploadedBanner } from "./campaignBanner";

export interface CampaignBannerFieldProps {
  shopId: string;
  onUploaded: (b: UploadedBanner) => void;
  onFailed: (message: string) => void;
}

export function CampaignBannerField({ shopId, onUploaded, onFailed }: CampaignBannerFieldProps) {
  const upload = useUpload((file, onProgress) => uploadBanner(shopId, file, onProgress));
  useEffect(() => {
    if (upload.status === "failed") onFailed(upload.error ?? "");
    // Told once per failed upload; the callback's identity is the form's concern.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [upload.status, upload.error]);
  const change = async (e: ChangeEvent<HTMLInputElement>) => {
    const file = e.target.files?.[0];
    e.target.value = "";
    if (!file) return;
    // A failed upload is told through its state above; null also when a newer pick replaced this one.
    const done = await upload.start(file);
    if (done) onUploaded({ banner_key: done.publicPath, banner_mime: done.mime, banner_sha256: done.sha256 });
  };
  const busy = upload.status === "uploading";
  return (
    <label className="ui-button ui-button-secondary upload-pick" aria-busy={busy}>
      {busy ? `Uploading… ${upload.progress ?? 0}%` : "Choose banner"}
      <input type="file" accept={[...BANNER_ACCEPTED_MIME].join(",")} aria-label="Choose banner" disabled={busy} onChange={(e) => void change(e)} />
    </label>
  );
}
