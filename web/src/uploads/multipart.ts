// A large video in parts: started on the server, each part signed and sent three at a time with its
// ETag kept, then completed; any failure aborts the upload on the server before it is reported.
// Page thread only; each call owns its upload.
import { AppError } from "../api/errors";
import { post, shopUploads } from "./uploadApi";
import { NetworkFailure, putBlob, type Progress } from "./transfer";
import { DEFAULT_PART_SIZE, PARTS_AT_ONCE, UPLOAD_TEXTS, multipartProgress, partPlan } from "./uploadRules";

export interface MultipartFile {
  blob: Blob;
  mimeType: string;
  sha256: string;
  itemId: string;
  assetId: string;
}

/** Runs `work` over `items`, at most `limit` at a time, in order of start; the first failure is thrown once all have settled. */
export async function inBatches<T>(items: readonly T[], limit: number, work: (item: T) => Promise<void>): Promise<void> {
  let next = 0;
  let failure: { e: unknown } | null = null;
  const lane = async () => {
    while (next < items.length && !failure) {
      const item = items[next++]!;
      try {
        await work(item);
      } catch (e) {
        failure ??= { e };
      }
    }
  };
  await Promise.all(Array.from({ length: Math.min(limit, items.length) }, lane));
  if (failure) throw (failure as { e: unknown }).e;
}

/** The stored key of the video. */
export async function uploadMultipart(shopId: string, f: MultipartFile, onProgress: Progress = () => {}): Promise<string> {
  const init = await post<{ alreadyExists?: boolean; key?: string; uploadId?: string; partSize?: number }>(shopUploads(shopId, "initiate-video-multipart"), {
    sha256: f.sha256, fileType: f.mimeType, fileSize: f.blob.size, itemId: f.itemId, imgId: f.assetId,
  });
  if (init?.alreadyExists && init.key) {
    onProgress(100);
    return init.key;
  }
  if (!init?.uploadId || !init.key) throw new AppError(UPLOAD_TEXTS.badInitiate, "UPLOAD_ERROR");
  const { key, uploadId } = init;
  const plan = partPlan(f.blob.size, init.partSize ?? DEFAULT_PART_SIZE);
  const sent = new Map<number, number>();
  const etags = new Map<number, string>();
  const report = () => onProgress(multipartProgress([...sent.values()].reduce((a, b) => a + b, 0), f.blob.size));
  try {
    await inBatches(plan, PARTS_AT_ONCE, async (p) => {
      const length = p.end - p.start;
      const signed = await post<{ signedUrl?: string }>(shopUploads(shopId, "sign-multipart-part"), { key, uploadId, partNumber: p.partNumber, partSize: length });
      if (!signed?.signedUrl) throw new AppError(`Part ${p.partNumber} upload failed: unsigned`, "S3_ERROR");
      let answer;
      try {
        answer = await putBlob(signed.signedUrl, f.blob.slice(p.start, p.end), f.mimeType, (pct) => {
          sent.set(p.partNumber, (pct / 100) * length);
          report();
        });
      } catch (e) {
        if (e instanceof NetworkFailure) throw new AppError(`Part ${p.partNumber} network error`, "S3_ERROR", e);
        throw e;
      }
      if (answer.status < 200 || answer.status > 299) throw new AppError(`Part ${p.partNumber} upload failed: ${answer.status}`, "S3_ERROR");
      if (!answer.etag) throw new AppError(`Missing ETag for part ${p.partNumber}`, "S3_ERROR");
      etags.set(p.partNumber, answer.etag);
      sent.set(p.partNumber, length);
      report();
    });
    const parts = plan.map((p) => ({ partNumber: p.partNumber, etag: etags.get(p.partNumber)! }));
    const done = await post<{ publicPath?: string }>(shopUploads(shopId, "complete-video-multipart"), { key, uploadId, parts });
    onProgress(100);
    return done?.publicPath ?? key;
  } catch (e) {
    await post(shopUploads(shopId, "abort-video-multipart"), { key, uploadId }).catch(() => undefined);
    throw e;
  }
}
