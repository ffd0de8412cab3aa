// What the double keeps of each shop's online store: its profile, banners and store categories, in
// memory per shop until the control API's reset. The shop's name, description, phone and logo and the
// locations' visibility are shop rows in the store, so tills hear of them through the change feed.
// Readiness is worked out from all of it on every read, by the same eight checks the screen shows.

import { ApiFail } from "../http.js";
import type { DevServer } from "../server.js";
import type { Row } from "../store.js";
import { isPartner } from "./startup.js";
import { keepPerServer } from "../keep.js";

export interface StorefrontBanner {
  id: string;
  is_active: boolean;
  sort_order: number;
  banner_type: string;
  banner_key: string;
  banner_mime: string;
  label: string | null;
}

export interface StorefrontProfile {
  slug: string | null;
  tagline: string | null;
  whatsapp_number: string | null;
  instagram_handle: string | null;
  facebook_handle: string | null;
  x_handle: string | null;
  tiktok_handle: string | null;
  product_sort_order: string;
  shop_category_id: string | null;
  is_public: boolean;
}

export interface StoreCategory {
  category_id: string;
  position: number;
}

export interface StorefrontShop {
  profile: StorefrontProfile;
  banners: StorefrontBanner[];
  categories: StoreCategory[];
  /** Days before expiry that units stop selling online; null follows the marketplace's default. */
  expiryDays: number | null;
  /** A product's own expiry cut-off by item id. */
  itemExpiry: Map<string, number>;
}

export const MAX_STORE_CATEGORIES = 10;
export const MIN_STORE_CATEGORIES = 3;
export const MIN_PRODUCTS_PER_CATEGORY = 3;

/** The business categories a shop picks from. */
export const SHOP_CATEGORIES: ReadonlyArray<{ id: string; name: string }> = [
  { id: "groceries", name: "Groceries" },
  { id: "pharmacy", name: "Pharmacy" },
  { id: "fashion", name: "Fashion" },
  { id: "electronics", name: "Electronics" },
  { id: "beauty", name: "Beauty and personal care" },
  { id: "home", name: "Home and household" },
];

export const PRODUCT_SORT_ORDERS = ["newest", "price_asc", "price_desc", "top_selling", "alphabetical", "discounted_first"];

/** Links no shop may take: the marketplace's own pages. */
export const RESERVED_SLUGS: ReadonlySet<string> = new Set(["admin", "api", "brenvik", "help", "shop", "store", "support", "www"]);

const books = new WeakMap<DevServer, Map<string, StorefrontShop>>();
keepPerServer("storefront", books);

export function storefrontOf(dev: DevServer, shopId: string): StorefrontShop {
  let b = books.get(dev);
  if (!b) books.set(dev, (b = new Map()));
  let s = b.get(shopId);
  if (!s) {
    s = {
      profile: {
        slug: null, tagline: null, whatsapp_number: null, instagram_handle: null, facebook_handle: null, x_handle: null,
        tiktok_handle: null, product_sort_order: "newest", shop_category_id: null, is_public: false,
      },
      banners: [],
      categories: [],
      expiryDays: null,
      itemExpiry: new Map(),
    };
    b.set(shopId, s);
  }
  return s;
}

export function resetStorefront(dev: DevServer): void {
  books.delete(dev);
}

/** The shop whose store already uses `slug`, other than `shopId`; null when it is free. */
export function slugHolder(dev: DevServer, slug: string, shopId: string): string | null {
  if (RESERVED_SLUGS.has(slug)) return "(reserved)";
  for (const [id, s] of books.get(dev) ?? []) if (id !== shopId && s.profile.slug === slug) return id;
  return null;
}

/**
 * Puts `list` in the order of `ids` (a list of ids from the body): listed entries first, in that
 * order; any left out keep their order after them; the order key is renumbered from 0.
 */
export function reorderByIds<T>(list: T[], body: Record<string, unknown>, idOf: (x: T) => string, order: { get(x: T): number; set(x: T, n: number): void }): void {
  const ids = body.ids;
  if (!Array.isArray(ids) || !ids.every((x) => typeof x === "string")) throw new ApiFail(400, "bad_request", "ids must be a list of ids");
  const rank = (x: T) => (ids.includes(idOf(x)) ? ids.indexOf(idOf(x)) : ids.length + order.get(x));
  list.sort((a, b) => rank(a) - rank(b)).forEach((x, i) => order.set(x, i));
}

const live = (r: Row) => r.deleted_at == null;
const blank = (v: unknown) => typeof v !== "string" || v.trim() === "";

/** The live, non-archived locations of a shop. */
export function locationsOf(dev: DevServer, shopId: string): Row[] {
  return dev.store
    .allRows("shop_locations")
    .filter((l) => live(l) && l.shop_id === shopId && Number(l.is_archived ?? 0) !== 1)
    .sort((a, b) => Number(b.is_default ?? 0) - Number(a.is_default ?? 0) || String(a.name ?? "").localeCompare(String(b.name ?? "")));
}

/** Live products of each category of the shop, by category id. */
export function productCounts(dev: DevServer, shopId: string): Map<string, number> {
  const items = new Set(dev.store.allRows("inventory").filter((i) => live(i) && i.shop_id === shopId).map((i) => i.id));
  const counts = new Map<string, number>();
  for (const l of dev.store.allRows("item_category_lists")) {
    if (!live(l) || l.shop_id !== shopId || !items.has(l.item_id)) continue;
    const k = String(l.category_id);
    counts.set(k, (counts.get(k) ?? 0) + 1);
  }
  return counts;
}

/** The store's categories in order, with their names and product counts; deleted categories drop out. */
export function storeCategoriesOf(dev: DevServer, shopId: string) {
  const names = new Map(dev.store.allRows("item_categories").filter((c) => live(c) && c.shop_id === shopId).map((c) => [String(c.id), String(c.name ?? "")]));
  const counts = productCounts(dev, shopId);
  return [...storefrontOf(dev, shopId).categories]
    .filter((c) => names.has(c.category_id))
    .sort((a, b) => a.position - b.position)
    .map((c) => ({ category_id: c.category_id, category_name: names.get(c.category_id)!, position: c.position, product_count: counts.get(c.category_id) ?? 0 }));
}

/** The eight readiness checks, in the order the screen lists them. */
export function readinessOf(dev: DevServer, shopId: string): Array<{ key: string; met: boolean }> {
  const shop = dev.store.getRow("shops", shopId) ?? {};
  const s = storefrontOf(dev, shopId);
  const cats = storeCategoriesOf(dev, shopId);
  return [
    { key: "shop_name", met: !blank(shop.name) },
    { key: "logo", met: !blank(shop.logo_key) },
    { key: "banner", met: s.banners.some((b) => b.is_active) },
    { key: "tagline", met: !blank(s.profile.tagline) },
    { key: "whatsapp", met: !blank(s.profile.whatsapp_number) },
    { key: "categories", met: cats.length >= MIN_STORE_CATEGORIES },
    { key: "category_products", met: cats.length > 0 && cats.every((c) => c.product_count >= MIN_PRODUCTS_PER_CATEGORY) },
    { key: "location_public", met: locationsOf(dev, shopId).some((l) => Number(l.is_public ?? 0) === 1) },
  ];
}

/** Everything the storefront screen reads, as the settings call answers it. */
export function storefrontSettings(dev: DevServer, shopId: string) {
  const shop = dev.store.getRow("shops", shopId) ?? {};
  const s = storefrontOf(dev, shopId);
  const partner = isPartner(dev, shopId);
  return {
    shop: { name: shop.name ?? null, description: shop.description ?? null, phone: shop.phone ?? null, logo_key: shop.logo_key ?? null, public_id: shop.public_id ?? shopId },
    profile: { ...s.profile },
    banners: [...s.banners].sort((a, b) => a.sort_order - b.sort_order),
    categories: storeCategoriesOf(dev, shopId),
    locations: locationsOf(dev, shopId).map((l) => ({ id: l.id, name: l.name ?? null, is_public: Number(l.is_public ?? 0) === 1 })),
    readiness: readinessOf(dev, shopId),
    partner: { accepted_at: partner ? "2026-01-05T09:00:00.000Z" : null, revoked_at: null },
    application: { exists: partner, submitted: partner, eligible: true },
    payout: { commission_rate: null, payout_every_days: 7, release_hours: 48 },
    shop_categories: SHOP_CATEGORIES,
  };
}
