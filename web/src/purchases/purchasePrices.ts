// A product's prices changed while it is being bought: its single-item cost and price, and its pack
// prices. Each change is a price update on the server, whose answer is kept in the local price cache
// so that the till sells at the new price at once. Page thread only; stateless.
import { readAmount, typedValue } from "../ui/typedNumbers";
import { AppError } from "../api/errors";
import { PricingApi, readTier } from "../pricing/pricingApi";
import { PricingLocalCache } from "../pricing/pricingLocalCache";
import type { PriceTier } from "../pricing/priceTierRules";

export const NO_BASE_PRICE_TEXT = "This item has no single-item price to update";
export const NO_PACK_PRICES_TEXT = "No measurement pricing found for this product.";
export const PACKS_SAVED_TEXT = "Pack prices updated";

export interface PriceKey {
  shopId: string;
  itemId: string;
  optionId: string | null;
}

async function tiersOf(k: PriceKey): Promise<PriceTier[]> {
  const local = await PricingLocalCache.tiers(k.shopId, k.itemId, k.optionId).catch(() => []);
  return local.length > 0 ? local : PricingApi.tiers(k.shopId, k.itemId, k.optionId);
}

async function sendUpdate(k: PriceKey, tierId: string, body: { selling_price: number; cost_price: number; multiplier?: number }): Promise<void> {
  const saved = readTier(await PricingApi.update(k.shopId, k.itemId, tierId, body));
  if (saved) await PricingLocalCache.put(k.shopId, saved);
}

export const PurchasePrices = {
  /** The pack tiers (every tier but the base) and the base, for the "Measurement prices" sheet. */
  async packs(k: PriceKey): Promise<{ base: PriceTier | null; packs: PriceTier[] }> {
    const tiers = await tiersOf(k);
    return { base: tiers.find((t) => t.isBase) ?? null, packs: tiers.filter((t) => !t.isBase) };
  },

  /** Sends the base tier's new cost and price (either kept when unchanged); the base row is looked up. */
  async saveBase(k: PriceKey, change: { cost?: number; price?: number }): Promise<void> {
    if (change.cost === undefined && change.price === undefined) return;
    const base = (await tiersOf(k)).find((t) => t.isBase);
    if (!base) throw new AppError(NO_BASE_PRICE_TEXT, "NOT_FOUND");
    await sendUpdate(k, base.id, { selling_price: change.price ?? base.sellingPrice, cost_price: change.cost ?? base.costPrice });
  },

  /** Sends each pack whose typed cost and price read as numbers, one after another, its multiplier kept. */
  async savePacks(k: PriceKey, packs: readonly { id: string; multiplier: number; cost: string; price: string }[]): Promise<number> {
    let sent = 0;
    for (const p of packs) {
      const cost = typedValue(readAmount(p.cost, { marks: "₦" }));
      const price = typedValue(readAmount(p.price, { marks: "₦" }));
      if (cost === null || price === null) continue;
      await sendUpdate(k, p.id, { selling_price: price, cost_price: cost, multiplier: p.multiplier });
      sent++;
    }
    return sent;
  },
};
