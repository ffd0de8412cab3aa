// A product's photos and video sent to the media store: prepared, checked, signed and transferred with
// retries (a large video in parts), three files at a time, each with its status. A file whose SHA-256
// was already sent during this page's life reuses that record without a transfer. Page thread only;
// the SHA-256 map lives as long as the page.
import { AppError, failedBecause } from "../api/errors";
import type { AssetArgs } from "../products/createArgs";
import { inBatches, uploadMultipart } from "./multipart";
import { prepareProductFile, type PreparedFile } from "./prepare";
import { putProductFile, putWithRetry, type Progress } from "./transfer";
import { post, shopUploads, type SignedUpload } from "./uploadApi";
import { FILES_AT_ONCE, UPLOAD_TEXTS, basePathOf, goesMultipart, videoRefusal } from "./uploadRules";

export type UploadStatus = "pending" | "uploading" | "completed" | "failed" | "removing";

/** A photo or the video in the editor: a new pick has its file; a stored one has none. */
export interface MediaEntry {
  id: string;
  position: number;
  type: "image" | "video";
  file?: File | null;
}

export type AssetRecord = Required<Pick<AssetArgs, "id" | "position" | "type">> & Omit<AssetArgs, "id" | "position" | "type">;

export interface UploadSeams {
  prepare(file: File, type: "image" | "video"): Promise<PreparedFile>;
  sleep?(ms: number): Promise<void>;
}

const DEFAULT_SEAMS: UploadSeams = { prepare: prepareProductFile };

const uploadedBySha = new Map<string, AssetRecord>();

/** Forgets what this page sent (a new visit of the editor). */
export function forgetUploads(): void {
  uploadedBySha.clear();
}

export function recordOf(entry: MediaEntry, p: PreparedFile, publicPath: string): AssetRecord {
  return {
    id: entry.id, position: entry.position, type: p.type, sha256: p.sha256, base_path: basePathOf(publicPath),
    blurhash: p.type === "image" ? p.blurhash : null, mime_type: p.mimeType, size_bytes: p.size,
    width: p.type === "image" ? p.width : null, height: p.type === "image" ? p.height : null, duration_ms: p.type === "video" ? p.durationMs : 0,
  };
}

export const CreateProductUploads = {
  prepareFile: (file: File, type: "image" | "video", seams: UploadSeams = DEFAULT_SEAMS) => seams.prepare(file, type),

  sign(shopId: string, a: { itemId: string; imgId: string; type: "image" | "video"; fileType: string; fileSize: number; sha256: string }): Promise<SignedUpload> {
    return post<SignedUpload>(shopUploads(shopId, "sign-product-asset"), a);
  },

  /** One file from pick to record. */
  async uploadFile(shopId: string, itemId: string, entry: MediaEntry, onProgress: Progress = () => {}, seams: UploadSeams = DEFAULT_SEAMS): Promise<AssetRecord> {
    if (!entry.file) throw new AppError("Nothing to upload", "INVALID_ITEM_IMAGE");
    // A video too large is refused before its bytes are read for the hash.
    const tooLarge = entry.type === "video" ? videoRefusal(entry.file.size, null) : null;
    if (tooLarge) throw tooLarge;
    const p = await seams.prepare(entry.file, entry.type);
    const known = uploadedBySha.get(p.sha256);
    if (known) {
      onProgress(100);
      return { ...known, id: entry.id, position: entry.position };
    }
    if (p.type === "video") {
      const refusal = videoRefusal(p.size, p.durationMs);
      if (refusal) throw refusal;
    }
    let publicPath: string;
    if (goesMultipart(p.type, p.size)) {
      publicPath = await uploadMultipart(shopId, { blob: p.blob, mimeType: p.mimeType, sha256: p.sha256, itemId, assetId: entry.id }, onProgress);
    } else {
      const signed = await CreateProductUploads.sign(shopId, { itemId, imgId: entry.id, type: p.type, fileType: p.mimeType, fileSize: p.size, sha256: p.sha256 });
      if (!signed?.publicPath) throw new AppError(UPLOAD_TEXTS.notStarted, "UPLOAD_ERROR");
      if (!signed.alreadyExists) {
        if (!signed.signedUrl) throw new AppError(UPLOAD_TEXTS.notStarted, "UPLOAD_ERROR");
        const url = signed.signedUrl;
        await putWithRetry(() => putProductFile(url, p.blob, p.mimeType, onProgress), seams.sleep);
      }
      publicPath = signed.publicPath;
    }
    const record = recordOf(entry, p, publicPath);
    uploadedBySha.set(p.sha256, record);
    onProgress(100);
    return record;
  },

  retryUpload(shopId: string, itemId: string, entry: MediaEntry, onProgress?: Progress, seams?: UploadSeams): Promise<AssetRecord> {
    return CreateProductUploads.uploadFile(shopId, itemId, entry, onProgress, seams);
  },

  /**
   * Every new file of `assets`, three at a time in order; entries without a new file are "pending"
   * (already stored). One failure fails every entry not yet completed, and the queue.
   */
  async uploadQueue(
    a: { assets: readonly MediaEntry[]; itemId: string; shopId: string; onStatus?: (id: string, status: UploadStatus, progress: number) => void },
    seams: UploadSeams = DEFAULT_SEAMS,
  ): Promise<AssetRecord[]> {
    const say = a.onStatus ?? (() => {});
    const done = new Set<string>();
    for (const e of a.assets) if (!e.file) say(e.id, "pending", 0);
    const records = new Map<string, AssetRecord>();
    try {
      await inBatches(a.assets.filter((e) => e.file), FILES_AT_ONCE, async (e) => {
        say(e.id, "uploading", 0);
        const r = await CreateProductUploads.uploadFile(a.shopId, a.itemId, e, (pct) => say(e.id, "uploading", Math.round(pct)), seams);
        records.set(e.id, r);
        done.add(e.id);
        say(e.id, "completed", 100);
      });
    } catch (e) {
      for (const x of a.assets) if (x.file && !done.has(x.id)) say(x.id, "failed", 0);
      throw failedBecause(UPLOAD_TEXTS.queueFailed, "UPLOAD_ERROR", e);
    }
    return a.assets.flatMap((e) => records.get(e.id) ?? []);
  },
};
