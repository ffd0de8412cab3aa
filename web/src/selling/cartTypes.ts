// The till's product rows and cart lines, as the product list reads them and the cart holds them.
import type { PricingTier } from "./bulkPricing";
import type { TaxMode } from "./taxAndTotals";

export type CartKind = "SALES" | "PURCHASES" | "TRANSFERS";

export type { PricingTier } from "./bulkPricing";
export type { TaxMode } from "./taxAndTotals";

/** A row of the till's product list: an item, or a variant in the variant list. */
export interface SelectorItem {
  id: string;
  name: string;
  price: number;
  cost: number;
  priceMin: number | null;
  priceMax: number | null;
  sku: string | null;
  hasVariants: boolean;
  qty: number;
  taxRate: number;
  taxMode: TaxMode;
  img_path: string | null;
  img_blurhash: string | null;
  categoryId: string | null;
  stockAlert: number;
  hasOtherPrices: boolean;
  pricingTiers: PricingTier[];
  discountType: string | null;
  discountValue: number | null;
  discountEndsAt: string | null;
  dealBuyQty: number | null;
  dealFreeQty: number | null;
  /** Variant rows only. */
  productId?: string;
  productName?: string;
  variantType?: string;
}

export interface CartLine {
  id: string;
  type: "product" | "variant";
  productId: string;
  name: string;
  productName: string;
  price: number;
  cost: number;
  basePrice: number;
  baseCost: number;
  sku: string | null;
  availableQty: number;
  selectedQty: number;
  freeQty: number;
  lineNote: string | null;
  taxRate: number;
  taxMode: TaxMode;
  hasOtherPrices: boolean;
  pricingTiers: PricingTier[];
  discountType: string | null;
  discountValue: number | null;
  dealBuyQty: number | null;
  dealFreeQty: number | null;
  selectedPricingId: string | null;
  selectedPricingName: string | null;
  /** Set only while a pack tier (more than one unit) is in force. */
  selectedPriceMultiplier?: number | null;
  selectedBulkPrice?: number | null;
}
