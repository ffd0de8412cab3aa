// "Complete sale": the pay sheet's state turned into a recorded sale, its confirmation, chime, display
// messages and receipt. Page thread only. What lives in other parts of the till (recording, the
// printer, the displays, approvals, first-sale flags) comes in through `CheckoutDeps`, so the order of
// the steps is tested here without them.
import { log } from "../log";
import type { SaleDiscount } from "./cartDiscount";
import { useProductSelectorStore, ProductSelectorActions } from "./cartStore";
import type { CartLine } from "./cartTypes";
import { SalesPay, type PayMethod, type PaySummary } from "./checkoutPay";
import { SalesCheckout, type ReceiptSnapshot, type ShopFacts } from "./checkoutSale";
import { ADD_SALES_STORE_RESET, SaleDone, useAddSalesUiStore, type AddSalesUiState } from "./checkoutStore";
import { Helpers } from "./money";
import type { SaleRecorded, SaleRequest } from "./recordSale";
import { SaleMarks } from "./saleMarks";
import { shopTaxMode } from "./taxAndTotals";

export const HELD_NOTICE_MS = 8_000;
export const DONE_MS = 2_600;
export const DONE_WITH_CHANGE_MS = 7_000;

export interface CheckoutDeps {
  shopId: string;
  userId: string | null;
  /** The full name of the person the sale is recorded under (`userId`), for the receipt. */
  sellerName?: string | null;
  locationId: string | null;
  shop: ShopFacts;
  methods: readonly PayMethod[];
  cart(): readonly CartLine[];
  record(request: SaleRequest): Promise<SaleRecorded>;
  /** Starts reading what recording `request` will check; resolves when that read is done. */
  prepare?(request: SaleRequest): Promise<void>;
  now(): Date;
  isFirstSale(): Promise<boolean>;
  onSaleMade(saleId: string): void;
  chime(): void;
  toast(text: string, tone: "good" | "error" | "info" | "warning", ms?: number): void;
  /** The customer display's sale-done message and the pole display's thank-you lines. */
  displays(total: number, change: number, shopName: string): void;
  /** Starts the receipt on its way; true when the receipt dialog should open instead. */
  deliver(snapshot: ReceiptSnapshot): Promise<boolean>;
}

const money = (n: number) => Helpers.currencyFormat(n);

/** The checkout state's pay summary, as the sheet shows it. */
export function paySummaryOf(state: AddSalesUiState, methods: readonly PayMethod[], total: number): PaySummary {
  return SalesPay.summary({
    total,
    payments: state.payments,
    text: state.cashTendered,
    method: methods.find((m) => m.id === state.selectedPaymentMethod) ?? null,
    isLater: state.allowIncompletePayment,
    customer: state.selectedCustomer,
    methods,
  });
}

export function cartGrandTotal(cart: readonly CartLine[], globalTaxMode: string | null, discount: SaleDiscount | null): number {
  return SalesCheckout.calcCart(cart, globalTaxMode, discount, 0).grandTotal;
}

/** The sale request and its totals for the checkout state as it stands. Throws when the cart cannot be sold. */
function saleOf(deps: CheckoutDeps, state: AddSalesUiState, cart: readonly CartLine[], taxMode: string, summary: PaySummary) {
  const method = deps.methods.find((m) => m.id === state.selectedPaymentMethod) ?? null;
  const { payments, deposit } = SalesCheckout.roundPayments(SalesPay.finalPayments(state.payments, method, summary, deps.methods));
  const totals = SalesCheckout.calcCart(cart, taxMode, state.discount, deposit);
  const request = SalesCheckout.buildCreateSaleParams(cart, totals, payments, {
    shopId: deps.shopId,
    userId: deps.userId,
    locationId: deps.locationId,
    customer: state.selectedCustomer,
    globalTaxMode: taxMode,
    // A cart that shrank after "Later" was chosen may owe nothing now: no due day, no reminder.
    dueOn: summary.onCredit && summary.left > 0 ? state.payLaterDate : null,
  });
  return { request, totals, payments };
}

/**
 * Reads ahead what completing the sale will check, while the cashier is still at the pay sheet (it has
 * opened, or its customer changed), so that "Complete sale" goes straight to the write. A cart that
 * cannot be sold yet reads nothing; the press then reads as it always did.
 */
export function prepareSale(deps: CheckoutDeps): Promise<void> {
  if (!deps.prepare) return Promise.resolve();
  try {
    const state = useAddSalesUiStore.getState();
    const taxMode = shopTaxMode(deps.shop.settings?.tax_mode as string | null | undefined);
    const cart = deps.cart();
    const summary = paySummaryOf(state, deps.methods, cartGrandTotal(cart, taxMode, state.discount));
    return deps.prepare(saleOf(deps, state, cart, taxMode, summary).request);
  } catch {
    return Promise.resolve();
  }
}

/**
 * Completes the sale. Resolves to the recorded sale, or null when nothing was recorded (a press while
 * another submission runs, a blocked sheet, or a failure that has been shown).
 */
export async function submitSale(deps: CheckoutDeps): Promise<SaleRecorded | null> {
  const store = useAddSalesUiStore;
  const state = store.getState();
  if (state.isSubmittingSale) return null;
  SaleMarks.begin("press");
  const taxMode = shopTaxMode(deps.shop.settings?.tax_mode as string | null | undefined);
  const cart = deps.cart();
  const summary = paySummaryOf(state, deps.methods, cartGrandTotal(cart, taxMode, state.discount));
  if (SalesPay.isBlocked(summary)) return null;
  const figures = { total: summary.total, discount: SalesCheckout.calcCart(cart, taxMode, state.discount, 0).discount, lineCount: cart.filter((l) => l.selectedQty > 0).length };
  store.setState({ isSubmittingSale: true, savingFigures: figures });
  try {
    const customer = state.selectedCustomer;
    if (summary.onCredit && summary.left > 0) SalesCheckout.checkOwingCap(customer, summary.left);
    const { request, totals, payments } = saleOf(deps, state, cart, taxMode, summary);
    const names = Object.fromEntries(deps.methods.map((m) => [m.id, m.name]));
    const snapshot = SalesCheckout.buildReceiptSnapshot(cart, totals, payments, names, customer, deps.shop, taxMode, deps.now(), deps.sellerName ?? null);

    SaleMarks.mark("request");
    const recorded = await deps.record(request);
    SaleMarks.mark("recorded");

    deps.onSaleMade(recorded.sale_id);
    const receipt: ReceiptSnapshot = { ...snapshot, receipt_no: recorded.receipt_no, sale_id: recorded.sale_id };
    for (const kind of ["SALES", "PURCHASES", "TRANSFERS"] as const) ProductSelectorActions.clearCart(kind);
    ProductSelectorActions.clearSearch();
    SaleMarks.mark("cartCleared");
    const first = await deps.isFirstSale().catch(() => false);
    SaleMarks.mark("firstSale");
    const onCredit = totals.due;
    SaleDone.show({
      title: first ? "First sale done" : "Sale done",
      line: `#${recorded.receipt_no} · ${money(totals.grandTotal)}`,
      change: summary.change > 0 ? money(summary.change) : null,
      credit: onCredit > 0 ? `${money(onCredit)} on credit` : null,
      hideAfterMs: summary.change > 0 ? DONE_WITH_CHANGE_MS : DONE_MS,
    });
    SaleMarks.mark("shown");
    deps.chime();
    SaleMarks.mark("chime");
    for (const notice of recorded.heldNotices) deps.toast(notice, "warning", HELD_NOTICE_MS);
    deps.displays(totals.grandTotal, summary.change, deps.shop.name?.trim() || "our store");
    SaleMarks.mark("displays");
    store.setState({ lastReceiptData: receipt });
    void deps
      .deliver(receipt)
      .then((ask) => {
        if (ask) store.setState({ receiptDialogOpen: true });
      })
      .catch((e) => log.error("Receipt delivery failed", e));
    SaleMarks.mark("delivery");
    store.setState({ ...ADD_SALES_STORE_RESET, isSubmittingSale: true });
    SaleMarks.mark("reset");
    return recorded;
  } catch (e) {
    const { text, tone } = SalesCheckout.failureMessage(e);
    deps.toast(text, tone);
    log.error("Error submitting sale", e);
    return null;
  } finally {
    store.setState({ isSubmittingSale: false, savingFigures: null });
  }
}
