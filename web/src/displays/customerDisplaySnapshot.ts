// What the shopper should see, built from the till's cart, pay sheet and the display's own state.
// Pure apart from the latest-line tracker, which remembers the quantities of the previous build.
import type { SaleDiscount } from "../selling/cartDiscount";
import type { CartLine, SelectorItem } from "../selling/cartTypes";
import { SalesCheckout } from "../selling/checkoutSale";
import { SalesPay, type PayCustomer, type PayMethod } from "../selling/checkoutPay";
import { ProductSelectorHelpers } from "../selling/linePricing";
import { roundMoney } from "../selling/money";
import type { SalePayment } from "../selling/recordSale";
import { shopTaxMode } from "../selling/taxAndTotals";
import { promoOf, promoTilesOf, slidesOf } from "./customerDisplayPromos";
import type {
  CustomerDisplayPrefs,
  CustomerScreenSnapshot,
  DisplayCampaign,
  ScreenLine,
  ScreenPay,
  ScreenPhase,
  ShopBanner,
  ShowcaseItem,
} from "./customerDisplayTypes";

/** A payment method as the pay sheet lists it; a transfer account may carry its bank's code. */
export type DisplayPayMethod = PayMethod & { bank_code?: string | null };

export interface SnapshotInput {
  now: number;
  prefs: CustomerDisplayPrefs;
  shop: { name: string; logoKey: string | null };
  /** The SALES cart's lines in cart order. */
  cart: readonly CartLine[];
  products: Readonly<Record<string, SelectorItem>>;
  variants: Readonly<Record<string, SelectorItem>>;
  discount: SaleDiscount | null;
  /** The shop's `tax_mode` setting; none when the shop has none. */
  taxSetting: string | null;
  payOpen: boolean;
  payments: readonly SalePayment[];
  method: DisplayPayMethod | null;
  cashText: string;
  later: boolean;
  customer: PayCustomer | null;
  thanks: { total: number; change: number; until: number } | null;
  promos: readonly DisplayCampaign[];
  banners: readonly ShopBanner[];
  showcase: readonly ShowcaseItem[];
  money(n: number): string;
}

/** The line just added: the last line whose quantity rose since the previous build, else the cart's last. */
export class LatestLine {
  private qty = new Map<string, number>();
  private latest: string | null = null;

  pick(cart: readonly CartLine[]): string | null {
    for (const line of cart) {
      const before = this.qty.get(line.id);
      if (before === undefined || line.selectedQty > before) this.latest = line.id;
    }
    if (!this.latest || !cart.some((l) => l.id === this.latest)) this.latest = cart.at(-1)?.id ?? null;
    this.qty = new Map(cart.map((l) => [l.id, l.selectedQty]));
    return this.latest;
  }
}

function imgPathOf(line: CartLine, products: SnapshotInput["products"], variants: SnapshotInput["variants"]): string | null {
  const own = line.type === "variant" ? variants[line.id]?.img_path : products[line.id]?.img_path;
  return own || products[line.productId]?.img_path || null;
}

function lineOf(line: CartLine, i: SnapshotInput): ScreenLine {
  const total = roundMoney(ProductSelectorHelpers.calcLineTotal(line));
  const free = ProductSelectorHelpers.lineFreeQty(line);
  const paid = Math.max(0, line.selectedQty - free);
  const unit = paid > 0 ? roundMoney(total / paid) : 0;
  const charged = ProductSelectorHelpers.chargedLine(line);
  const notes: string[] = [];
  if (charged.discountType && charged.discountValue != null) {
    notes.push(charged.discountType === "percentage" ? `${Math.round(charged.discountValue)}% off` : `${i.money(charged.discountValue)} off`);
  }
  if (free > 0) notes.push(`${free} free`);
  return {
    id: line.id,
    name: line.type === "variant" ? `${line.productName} - ${line.name}` : line.name,
    detail: `${paid} × ${i.money(unit)}`,
    total: i.money(total),
    note: notes.length ? notes.join(" · ") : null,
    imgPath: imgPathOf(line, i.products, i.variants),
  };
}

/** What the line would cost at full price: no free units (by hand or by deal) and no discount. */
function fullPrice(line: CartLine): number {
  return ProductSelectorHelpers.calcLineTotal({ ...line, freeQty: 0, discountType: null, discountValue: null, dealBuyQty: null, dealFreeQty: null });
}

function payOf(i: SnapshotInput, grandTotal: number): ScreenPay {
  const s = SalesPay.summary({ total: grandTotal, payments: i.payments, text: i.cashText, method: i.method, isLater: i.later, customer: i.customer });
  const given = i.cashText.trim() === "" || i.later ? 0 : s.amount;
  const m = i.method;
  const accountNo = m?.acct_no?.trim() ?? "";
  return {
    total: i.money(grandTotal),
    method: m?.name ?? null,
    paid: s.paid > 0 ? i.money(roundMoney(s.paid)) : null,
    left: s.paid > 0 && s.remaining > 0 ? i.money(s.remaining) : null,
    given: given > 0 ? i.money(given) : null,
    change: given > 0 && s.change > 0 ? i.money(s.change) : null,
    transfer:
      m?.type_code === "bank_transfer" && accountNo !== ""
        ? { bank: m.bank_code?.trim() || null, accountNo, accountName: m.name }
        : null,
  };
}

export function phaseOf(i: Pick<SnapshotInput, "thanks" | "now" | "payOpen">, cartEmpty: boolean): ScreenPhase {
  if (i.thanks && i.now < i.thanks.until && cartEmpty) return "thanks";
  if (cartEmpty) return "idle";
  return i.payOpen ? "pay" : "cart";
}

export function buildSnapshot(i: SnapshotInput, latest: LatestLine): CustomerScreenSnapshot {
  const cart = i.cart;
  const totals = SalesCheckout.calcCart(cart, shopTaxMode(i.taxSetting), i.discount, 0);
  let savings = totals.discount;
  const lines = cart.map((line) => {
    savings += Math.max(0, fullPrice(line) - roundMoney(ProductSelectorHelpers.calcLineTotal(line)));
    return lineOf(line, i);
  });
  savings = roundMoney(savings);
  const latestId = latest.pick(cart);
  const phase = phaseOf(i, cart.length === 0);
  const promos = i.prefs.showPromos ? i.promos.map((c) => promoOf(c, new Date(i.now), i.money)) : [];
  const slides = phase === "idle" ? slidesOf(i.prefs.showBanners ? i.banners : [], promos) : [];
  return {
    phase,
    shop: { name: i.shop.name, logoKey: i.shop.logoKey, message: i.prefs.message.trim() },
    customerName: i.customer && SalesPay.canCredit(i.customer) ? i.customer.name : null,
    lines,
    latestId,
    summary: {
      count: lines.length,
      subtotal: i.money(totals.subtotal),
      savings: savings > 0 ? i.money(savings) : null,
      tax: totals.tax > 0 ? i.money(totals.tax) : null,
      total: i.money(totals.grandTotal),
    },
    pay: phase === "pay" ? payOf(i, totals.grandTotal) : null,
    thanks: phase === "thanks" && i.thanks ? { total: i.money(i.thanks.total), change: i.thanks.change > 0 ? i.money(i.thanks.change) : null } : null,
    slides,
    showcase: phase === "idle" && slides.length === 0 ? i.showcase.map((s) => ({ id: s.id, name: s.name, imgPath: s.imgPath })) : [],
    promoTiles: phase === "cart" ? promoTilesOf(promos) : [],
    slideSeconds: i.prefs.slideSeconds,
    theme: i.prefs.theme,
  };
}
