// The shop's storefront settings as the till's customer display reads them (its banners), and the
// banner list's own calls. Banners are kept in memory per shop and forgotten on the control API's reset;
// the banner files themselves are the media double's.

import { ApiFail } from "../http.js";
import type { RestContext, RestRoute } from "../rest.js";
import { obj, shopOf, text } from "../restArgs.js";
import type { DevServer } from "../server.js";

export interface StorefrontBanner {
  id: string;
  is_active: boolean;
  sort_order: number;
  banner_type: string;
  banner_key: string;
  banner_mime: string;
  label: string | null;
}

const books = new WeakMap<DevServer, Map<string, StorefrontBanner[]>>();

function bannersOf(dev: DevServer, shopId: string): StorefrontBanner[] {
  let b = books.get(dev);
  if (!b) books.set(dev, (b = new Map()));
  let list = b.get(shopId);
  if (!list) b.set(shopId, (list = []));
  return list;
}

export function resetStorefront(dev: DevServer): void {
  books.delete(dev);
}

let nextId = 1;

function bannerOf(c: RestContext, shopId: string): StorefrontBanner {
  const banner = bannersOf(c.dev, shopId).find((b) => b.id === c.params.banner);
  if (!banner) throw new ApiFail(404, "not_found", "Banner not found");
  return banner;
}

function settings(c: RestContext, shopId: string) {
  const shop = c.dev.store.getRow("shops", shopId) ?? {};
  return {
    shop: { name: shop.name ?? null, description: shop.description ?? null, phone: shop.phone ?? null, logo_key: shop.logo_key ?? null, public_id: shopId },
    profile: { slug: null, tagline: null, is_public: false },
    banners: [...bannersOf(c.dev, shopId)].sort((a, b) => a.sort_order - b.sort_order),
    categories: [],
    locations: [],
    readiness: [],
    partner: { accepted_at: null, revoked_at: null },
  };
}

export const STOREFRONT_ROUTES: RestRoute[] = [
  { method: "GET", path: "/v1/shops/{shop}/storefront/settings", handler: (c) => settings(c, shopOf(c)) },
  {
    method: "POST",
    path: "/v1/shops/{shop}/storefront/banners",
    handler: (c) => {
      const shopId = shopOf(c);
      const body = obj(c.body);
      const list = bannersOf(c.dev, shopId);
      const banner: StorefrontBanner = {
        id: `banner-${nextId++}`,
        is_active: body.is_active !== false,
        sort_order: list.length,
        banner_type: body.banner_type === "video" ? "video" : "image",
        banner_key: text(body.banner_key, "banner_key"),
        banner_mime: text(body.banner_mime, "banner_mime"),
        label: typeof body.label === "string" && body.label.trim() !== "" ? body.label : null,
      };
      list.push(banner);
      return { status: 201, body: banner };
    },
  },
  {
    method: "PATCH",
    path: "/v1/shops/{shop}/storefront/banners/{banner}/active",
    handler: (c) => {
      const banner = bannerOf(c, shopOf(c));
      const active = obj(c.body).is_active;
      if (typeof active !== "boolean") throw new ApiFail(400, "bad_request", "is_active must be true or false");
      banner.is_active = active;
      return banner;
    },
  },
  {
    method: "DELETE",
    path: "/v1/shops/{shop}/storefront/banners/{banner}",
    handler: (c) => {
      const shopId = shopOf(c);
      const list = bannersOf(c.dev, shopId);
      list.splice(list.indexOf(bannerOf(c, shopId)), 1);
      list.forEach((b, i) => (b.sort_order = i));
      return { deleted: true };
    },
  },
];
