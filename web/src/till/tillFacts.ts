// What the till reads once it opens: the payment methods the person may take money with, their name
// and the shop's receipt details; and the cart's totals as every panel shows them. Page thread only.
import { useEffect, useState } from "react";
import { showToast } from "../ui/toast";
import { cartTotals } from "../selling/cartTotals";
import type { SaleDiscount } from "../selling/cartDiscount";
import type { CartLine } from "../selling/cartTypes";
import type { PayMethod } from "../selling/checkoutPay";
import { CheckoutRepo } from "../selling/checkoutRepo";
import type { ShopFacts } from "../selling/checkoutSale";
import { shopTaxMode, type SaleTotals } from "../selling/taxAndTotals";

export interface TillFacts {
  shop: ShopFacts | null;
  methods: PayMethod[];
  /** The seller's full name from this device's people list; null when it has none. */
  sellerName: string | null;
}

export function cartTotalsOf(lines: readonly CartLine[], shop: ShopFacts | null, discount: SaleDiscount | null): SaleTotals {
  return cartTotals(lines, { globalTaxMode: shopTaxMode(shop?.settings?.tax_mode as string | null | undefined), discount });
}

export function useTillFacts(shopId: string | null, userId: string | null): TillFacts {
  const [facts, setFacts] = useState<TillFacts>({ shop: null, methods: [], sellerName: null });
  useEffect(() => {
    if (!shopId || !userId) return;
    let live = true;
    // A name that cannot be read only leaves the receipt's "Cashier" row to the name the till knows.
    const sellerName = CheckoutRepo.sellerName(userId).catch(() => null);
    Promise.all([CheckoutRepo.shop(shopId), CheckoutRepo.methods(shopId, userId), sellerName])
      .then(([shop, methods, sellerName]) => live && setFacts({ shop, methods, sellerName }))
      .catch(() => live && showToast("Couldn't read products on this device", "error"));
    return () => {
      live = false;
    };
  }, [shopId, userId]);
  return facts;
}
