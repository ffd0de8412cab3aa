import { STATUS_CODES, type IncomingMessage } from "node:http";

/** A refusal answered with the backend's error envelope: {"error": {"code", "message"}}. */
export class ApiFail extends Error {
  constructor(
    readonly status: number,
    readonly code: string,
    message: string,
    /** Carried as `error.details` when given (a refusal that names what it refused). */
    readonly details?: unknown,
  ) {
    super(message);
  }
}

/** An answer already written as JSON (UTF-8 bytes), sent as it stands. */
export class RawJson {
  constructor(readonly bytes: Buffer) {}
}

/** The JSON of an answer. */
export function jsonBody(body: unknown): string | Buffer {
  return body instanceof RawJson ? body.bytes : JSON.stringify(body);
}

export function envelope(code: string, message: string, details?: unknown): { error: { code: string; message: string; details?: unknown } } {
  return { error: details === undefined ? { code, message } : { code, message, details } };
}

export function reason(status: number): string {
  return STATUS_CODES[status] ?? "";
}

export const MAX_BODY = 16 * 1024 * 1024;

export function readBody(req: IncomingMessage): Promise<Buffer> {
  return new Promise((resolve, reject) => {
    const parts: Buffer[] = [];
    let size = 0;
    req.on("data", (c: Buffer) => {
      size += c.length;
      if (size > MAX_BODY) {
        reject(new ApiFail(413, "payload_too_large", "Request body too large"));
        req.destroy();
        return;
      }
      parts.push(c);
    });
    req.on("end", () => resolve(Buffer.concat(parts)));
    req.on("error", reject);
  });
}

/** Parses a JSON request body; an empty body reads as undefined. */
export function parseJsonBody(buf: Buffer): unknown {
  if (buf.length === 0) return undefined;
  try {
    return JSON.parse(buf.toString("utf8"));
  } catch {
    throw new ApiFail(400, "bad_request", "Body is not valid JSON");
  }
}

export function sleep(ms: number, signal?: AbortSignal): Promise<void> {
  return new Promise((resolve) => {
    if (signal?.aborted) return resolve();
    const t = setTimeout(done, ms);
    function done() {
      clearTimeout(t);
      signal?.removeEventListener("abort", done);
      resolve();
    }
    signal?.addEventListener("abort", done);
  });
}
