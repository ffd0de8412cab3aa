import assert from "node:assert/strict";
import { createHash } from "node:crypto";
import { readFileSync } from "node:fs";
import { request } from "node:https";
import { beforeEach, describe, test } from "node:test";
import { startMediaServer } from "../src/media.js";
import { seedId } from "../src/seed.js";
import type { DevServer } from "../src/server.js";
import { UploadStore, uploadsOf } from "../src/uploadStore.js";
import { SHOP, call, control, serverForFile, signIn, tempDir } from "./helpers.js";

let dev: DevServer;
let token: string;
serverForFile((d) => (dev = d));
beforeEach(async () => {
  await control(dev, "POST", "/reset");
  token = await signIn(dev);
});

const ORIGIN = "brenvik://localhost";
const ITEM = seedId("item:1");
const sha = (b: Buffer) => createHash("sha256").update(b).digest("hex");
const post = (path: string, json: unknown) => call(dev, `/v1/shops/${SHOP}/${path}`, { method: "POST", token, json });

async function put(url: string, body: Buffer, type: string) {
  const res = await fetch(url, { method: "PUT", body: new Uint8Array(body), headers: { "Content-Type": type, Origin: ORIGIN } });
  return { status: res.status, etag: res.headers.get("etag"), exposed: res.headers.get("access-control-expose-headers"), origin: res.headers.get("access-control-allow-origin") };
}

function get(url: string, ca: Buffer): Promise<{ status: number; type: string; body: Buffer }> {
  return new Promise((resolve, reject) => {
    const req = request(url, { ca }, (res) => {
      const parts: Buffer[] = [];
      res.on("data", (d) => parts.push(d));
      res.on("end", () => resolve({ status: res.statusCode ?? 0, type: String(res.headers["content-type"]), body: Buffer.concat(parts) }));
    });
    req.on("error", reject);
    req.end();
  });
}

describe("product photo uploads", () => {
  test("a photo is signed, sent once, recorded on the product and served by the media server", async () => {
    const photo = Buffer.from("RIFF....WEBPVP8 a photo");
    const sign = () => post("uploads/sign-product-asset", { itemId: ITEM, imgId: "a1", type: "image", fileType: "image/webp", fileSize: photo.length, sha256: sha(photo) });
    const signed = await sign();
    assert.equal(signed.status, 200, signed.text);
    assert.equal(signed.body.alreadyExists, false);
    assert.equal(signed.body.publicPath, `shops/${SHOP}/products/${ITEM}/images/a1/original.webp`);
    assert.ok(signed.body.signedUrl.startsWith(`${dev.url}/`), "the upload goes to the double's own origin");

    // The page engine asks first; then the PUT is answered for the page's origin with its ETag readable.
    const pre = await fetch(signed.body.signedUrl, { method: "OPTIONS", headers: { Origin: ORIGIN, "Access-Control-Request-Method": "PUT" } });
    assert.deepEqual([pre.status, pre.headers.get("access-control-allow-methods")], [204, "PUT"]);
    const sent = await put(signed.body.signedUrl, photo, "image/webp");
    assert.deepEqual([sent.status, sent.origin, sent.exposed], [200, ORIGIN, "ETag"]);
    assert.match(sent.etag ?? "", /^"[0-9a-f]{32}"$/);
    // A transfer whose answer was lost is sent again to the same address.
    assert.equal((await put(signed.body.signedUrl, photo, "image/webp")).status, 200);

    // The same content again costs no transfer.
    assert.deepEqual((await sign()).body, { signedUrl: null, publicPath: signed.body.publicPath, alreadyExists: true });

    const basePath = `shops/${SHOP}/products/${ITEM}/images/a1`;
    const recorded = await post(`inventory/products/${ITEM}/assets`, { assets: [{ id: "a1", type: "image", base_path: basePath, sha256: sha(photo), mime_type: "image/webp", size_bytes: photo.length, width: 10, height: 8, blurhash: "LEHV6nWB2yk8pyo0adR*.7kCMdnj", duration_ms: 0 }] });
    assert.equal(recorded.status, 200, recorded.text);
    const row = await control(dev, "GET", "/rows?table=product_assets");
    const a1 = row.rows.find((r: any) => r.id === "a1");
    assert.deepEqual([a1.item_id, a1.base_path, a1.position, a1.is_primary, a1.type], [ITEM, basePath, 0, 1, "image"]);

    const dir = tempDir("media-");
    const media = await startMediaServer({ dir, uploads: () => uploadsOf(dev) });
    try {
      const ca = readFileSync(media.caFile);
      for (const variant of ["thumb", "medium"]) {
        const got = await get(`${media.base}/${basePath}/${variant}.webp`, ca);
        assert.deepEqual([got.status, got.type, got.body.equals(photo)], [200, "image/webp", true], variant);
      }
    } finally {
      await media.close();
    }
  });

  test("a signed address takes only the signed type, size and content", async () => {
    const photo = Buffer.from("the signed photo");
    const sign = async () =>
      (await post("uploads/sign-product-asset", { itemId: ITEM, imgId: "a2", type: "image", fileType: "image/webp", fileSize: photo.length, sha256: sha(photo) })).body.signedUrl;
    assert.equal((await put(await sign(), photo, "image/png")).status, 403);
    assert.equal((await put(await sign(), Buffer.concat([photo, Buffer.from("!")]), "image/webp")).status, 400);
    assert.equal((await put(await sign(), Buffer.from("another photo!!!"), "image/webp")).status, 400);
    assert.equal((await put(`${dev.url}/uploads/put/nonsense`, photo, "image/webp")).status, 403);
    // Nothing refused was stored, so recording it is refused too.
    const recorded = await post(`inventory/products/${ITEM}/assets`, { assets: [{ id: "a2", base_path: `shops/${SHOP}/products/${ITEM}/images/a2` }] });
    assert.equal(recorded.status, 400);
  });

  test("a signed address serves until a quarter of an hour has passed", () => {
    let now = 1_000_000;
    const store = new UploadStore(() => now);
    const token = store.grant({ objectPath: "a/original.webp", type: "image/webp", maxBytes: 10, sha256: null, shaScope: null, part: null });
    now += 15 * 60 * 1000;
    store.put(token, "image/webp", Buffer.from("one"));
    now += 1;
    assert.throws(() => store.put(token, "image/webp", Buffer.from("two")), /not valid/);
    assert.equal(store.object("a/original.webp")?.body.toString(), "one");
  });

  test("signing checks the path parts, the type and the limits", async () => {
    const base = { itemId: ITEM, imgId: "a3", type: "image", fileType: "image/webp", fileSize: 10, sha256: sha(Buffer.from("x")) };
    for (const [change, status] of [
      [{ imgId: "../../x" }, 400],
      [{ fileType: "text/html" }, 400],
      [{ type: "video", fileType: "video/mp4", fileSize: 40_000_001 }, 400],
      [{ sha256: "ABC" }, 400],
    ] as const) {
      assert.equal((await post("uploads/sign-product-asset", { ...base, ...change })).status, status, JSON.stringify(change));
    }
    const other = await call(dev, `/v1/shops/${seedId("shop:other")}/uploads/sign-product-asset`, { method: "POST", token, json: base });
    assert.equal(other.status, 403);
  });
});

describe("multipart video uploads", () => {
  const PART = 8_388_608;
  const video = Buffer.alloc(PART + 5, 7);
  const start = () => post("uploads/initiate-video-multipart", { itemId: ITEM, imgId: "v1", fileType: "video/mp4", fileSize: video.length, sha256: sha(video) });

  async function sendParts(init: any): Promise<Array<{ partNumber: number; etag: string }>> {
    const parts = [];
    for (const [n, slice] of [[1, video.subarray(0, PART)], [2, video.subarray(PART)]] as const) {
      const s = await post("uploads/sign-multipart-part", { key: init.key, uploadId: init.uploadId, partNumber: n, partSize: slice.length });
      assert.equal(s.status, 200, s.text);
      const sent = await put(s.body.signedUrl, slice, "video/mp4");
      assert.equal(sent.status, 200);
      parts.push({ partNumber: n, etag: sent.etag! });
    }
    return parts;
  }

  test("parts are signed and sent, completed into one file, recorded as the product's video, and not sent twice", async () => {
    const init = (await start()).body;
    assert.deepEqual([init.alreadyExists, init.partSize, init.key], [false, PART, `shops/${SHOP}/products/${ITEM}/videos/v1/original.mp4`]);
    // A part of the wrong length is refused before anything is sent.
    assert.equal((await post("uploads/sign-multipart-part", { key: init.key, uploadId: init.uploadId, partNumber: 2, partSize: PART })).status, 400);
    const parts = await sendParts(init);
    const wrong = await post("uploads/complete-video-multipart", { key: init.key, uploadId: init.uploadId, parts: [parts[0], { ...parts[1], etag: '"0"' }] });
    assert.equal(wrong.status, 400);
    const done = await post("uploads/complete-video-multipart", { key: init.key, uploadId: init.uploadId, parts: [...parts].reverse() });
    assert.deepEqual([done.status, done.body.publicPath], [200, init.key]);
    assert.ok(uploadsOf(dev).object(init.key)?.body.equals(video));
    assert.deepEqual((await start()).body, { alreadyExists: true, key: init.key });

    const basePath = init.key.replace(/\/original.*$/, "");
    const put1 = await call(dev, `/v1/shops/${SHOP}/inventory/products/${ITEM}/video`, {
      method: "PUT", token, json: { base_path: basePath, mime_type: "video/mp4", size_bytes: video.length, duration_ms: 12000, sha256: sha(video) },
    });
    assert.equal(put1.status, 200, put1.text);
    const videos = () => control(dev, "GET", "/rows?table=product_assets").then((r) => r.rows.filter((x: any) => x.item_id === ITEM && x.type === "video" && x.deleted_at == null));
    assert.deepEqual((await videos()).map((v: any) => [v.id, v.base_path, v.duration_ms]), [[put1.body.id, basePath, 12000]]);
    assert.equal((await call(dev, `/v1/shops/${SHOP}/inventory/products/${ITEM}/video`, { method: "DELETE", token })).status, 204);
    assert.deepEqual(await videos(), []);
  });

  test("an aborted upload takes no more parts and cannot be completed", async () => {
    const init = (await start()).body;
    const parts = await sendParts(init);
    assert.equal((await post("uploads/abort-video-multipart", { key: init.key, uploadId: init.uploadId })).status, 204);
    assert.equal((await post("uploads/sign-multipart-part", { key: init.key, uploadId: init.uploadId, partNumber: 1, partSize: PART })).status, 404);
    assert.equal((await post("uploads/complete-video-multipart", { key: init.key, uploadId: init.uploadId, parts })).status, 404);
    assert.equal(uploadsOf(dev).object(init.key), undefined);
  });
});

describe("logos and banners", () => {
  test("a shop logo is signed, sent and confirmed onto the shop; a banner's two renditions share one key", async () => {
    const logo = Buffer.from("logo webp");
    const s = await call(dev, "/v1/uploads/sign-pfp-or-logo", { method: "POST", token, json: { folder: "shop_logo", fileType: "image/webp", fileSize: logo.length, sha256: sha(logo), shopId: SHOP } });
    assert.equal(s.status, 200, s.text);
    assert.equal(s.body.publicPath, `shops/${SHOP}/logo/${sha(logo)}`);
    assert.equal(s.body.imgVersion, 1);
    assert.equal((await put(s.body.signedUrl, logo, "image/webp")).status, 200);
    const c = await call(dev, "/v1/uploads/confirm-pfp-or-logo", { method: "POST", token, json: { folder: "shop_logo", key: s.body.publicPath, shopId: SHOP } });
    assert.equal(c.status, 200, c.text);
    assert.equal((await control(dev, "GET", "/rows?table=shops")).rows.find((r: any) => r.id === SHOP).logo_key, s.body.publicPath);
    const foreign = await call(dev, "/v1/uploads/confirm-pfp-or-logo", { method: "POST", token, json: { folder: "shop_logo", key: "shops/elsewhere/logo/x", shopId: SHOP } });
    assert.equal(foreign.status, 404);

    const picked = sha(Buffer.from("picked banner"));
    const keys = [];
    for (const variant of ["large", "medium"]) {
      const b = await post("uploads/sign-shop-asset", { sha256: picked, fileType: "image/webp", type: "image", table: "shop_campaigns", variant, fileSize: 100 });
      assert.equal(b.status, 200, b.text);
      assert.equal((await put(b.body.signedUrl, Buffer.from(variant), "image/webp")).status, 200);
      keys.push(b.body.publicPath);
    }
    assert.deepEqual(keys, [`shops/${SHOP}/shop_campaigns/${picked}`, `shops/${SHOP}/shop_campaigns/${picked}`]);
    assert.equal(uploadsOf(dev).object(`${keys[0]}/medium.webp`)?.body.toString(), "medium");
  });
});
