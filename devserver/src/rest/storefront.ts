// The shop's online store: its settings (which the till's customer display also reads for its
// banners), the shop's identity and store profile, the link check, a location's visibility on the
// marketplace, and publishing. Publishing is refused, with the steps still open, until every
// readiness check is met; a shop that is not an approved partner may read but not change its store.

import { ApiFail } from "../http.js";
import type { RestContext, RestRoute } from "../rest.js";
import { obj, shopOf } from "../restArgs.js";
import { holdsRight } from "../restRights.js";
import { isPartner } from "./startup.js";
import {
  PRODUCT_SORT_ORDERS, SHOP_CATEGORIES, readinessOf, slugHolder, storefrontOf, storefrontSettings, type StorefrontProfile,
} from "./storefrontBook.js";
import { NAME_LIMITS, pastLimit } from "../textLimits.js";

export { resetStorefront, type StorefrontBanner } from "./storefrontBook.js";

const CREATE = 2;
const UPDATE = 4;
const SLUG = /^[a-z0-9](?:[a-z0-9-]{1,61}[a-z0-9])$/;

const bad = (message: string) => new ApiFail(400, "bad_request", message);

/** The shop in the path when the caller may change its store settings and the shop is a partner. */
export function storefrontWriter(c: RestContext): string {
  const shopId = shopOf(c);
  if (![CREATE, UPDATE].some((r) => holdsRight(c, shopId, c.userId, "store_settings", r))) throw new ApiFail(403, "forbidden", "Your role may not do this");
  if (!isPartner(c.dev, shopId)) throw new ApiFail(403, "not_partner", "Your shop needs to be an approved Brenvik partner first");
  return shopId;
}

/** A text field: undefined when not sent, null when blank, else the trimmed text within `max`. */
function optionalText(b: Record<string, unknown>, key: string, max: number, what: string): string | null | undefined {
  const v = b[key];
  if (v === undefined) return undefined;
  if (v === null) return null;
  if (typeof v !== "string") throw bad(`${key} must be text`);
  const t = v.trim();
  // The shop's name is counted in characters as seen, and refused in the shop form's words.
  const long = key === "name" ? pastLimit(NAME_LIMITS.shops.name, t) : t.length > max ? `${what} can be at most ${max} characters` : null;
  if (long) throw bad(long);
  return t === "" ? null : t;
}

function patchIdentity(c: RestContext) {
  const shopId = storefrontWriter(c);
  const b = obj(c.body);
  const values: Record<string, unknown> = { id: shopId };
  if (b.name !== undefined) {
    const name = optionalText(b, "name", 120, "The shop name");
    if (!name) throw bad("Enter the shop name");
    values.name = name;
  }
  const description = optionalText(b, "description", 160, "The description");
  if (description !== undefined) values.description = description;
  const phone = optionalText(b, "phone", 20, "The phone number");
  if (phone !== undefined) values.phone = phone;
  if (b.shopCategoryId !== undefined) {
    const id = b.shopCategoryId;
    if (id !== null && !SHOP_CATEGORIES.some((x) => x.id === id)) throw bad("shopCategoryId is not a business category");
    storefrontOf(c.dev, shopId).profile.shop_category_id = id as string | null;
  }
  c.dev.store.write(shopId, (w) => w.upsert("shops", values));
  return storefrontSettings(c.dev, shopId).shop;
}

const PROFILE_TEXTS: Array<[keyof StorefrontProfile, number, string]> = [
  ["tagline", 150, "The tagline"],
  ["whatsapp_number", 20, "The WhatsApp number"],
  ["instagram_handle", 60, "Instagram"],
  ["facebook_handle", 60, "Facebook"],
  ["x_handle", 60, "X (Twitter)"],
  ["tiktok_handle", 60, "TikTok"],
];

function patchProfile(c: RestContext) {
  const shopId = storefrontWriter(c);
  const b = obj(c.body);
  const profile = storefrontOf(c.dev, shopId).profile;
  const next: Partial<StorefrontProfile> = {};
  if (b.slug !== undefined) {
    const slug = b.slug;
    if (slug !== null && (typeof slug !== "string" || !SLUG.test(slug))) throw bad("slug must be 3 to 63 lower-case letters, digits or \"-\"");
    if (typeof slug === "string" && slugHolder(c.dev, slug, shopId)) throw new ApiFail(409, "slug_taken", "That link is taken");
    next.slug = slug as string | null;
  }
  for (const [key, max, what] of PROFILE_TEXTS) {
    const v = optionalText(b, key, max, what);
    if (v !== undefined) (next as Record<string, unknown>)[key] = v === null ? null : key.endsWith("_handle") ? v.replace(/^@+/, "") : v;
  }
  if (b.product_sort_order !== undefined) {
    if (typeof b.product_sort_order !== "string" || !PRODUCT_SORT_ORDERS.includes(b.product_sort_order)) throw bad(`product_sort_order must be one of ${PRODUCT_SORT_ORDERS.join(", ")}`);
    next.product_sort_order = b.product_sort_order;
  }
  Object.assign(profile, next);
  return { ...profile };
}

function checkSlug(c: RestContext) {
  const shopId = shopOf(c);
  const slug = c.url.searchParams.get("slug") ?? "";
  if (!SLUG.test(slug)) return { slug, available: false, reason: "invalid" };
  return { slug, available: slugHolder(c.dev, slug, shopId) === null };
}

const STEP_NAMES: Record<string, string> = {
  shop_name: "a shop name", logo: "a logo", banner: "an active banner", tagline: "a tagline", whatsapp: "a WhatsApp number",
  categories: "at least 3 categories", category_products: "3 products in every category", location_public: "a location shown on the marketplace",
};

function publish(c: RestContext) {
  const shopId = storefrontWriter(c);
  const open = readinessOf(c.dev, shopId).filter((r) => !r.met).map((r) => STEP_NAMES[r.key] ?? r.key);
  if (open.length > 0) return { success: false, error: `Your store still needs ${open.join(", ")} before it can go live.` };
  storefrontOf(c.dev, shopId).profile.is_public = true;
  return { success: true, error: null };
}

function unpublish(c: RestContext) {
  const shopId = storefrontWriter(c);
  storefrontOf(c.dev, shopId).profile.is_public = false;
  return { success: true };
}

function locationVisibility(c: RestContext) {
  const shopId = storefrontWriter(c);
  const loc = c.dev.store.getRow("shop_locations", c.params.location);
  if (!loc || loc.shop_id !== shopId || loc.deleted_at != null) throw new ApiFail(404, "not_found", "Location not found");
  const shown = obj(c.body).is_public;
  if (typeof shown !== "boolean") throw bad("is_public must be true or false");
  c.dev.store.write(shopId, (w) => w.upsert("shop_locations", { id: loc.id, is_public: shown ? 1 : 0 }));
  return { id: loc.id, is_public: shown };
}

export const STOREFRONT_ROUTES: RestRoute[] = [
  { method: "GET", path: "/v1/shops/{shop}/storefront/settings", handler: (c) => storefrontSettings(c.dev, shopOf(c)) },
  { method: "GET", path: "/v1/shops/{shop}/storefront/slug/check?slug={slug}", handler: checkSlug },
  { method: "PATCH", path: "/v1/shops/{shop}/storefront/identity", handler: patchIdentity },
  { method: "PATCH", path: "/v1/shops/{shop}/storefront/profile", handler: patchProfile },
  { method: "POST", path: "/v1/shops/{shop}/storefront/publish", handler: publish },
  { method: "POST", path: "/v1/shops/{shop}/storefront/unpublish", handler: unpublish },
  { method: "PATCH", path: "/v1/shops/{shop}/locations/{location}/visibility", handler: locationVisibility },
];
