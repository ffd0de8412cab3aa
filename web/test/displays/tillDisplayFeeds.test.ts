// The till's cart and a sale recorded through checkout, as both customer-facing displays hear them.
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { bootedDouble } from "../support/boot";
import type { NativeDouble } from "../support/nativeDouble";
import { OutboxTurn } from "../../src/sync/outboxTurn";
import { lineFromRow } from "../../src/selling/cartLine";
import type { SelectorItem } from "../../src/selling/cartTypes";
import { CheckoutRepo } from "../../src/selling/checkoutRepo";
import { useAddSalesUiStore } from "../../src/selling/checkoutStore";
import { submitSale } from "../../src/selling/checkoutSubmit";
import { TillCheckout } from "../../src/selling/checkoutTill";
import { resetAllStores } from "../../src/state/resets";
import { useAuthStore } from "../../src/state/auth";
import { useShopStore } from "../../src/identity/shopStore";
import { TillDisplays } from "../../src/till/tillDisplays";
import { TillDisplayFeeds } from "../../src/displays/tillDisplayFeeds";
import { CustomerDisplayTill } from "../../src/displays/customerDisplayTill";
import { useCustomerDisplayTillStore } from "../../src/displays/customerDisplayInputs";
import { useCustomerDisplayStore } from "../../src/displays/customerDisplayStore";
import { useProductSelectorStore } from "../../src/selling/cartStore";
import type { CartLine } from "../../src/selling/cartTypes";
import { DEFAULT_POLE_DISPLAY_CONFIG } from "../../src/displays/poleDisplayConfig";
import { usePoleDisplayStore } from "../../src/displays/poleDisplayStore";
import { PoleDisplayFormatters } from "../../src/displays/poleDisplayFormatters";
import { LOCATION, SELLER, SHOP, insert, item, seedShop, stock } from "../selling/recordFixture";

const row = { id: "rice", name: "Rice", price: 1150, cost: 700, priceMin: null, priceMax: null, sku: null, hasVariants: false, qty: 10, taxRate: 0,
  taxMode: "none", img_path: null, img_blurhash: null, categoryId: null, stockAlert: 0, hasOtherPrices: false, pricingTiers: [], discountType: null,
  discountValue: null, discountEndsAt: null, dealBuyQty: null, dealFreeQty: null } satisfies SelectorItem;

let d: NativeDouble;
let poleWrites: string[][];
let uninstall: () => void;
let offTill: () => void;

const salesLines = (): CartLine[] => {
  const c = useProductSelectorStore.getState().carts.SALES;
  return c.selectedProductIds.map((id) => c.selectedProductMap[id]!).filter(Boolean);
};
const total = (lines: CartLine[]) => lines.reduce((sum, l) => sum + l.price * l.selectedQty, 0);
function putInCart(lines: CartLine[]): void {
  useProductSelectorStore.setState((s) => ({
    carts: { ...s.carts, SALES: { ...s.carts.SALES, selectedProductIds: lines.map((l) => l.id), selectedProductMap: Object.fromEntries(lines.map((l) => [l.id, l])) } },
  }));
}

beforeEach(async () => {
  d = await bootedDouble();
  resetAllStores();
  OutboxTurn.require(false);
  seedShop(d);
  insert(d, "shops", { id: SHOP, name: "Corner Shop", owner_id: SELLER, public_id: "corner" });
  insert(d, "shop_settings", { id: SHOP, shop_id: SHOP, currency: "NGN", tax_mode: "none" });
  insert(d, "payment_method_types", { id: "t-cash", code: "cash", label: "cash" });
  insert(d, "shop_payment_methods", { id: "m-till", shop_id: SHOP, type_id: "t-cash", name: "Till", is_default: 1, is_active: 1 });
  insert(d, "member_payment_methods", { id: "mm-till", shop_id: SHOP, user_id: SELLER, method_id: "m-till", is_active: 1, is_default: 1 });
  item(d, "rice", "Rice", 700);
  stock(d, "rice", 10);
  poleWrites = [];
  d.handlers.set("write_pole_display", (a) => (poleWrites.push(a.lines as string[]), null));
  usePoleDisplayStore.setState({ config: { ...DEFAULT_POLE_DISPLAY_CONFIG, enabled: true, port_name: "/dev/pts/9" }, thankYouActiveUntil: 0 });
  useShopStore.setState({ shopId: SHOP, shop: { id: SHOP, name: "Corner Shop" } } as never);
  useAuthStore.setState({ session: { user: { id: SELLER } } } as never);
  useCustomerDisplayStore.setState({ thanks: null });
  uninstall = TillDisplayFeeds.install();
  // The till's own wiring: every change of its SALES cart, and checkout's sale, go to the displays.
  offTill = useProductSelectorStore.subscribe((now, before) => {
    if (now.carts.SALES !== before.carts.SALES) TillDisplays.cartChanged(salesLines(), total(salesLines()));
  });
  TillCheckout.useDisplays((t, change, name) => TillDisplays.saleDone(t, change, name));
});
afterEach(() => {
  TillCheckout.useDisplays(null);
  offTill();
  uninstall();
  vi.restoreAllMocks();
  d.close();
});

const settle = (ms: number) => new Promise((r) => setTimeout(r, ms));

describe("the till's feed to both displays", () => {
  it("one cart change and one recorded sale reach each display once, with the till's values", async () => {
    const cartSeen = vi.spyOn(CustomerDisplayTill, "cartChanged");
    const thanks: unknown[] = [];
    useCustomerDisplayStore.subscribe((s, before) => s.thanks !== before.thanks && s.thanks && thanks.push({ ...s.thanks, until: undefined }));

    putInCart([lineFromRow(row, 2, "SALES")]);
    await vi.waitFor(() => expect(poleWrites).toHaveLength(1));
    expect(cartSeen).toHaveBeenCalledTimes(1);
    expect(poleWrites[0]).toEqual(["Rice              x2", "Total: 2300         "]);
    // The pay stage needs the seller's methods and the shop's tax setting, read for this shop and seller.
    await vi.waitFor(() => expect(useCustomerDisplayTillStore.getState().methods.map((m) => m.id)).toEqual(["m-till"]));
    expect(useCustomerDisplayTillStore.getState().settings).toMatchObject({ tax_mode: "none" });

    useAddSalesUiStore.setState({ isPaymentOpen: true, selectedPaymentMethod: "m-till", cashTendered: "5000" });
    const shop = await CheckoutRepo.shop(SHOP);
    const methods = await CheckoutRepo.methods(SHOP, SELLER);
    const scope = { shopId: SHOP, userId: SELLER, locationId: LOCATION, shop, methods, cart: salesLines };
    const done = await submitSale({ ...TillCheckout.deps(scope), isFirstSale: async () => false, chime: () => {}, deliver: async () => false });
    expect(done).not.toBeNull();
    // Past the pole's wait, so that a second thank-you or a stray write would have shown.
    await settle(400);

    expect(thanks).toEqual([{ total: 2300, change: 2700, until: undefined }]);
    // The emptied cart leaves the thank-you alone: the welcome is the thank-you's to write later.
    expect(poleWrites).toHaveLength(2);
    expect(THANK_YOU).toContainEqual(poleWrites[1]);
    expect(cartSeen).toHaveBeenCalledTimes(2);
  });

  it("takes itself away: after uninstalling, the till tells nobody", async () => {
    uninstall();
    putInCart([lineFromRow(row, 1, "SALES")]);
    TillDisplays.saleDone(1150, 0, "Corner Shop");
    await settle(300);
    expect(poleWrites).toEqual([]);
    expect(useCustomerDisplayStore.getState().thanks).toBeNull();
  });
});

// Every pair the thank-you may pick, laid out for 20 columns.
const THANK_YOU = Array.from({ length: 50 }, (_, i) => PoleDisplayFormatters.thankYouLines(20, () => i / 50));
