// What the till reads once it opens: the payment methods the person may take money with, their name
// and the shop's receipt details; and the cart's totals as every panel shows them. Page thread only.
import { useEffect, useState } from "react";
import { showToast } from "../ui/toast";
import { cartTotals } from "../selling/cartTotals";
import type { SaleDiscount } from "../selling/cartDiscount";
import type { CartLine } from "../selling/cartTypes";
import type { CartState } from "../selling/cartStore";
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

const linesOfCart = new WeakMap<CartState, CartLine[]>();

/** The cart's lines in cart order: the same array for the same cart, so that what follows from them is worked out once. */
export function cartLinesOf(cart: CartState): CartLine[] {
  let lines = linesOfCart.get(cart);
  if (!lines) {
    lines = cart.selectedProductIds.map((id) => cart.selectedProductMap[id]!).filter(Boolean);
    linesOfCart.set(cart, lines);
  }
  return lines;
}

// The panel, the drawer button, the pay sheet and the displays all ask after each change of the cart.
let lastTotals: { lines: readonly CartLine[]; shop: ShopFacts | null; discount: SaleDiscount | null; totals: SaleTotals } | null = null;

export function cartTotalsOf(lines: readonly CartLine[], shop: ShopFacts | null, discount: SaleDiscount | null): SaleTotals {
  const was = lastTotals;
  if (was && was.lines === lines && was.shop === shop && was.discount === discount) return was.totals;
  const totals = cartTotals(lines, { globalTaxMode: shopTaxMode(shop?.settings?.tax_mode as string | null | undefined), discount });
  lastTotals = { lines, shop, discount, totals };
  return totals;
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
