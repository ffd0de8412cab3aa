import { describe, expect, it } from "vitest";
import { MediaDescriptors, MediaUrls, mediaKey, normalizeMediaPath, remoteUrlOf, type MediaDescriptor } from "../../src/media/descriptors";

const BASE = "https://cdn.test";
const PRODUCT = "shops/s1/products/i9/images/img3";

describe("normalising a path", () => {
  it.each([
    [PRODUCT, PRODUCT],
    [`${BASE}/${PRODUCT}/medium.webp`, PRODUCT],
    [`${BASE}/logo.webp`, "logo.webp"], // nothing left to strip after the base
    ["https://cdn.test.evil.example/a/b/thumb.webp", "https://cdn.test.evil.example/a/b/thumb.webp"],
    ["https://other.example/p/q/small.webp", "https://other.example/p/q/small.webp"],
    ["http://cdn.test/a/b.webp", "http://cdn.test/a/b.webp"],
  ])("%s → %s", (path, expected) => {
    expect(normalizeMediaPath(path, BASE)).toBe(expected);
  });
});

describe("descriptors, keys and remote addresses", () => {
  const cases: Array<[string, MediaDescriptor | null, string | null, string | null]> = [
    ["product thumb", MediaDescriptors.fromImgPath({ path: PRODUCT, variant: "thumb" }, BASE), `${PRODUCT}:thumb`, `${BASE}/${PRODUCT}/thumb.webp`],
    [
      "CDN address, medium",
      MediaDescriptors.fromImgPath({ path: `${BASE}/${PRODUCT}/large.webp`, variant: "medium" }, BASE),
      `${PRODUCT}:medium`,
      `${BASE}/${PRODUCT}/medium.webp`,
    ],
    [
      "address on another host",
      MediaDescriptors.fromImgPath({ path: "https://other.example/x.png", variant: "small" }, BASE),
      "https://other.example/x.png:small",
      "https://other.example/x.png",
    ],
    ["video", MediaDescriptors.fromVideoPath({ path: "shops/s1/products/i9/videos/v1", variant: "video" }, BASE), "shops/s1/products/i9/videos/v1:video", `${BASE}/shops/s1/products/i9/videos/v1/video.mp4`],
    ["shop logo", MediaDescriptors.shopLogo({ logo_key: "shops/s1/logo", variant: "small" }), "shops/s1/logo:small", `${BASE}/shops/s1/logo/small.webp`],
    ["profile default thumb", MediaDescriptors.userPfp({ pfp_key: "users/u1/pfp" }), "users/u1/pfp:thumb", `${BASE}/users/u1/pfp/thumb.webp`],
    ["plain path", MediaDescriptors.fromPlainPath("https://avatars.example/a?s=64"), "https://avatars.example/a?s=64:original", "https://avatars.example/a?s=64"],
    ["plain http path shown as it is", MediaDescriptors.fromPlainPath("http://x.example/a.png"), "http://x.example/a.png:original", "http://x.example/a.png"],
    ["empty image path", MediaDescriptors.fromImgPath({ path: "", variant: "thumb" }, BASE), null, null],
    ["no logo", MediaDescriptors.shopLogo({ logo_key: null, variant: "small" }), null, null],
  ];
  it.each(cases)("%s", (_name, d, key, remote) => {
    expect(d ? mediaKey(d) : null).toBe(key);
    expect(d ? remoteUrlOf(d, BASE) : null).toBe(remote);
  });

  it("marks logos and profile pictures with their context", () => {
    expect(MediaDescriptors.shopLogo({ logo_key: "k", variant: "thumb" })?.context).toBe("shop_logo");
    expect(MediaDescriptors.userPfp({ pfp_key: "k", variant: "small" })).toMatchObject({ context: "user_pfp", variant: "small" });
  });
});

describe("CDN addresses", () => {
  it.each([
    ["shop logo, default type", MediaUrls.shopLogo(BASE, "shops/s1/logo"), `${BASE}/shops/s1/logo/small.webp`],
    ["shop logo, thumb", MediaUrls.shopLogo(BASE, "shops/s1/logo", "thumb"), `${BASE}/shops/s1/logo/thumb.webp`],
    ["shop logo, none", MediaUrls.shopLogo(BASE, ""), null],
    ["profile", MediaUrls.userPfp(BASE, "u7"), `${BASE}/users/u7/profile.webp`],
    ["product, version 1", MediaUrls.productImage(BASE, { shopId: "s", itemId: "i", imageId: "m", version: 1 }), `${BASE}/shops/s/products/i/images/m/small.webp`],
    ["product, version 3", MediaUrls.productImage(BASE, { shopId: "s", itemId: "i", imageId: "m", version: 3 }, "large"), `${BASE}/shops/s/products/i/images/m_v3/large.webp`],
    ["product, https id", MediaUrls.productImage(BASE, { shopId: "s", itemId: "i", imageId: "https://o.example/p.webp" }), "https://o.example/p.webp"],
  ])("%s", (_name, got, expected) => {
    expect(got).toBe(expected);
  });
});
