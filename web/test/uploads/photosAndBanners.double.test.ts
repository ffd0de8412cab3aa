// The product page's photo control on a saved product, and a shop banner's two renditions, against
// the double: what is sent, what is recorded, and in what order.
import { createHash } from "node:crypto";
import { afterAll, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import { control, seedId, startBackend, type DevServer } from "../support/backend";
import { memoryStorage } from "../support/storage";
import { ApiClient } from "../../src/api/client";
import { setBridgeForTests } from "../../src/native/bridge";
import { CreateProductStoreActions as A, useCreateProductStore } from "../../src/productPage/createProductStore";
import { ProductPagePickers } from "../../src/productPage/pagePickers";
import { ShopBannerUpload, type BannerSource } from "../../src/uploads/bannerUpload";
import { ProductPhotosActions as P, setPhotoSeamsForTests, setPreviewReaderForTests, useProductPhotosStore } from "../../src/uploads/productPhotosStore";

// Each test sends files through the double (a 16 MiB video among them): a loaded machine is slow, not wrong.
vi.setConfig({ testTimeout: 30_000 });

let dev: DevServer;
let token: string;
let ids: Record<string, string>;

beforeAll(async () => {
  dev = await startBackend();
  ids = { shop: await seedId("shop:main"), item: await seedId("item:2") };
  setPreviewReaderForTests(async (f) => `data:${f.type};base64,`);
  setPhotoSeamsForTests({
    async prepare(file, type) {
      const bytes = new Uint8Array(await file.arrayBuffer());
      const sha256 = createHash("sha256").update(bytes).digest("hex");
      if (type === "video") return { blob: file, name: file.name, type, mimeType: "video/mp4", size: bytes.length, sha256, durationMs: 12_000 } as never;
      return { blob: file, name: file.name, type, mimeType: "image/webp", size: bytes.length, sha256, width: 8, height: 8, blurhash: "L00000fQfQfQfQfQfQfQfQfQfQfQ", durationMs: 0 };
    },
    sleep: async () => {},
  });
});
afterAll(() => dev.close());
beforeEach(async () => {
  await control(dev, "POST", "/reset");
  token = (await control(dev, "POST", "/dev-sign-in", { email: "owner@shop.test" })).access_token;
  setBridgeForTests(null);
  memoryStorage();
  ApiClient.configure({ baseUrl: dev.url, getAccessToken: async () => token });
});

const serverPhotos = async () =>
  (await control(dev, "GET", "/rows?table=product_assets")).rows
    .filter((r: any) => r.item_id === ids.item && r.deleted_at == null)
    .sort((a: any, b: any) => a.position - b.position)
    .map((r: any) => [r.id, r.position, r.is_primary]);

const file = (name: string, type = "image/jpeg") => new File([`bytes of ${name}`], name, { type });

describe("a saved product's photos", () => {
  it("takes images only, five at most, records them at once and renumbers them after a removal", async () => {
    const recorded: string[][] = [];
    P.open({ shopId: ids.shop!, itemId: ids.item!, images: [] });
    P.onRecorded((list) => recorded.push(list));
    const picks = ["a.jpg", "b.jpg", "notes.txt", "c.jpg", "d.jpg", "e.jpg", "f.jpg"].map((n) => file(n, n.endsWith(".txt") ? "text/plain" : "image/jpeg"));
    expect(await P.addFiles(picks)).toBe("Images added successfully");
    const photos = useProductPhotosStore.getState().photos;
    expect(photos).toHaveLength(5);
    expect(photos.every((p) => p.basePath?.startsWith(`shops/${ids.shop}/products/${ids.item}/images/`))).toBe(true);
    const [a, b, c] = photos.map((p) => p.id);
    expect((await serverPhotos()).map((r: any[]) => r[0])).toEqual(photos.map((p) => p.id));

    // A sixth has no place.
    expect(await P.addFiles([file("g.jpg")])).toBeNull();
    expect(useProductPhotosStore.getState().photos).toHaveLength(5);

    expect(await P.remove(a!)).toBe("Image removed successfully");
    const after = await serverPhotos();
    expect(after.slice(0, 2)).toEqual([[b, 0, 1], [c, 1, 0]]);
    expect(after).toHaveLength(4);
    expect(recorded.at(-1)).toEqual(after.map((r: any[]) => r[0]));
    P.onRecorded(null);
  });
});

describe("a saved product's photos in place", () => {
  it("replaces one where it stands and records a move, keeping the main photo first", async () => {
    P.open({ shopId: ids.shop!, itemId: ids.item!, images: [] });
    await P.addFiles([file("a.jpg"), file("b.jpg"), file("c.jpg")]);
    const [a, b, c] = useProductPhotosStore.getState().photos.map((p) => p.id);

    expect(await P.replace(b!, file("b2.jpg"))).toBe("Image added successfully");
    const b2 = useProductPhotosStore.getState().photos[1]!;
    expect(b2.id).not.toBe(b);
    expect(b2.basePath).toBe(`shops/${ids.shop}/products/${ids.item}/images/${b2.id}`);
    expect(await serverPhotos()).toEqual([[a, 0, 1], [b2.id, 1, 0], [c, 2, 0]]);

    // The last photo moved to the front becomes the main one; the ends do not move further.
    expect(await P.move(c!, -1)).toBeNull();
    expect(await P.move(c!, -1)).toBeNull();
    expect(await P.move(c!, -1)).toBeNull();
    expect(await serverPhotos()).toEqual([[c, 0, 1], [a, 1, 0], [b2.id, 2, 0]]);
    expect(useProductPhotosStore.getState().photos.map((p) => p.id)).toEqual([c, a, b2.id]);
  });

  it("puts the old photo and order back when the server refuses the change", async () => {
    P.open({ shopId: ids.shop!, itemId: ids.item!, images: [] });
    await P.addFiles([file("a.jpg"), file("b.jpg")]);
    const before = useProductPhotosStore.getState().photos.map((p) => p.id);
    const refuse = ApiClient.request;
    const spy = vi.spyOn(ApiClient, "request").mockImplementation(async (path: string, init?: any) => {
      if (path.endsWith("/assets")) throw new Error("server down");
      return refuse.call(ApiClient, path, init);
    });
    try {
      await expect(P.move(before[1]!, -1)).rejects.toThrow("Couldn't move the image");
      await expect(P.replace(before[0]!, file("new.jpg"))).rejects.toThrow();
    } finally {
      spy.mockRestore();
    }
    expect(useProductPhotosStore.getState().photos.map((p) => p.id)).toEqual(before);
    expect((await serverPhotos()).map((r: any[]) => r[0])).toEqual(before);
  });
});

/** The product page opened for a new product, its name and prices filled. */
async function newProduct(name: string) {
  const owner = { shopId: ids.shop!, userId: await seedId("user:owner") };
  await A.openCreate(owner);
  P.open({ shopId: ids.shop!, itemId: null });
  A.setLocation((await ProductPagePickers.locations(ids.shop!))[0]!.id);
  A.setField("name", name);
  A.setField("sellingPrice", "1500");
  A.setField("cost", "900");
  return owner;
}

describe("a new product's photos", () => {
  it("wait for the save, which stores their files under the product's id and creates the product with them in order", async () => {
    const owner = await newProduct("Photo mug");
    expect(await P.addFiles([file("front.jpg"), file("back.jpg")])).toBeNull();
    expect(useProductPhotosStore.getState().photos.map((p) => p.basePath)).toEqual([null, null]);
    const picked = useProductPhotosStore.getState().photos.map((p) => p.id);

    const itemIdOnSave = new Promise<string>((resolve) => useCreateProductStore.subscribe((st) => st.createItemId && resolve(st.createItemId)));
    expect(await A.save(owner)).toEqual({ ok: true, tone: "info", text: "Product created successfully" });
    const itemId = await itemIdOnSave;
    const rows = (await control(dev, "GET", "/rows?table=product_assets")).rows.filter((r: any) => r.item_id === itemId).sort((a: any, b: any) => a.position - b.position);
    expect(rows.map((r: any) => [r.id, r.position, r.base_path])).toEqual(
      picked.map((id, i) => [id, i, `shops/${ids.shop}/products/${itemId}/images/${id}`]),
    );
    // The page is ready for the next product.
    expect(useProductPhotosStore.getState().photos).toEqual([]);
  });

  it("stage a video too, which the save sends under the product's id beside the photos", async () => {
    const owner = await newProduct("Video mug");
    // Too large is refused at the pick, before anything is staged.
    const huge = file("huge.mp4", "video/mp4");
    Object.defineProperty(huge, "size", { value: 40_000_001 });
    await expect(P.setVideo(huge)).rejects.toMatchObject({ code: "INVALID_VIDEO_SIZE" });
    expect(useProductPhotosStore.getState().video).toBeNull();

    expect(await P.setVideo(file("spin.mp4", "video/mp4"))).toBeNull();
    expect(useProductPhotosStore.getState().video).toMatchObject({ status: "pending", basePath: null });
    await P.addFiles([file("front.jpg"), file("side.jpg")]);
    const videoId = useProductPhotosStore.getState().video!.id;

    const itemIdOnSave = new Promise<string>((resolve) => useCreateProductStore.subscribe((st) => st.createItemId && resolve(st.createItemId)));
    expect((await A.save(owner)).ok).toBe(true);
    const itemId = await itemIdOnSave;
    const rows = (await control(dev, "GET", "/rows?table=product_assets")).rows.filter((r: any) => r.item_id === itemId && r.deleted_at == null);
    const video = rows.find((r: any) => r.type === "video");
    expect(video).toMatchObject({ id: videoId, position: 0, is_primary: 0, mime_type: "video/mp4", duration_ms: 12_000, base_path: `shops/${ids.shop}/products/${itemId}/videos/${videoId}` });
    expect(rows.filter((r: any) => r.type === "image").map((r: any) => [r.position, r.is_primary]).sort()).toEqual([[0, 1], [1, 0]]);
    expect(useProductPhotosStore.getState().video).toBeNull();
  });
});

describe("a shop banner", () => {
  const source = (): BannerSource & { made: number[] } => {
    const made: number[] = [];
    return {
      made,
      sha256: async () => createHash("sha256").update("the picked banner").digest("hex"),
      webp: async (maxWidth) => (made.push(maxWidth), { width: Math.min(1000, maxWidth), height: 300, blob: new Blob([`webp ${maxWidth}`], { type: "image/webp" }) }),
    };
  };

  it("sends a large and a medium rendition under one key and reports progress from 5 to 100", async () => {
    const s = source();
    const progress: number[] = [];
    const out = await ShopBannerUpload.upload(ids.shop!, s, (p) => progress.push(p), "shop_campaigns");
    expect(s.made.sort()).toEqual([2560, 768].sort());
    const picked = createHash("sha256").update("the picked banner").digest("hex");
    expect(out).toEqual({ key: `shops/${ids.shop}/shop_campaigns/${picked}`, sha256: picked });
    expect([progress[0], progress[1], progress.at(-1)]).toEqual([5, 20, 100]);
    expect(progress.every((p, i) => i === 0 || p >= progress[i - 1]!)).toBe(true);

    // The same picked file again: both renditions are already stored and nothing is sent.
    const realFetch = globalThis.fetch;
    const puts: string[] = [];
    globalThis.fetch = ((input: RequestInfo | URL, init?: RequestInit) => (init?.method === "PUT" && puts.push(String(input)), realFetch(input, init))) as typeof fetch;
    try {
      const again = await ShopBannerUpload.upload(ids.shop!, source(), () => {}, "shop_campaigns");
      expect(again.key).toBe(out.key);
    } finally {
      globalThis.fetch = realFetch;
    }
    expect(puts).toEqual([]);
  });
});
