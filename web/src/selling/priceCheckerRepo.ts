// The price checker's server calls: a code's prices, the idle screen's promotions, the kiosk's settings.
import { ApiClient } from "../api/client";
import { ApiError } from "../api/errors";
import type { PriceCheckItem } from "./priceCheckerRules";

const shopPath = (shopId: string) => `/v1/shops/${encodeURIComponent(shopId)}`;

export interface PriceCheckPromo {
  name: string;
  banner_key: string | null;
  ends_at: string | null;
  offer: { type: string; value: number } | null;
  items: Array<{ name: string; img_path: string | null; price: number; old_price: number | null; has_variants: boolean }>;
}

export interface PriceCheckScreen {
  theme: unknown;
  promos: PriceCheckPromo[];
}

function itemOf(v: unknown): PriceCheckItem {
  const o = (v ?? {}) as Record<string, unknown>;
  const prices = Array.isArray(o.prices) ? o.prices : [];
  const offer = o.offer as { type?: unknown; value?: unknown } | null | undefined;
  return {
    name: String(o.name ?? ""),
    img_path: typeof o.img_path === "string" ? o.img_path : null,
    prices: prices.map((p: Record<string, unknown>) => ({
      name: String(p?.name ?? ""), price: Number(p?.price ?? 0), sale_price: p?.sale_price == null ? null : Number(p.sale_price),
    })),
    offer: offer && typeof offer.type === "string" ? { type: offer.type, value: Number(offer.value) } : null,
  };
}

export const PriceCheckRemoteRepo = {
  /** A code's item; null when no item has it, "shared" when several do. Other failures throw. */
  async lookup(shopId: string, code: string): Promise<PriceCheckItem | null | "shared"> {
    try {
      return itemOf(await ApiClient.request(`${shopPath(shopId)}/price-check?code=${encodeURIComponent(code)}`));
    } catch (e) {
      if (ApiError.hasStatus(e, 404)) return null;
      if (ApiError.codeOf(e) === "barcode_shared") return "shared";
      throw e;
    }
  },
};

export const PriceCheckScreenRemoteRepo = {
  async get(shopId: string): Promise<PriceCheckScreen> {
    const body = (await ApiClient.request(`${shopPath(shopId)}/price-check/screen`)) as { theme?: unknown; promos?: unknown } | null;
    return { theme: body?.theme ?? null, promos: Array.isArray(body?.promos) ? (body.promos as PriceCheckPromo[]) : [] };
  },
};

export const PriceCheckerSettingsRemoteRepo = {
  get: (shopId: string): Promise<Record<string, unknown>> =>
    ApiClient.request(`${shopPath(shopId)}/settings/price-checker`) as Promise<Record<string, unknown>>,
  update: (shopId: string, settings: Record<string, unknown>): Promise<Record<string, unknown>> =>
    ApiClient.request(`${shopPath(shopId)}/settings/price-checker`, { method: "PUT", body: settings }) as Promise<Record<string, unknown>>,
};
