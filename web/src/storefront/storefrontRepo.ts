// The online store on the server: nothing of it is kept in the shop database. `StorefrontRemoteRepo`
// reads and changes the store, `StorefrontAssetsRemoteRepo` records banners, `OnlineExpiryRemoteRepo`
// the expiry cut-offs. Every call names the shop as one path segment.
import { ApiClient } from "../api/client";
import { AppError } from "../api/errors";
import type { StoreCategory, StorefrontBanner, StorefrontSettings } from "./storefrontRules";

const shop = (shopId: string) => `/v1/shops/${encodeURIComponent(shopId)}`;
const store = (shopId: string) => `${shop(shopId)}/storefront`;

export const STOREFRONT_NOT_READY_TEXT = "Your store isn't ready to go live yet.";

type Json = Record<string, unknown>;

const list = <T>(v: unknown): T[] => (Array.isArray(v) ? (v as T[]) : []);
const obj = (v: unknown): Json => (typeof v === "object" && v !== null && !Array.isArray(v) ? (v as Json) : {});
const str = (v: unknown): string | null => (typeof v === "string" ? v : null);
const num = (v: unknown): number | null => (typeof v === "number" && Number.isFinite(v) ? v : null);

/** The settings as the screen uses them, with every part present even when the server left it out. */
export function settingsOf(body: unknown): StorefrontSettings {
  const b = obj(body);
  const shopInfo = obj(b.shop);
  const p = obj(b.profile);
  const partner = b.partner == null ? null : obj(b.partner);
  const app = b.application == null ? null : obj(b.application);
  const payout = b.payout == null ? null : obj(b.payout);
  return {
    shop: { name: str(shopInfo.name), description: str(shopInfo.description), phone: str(shopInfo.phone), logo_key: str(shopInfo.logo_key), public_id: str(shopInfo.public_id) },
    profile: {
      slug: str(p.slug), tagline: str(p.tagline), whatsapp_number: str(p.whatsapp_number), instagram_handle: str(p.instagram_handle),
      facebook_handle: str(p.facebook_handle), x_handle: str(p.x_handle), tiktok_handle: str(p.tiktok_handle),
      product_sort_order: str(p.product_sort_order), shop_category_id: str(p.shop_category_id), is_public: p.is_public === true,
    },
    banners: list<StorefrontBanner>(b.banners).sort((x, y) => x.sort_order - y.sort_order),
    categories: list<StoreCategory>(b.categories).map((c) => ({ ...c, product_count: num(c.product_count) ?? 0 })).sort((x, y) => x.position - y.position),
    locations: list<Json>(b.locations).map((l) => ({ id: String(l.id), name: str(l.name), is_public: l.is_public === true || l.is_public === 1 })),
    readiness: list<Json>(b.readiness).map((r) => ({ key: String(r.key), met: r.met === true })),
    partner: partner ? { accepted_at: str(partner.accepted_at), revoked_at: str(partner.revoked_at) } : null,
    application: app ? { exists: app.exists === true, submitted: app.submitted === true, eligible: app.eligible === true } : null,
    payout: payout ? { commission_rate: num(payout.commission_rate), payout_every_days: num(payout.payout_every_days), release_hours: num(payout.release_hours) } : null,
    shop_categories: list<Json>(b.shop_categories).map((c) => ({ id: String(c.id), name: String(c.name ?? "") })),
  };
}

export interface CategoryCandidate {
  id: string;
  name: string;
  item_count: number;
}

export const StorefrontRemoteRepo = {
  async settings(shopId: string): Promise<StorefrontSettings> {
    return settingsOf(await ApiClient.request(`${store(shopId)}/settings`));
  },

  /** Whether the formatted link is free for this shop. */
  async slugAvailable(shopId: string, slug: string): Promise<boolean> {
    const a = obj(await ApiClient.request(`${store(shopId)}/slug/check?slug=${encodeURIComponent(slug)}`));
    return a.available === true;
  },

  async saveIdentity(shopId: string, identity: Json): Promise<void> {
    await ApiClient.request(`${store(shopId)}/identity`, { method: "PATCH", body: identity });
  },

  async saveProfile(shopId: string, profile: Json): Promise<void> {
    await ApiClient.request(`${store(shopId)}/profile`, { method: "PATCH", body: profile });
  },

  async setLocationPublic(shopId: string, locationId: string, isPublic: boolean): Promise<void> {
    await ApiClient.request(`${shop(shopId)}/locations/${encodeURIComponent(locationId)}/visibility`, { method: "PATCH", body: { is_public: isPublic } });
  },

  async addCategory(shopId: string, categoryId: string, position: number): Promise<void> {
    await ApiClient.request(`${store(shopId)}/categories`, { method: "POST", body: { category_id: categoryId, position } });
  },

  async removeCategory(shopId: string, categoryId: string): Promise<void> {
    await ApiClient.request(`${store(shopId)}/categories/${encodeURIComponent(categoryId)}`, { method: "DELETE" });
  },

  async reorderCategories(shopId: string, ids: string[]): Promise<void> {
    await ApiClient.request(`${store(shopId)}/categories/reorder`, { method: "PATCH", body: { ids } });
  },

  /** The shop's product categories with their product counts. */
  async categoryCandidates(shopId: string): Promise<CategoryCandidate[]> {
    return list<Json>(await ApiClient.request(`${shop(shopId)}/inventory/categories`)).map((c) => ({
      id: String(c.id), name: String(c.name ?? ""), item_count: num(c.item_count) ?? 0,
    }));
  },

  /** Goes live; a refusal is raised with the server's reason (`STOREFRONT_NOT_READY`). */
  async publish(shopId: string): Promise<void> {
    const a = obj(await ApiClient.request(`${store(shopId)}/publish`, { method: "POST", body: {} }));
    if (a.success !== true) throw new AppError(str(a.error)?.trim() || STOREFRONT_NOT_READY_TEXT, "STOREFRONT_NOT_READY");
  },

  async unpublish(shopId: string): Promise<void> {
    await ApiClient.request(`${store(shopId)}/unpublish`, { method: "POST", body: {} });
  },
};

export const StorefrontAssetsRemoteRepo = {
  async addBanner(shopId: string, b: { key: string; sha256: string; label?: string | null }): Promise<StorefrontBanner> {
    return (await ApiClient.request(`${store(shopId)}/banners`, {
      method: "POST",
      body: { shopId, bannerKey: b.key, bannerSha256: b.sha256, bannerType: "image", bannerMime: "image/webp", label: b.label ?? null },
    })) as StorefrontBanner;
  },

  async setBannerActive(shopId: string, bannerId: string, active: boolean): Promise<void> {
    await ApiClient.request(`${store(shopId)}/banners/${encodeURIComponent(bannerId)}/active`, { method: "PATCH", body: { is_active: active } });
  },

  async reorderBanners(shopId: string, ids: string[]): Promise<void> {
    await ApiClient.request(`${store(shopId)}/banners/reorder`, { method: "PATCH", body: { ids } });
  },

  async removeBanner(shopId: string, bannerId: string): Promise<void> {
    await ApiClient.request(`${store(shopId)}/banners/${encodeURIComponent(bannerId)}`, { method: "DELETE" });
  },
};

export interface ShopExpiry {
  /** The shop's own cut-off; null follows the default. */
  days: number | null;
  defaultDays: number;
  enabled: boolean;
}

export interface ProductExpiry {
  days: number | null;
  shopDays: number;
  enabled: boolean;
}

export const OnlineExpiryRemoteRepo = {
  async shop(shopId: string): Promise<ShopExpiry> {
    const a = obj(await ApiClient.request(`${shop(shopId)}/marketplace-settings`));
    return { days: num(a.expiry_days), defaultDays: num(a.expiry_default) ?? 0, enabled: a.expiry_enabled === true };
  },

  async setShop(shopId: string, days: number | null): Promise<void> {
    await ApiClient.request(`${shop(shopId)}/marketplace-settings`, { method: "PUT", body: { expiry_days: days } });
  },

  async product(shopId: string, itemId: string): Promise<ProductExpiry> {
    const a = obj(await ApiClient.request(`${shop(shopId)}/items/${encodeURIComponent(itemId)}/online-expiry`));
    return { days: num(a.days), shopDays: num(a.shop_days) ?? 0, enabled: a.enabled === true };
  },

  async setProduct(shopId: string, itemId: string, days: number | null): Promise<void> {
    await ApiClient.request(`${shop(shopId)}/items/${encodeURIComponent(itemId)}/online-expiry`, { method: "PUT", body: { days } });
  },
};
