// Where the snapshot's facts come from: the till's cart as its quantity boxes show it and product rows,
// its checkout state, the current shop, and what the till screen hands over (its payment methods and
// the shop's settings). Page thread only.
import { create } from "zustand";
import { useShopStore } from "../identity/shopStore";
import { useProductSelectorStore } from "../selling/cartStore";
import { useAddSalesUiStore } from "../selling/checkoutStore";
import { Helpers } from "../selling/money";
import { registerStoreReset } from "../state/resets";
import { TillQtyTyping } from "../till/tillQtyTyping";
import type { DisplayPayMethod, SnapshotInput } from "./customerDisplaySnapshot";
import { useCustomerDisplayStore } from "./customerDisplayStore";

export interface TillFacts {
  methods: readonly DisplayPayMethod[];
  /** The shop's settings row (its `tax_mode` decides the tax line). */
  settings: Record<string, unknown> | null;
}

const NO_TILL: TillFacts = { methods: [], settings: null };

/** Set by the till screen when its methods or the shop's settings are read; the host follows it. */
export const useCustomerDisplayTillStore = create<TillFacts>(() => NO_TILL);
registerStoreReset(() => useCustomerDisplayTillStore.setState(NO_TILL, true));

const str = (v: unknown) => (typeof v === "string" ? v : null);

export function snapshotInput(now: number = Date.now()): SnapshotInput {
  const sel = useProductSelectorStore.getState();
  const co = useAddSalesUiStore.getState();
  const shop = useShopStore.getState().shop;
  const till = useCustomerDisplayTillStore.getState();
  const d = useCustomerDisplayStore.getState();
  const cart = sel.carts.SALES;
  return {
    now,
    prefs: d.prefs,
    shop: { name: str(shop?.name) ?? "", logoKey: str(shop?.logo_key) || null },
    // As the till's quantity boxes show the lines, a quantity typed and not yet left included.
    cart: TillQtyTyping.shownLines(cart.selectedProductIds.flatMap((id) => (cart.selectedProductMap[id] ? [cart.selectedProductMap[id]!] : []))),
    products: sel.productsMap,
    variants: sel.variantsMap,
    discount: co.discount,
    taxSetting: str(till.settings?.tax_mode),
    payOpen: co.isPaymentOpen,
    payments: co.payments,
    method: till.methods.find((m) => m.id === co.selectedPaymentMethod) ?? null,
    cashText: co.cashTendered,
    later: co.allowIncompletePayment,
    customer: co.selectedCustomer,
    thanks: d.thanks,
    promos: d.promos,
    banners: d.banners,
    showcase: d.showcase,
    money: (n) => Helpers.currencyFormat(n),
  };
}
