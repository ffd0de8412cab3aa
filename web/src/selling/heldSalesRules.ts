// Held sales: what a parked cart keeps, how its lines are checked against today's stock and prices,
// and which of them come back to the cart. Pure.
import { setLineQty } from "./cartLine";
import type { SaleDiscount } from "./cartDiscount";
import type { CartLine, PricingTier, SelectorItem, TaxMode } from "./cartTypes";

export const SUSPENDED_CARTS_MAX = 10;
export const SUSPENDED_CARTS_PREFIX = "suspended-carts:";

export const HELD_SALE_TEXTS = {
  hold: "Hold sale",
  empty: "Cart is empty — nothing to suspend",
  suspended: "Sale suspended",
  listTitle: "Held sales",
  listEmpty: "Hold a sale to finish it later",
  loadFailed: "Could not load cart details. Please try again.",
  nothingLeft: "No available items to resume in this cart",
  resumed: "Sale resumed",
} as const;

export type HeldItem = Omit<CartLine, "selectedQty" | "availableQty"> & { suspendedQty: number; availableQtyAtSuspension: number };

export interface HeldCustomer {
  id: string;
  name: string;
  [field: string]: unknown;
}

export interface SuspendedCart {
  id: string;
  suspendedAt: number;
  shopId: string;
  locationId: string | null;
  items: HeldItem[];
  discount: SaleDiscount | null;
  customer: HeldCustomer | null;
}

/** A held line checked against the row read now (absent: the item is gone). */
export interface VerifiedItem extends HeldItem {
  isUnavailable: boolean;
  qtyReduced: boolean;
  priceChanged: boolean;
  current: {
    qty: number;
    price: number;
    cost: number;
    tiers: PricingTier[];
    taxRate: number;
    taxMode: TaxMode;
    discountType: string | null;
    discountValue: number | null;
    dealBuyQty: number | null;
    dealFreeQty: number | null;
  } | null;
}

export interface VerifiedCart extends Omit<SuspendedCart, "items"> {
  items: VerifiedItem[];
  isStale: boolean;
}

export const heldSalesKey = (userId: string, shopId: string, locationId: string | null) =>
  `${SUSPENDED_CARTS_PREFIX}${userId}:${shopId}:${locationId ?? ""}`;

export const SuspendedCartRules = {
  toItem(line: CartLine): HeldItem {
    const { selectedQty, availableQty, ...rest } = line;
    return { ...rest, suspendedQty: selectedQty, availableQtyAtSuspension: availableQty };
  },

  build(
    lines: readonly CartLine[],
    discount: SaleDiscount | null,
    customer: HeldCustomer | null,
    place: { shopId: string; locationId: string | null },
    now = Date.now(),
    newId: () => string = () => crypto.randomUUID(),
  ): SuspendedCart {
    return { id: newId(), suspendedAt: now, ...place, items: lines.map(SuspendedCartRules.toItem), discount, customer };
  },

  /** The held lines as cart lines, as they were when held. */
  asLines(cart: Pick<SuspendedCart, "items">): CartLine[] {
    return cart.items.map(({ suspendedQty, availableQtyAtSuspension, ...rest }) => ({ ...rest, selectedQty: suspendedQty, availableQty: availableQtyAtSuspension }));
  },

  /** Newest first, one per id, at most ten. */
  upsert(list: readonly SuspendedCart[], cart: SuspendedCart): SuspendedCart[] {
    return [cart, ...list.filter((c) => c.id !== cart.id)].slice(0, SUSPENDED_CARTS_MAX);
  },

  verify(item: HeldItem, row: SelectorItem | undefined): VerifiedItem {
    if (!row) return { ...item, isUnavailable: true, qtyReduced: false, priceChanged: false, current: null };
    return {
      ...item,
      isUnavailable: false,
      qtyReduced: row.qty < item.suspendedQty,
      priceChanged: row.price !== item.basePrice,
      current: {
        qty: row.qty, price: row.price, cost: row.cost, tiers: row.pricingTiers ?? [], taxRate: row.taxRate, taxMode: row.taxMode,
        discountType: row.discountType, discountValue: row.discountValue, dealBuyQty: row.dealBuyQty, dealFreeQty: row.dealFreeQty,
      },
    };
  },

  isStale: (items: readonly VerifiedItem[]): boolean => items.some((i) => i.isUnavailable || i.qtyReduced || i.priceChanged),
};

export const SuspendedCartResume = {
  /** A checked line back as a cart line; null when it is gone or nothing of it is left. */
  toLine(item: VerifiedItem): CartLine | null {
    const now = item.current;
    if (item.isUnavailable || !now) return null;
    const qty = Math.min(item.suspendedQty, Math.max(0, Math.floor(now.qty)));
    if (qty <= 0) return null;
    const { suspendedQty: _q, availableQtyAtSuspension: _a, isUnavailable: _u, qtyReduced: _r, priceChanged: _p, current: _c, ...held } = item;
    const hadTier = item.selectedPricingId !== null;
    const keepsTier = now.tiers.length === 0 && !item.priceChanged && hadTier;
    const priced = keepsTier
      ? {}
      : { price: now.price, cost: now.cost, selectedPricingId: null, selectedPricingName: null, selectedPriceMultiplier: null, selectedBulkPrice: null };
    const line: CartLine = {
      ...held,
      ...priced,
      basePrice: now.price,
      baseCost: now.cost,
      availableQty: now.qty,
      selectedQty: qty,
      pricingTiers: now.tiers,
      taxRate: now.taxRate,
      taxMode: now.taxMode,
      discountType: now.discountType,
      discountValue: now.discountValue,
      dealBuyQty: now.dealBuyQty,
      dealFreeQty: now.dealFreeQty,
    };
    return setLineQty(line, qty, "SALES").line;
  },

  /** The lines that come back, and how many were left out. */
  resumable(items: readonly VerifiedItem[]): { lines: CartLine[]; skipped: number } {
    const lines = items.map(SuspendedCartResume.toLine).filter((l): l is CartLine => l !== null);
    return { lines, skipped: items.length - lines.length };
  },

  message(resumed: number, skipped: number): string {
    if (resumed === 0) return HELD_SALE_TEXTS.nothingLeft;
    if (skipped > 0) return `${skipped} ${skipped === 1 ? "item" : "items"} removed — no longer available`;
    return HELD_SALE_TEXTS.resumed;
  },
};
