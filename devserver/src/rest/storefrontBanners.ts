// The online store's banners: recording an uploaded banner, showing or hiding it, their order and
// removal. The banner files themselves are the media double's (uploads.ts).

import { randomUUID } from "node:crypto";
import { ApiFail } from "../http.js";
import type { RestContext, RestRoute } from "../rest.js";
import { obj, text } from "../restArgs.js";
import { storefrontWriter } from "./storefront.js";
import { reorderByIds, storefrontOf, type StorefrontBanner } from "./storefrontBook.js";

function bannerOf(c: RestContext, shopId: string): StorefrontBanner {
  const banner = storefrontOf(c.dev, shopId).banners.find((b) => b.id === c.params.banner);
  if (!banner) throw new ApiFail(404, "not_found", "Banner not found");
  return banner;
}

const renumber = (list: StorefrontBanner[]) => list.sort((a, b) => a.sort_order - b.sort_order).forEach((b, i) => (b.sort_order = i));

/** A body key in the web application's camelCase, or the snake_case the store answers with. */
const field = (b: Record<string, unknown>, camel: string, snake: string) => (b[camel] !== undefined ? b[camel] : b[snake]);

export const STOREFRONT_BANNER_ROUTES: RestRoute[] = [
  {
    method: "POST",
    path: "/v1/shops/{shop}/storefront/banners",
    handler: (c) => {
      const shopId = storefrontWriter(c);
      const body = obj(c.body);
      const list = storefrontOf(c.dev, shopId).banners;
      const label = field(body, "label", "label");
      const banner: StorefrontBanner = {
        // Not a counter of this process: banners outlive it in a kept double.
        id: `banner-${randomUUID()}`,
        is_active: field(body, "isActive", "is_active") !== false,
        sort_order: list.length,
        banner_type: field(body, "bannerType", "banner_type") === "video" ? "video" : "image",
        banner_key: text(field(body, "bannerKey", "banner_key"), "bannerKey"),
        banner_mime: text(field(body, "bannerMime", "banner_mime"), "bannerMime"),
        label: typeof label === "string" && label.trim() !== "" ? label.trim() : null,
      };
      list.push(banner);
      return { status: 201, body: banner };
    },
  },
  {
    method: "PATCH",
    path: "/v1/shops/{shop}/storefront/banners/{banner}/active",
    handler: (c) => {
      const banner = bannerOf(c, storefrontWriter(c));
      const active = obj(c.body).is_active;
      if (typeof active !== "boolean") throw new ApiFail(400, "bad_request", "is_active must be true or false");
      banner.is_active = active;
      return banner;
    },
  },
  {
    method: "PATCH",
    path: "/v1/shops/{shop}/storefront/banners/reorder",
    handler: (c) => {
      const list = storefrontOf(c.dev, storefrontWriter(c)).banners;
      reorderByIds(list, obj(c.body), (b) => b.id, { get: (b) => b.sort_order, set: (b, n) => (b.sort_order = n) });
      return [...list];
    },
  },
  {
    method: "DELETE",
    path: "/v1/shops/{shop}/storefront/banners/{banner}",
    handler: (c) => {
      const shopId = storefrontWriter(c);
      const list = storefrontOf(c.dev, shopId).banners;
      list.splice(list.indexOf(bannerOf(c, shopId)), 1);
      renumber(list);
      return { deleted: true };
    },
  },
];
