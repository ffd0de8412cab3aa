// The campaign form's banner picker: a picked picture is prepared and uploaded as the campaign's two
// banner sizes, and the stored key goes back to the form, which saves it with the campaign.
import { useEffect } from "react";
import { BANNER_ACCEPTED_MIME, uploadBanner, useUpload } from "../uploads";
import type { UploadedBanner } from "./campaignBanner";

export interface CampaignBannerFieldProps {
  shopId: string;
  onUploaded: (b: UploadedBanner) => void;
  onFailed: (message: string) => void;
}

/** What an upload of a campaign banner answers: the folder of its renditions and the picked file's facts. */
export interface BannerUploadAnswer {
  publicPath: string;
  mime: string;
  sha256: string;
}

/**
 * Takes the file picked in `input` (emptied, so that the same file can be picked again), uploads it
 * with `start` and hands what the campaign stores to `onUploaded`. `start` answers null when the upload
 * failed (told elsewhere) or a newer pick replaced this one: nothing is handed over then.
 */
export async function takePickedBanner(
  input: { files: ArrayLike<File> | null; value: string },
  start: (file: File) => Promise<BannerUploadAnswer | null>,
  onUploaded: (b: UploadedBanner) => void,
): Promise<void> {
  const file = input.files?.[0];
  input.value = "";
  if (!file) return;
  const done = await start(file);
  if (done) onUploaded({ banner_key: done.publicPath, banner_mime: done.mime, banner_sha256: done.sha256 });
}

export function CampaignBannerField({ shopId, onUploaded, onFailed }: CampaignBannerFieldProps) {
  const upload = useUpload((file, onProgress) => uploadBanner(shopId, file, onProgress));
  useEffect(() => {
    if (upload.status === "failed") onFailed(upload.error ?? "");
    // Told once per failed upload; the callback's identity is the form's concern.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [upload.status, upload.error]);
  const busy = upload.status === "uploading";
  return (
    <label className="ui-button ui-button-secondary upload-pick" aria-busy={busy}>
      {busy ? `Uploading… ${upload.progress ?? 0}%` : "Choose banner"}
      <input type="file" accept={[...BANNER_ACCEPTED_MIME].join(",")} aria-label="Choose banner" disabled={busy} onChange={(e) => void takePickedBanner(e.target, upload.start, onUploaded)} />
    </label>
  );
}
