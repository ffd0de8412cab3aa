// Media descriptors, their identity key and the remote addresses formed from the CDN base. Pure: the
// base is always passed in, so the rules can be checked against literal tables.

export type MediaType = "image" | "video";
export type MediaVariant = "thumb" | "small" | "medium" | "large" | "video" | "original";

export interface MediaDescriptor {
  mediaType: MediaType;
  normalizedPath: string;
  variant: MediaVariant;
  context?: "shop_logo" | "user_pfp";
  isPlainPath?: boolean;
}

/** The key of the resolved-address state; the native cache's events carry the same one. */
export function mediaKey(d: Pick<MediaDescriptor, "normalizedPath" | "variant">): string {
  return `${d.normalizedPath}:${d.variant}`;
}

/**
 * The storage path of an address: a path as it stands, an address on the CDN without its base and its
 * last segment (the variant file), any other https address unchanged.
 */
export function normalizeMediaPath(path: string, base: string): string {
  if (!path.startsWith("https://")) return path;
  const prefix = `${base}/`;
  if (!path.startsWith(prefix)) return path;
  const rest = path.slice(prefix.length);
  const slash = rest.lastIndexOf("/");
  return slash === -1 ? rest : rest.slice(0, slash);
}

export const MediaDescriptors = {
  fromImgPath(args: { path: string | null | undefined; variant: MediaVariant }, base: string): MediaDescriptor | null {
    if (!args.path) return null;
    return { mediaType: "image", normalizedPath: normalizeMediaPath(args.path, base), variant: args.variant };
  },

  fromVideoPath(args: { path: string | null | undefined; variant?: MediaVariant }, base: string): MediaDescriptor | null {
    if (!args.path) return null;
    return { mediaType: "video", normalizedPath: normalizeMediaPath(args.path, base), variant: args.variant ?? "video" };
  },

  shopLogo(args: { logo_key: string | null | undefined; variant: MediaVariant }): MediaDescriptor | null {
    if (!args.logo_key) return null;
    return { mediaType: "image", normalizedPath: args.logo_key, variant: args.variant, context: "shop_logo" };
  },

  userPfp(args: { pfp_key: string | null | undefined; variant?: MediaVariant }): MediaDescriptor | null {
    if (!args.pfp_key) return null;
    return { mediaType: "image", normalizedPath: args.pfp_key, variant: args.variant ?? "thumb", context: "user_pfp" };
  },

  fromPlainPath(address: string | null | undefined): MediaDescriptor | null {
    if (!address) return null;
    return { mediaType: "image", normalizedPath: address, variant: "original", isPlainPath: true };
  },
};

/** Addresses on the CDN; a path or image id that is already an https address is used unchanged. */
export const MediaUrls = {
  image(base: string, path: string, variant: string): string {
    return path.startsWith("https") ? path : `${base}/${path}/${variant}.webp`;
  },

  video(base: string, path: string, variant: string): string {
    return path.startsWith("https") ? path : `${base}/${path}/${variant}.mp4`;
  },

  shopLogo(base: string, logoKey: string | null | undefined, type = "small"): string | null {
    if (!logoKey) return null;
    return logoKey.startsWith("https") ? logoKey : `${base}/${logoKey}/${type}.webp`;
  },

  userPfp(base: string, userId: string): string {
    return `${base}/users/${userId}/profile.webp`;
  },

  productImage(
    base: string,
    ids: { shopId: string; itemId: string; imageId: string; version?: number | null },
    type = "small",
  ): string {
    if (ids.imageId.startsWith("https")) return ids.imageId;
    const versioned = ids.version != null && ids.version > 1 ? `${ids.imageId}_v${ids.version}` : ids.imageId;
    return `${base}/shops/${ids.shopId}/products/${ids.itemId}/images/${versioned}/${type}.webp`;
  },
};

/** The address the view shows until (or instead of) a local copy; null when none can be formed. */
export function remoteUrlOf(d: MediaDescriptor, base: string): string | null {
  if (d.isPlainPath) return d.normalizedPath;
  if (d.normalizedPath.startsWith("https://")) return d.normalizedPath;
  if (d.mediaType === "image") return MediaUrls.image(base, d.normalizedPath, d.variant);
  if (d.mediaType === "video") return MediaUrls.video(base, d.normalizedPath, d.variant);
  return null;
}
