// A shop logo or a profile picture: one 512-pixel WebP, signed, sent with retries and confirmed, which
// records it on the shop or the user. Page thread only; each call owns its upload.
import { AppError } from "../api/errors";
import { pfpOrLogoWebp } from "./prepare";
import { sha256Hex } from "./picture";
import { putPicture, putWithRetry, type Progress } from "./transfer";
import { post, type SignedUpload } from "./uploadApi";
import { UPLOAD_TEXTS, rejectReason } from "./uploadRules";

export interface PfpOrLogoArgs {
  /** "shops" with the shop's id, or "users" with the user's. */
  table: "shops" | "users";
  id: string;
  file: File;
  onProgress?: Progress;
}

const folderOf = (table: PfpOrLogoArgs["table"]) => (table === "shops" ? "shop_logo" : "user_profile");
const shopIdOf = (table: PfpOrLogoArgs["table"], id: string) => (table === "shops" ? { shopId: id } : {});

async function stage(a: PfpOrLogoArgs): Promise<string> {
  const refused = rejectReason("pfpOrLogo", a.file.type, a.file.size);
  if (refused) throw new AppError(refused, "INVALID_FILE");
  const webp = await pfpOrLogoWebp(a.file);
  const sha256 = await sha256Hex(webp.blob);
  const signed = await post<SignedUpload>("/v1/uploads/sign-pfp-or-logo", {
    folder: folderOf(a.table), fileType: "image/webp", fileSize: webp.blob.size, sha256, ...shopIdOf(a.table, a.id),
  });
  if (!signed?.publicPath || (!signed.signedUrl && !signed.alreadyExists)) throw new AppError(UPLOAD_TEXTS.notStarted, "UPLOAD_ERROR");
  if (signed.signedUrl && !signed.alreadyExists) {
    const url = signed.signedUrl;
    await putWithRetry(() => putPicture(url, webp.blob, "image/webp", a.onProgress));
  }
  a.onProgress?.(100);
  return signed.publicPath;
}

export const PfpOrLogoUploads = {
  rejectReason: (type: string, size: number) => rejectReason("pfpOrLogo", type, size),

  /** Signed, sent and confirmed; the stored key. */
  async uploadItemImage(a: PfpOrLogoArgs): Promise<string> {
    const key = await stage(a);
    await PfpOrLogoUploads.confirm({ table: a.table, id: a.id, key });
    return key;
  },

  /** Signed and sent only (a logo picked while the shop is still being made); the stored key. */
  stageBrowserImage: stage,

  async confirm(a: { table: PfpOrLogoArgs["table"]; id: string; key: string }): Promise<void> {
    await post("/v1/uploads/confirm-pfp-or-logo", { folder: folderOf(a.table), key: a.key, ...shopIdOf(a.table, a.id) });
  },
};
