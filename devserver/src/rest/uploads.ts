// Uploads: signing addresses in the media store's stand-in (logos, profile pictures, shop banners,
// product photos and videos, multipart videos), confirming a logo or profile picture, and recording a
// product's photos and video. Every route checks the caller's shop and right; object paths are made
// here from ids and hashes the route checked, never from a path the caller sent.
import { ApiFail } from "../http.js";
import type { RestContext, RestRoute } from "../rest.js";
import { obj, shopOf, text } from "../restArgs.js";
import { holdsRight, shopWithRight } from "../restRights.js";
import { MAX_OBJECT_BYTES, signedUrl, uploadsOf, UploadRefusal } from "../uploadStore.js";
import { itemOf, live, readAssets, writePhotos, type Place } from "./productRows.js";

type Json = Record<string, unknown>;

const CREATE = 2;
const UPDATE = 4;
const PICTURE_LIMIT = 15_728_640;
const VIDEO_LIMIT = MAX_OBJECT_BYTES;
const MIN_PART = 5 * 1024 * 1024;
const PART_SIZE = 8_388_608;
const MAX_PARTS = 10_000;
const SHA256 = /^[0-9a-f]{64}$/;
const ID = /^[A-Za-z0-9_-]{1,64}$/;

const bad = (message: string) => new ApiFail(400, "bad_request", message);

function sha(v: unknown, what = "sha256"): string {
  if (typeof v !== "string" || !SHA256.test(v)) throw bad(`${what} must be a lowercase SHA-256`);
  return v;
}

/** An id that becomes one segment of an object path. */
function segment(v: unknown, what: string): string {
  if (typeof v !== "string" || !ID.test(v)) throw bad(`${what} must be an id of letters, digits, "-" or "_"`);
  return v;
}

function size(v: unknown, limit: number, what = "fileSize"): number {
  if (typeof v !== "number" || !Number.isInteger(v) || v < 1) throw bad(`${what} must be a positive whole number`);
  if (v > limit) throw new ApiFail(400, "file_too_large", `${what} is over ${limit} bytes`);
  return v;
}

function mime(v: unknown, kind: "image" | "video" | "webp"): string {
  const t = text(v, "fileType");
  if (kind === "webp" ? t !== "image/webp" : !new RegExp(`^${kind}/[a-z0-9.+-]+$`).test(t)) throw bad(`fileType must be ${kind === "webp" ? "image/webp" : `an ${kind} type`}`);
  return t;
}

/** The shop when the caller holds any one of `rights` on `resource`. */
function shopWithAny(c: RestContext, shopId: string, resource: string, rights: number[]): string {
  if (!rights.some((r) => holdsRight(c, shopId, c.userId, resource, r))) throw new ApiFail(403, "forbidden", "Your role may not do this");
  return shopId;
}

const ext = (type: string) => (type.split("/")[1] ?? "bin").replace(/[^a-z0-9]/g, "") || "bin";

function refusal<T>(f: () => T): T {
  try {
    return f();
  } catch (e) {
    if (e instanceof UploadRefusal) throw new ApiFail(e.status, e.code, e.message);
    throw e;
  }
}

/** Signs one object, or names the stored one with the same content. */
function signObject(c: RestContext, o: { dir: string; file: string; type: string; size: number; sha256: string | null; scope: string; existingSha: string | null }) {
  const store = uploadsOf(c.dev);
  const found = o.existingSha ? store.existing(o.scope, o.existingSha) : undefined;
  if (found) return { signedUrl: null, publicPath: found, alreadyExists: true };
  const objectPath = `${o.dir}/${o.file}`;
  const token = store.grant({ objectPath, type: o.type, maxBytes: o.size, sha256: o.sha256, shaScope: o.scope, part: null });
  return { signedUrl: signedUrl(c.dev, token), publicPath: objectPath, alreadyExists: false };
}

function pfpOrLogoPlace(c: RestContext, b: Json): { folder: string; owner: string; dir: string; shopId: string | null } {
  const folder = b.folder;
  if (folder === "shop_logo") {
    const shopId = text(b.shopId, "shopId");
    c.params = { ...c.params, shop: shopId };
    // A logo picked while its shop is being made is sent before the shop exists: the id is the one the
    // device made for the shop, and creating the shop takes the key only from under that id.
    const unborn = c.dev.store.getRow("shops", shopId) === null;
    if (!unborn) shopWithRight(c, "store_settings", UPDATE);
    return { folder, owner: shopId, dir: `shops/${encodeURIComponent(shopId)}/logo`, shopId: unborn ? null : shopId };
  }
  if (folder === "user_profile") return { folder, owner: c.userId, dir: `users/${encodeURIComponent(c.userId)}/profile`, shopId: null };
  throw bad('folder must be "shop_logo" or "user_profile"');
}

function signPfpOrLogo(c: RestContext) {
  const b = obj(c.body);
  const place = pfpOrLogoPlace(c, b);
  const hash = sha(b.sha256);
  const out = signObject(c, {
    dir: `${place.dir}/${hash}`, file: "original.webp", type: mime(b.fileType, "webp"), size: size(b.fileSize, PICTURE_LIMIT),
    sha256: hash, scope: place.dir, existingSha: hash,
  });
  // The key is the folder of the picture's renditions; the CDN forms "<key>/<variant>.webp".
  const key = out.publicPath.replace(/\/original\.webp$/, "");
  return { ...out, publicPath: key, imgVersion: 1 };
}

function confirmPfpOrLogo(c: RestContext) {
  const b = obj(c.body);
  const place = pfpOrLogoPlace(c, b);
  const key = text(b.key, "key");
  // A shop that does not exist yet takes its logo when it is created, not through a confirmation.
  if (place.folder === "shop_logo" && !place.shopId) throw new ApiFail(404, "not_found", "Shop not found");
  if (!key.startsWith(`${place.dir}/`) || !uploadsOf(c.dev).object(`${key}/original.webp`)) throw new ApiFail(404, "not_found", "No uploaded picture under this key");
  const store = c.dev.store;
  if (place.shopId) {
    const shopId = place.shopId;
    store.write(shopId, (w) => w.upsert("shops", { id: shopId, logo_key: key }));
  } else {
    // A user belongs to no one shop: the row is written under each shop the user may use, so every
    // till that mirrors the user hears of the new picture.
    for (const shopId of store.shopsOf(c.userId)) store.write(shopId, (w) => w.upsert("users", { id: c.userId, pfp_key: key }));
  }
  return { key };
}

const SHOP_ASSET_TABLES: Record<string, string> = { shop_banners: "store_settings", shop_campaigns: "discounts_and_freebies" };

function signShopAsset(c: RestContext) {
  const shopId = shopOf(c);
  const b = obj(c.body);
  const table = text(b.table, "table");
  const resource = SHOP_ASSET_TABLES[table];
  if (!resource) throw bad(`table must be one of ${Object.keys(SHOP_ASSET_TABLES).join(", ")}`);
  shopWithAny(c, shopId, resource, [CREATE, UPDATE]);
  if (b.type !== "image") throw bad('type must be "image"');
  const variant = b.variant;
  if (variant !== "large" && variant !== "medium") throw bad('variant must be "large" or "medium"');
  const hash = sha(b.sha256);
  const dir = `shops/${encodeURIComponent(shopId)}/${table}/${hash}`;
  const type = mime(b.fileType, "webp");
  const fileSize = size(b.fileSize, PICTURE_LIMIT);
  const store = uploadsOf(c.dev);
  // Both renditions of one picked file share its folder, which is the banner's key.
  if (store.object(`${dir}/${variant}.webp`)) return { signedUrl: null, publicPath: dir, alreadyExists: true };
  const token = store.grant({ objectPath: `${dir}/${variant}.webp`, type, maxBytes: fileSize, sha256: null, shaScope: null, part: null });
  return { signedUrl: signedUrl(c.dev, token), publicPath: dir, alreadyExists: false };
}

function productDir(c: RestContext, b: Json): { shopId: string; dir: string; itemId: string; assetId: string } {
  const shopId = shopWithAny(c, shopOf(c), "inventory", [CREATE, UPDATE]);
  const itemId = segment(b.itemId, "itemId");
  const assetId = segment(b.imgId, "imgId");
  const held = c.dev.store.getRow("inventory", itemId);
  if (held && held.shop_id !== shopId) throw new ApiFail(404, "not_found", "No such product");
  return { shopId, itemId, assetId, dir: `shops/${encodeURIComponent(shopId)}/products/${itemId}` };
}

function signProductAsset(c: RestContext) {
  const b = obj(c.body);
  const p = productDir(c, b);
  const video = b.type === "video";
  if (!video && b.type !== "image") throw bad('type must be "image" or "video"');
  const type = mime(b.fileType, video ? "video" : "image");
  const hash = sha(b.sha256);
  return signObject(c, {
    dir: `${p.dir}/${video ? "videos" : "images"}/${p.assetId}`, file: `original.${ext(type)}`, type,
    size: size(b.fileSize, video ? VIDEO_LIMIT : PICTURE_LIMIT), sha256: hash, scope: `${p.dir}/${video ? "videos" : "images"}`, existingSha: hash,
  });
}

function initiateMultipart(c: RestContext) {
  const b = obj(c.body);
  const p = productDir(c, b);
  const type = mime(b.fileType, "video");
  const hash = sha(b.sha256);
  const fileSize = size(b.fileSize, VIDEO_LIMIT);
  const store = uploadsOf(c.dev);
  const scope = `${p.dir}/videos`;
  const found = store.existing(scope, hash);
  if (found) return { alreadyExists: true, key: found };
  const key = `${scope}/${p.assetId}/original.${ext(type)}`;
  const uploadId = store.initiate({ key, type, size: fileSize, sha256: hash, shaScope: scope });
  return { alreadyExists: false, uploadId, key, partSize: PART_SIZE };
}

function openMultipart(c: RestContext, b: Json) {
  const shopId = shopWithAny(c, shopOf(c), "inventory", [CREATE, UPDATE]);
  const uploadId = text(b.uploadId, "uploadId");
  const key = text(b.key, "key");
  const m = uploadsOf(c.dev).multipart(uploadId);
  if (!m || m.key !== key || !key.startsWith(`shops/${encodeURIComponent(shopId)}/`)) throw new ApiFail(404, "no_such_upload", "No such upload");
  return { uploadId, m };
}

function signPart(c: RestContext) {
  const b = obj(c.body);
  const { uploadId, m } = openMultipart(c, b);
  const partNumber = b.partNumber;
  const count = Math.ceil(m.size / PART_SIZE);
  if (typeof partNumber !== "number" || !Number.isInteger(partNumber) || partNumber < 1 || partNumber > Math.min(count, MAX_PARTS)) throw bad(`partNumber must be from 1 to ${count}`);
  const expected = partNumber < count ? PART_SIZE : m.size - PART_SIZE * (count - 1);
  if (b.partSize !== expected) throw bad(`partSize of part ${partNumber} must be ${expected}`);
  if (partNumber < count && expected < MIN_PART) throw bad("Parts other than the last must be at least 5 MiB");
  const token = uploadsOf(c.dev).grant({ objectPath: m.key, type: m.type, maxBytes: expected, sha256: null, shaScope: null, part: { uploadId, partNumber } });
  return { signedUrl: signedUrl(c.dev, token) };
}

function completeMultipart(c: RestContext) {
  const b = obj(c.body);
  const { uploadId } = openMultipart(c, b);
  if (!Array.isArray(b.parts)) throw bad("parts must be a list");
  const parts = b.parts.map((x, i) => {
    const p = obj(x);
    if (typeof p.partNumber !== "number" || typeof p.etag !== "string") throw bad(`parts[${i}] needs partNumber and etag`);
    return { partNumber: p.partNumber, etag: p.etag };
  });
  return { publicPath: refusal(() => uploadsOf(c.dev).complete(uploadId, parts)) };
}

function abortMultipart(c: RestContext) {
  const b = obj(c.body);
  const shopId = shopWithAny(c, shopOf(c), "inventory", [CREATE, UPDATE]);
  const key = text(b.key, "key");
  const uploadId = text(b.uploadId, "uploadId");
  const m = uploadsOf(c.dev).multipart(uploadId);
  if (m && m.key === key && key.startsWith(`shops/${encodeURIComponent(shopId)}/`)) uploadsOf(c.dev).abort(uploadId);
  return { status: 204 };
}

/** A new asset's file must be one uploaded for this shop's product. */
function checkStored(c: RestContext, p: Place, basePath: unknown, what: string): string {
  const path = text(basePath, what);
  const prefix = `shops/${encodeURIComponent(p.shopId)}/products/${p.itemId}/`;
  const store = uploadsOf(c.dev);
  const stored = ["webp", "mp4", "quicktime", "webm", "x-matroska"].some((e) => store.object(`${path}/original.${e}`));
  if (!path.startsWith(prefix) || !stored) throw bad(`${what} must name a file uploaded for this product`);
  return path;
}

function recordPhotos(c: RestContext) {
  const shopId = shopWithRight(c, "inventory", UPDATE);
  const item = itemOf(c, shopId);
  const p: Place = { shopId, itemId: String(item.id), userId: c.userId, locationId: null };
  const assets = readAssets(obj(c.body).assets);
  assets.forEach((a, i) => {
    if (a.base_path != null && !c.dev.store.getRow("product_assets", String(a.id))) checkStored(c, p, a.base_path, `assets[${i}].base_path`);
  });
  c.dev.store.write(shopId, (w) => writePhotos(c, w, p, assets));
  return c.dev.store.allRows("product_assets").filter((r) => r.item_id === p.itemId && live(r) && r.type !== "video").sort((a, b) => Number(a.position) - Number(b.position));
}

function putVideo(c: RestContext) {
  const shopId = shopWithRight(c, "inventory", UPDATE);
  const item = itemOf(c, shopId);
  const p: Place = { shopId, itemId: String(item.id), userId: c.userId, locationId: null };
  const b = obj(c.body);
  const basePath = checkStored(c, p, b.base_path, "base_path");
  const store = c.dev.store;
  const now = store.nowIso();
  const current = store.allRows("product_assets").find((r) => r.item_id === p.itemId && live(r) && r.type === "video");
  const id = current && current.base_path === basePath ? String(current.id) : crypto.randomUUID();
  store.write(shopId, (w) => {
    if (current && current.id !== id) w.upsert("product_assets", { id: current.id, deleted_at: now });
    w.upsert("product_assets", {
      id, shop_id: shopId, item_id: p.itemId, type: "video", position: 0, is_primary: 0, deleted_at: null, base_path: basePath,
      mime_type: b.mime_type ?? null, size_bytes: b.size_bytes ?? null, duration_ms: b.duration_ms ?? null, sha256: b.sha256 ?? null,
    });
  });
  return { id };
}

function deleteVideo(c: RestContext) {
  const shopId = shopWithRight(c, "inventory", UPDATE);
  const item = itemOf(c, shopId);
  const store = c.dev.store;
  const now = store.nowIso();
  const videos = store.allRows("product_assets").filter((r) => r.item_id === item.id && live(r) && r.type === "video");
  store.write(shopId, (w) => videos.forEach((v) => w.upsert("product_assets", { id: v.id, deleted_at: now })));
  return { status: 204 };
}

const SHOP_UPLOADS = "/v1/shops/{shop}/uploads";
const PRODUCT = "/v1/shops/{shop}/inventory/products/{item}";

export const UPLOAD_ROUTES: RestRoute[] = [
  { method: "POST", path: "/v1/uploads/sign-pfp-or-logo", handler: signPfpOrLogo },
  { method: "POST", path: "/v1/uploads/confirm-pfp-or-logo", handler: confirmPfpOrLogo },
  { method: "POST", path: `${SHOP_UPLOADS}/sign-shop-asset`, handler: signShopAsset },
  { method: "POST", path: `${SHOP_UPLOADS}/sign-product-asset`, handler: signProductAsset },
  { method: "POST", path: `${SHOP_UPLOADS}/initiate-video-multipart`, handler: initiateMultipart },
  { method: "POST", path: `${SHOP_UPLOADS}/sign-multipart-part`, handler: signPart },
  { method: "POST", path: `${SHOP_UPLOADS}/complete-video-multipart`, handler: completeMultipart },
  { method: "POST", path: `${SHOP_UPLOADS}/abort-video-multipart`, handler: abortMultipart },
  { method: "POST", path: `${PRODUCT}/assets`, handler: recordPhotos },
  { method: "PUT", path: `${PRODUCT}/video`, handler: putVideo },
  { method: "DELETE", path: `${PRODUCT}/video`, handler: deleteVideo },
];
