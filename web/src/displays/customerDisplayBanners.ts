// The shop's storefront banners as slides, with the last good list kept per shop so that an offline
// start still shows them. Videos and animated pictures are left out: the display shows still images.
import { ApiClient } from "../api/client";
import { ApiError } from "../api/errors";
import { log } from "../log";
import { localKeyValue, type KeyValue } from "../staff/webStorage";
import { CUSTOMER_DISPLAY_BANNERS_KEY, type ShopBanner } from "./customerDisplayTypes";

interface StorefrontBanner {
  id?: unknown;
  is_active?: unknown;
  sort_order?: unknown;
  banner_type?: unknown;
  banner_key?: unknown;
  banner_mime?: unknown;
  label?: unknown;
}

export function bannersOf(settings: unknown): ShopBanner[] {
  const raw = (settings as { banners?: unknown } | null)?.banners;
  const list = Array.isArray(raw) ? (raw as StorefrontBanner[]) : [];
  return list
    .filter((b) => (b.is_active === true || b.is_active === 1) && b.banner_type !== "video" && b.banner_mime !== "image/gif" && typeof b.banner_key === "string" && b.banner_key !== "")
    .sort((a, b) => Number(a.sort_order ?? 0) - Number(b.sort_order ?? 0))
    .map((b) => {
      const label = typeof b.label === "string" ? b.label.trim() : "";
      return { id: String(b.id), key: String(b.banner_key), label: label === "" ? null : label };
    });
}

function cached(shopId: string, kv: KeyValue): ShopBanner[] {
  try {
    const list: unknown = JSON.parse(kv.getItem(CUSTOMER_DISPLAY_BANNERS_KEY(shopId)) ?? "[]");
    return Array.isArray(list) ? (list as ShopBanner[]) : [];
  } catch {
    return [];
  }
}

export const CustomerDisplayBannersRepo = {
  async load(shopId: string, kv: KeyValue = localKeyValue, get: (path: string) => Promise<unknown> = (p) => ApiClient.request(p)): Promise<ShopBanner[]> {
    try {
      const banners = bannersOf(await get(`/v1/shops/${encodeURIComponent(shopId)}/storefront/settings`));
      kv.setItem(CUSTOMER_DISPLAY_BANNERS_KEY(shopId), JSON.stringify(banners));
      return banners;
    } catch (e) {
      // No storefront right is an answer, not a fault.
      if (!ApiError.hasStatus(e, 403)) log.error("CustomerDisplayBannersRepo.load", e);
      return cached(shopId, kv);
    }
  },
};
