// What the till reads once it opens: the payment methods the person may take money with and the
// shop's receipt details; and the cart's totals as every panel shows them. Page thread only.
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
}

export function cartTotalsOf(lines: readonly CartLine[], shop: ShopFacts | null, discount: SaleDiscount | null): SaleTotals {
  return cartTotals(lines, { globalTaxMode: shopTaxMode(shop?.settings?.tax_mode as string | null | undefined), discount });
}

export function useTillFacts(shopId: string | null, userId: string | null): TillFacts {
  const [facts, setFacts] = useState<TillFacts>({ shop: null, methods: [] });
  useEffect(() => {
    if (!shopId || !userId) return;
    let live = true;
    Promise.all([CheckoutRepo.shop(shopId), CheckoutRepo.methods(shopId, userId)])
      .then(([shop, methods]) => live && setFacts({ shop, methods }))
      .catch(() => live && showToast("Couldn't read products on this device", "error"));
    return () => {
      live = false;
    };
  }, [shopId, userId]);
  return facts;
}
