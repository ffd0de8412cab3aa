// Sending a file to a signed address: one HTTP PUT with the file's type, progress while the size is
// known, and the retry schedule. The page's XMLHttpRequest where there is one (it reports progress);
// fetch elsewhere (tests on Node). Page thread only; no state.
import { AppError } from "../api/errors";

export interface PutAnswer {
  status: number;
  etag: string | null;
  body: string;
}

export type Progress = (percent: number) => void;

/** Thrown for a network failure, so callers tell it from an answer that refused. */
export class NetworkFailure extends Error {}

function putWithXhr(url: string, body: Blob, type: string, onProgress?: Progress): Promise<PutAnswer> {
  return new Promise((resolve, reject) => {
    const xhr = new XMLHttpRequest();
    xhr.open("PUT", url);
    xhr.setRequestHeader("Content-Type", type);
    xhr.upload.onprogress = (e) => {
      if (e.lengthComputable && e.total > 0) onProgress?.((e.loaded / e.total) * 100);
    };
    xhr.onload = () => resolve({ status: xhr.status, etag: xhr.getResponseHeader("ETag"), body: String(xhr.responseText ?? "") });
    xhr.onerror = () => reject(new NetworkFailure("network error"));
    xhr.onabort = () => reject(new NetworkFailure("aborted"));
    xhr.send(body);
  });
}

async function putWithFetch(url: string, body: Blob, type: string, onProgress?: Progress): Promise<PutAnswer> {
  let res: Response;
  try {
    res = await fetch(url, { method: "PUT", body, headers: { "Content-Type": type } });
  } catch (e) {
    throw new NetworkFailure(e instanceof Error ? e.message : String(e));
  }
  const text = await res.text();
  if (res.ok) onProgress?.(100);
  return { status: res.status, etag: res.headers.get("ETag"), body: text };
}

/** One PUT of `body` to `url`; resolves with whatever the store answered, rejects only when nothing came back. */
export function putBlob(url: string, body: Blob, type: string, onProgress?: Progress): Promise<PutAnswer> {
  return typeof XMLHttpRequest !== "undefined" ? putWithXhr(url, body, type, onProgress) : putWithFetch(url, body, type, onProgress);
}

/** A picture's transfer: any 2xx is success; "S3 upload failed: <status>" or the network error otherwise. */
export async function putPicture(url: string, body: Blob, type: string, onProgress?: Progress): Promise<PutAnswer> {
  let a: PutAnswer;
  try {
    a = await putBlob(url, body, type, onProgress);
  } catch (e) {
    throw new AppError("S3 upload network error", "S3_ERROR", e);
  }
  if (a.status < 200 || a.status > 299) throw new AppError(`S3 upload failed: ${a.status}`, "S3_ERROR");
  return a;
}

/** A product file's transfer: only 200 is success; otherwise the answer's body (or the network error) as it came. */
export async function putProductFile(url: string, body: Blob, type: string, onProgress?: Progress): Promise<PutAnswer> {
  const a = await putBlob(url, body, type, onProgress);
  if (a.status !== 200) throw new AppError(a.body || `S3 upload failed: ${a.status}`, "S3_ERROR");
  return a;
}

export const RETRY_ATTEMPTS = 4;

export const defaultSleep = (ms: number) => new Promise<void>((r) => setTimeout(r, ms));

/** Runs `transfer`; after failure n (0, 1, 2) waits 2^n seconds and tries again; the fourth failure is thrown. */
export async function putWithRetry<T>(transfer: () => Promise<T>, sleep: (ms: number) => Promise<void> = defaultSleep): Promise<T> {
  for (let attempt = 0; ; attempt++) {
    try {
      return await transfer();
    } catch (e) {
      if (attempt >= RETRY_ATTEMPTS - 1) throw e;
      await sleep(1000 * 2 ** attempt);
    }
  }
}
