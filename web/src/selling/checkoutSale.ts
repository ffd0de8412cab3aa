// The sale a completed pay sheet records and the receipt snapshot printed or sent for it, both built
// from the same cart and payments so that they agree to the cent. Pure.
import { AppError, PlainError } from "../api/errors";
import type { SaleDiscount } from "./cartDiscount";
import { LineNote } from "./cartLine";
import { cartTotals } from "./cartTotals";
import type { CartLine } from "./cartTypes";
import { ProductSelectorHelpers } from "./linePricing";
import { roundMoney } from "./money";
import type { SalePayment, SaleRequest, SoldLineRequest } from "./recordSale";
import { paymentMethodText, type ReceiptItem, type ReceiptPayment, type ReceiptSource } from "./receiptView";
import { resolveTaxMode, type SaleTotals } from "./taxAndTotals";
import type { PayCustomer } from "./checkoutPay";
import { owingCapText } from "./recordRules";

export const DEFAULT_SHOP_NAME = "Brenvik Store";
export const DEFAULT_CURRENCY_SYMBOL = "₦";

/** Every payment rounded, and their sum as the sale's deposit. */
function roundPayments(payments: readonly SalePayment[]): { payments: SalePayment[]; deposit: number } {
  const rounded = payments.map((p) => ({ ...p, amount: roundMoney(p.amount) }));
  return { payments: rounded, deposit: roundMoney(rounded.reduce((n, p) => n + p.amount, 0)) };
}

const counted = (cart: readonly CartLine[]) => cart.filter((l) => l.selectedQty > 0);

function calcCart(cart: readonly CartLine[], globalTaxMode: string | null, discount: SaleDiscount | null, deposit: number): SaleTotals {
  return cartTotals(cart, { globalTaxMode, discount, deposit });
}

export interface SaleContext {
  shopId: string;
  userId: string | null;
  locationId: string | null;
  customer: PayCustomer | null;
  globalTaxMode: string | null;
  /** The due day when the rest goes on credit. */
  dueOn: string | null;
}

function soldLine(line: CartLine, globalTaxMode: string | null): SoldLineRequest {
  return {
    p_item_id: line.productId,
    p_option_id: line.type === "variant" ? line.id : null,
    p_quantity: line.selectedQty,
    p_free_qty: ProductSelectorHelpers.lineFreeQty(line),
    p_total_price: roundMoney(ProductSelectorHelpers.calcLineTotal(line)),
    p_tax_rate: line.taxRate,
    p_tax_mode_used: resolveTaxMode(line.taxMode, globalTaxMode),
    p_pricing_id: line.selectedPricingId,
    p_pricing_name: line.selectedPricingName,
    p_pricing_multiplier: line.selectedPriceMultiplier ?? null,
    p_line_note: LineNote.clean(line.lineNote),
  };
}

function buildCreateSaleParams(cart: readonly CartLine[], totals: SaleTotals, payments: readonly SalePayment[], ctx: SaleContext): SaleRequest {
  const lines = counted(cart);
  if (lines.length === 0) throw new AppError("No items selected", "NO_ITEMS_SELECTED");
  if (!ctx.locationId) throw new AppError("Please select a location", "LOCATION_ID_NOT_SELECTED");
  return {
    p_shop_id: ctx.shopId,
    p_user_id: ctx.userId,
    ...(ctx.customer ? { p_customer_id: ctx.customer.id } : {}),
    p_subtotal: totals.subtotal,
    p_tax_amount: totals.tax,
    p_deposit_amount: totals.deposit,
    p_discount: totals.discount,
    p_payments: payments,
    p_location_id: ctx.locationId,
    p_sold_items: lines.map((l) => soldLine(l, ctx.globalTaxMode)),
    p_due_on: ctx.dueOn,
  };
}

/** The till's own check before recording; the recording checks again against the database. */
function checkOwingCap(customer: PayCustomer | null, amountDue: number, money?: (n: number) => string): void {
  if (!customer || customer.owing_cap === null || customer.owing_cap === undefined) return;
  if (!(amountDue > 0)) return;
  const outstanding = roundMoney(customer.outstanding ?? 0);
  if (roundMoney(outstanding + amountDue) > customer.owing_cap) {
    throw new AppError(owingCapText(customer.name, customer.owing_cap, outstanding, amountDue, money), "OWING_CAP_EXCEEDED");
  }
}

export interface ShopFacts {
  name: string | null;
  address: string | null;
  phone: string | null;
  email: string | null;
  logoThumbUrl: string | null;
  currencySymbol: string | null;
  settings: Record<string, unknown> | null;
}

/** The receipt as checkout hands it on: the documents' source with what delivery needs beside it. */
export interface ReceiptSnapshot extends Omit<ReceiptSource, "receipt_no"> {
  customer_email: string | null;
  cashier_name: string | null;
  payment_method: string | null;
  shop_img_url: string | null;
  shop_name: string;
  show_returns_and_warranty: boolean;
  amount_due: number;
  payments_breakdown: ReceiptPayment[];
  receipt_no?: string;
  sale_id?: string;
}

const textOrNull = (v: unknown): string | null => (typeof v === "string" && v.trim() !== "" ? v : null);
const isOff = (v: unknown) => v === false || v === 0 || v === "0" || v === "false";
const isOn = (v: unknown) => v === true || v === 1;

function receiptItem(line: CartLine, globalTaxMode: string | null): ReceiptItem {
  const sold = soldLine(line, globalTaxMode);
  const paid = sold.p_quantity - (sold.p_free_qty ?? 0);
  const name = line.type === "variant" && line.productName && line.productName !== line.name ? `${line.productName} - ${line.name}` : line.name;
  return {
    name,
    quantity: sold.p_quantity,
    free_qty: sold.p_free_qty ?? 0,
    price: paid > 0 ? roundMoney(sold.p_total_price / paid) : 0,
    total: sold.p_total_price,
    tax_rate: sold.p_tax_rate ?? 0,
    tax_mode_used: sold.p_tax_mode_used ?? null,
    pricing_name: sold.p_pricing_name ?? null,
    pricing_multiplier: sold.p_pricing_multiplier ?? null,
    line_note: sold.p_line_note ?? null,
  };
}

function buildReceiptSnapshot(
  cart: readonly CartLine[],
  totals: SaleTotals,
  payments: readonly SalePayment[],
  methodNames: Readonly<Record<string, string>>,
  customer: PayCustomer | null,
  shop: ShopFacts,
  globalTaxMode: string | null,
  now: Date,
  sellerName: string | null = null,
): ReceiptSnapshot {
  const s = shop.settings ?? {};
  const breakdown = payments.map((p) => ({ name: methodNames[p.methodId] ?? p.methodId, amount: roundMoney(p.amount) }));
  return {
    date: now.toISOString(),
    customer_name: customer?.name ?? null,
    customer_email: textOrNull(customer?.email),
    cashier_name: textOrNull(sellerName)?.trim() ?? null,
    payment_method: paymentMethodText(breakdown),
    items: counted(cart).map((l) => receiptItem(l, globalTaxMode)),
    subtotal: totals.subtotal,
    discount: totals.discount,
    tax: totals.tax,
    deposit: totals.deposit,
    total: totals.grandTotal,
    currency: shop.currencySymbol || DEFAULT_CURRENCY_SYMBOL,
    shop_img_url: shop.logoThumbUrl,
    shop_name: textOrNull(shop.name) ?? DEFAULT_SHOP_NAME,
    shop_address: shop.address,
    shop_phone: shop.phone,
    shop_email: shop.email,
    sellers_note: isOff(s.shop_description_on_receipt) ? null : textOrNull(s.sellers_note),
    returns_and_warranty: textOrNull(s.returns_and_warranty),
    show_returns_and_warranty: isOn(s.show_returns_and_warranty),
    amount_due: Math.max(0, roundMoney(totals.grandTotal - totals.deposit)),
    payments_breakdown: breakdown,
  };
}

const RELOAD = "We couldn't find your credentials, please reload the page";

/** The cashier's sentence for a failed submission, and whether it is only information. */
function failureMessage(error: unknown): { text: string; tone: "error" | "info" } {
  const code = typeof error === "object" && error !== null ? (error as { code?: unknown }).code : undefined;
  switch (code) {
    case "DB_ERROR":
    case "INSUFFICIENT_STOCK":
      return { text: PlainError.say(error, "Something went wrong. Refresh the page and try again."), tone: "error" };
    case "NO_PERMISSIONS":
      return { text: "You do not have permission to perform this action", tone: "error" };
    case "NO_USER_ID":
    case "NO_SHOP_ID":
    case "MISSING_DATA":
      return { text: RELOAD, tone: "error" };
    case "SESSION_EXPIRED":
      return { text: PlainError.say(error, "Session expired. Please sign in again."), tone: "error" };
    case "SHOP_ID_REQUIRED":
      return { text: "We couldn't find your shop, please reload the page", tone: "error" };
    case "LOCATION_ID_NOT_SELECTED":
      return { text: "Please select a location", tone: "info" };
    case "PRODUCT_NOT_FOUND":
      return { text: "We couldn't find any products with that barcode", tone: "info" };
    case "NO_ITEMS_SELECTED":
      return { text: "Please select at least one item", tone: "info" };
    case "OWING_CAP_EXCEEDED":
      // Our own sentence, however long the customer's name makes it.
      return { text: (error as { message?: string }).message || PlainError.say(error), tone: "error" };
    default:
      return { text: PlainError.say(error), tone: "error" };
  }
}

export const SalesCheckout = { calcCart, roundPayments, buildCreateSaleParams, checkOwingCap, buildReceiptSnapshot, failureMessage };
