// The server's price tiers and measurements. Page thread only; nothing kept. Failures reject with the
// client's own errors (an ApiError carries the status), which the checked flows tell apart.
import { ApiClient } from "../api/client";
import type { PriceTier } from "./priceTierRules";

export interface Measurement {
  id: string;
  name: string;
  isSystem: boolean;
}

const enc = encodeURIComponent;
const pricingPath = (shopId: string, itemId: string) => `/v1/shops/${enc(shopId)}/inventory/products/${enc(itemId)}/pricing`;

const num = (v: unknown, fallback = 0): number => {
  const n = typeof v === "number" ? v : typeof v === "string" && v.trim() !== "" ? Number(v) : NaN;
  return Number.isFinite(n) ? n : fallback;
};
const str = (v: unknown): string => (typeof v === "string" ? v : "");
const strOrNull = (v: unknown): string | null => (typeof v === "string" && v !== "" ? v : null);

/** A server or local `item_pricing` row as the screens read it; null without an id. */
export function readTier(v: unknown): PriceTier | null {
  if (typeof v !== "object" || v === null) return null;
  const r = v as Record<string, unknown>;
  if (typeof r.id !== "string" || r.id === "") return null;
  return {
    id: r.id,
    itemId: str(r.item_id),
    optionId: strOrNull(r.option_id),
    measurementId: strOrNull(r.measurement_id),
    measurementName: str(r.measurement_name),
    multiplier: num(r.multiplier, 1),
    costPrice: num(r.cost_price),
    sellingPrice: num(r.selling_price),
    isBase: r.is_base === true || num(r.is_base) === 1,
  };
}

/** Base first, then by pack size. */
export function orderTiers(tiers: PriceTier[]): PriceTier[] {
  return tiers.sort((a, b) => Number(b.isBase) - Number(a.isBase) || a.multiplier - b.multiplier || a.id.localeCompare(b.id));
}

function listOf(answer: unknown): unknown[] {
  if (Array.isArray(answer)) return answer;
  const data = typeof answer === "object" && answer !== null ? (answer as { data?: unknown }).data : undefined;
  return Array.isArray(data) ? data : [];
}

export interface TierCreateBody {
  option_id: string | null;
  measurement_id: string;
  multiplier: number;
  cost_price: number;
  selling_price: number;
}

export interface TierUpdateBody {
  selling_price: number;
  cost_price?: number;
  multiplier?: number;
}

export const PricingApi = {
  /** The live tiers of the product, or of exactly that variant. */
  async tiers(shopId: string, itemId: string, optionId: string | null): Promise<PriceTier[]> {
    const query = optionId ? `?option_id=${enc(optionId)}` : "";
    const answer = await ApiClient.request<unknown>(pricingPath(shopId, itemId) + query);
    const tiers = listOf(answer)
      .map(readTier)
      .filter((t): t is PriceTier => t !== null && t.optionId === optionId);
    return orderTiers(tiers);
  },
  /** The server's answer to a write, which names the tier by its `id`. */
  create: (shopId: string, itemId: string, body: TierCreateBody) =>
    ApiClient.request<unknown>(pricingPath(shopId, itemId), { method: "POST", body }),
  update: (shopId: string, itemId: string, tierId: string, body: TierUpdateBody) =>
    ApiClient.request<unknown>(`${pricingPath(shopId, itemId)}/${enc(tierId)}`, { method: "PATCH", body }),
  remove: (shopId: string, itemId: string, tierId: string) =>
    ApiClient.request<unknown>(`${pricingPath(shopId, itemId)}/${enc(tierId)}`, { method: "DELETE" }),
  async measurements(shopId: string): Promise<Measurement[]> {
    const answer = await ApiClient.request<unknown>(`/v1/shops/${enc(shopId)}/inventory/measurements`);
    return listOf(answer).flatMap((v) => {
      const m = typeof v === "object" && v !== null ? (v as Record<string, unknown>) : {};
      if (typeof m.id !== "string" || m.id === "") return [];
      return [{ id: m.id, name: str(m.name), isSystem: m.is_system === true || num(m.is_system) === 1 }];
    });
  },
};
