// The media store's stand-in: files that pages upload straight to it through signed addresses, and the
// multipart uploads of large videos. One store per running server, in memory, forgotten on reset.
//
// A signed address is the double's own origin (which the page policy lets pages reach) with a random
// token; the token alone carries the right to write one object, of one type and at most the signed
// size, for a quarter of an hour. Like the real store's, it may be used again until then: a transfer
// whose answer was lost is retried on the same address. Stored objects are found by path (what the media server
// serves) and by SHA-256 within a scope (so identical content is never sent twice).
import { createHash, randomBytes } from "node:crypto";
import type { IncomingMessage, ServerResponse } from "node:http";
import { pageOrigin } from "./cors.js";
import type { DevServer } from "./server.js";
import { keepPerServer } from "./keep.js";

export const UPLOAD_PATH = "/uploads/put/";
const GRANT_TTL_MS = 15 * 60 * 1000;
/** The largest object the store takes in one PUT (the video limit). */
export const MAX_OBJECT_BYTES = 40_000_000;

export interface StoredObject {
  body: Buffer;
  type: string;
  sha256: string;
}

interface Grant {
  objectPath: string;
  type: string;
  maxBytes: number;
  /** The SHA-256 the signer was told, when the object must have it. */
  sha256: string | null;
  /** The scope under which the object is found again by its SHA-256. */
  shaScope: string | null;
  part: { uploadId: string; partNumber: number } | null;
  expiresAt: number;
}

interface Multipart {
  key: string;
  type: string;
  size: number;
  sha256: string;
  shaScope: string;
  parts: Map<number, { body: Buffer; etag: string }>;
}

export class UploadStore {
  private objects = new Map<string, StoredObject>();
  private bySha = new Map<string, string>();
  private grants = new Map<string, Grant>();
  private multiparts = new Map<string, Multipart>();

  constructor(private readonly now: () => number = Date.now) {}

  /** The stored object at `path` (no leading slash), if any. */
  object(path: string): StoredObject | undefined {
    return this.objects.get(path);
  }

  /** The path of an object already stored under `scope` with this SHA-256. */
  existing(scope: string, sha256: string): string | undefined {
    return this.bySha.get(`${scope}\u0000${sha256}`);
  }

  /** A token that lets one PUT write `objectPath`. */
  grant(g: Omit<Grant, "expiresAt">): string {
    const token = randomBytes(24).toString("hex");
    for (const [t, old] of this.grants) if (old.expiresAt < this.now()) this.grants.delete(t);
    this.grants.set(token, { ...g, expiresAt: this.now() + GRANT_TTL_MS });
    return token;
  }

  initiate(m: { key: string; type: string; size: number; sha256: string; shaScope: string }): string {
    const uploadId = randomBytes(16).toString("hex");
    this.multiparts.set(uploadId, { ...m, parts: new Map() });
    return uploadId;
  }

  multipart(uploadId: string): Multipart | undefined {
    return this.multiparts.get(uploadId);
  }

  /** Joins the parts in number order into the object; the parts named must be exactly those sent. */
  complete(uploadId: string, parts: Array<{ partNumber: number; etag: string }>): string {
    const m = this.multiparts.get(uploadId);
    if (!m) throw new UploadRefusal(404, "no_such_upload", "No such upload");
    const ordered = [...parts].sort((a, b) => a.partNumber - b.partNumber);
    if (ordered.length !== m.parts.size) throw new UploadRefusal(400, "invalid_part", "Every sent part must be named once");
    const bodies: Buffer[] = [];
    ordered.forEach((p, i) => {
      const got = m.parts.get(p.partNumber);
      if (p.partNumber !== i + 1 || !got || got.etag !== p.etag) throw new UploadRefusal(400, "invalid_part", `Part ${p.partNumber} does not match`);
      bodies.push(got.body);
    });
    const body = Buffer.concat(bodies);
    if (body.length !== m.size) throw new UploadRefusal(400, "invalid_size", "The parts do not make the announced size");
    const sha256 = createHash("sha256").update(body).digest("hex");
    if (sha256 !== m.sha256) throw new UploadRefusal(400, "checksum_mismatch", "The parts do not make the announced file");
    this.store(m.key, { body, type: m.type, sha256 }, m.shaScope);
    this.multiparts.delete(uploadId);
    return m.key;
  }

  abort(uploadId: string): void {
    this.multiparts.delete(uploadId);
    for (const [token, g] of this.grants) if (g.part?.uploadId === uploadId) this.grants.delete(token);
  }

  /** Takes one PUT's body under a token; the ETag of what was stored. */
  put(token: string, type: string, body: Buffer): string {
    const g = this.grants.get(token);
    if (!g || g.expiresAt < this.now()) throw new UploadRefusal(403, "signature_invalid", "The upload address is not valid");
    if (type !== g.type) throw new UploadRefusal(403, "signature_invalid", "The content type differs from the signed one");
    if (body.length > g.maxBytes) throw new UploadRefusal(400, "entity_too_large", "The body is larger than signed");
    const sha256 = createHash("sha256").update(body).digest("hex");
    if (g.sha256 && sha256 !== g.sha256) throw new UploadRefusal(400, "checksum_mismatch", "The body is not the signed file");
    const etag = `"${createHash("md5").update(body).digest("hex")}"`;
    if (g.part) {
      const m = this.multiparts.get(g.part.uploadId);
      if (!m) throw new UploadRefusal(404, "no_such_upload", "No such upload");
      m.parts.set(g.part.partNumber, { body, etag });
    } else {
      this.store(g.objectPath, { body, type, sha256 }, g.shaScope);
    }
    return etag;
  }

  /** Largest body a token may still send; null when the token is unknown or expired. */
  limitOf(token: string): number | null {
    const g = this.grants.get(token);
    return g && g.expiresAt >= this.now() ? g.maxBytes : null;
  }

  private store(path: string, o: StoredObject, shaScope: string | null): void {
    this.objects.set(path, o);
    if (shaScope) this.bySha.set(`${shaScope}\u0000${o.sha256}`, path);
  }
}

export class UploadRefusal extends Error {
  constructor(readonly status: number, readonly code: string, message: string) {
    super(message);
  }
}

const stores = new WeakMap<DevServer, UploadStore>();
// Signed addresses (the grants) are short-lived credentials and are not kept; the objects are.
keepPerServer("uploads", stores, { make: () => new UploadStore(), fields: ["objects", "bySha", "multiparts"] });

export function uploadsOf(dev: DevServer): UploadStore {
  let s = stores.get(dev);
  if (!s) stores.set(dev, (s = new UploadStore()));
  return s;
}

export function resetUploads(dev: DevServer): void {
  stores.delete(dev);
}

/** The signed address of a token on this server. */
export function signedUrl(dev: DevServer, token: string): string {
  return `${dev.url}${UPLOAD_PATH}${token}`;
}

function corsHeaders(req: IncomingMessage): Record<string, string> {
  const origin = pageOrigin(req);
  // A multipart upload reads each part's ETag, which the page may see only when it is exposed.
  return origin ? { Vary: "Origin", "Access-Control-Allow-Origin": origin, "Access-Control-Expose-Headers": "ETag" } : { Vary: "Origin" };
}

function refuse(req: IncomingMessage, res: ServerResponse, status: number, code: string, message: string): void {
  const text = `<Error><Code>${code}</Code><Message>${message}</Message></Error>`;
  res.writeHead(status, { ...corsHeaders(req), "Content-Type": "application/xml", "Content-Length": Buffer.byteLength(text), Connection: "close" });
  res.end(text);
}

/**
 * Serves PUTs to signed addresses (and the page engine's preflight for them); false for any other path.
 * The body is read only up to the signed size, so a token cannot be used to fill the double's memory.
 */
export async function handleUploadPut(dev: DevServer, req: IncomingMessage, res: ServerResponse, url: URL): Promise<boolean> {
  if (!url.pathname.startsWith(UPLOAD_PATH)) return false;
  const token = url.pathname.slice(UPLOAD_PATH.length);
  if (req.method === "OPTIONS") {
    const origin = pageOrigin(req);
    res.writeHead(origin ? 204 : 403, origin
      ? { ...corsHeaders(req), "Access-Control-Allow-Methods": "PUT", "Access-Control-Allow-Headers": "Content-Type", "Access-Control-Max-Age": "600", "Content-Length": 0 }
      : { Vary: "Origin", "Content-Length": 0 });
    res.end();
    return true;
  }
  const store = uploadsOf(dev);
  if (req.method !== "PUT") {
    refuse(req, res, 405, "method_not_allowed", "Use PUT");
    return true;
  }
  const limit = store.limitOf(token);
  if (limit === null) {
    req.resume();
    refuse(req, res, 403, "signature_invalid", "The upload address is not valid");
    return true;
  }
  const body = await readCapped(req, limit);
  if (!body) {
    refuse(req, res, 400, "entity_too_large", "The body is larger than signed");
    return true;
  }
  try {
    const etag = store.put(token, String(req.headers["content-type"] ?? ""), body);
    res.writeHead(200, { ...corsHeaders(req), ETag: etag, "Content-Length": 0 });
    res.end();
  } catch (e) {
    if (!(e instanceof UploadRefusal)) throw e;
    refuse(req, res, e.status, e.code, e.message);
  }
  return true;
}

function readCapped(req: IncomingMessage, limit: number): Promise<Buffer | null> {
  return new Promise((resolve, reject) => {
    const parts: Buffer[] = [];
    let size = 0;
    let over = false;
    req.on("data", (c: Buffer) => {
      if (over) return;
      size += c.length;
      if (size > limit) {
        over = true;
        parts.length = 0;
        return;
      }
      parts.push(c);
    });
    req.on("end", () => resolve(over ? null : Buffer.concat(parts)));
    req.on("error", reject);
  });
}
