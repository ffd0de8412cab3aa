// A product's photos and video sent to the double's upload store as a browser does: signed, sent with
// retries, a large video in parts, recorded on the product. Files are prepared by a stand-in (no canvas
// here); the transfers, signatures and records are the real ones.
import { createHash } from "node:crypto";
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import { control, requestsTo, seedId, startBackend, type DevServer } from "../support/backend";
import { shopApi } from "../support/doubleShop";
import { memoryStorage } from "../support/storage";
import { ApiClient } from "../../src/api/client";
import { setBridgeForTests } from "../../src/native/bridge";
import type { PreparedFile } from "../../src/uploads/prepare";
import { ProductMediaRemoteRepo } from "../../src/uploads/productMediaRepo";
import { CreateProductUploads, forgetUploads, type MediaEntry, type UploadSeams, type UploadStatus } from "../../src/uploads/productUploads";

// Each test sends files through the double (a 16 MiB video among them): a loaded machine is slow, not wrong.
vi.setConfig({ testTimeout: 30_000 });

let dev: DevServer;
let token: string;
let ids: Record<string, string>;
const realFetch = globalThis.fetch;

beforeAll(async () => {
  dev = await startBackend();
  ids = { shop: await seedId("shop:main"), item: await seedId("item:1") };
});
afterAll(() => dev.close());
beforeEach(async () => {
  await control(dev, "POST", "/reset");
  token = (await control(dev, "POST", "/dev-sign-in", { email: "owner@shop.test" })).access_token;
  setBridgeForTests(null);
  memoryStorage();
  ApiClient.configure({ baseUrl: dev.url, getAccessToken: async () => token });
  forgetUploads();
});
afterEach(() => {
  globalThis.fetch = realFetch;
});

const api = shopApi(() => dev, () => ids.shop!, () => token);
const sha = (b: Uint8Array) => createHash("sha256").update(b).digest("hex");

/** Prepares as the page would, without a canvas: the file as it is, its hash, a fixed size. */
const seams: UploadSeams = {
  async prepare(file, type): Promise<PreparedFile> {
    const bytes = new Uint8Array(await file.arrayBuffer());
    return {
      blob: file, name: file.name, type, mimeType: type === "image" ? "image/webp" : "video/mp4", size: bytes.length, sha256: sha(bytes),
      width: type === "image" ? 640 : null, height: type === "image" ? 480 : null, blurhash: type === "image" ? "LEHV6nWB2yk8pyo0adR*.7kCMdnj" : null,
      durationMs: type === "video" ? 12_345 : 0,
    };
  },
  sleep: async () => {},
};

const photo = (text: string, name = "p.jpg") => new File([text], name, { type: "image/jpeg" });

/** Answers signed PUTs through `change` (the store's own answer in hand); every other call as it is. */
function onPuts(change: (n: number, res: Response) => Response | Promise<Response>): { puts: () => number } {
  let n = 0;
  globalThis.fetch = (async (input: RequestInfo | URL, init?: RequestInit) => {
    const res = await realFetch(input, init);
    return String(input).includes("/uploads/put/") ? change(++n, res) : res;
  }) as typeof fetch;
  return { puts: () => n };
}

describe("product photos", () => {
  it("sends each distinct photo once, reuses the record of a repeated one, and records them in form order", async () => {
    const { puts } = onPuts((_, r) => r);
    const statuses: string[] = [];
    const assets: MediaEntry[] = [
      { id: "ph-1", position: 0, type: "image", file: photo("first photo") },
      { id: "old-1", position: 1, type: "image", file: null },
      { id: "ph-2", position: 2, type: "image", file: photo("second photo") },
      { id: "ph-3", position: 3, type: "image", file: photo("first photo", "again.jpg") },
    ];
    const records = await CreateProductUploads.uploadQueue(
      { assets, itemId: ids.item!, shopId: ids.shop!, onStatus: (id, s: UploadStatus) => statuses.push(`${id} ${s}`) },
      seams,
    );
    expect(records.map((r) => [r.id, r.position, r.base_path])).toEqual([
      ["ph-1", 0, `shops/${ids.shop}/products/${ids.item}/images/ph-1`],
      ["ph-2", 2, `shops/${ids.shop}/products/${ids.item}/images/ph-2`],
      // The same content as the first: its stored file, its own id and place.
      ["ph-3", 3, `shops/${ids.shop}/products/${ids.item}/images/ph-1`],
    ]);
    expect(records[0]).toMatchObject({ type: "image", sha256: sha(new TextEncoder().encode("first photo")), mime_type: "image/webp", width: 640, height: 480, duration_ms: 0 });
    expect(statuses).toContain("old-1 pending");
    expect(statuses.filter((s) => s.endsWith("completed")).sort()).toEqual(["ph-1 completed", "ph-2 completed", "ph-3 completed"]);
    // ph-3 is prepared after ph-1 was sent only when they run in order; three at a time they may race, and
    // then the store answers "already stored" instead: either way one file per content.
    expect(puts()).toBeLessThanOrEqual(2);

    const rows = await ProductMediaRemoteRepo.syncImages({ shopId: ids.shop!, itemId: ids.item!, images: records });
    expect((rows as any[]).map((r) => [r.id, r.position, r.is_primary])).toEqual([["ph-1", 0, 1], ["ph-2", 1, 0], ["ph-3", 2, 0]]);
  });

  it("retries a refused PUT after 1 and 2 seconds and succeeds on the third attempt", async () => {
    const waits: number[] = [];
    const { puts } = onPuts((n, r) => (n <= 2 ? new Response("<Error>SlowDown</Error>", { status: 503 }) : r));
    const record = await CreateProductUploads.uploadFile(ids.shop!, ids.item!, { id: "ph-r", position: 0, type: "image", file: photo("retried") }, undefined, {
      ...seams, sleep: async (ms) => void waits.push(ms),
    });
    expect([puts(), waits, record.base_path]).toEqual([3, [1000, 2000], `shops/${ids.shop}/products/${ids.item}/images/ph-r`]);
  });

  it("fails every unfinished entry and the queue when a file cannot be sent", async () => {
    onPuts(() => new Response("AccessDenied", { status: 403 }));
    const statuses = new Map<string, string>();
    const run = CreateProductUploads.uploadQueue(
      { assets: [{ id: "x1", position: 0, type: "image", file: photo("one") }, { id: "x2", position: 1, type: "image", file: photo("two") }], itemId: ids.item!, shopId: ids.shop!, onStatus: (id, s) => statuses.set(id, s) },
      seams,
    );
    await expect(run).rejects.toMatchObject({ code: "UPLOAD_ERROR", message: "We encountered an error while uploading the files: AccessDenied" });
    expect(Object.fromEntries(statuses)).toEqual({ x1: "failed", x2: "failed" });
  });
});

describe("product videos", () => {
  const bigVideo = () => new File([new Uint8Array(16_777_217).fill(3)], "clip.mp4", { type: "video/mp4" });

  it("sends a video one byte over 16 MiB in three parts, completes it and records it as the product's video", async () => {
    const { puts } = onPuts((_, r) => r);
    const progress: number[] = [];
    const record = await CreateProductUploads.uploadFile(ids.shop!, ids.item!, { id: "vid-1", position: 0, type: "video", file: bigVideo() }, (p) => progress.push(p), seams);
    expect(puts()).toBe(3);
    expect(record).toMatchObject({ type: "video", base_path: `shops/${ids.shop}/products/${ids.item}/videos/vid-1`, duration_ms: 12_345, width: null, blurhash: null });
    expect(Math.max(...progress.slice(0, progress.indexOf(100)))).toBeLessThanOrEqual(94);
    expect(progress.at(-1)).toBe(100);
    const id = await ProductMediaRemoteRepo.upsertVideo({ shopId: ids.shop!, itemId: ids.item!, video: record });
    const videos = (await api("sync/table?name=product_assets&limit=1000")).rows.filter((r: any) => r.item_id === ids.item && r.type === "video" && !r.deleted_at);
    expect(videos.map((v: any) => [v.id, v.base_path, v.size_bytes])).toEqual([[id, record.base_path, 16_777_217]]);
  });

  it("a part answered without an ETag fails the upload and aborts it on the server", async () => {
    const mark = dev.log.list().at(-1)?.seq ?? 0;
    onPuts((n, r) => (n === 2 ? new Response(null, { status: 200 }) : r));
    const run = CreateProductUploads.uploadFile(ids.shop!, ids.item!, { id: "vid-2", position: 0, type: "video", file: bigVideo() }, undefined, seams);
    await expect(run).rejects.toThrow(/^Missing ETag for part \d$/);
    expect(requestsTo(dev, `/v1/shops/${ids.shop}/uploads/abort-video-multipart`, mark)).toBe(1);
    expect(requestsTo(dev, `/v1/shops/${ids.shop}/uploads/complete-video-multipart`, mark)).toBe(0);
  });

  it("refuses a video over 40,000,000 bytes before anything is signed", async () => {
    const mark = dev.log.list().at(-1)?.seq ?? 0;
    const huge = { ...seams, prepare: async (f: File, t: "image" | "video") => ({ ...(await seams.prepare(f, t)), size: 40_000_001 }) };
    const run = CreateProductUploads.uploadFile(ids.shop!, ids.item!, { id: "vid-3", position: 0, type: "video", file: new File(["x"], "v.mp4") }, undefined, huge);
    await expect(run).rejects.toMatchObject({ code: "INVALID_VIDEO_SIZE" });
    expect(dev.log.list(mark).filter((e) => e.path.includes("/uploads/"))).toEqual([]);
  });
});
