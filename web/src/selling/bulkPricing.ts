// Price tiers of an item: the unit, packs and measurements it sells in, and which one a quantity
// buys at. Pure.

/** One `item_pricing` row as the cart holds it; `selling_price` is the price of one whole pack. */
export interface PricingTier {
  id: string;
  multiplier: number;
  selling_price: number;
  cost: number;
  name: string;
  is_base: boolean | number;
}

/** Units in a pack; a pack of 0 (or a broken value) is taken as a single unit, never divided by. */
function packSize(tier: PricingTier): number {
  return tier.multiplier > 0 ? tier.multiplier : 1;
}

/** Packs are priced per unit rounded up to the next 10: a pack of 6 at 1,000 sells its units at 170. */
export function roundUnitPrice(x: number): number {
  if (!Number.isFinite(x) || x <= 0) return 0;
  // Cut binary residue first so that an exact multiple (30.000000000000004) stays where it is.
  return 10 * Math.ceil(Number((x / 10).toPrecision(15)));
}

function getBaseTier(tiers: readonly PricingTier[]): PricingTier | undefined {
  return tiers.find((t) => Boolean(t.is_base));
}

function getBaseTierPrice(tiers: readonly PricingTier[]): number {
  const tier = getBaseTier(tiers) ?? tiers[0];
  return tier ? tier.selling_price / packSize(tier) : 0;
}

/** The biggest pack the quantity fills; the base tier when it fills none. On equal packs the base wins. */
function getActiveTier(quantity: number, tiers: readonly PricingTier[]): PricingTier | undefined {
  if (tiers.length === 0) return undefined;
  let best: PricingTier | undefined;
  for (const tier of tiers) {
    const size = packSize(tier);
    if (size > quantity) continue;
    if (!best || size > packSize(best) || (size === packSize(best) && tier.is_base && !best.is_base)) best = tier;
  }
  return best ?? getBaseTier(tiers);
}

function getEffectiveUnitPrice(quantity: number, tiers: readonly PricingTier[]): number {
  const tier = getActiveTier(quantity, tiers);
  if (!tier) return getBaseTierPrice(tiers);
  const unit = tier.selling_price / packSize(tier);
  return tier.is_base || packSize(tier) <= 1 ? unit : roundUnitPrice(unit);
}

/** The smallest pack above the quantity: what buying a little more would unlock. */
function getNextTier(quantity: number, tiers: readonly PricingTier[]): PricingTier | undefined {
  let next: PricingTier | undefined;
  for (const tier of tiers) {
    if (packSize(tier) > quantity && (!next || packSize(tier) < packSize(next))) next = tier;
  }
  return next;
}

function hasBulkPricing(tiers: readonly PricingTier[] | null | undefined): boolean {
  return (tiers?.length ?? 0) > 1;
}

export const BulkPricingHelpers = {
  getBaseTier,
  getBaseTierPrice,
  getActiveTier,
  getEffectiveUnitPrice,
  getNextTier,
  hasBulkPricing,
  packSize,
};
