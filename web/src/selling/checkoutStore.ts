// The till's checkout state: the pay sheet, its payments and credit, the customer and discount, the
// running mark and the last receipt. Page thread only. One submission at a time: the running mark is
// set before the first await, so a second Enter in the same moment finds it.
import { create } from "zustand";
import { registerStoreReset } from "../state/resets";
import type { SaleDiscount } from "./cartDiscount";
import type { PayCustomer } from "./checkoutPay";
import type { ReceiptSnapshot } from "./checkoutSale";
import type { ReceiptMethod } from "./checkoutReceipt";
import type { SalePayment } from "./recordSale";

/** What the pay sheet reads of the sale: its amount due, discount and counted lines. */
export interface SheetFigures {
  total: number;
  discount: number;
  lineCount: number;
}

export interface AddSalesUiState {
  discount: SaleDiscount | null;
  expandedDiscount: boolean;
  discountType: "percent" | "fixed";
  value: number;
  /** The discount field's text as typed; `value` is what it reads as. */
  discountText: string;
  selectedPaymentMethod: string | null;
  selectedPaymentMethodType: string;
  isPaymentOpen: boolean;
  cashTendered: string;
  payments: SalePayment[];
  allowIncompletePayment: boolean;
  payLaterDate: string | null;
  selectedCustomer: PayCustomer | null;
  customerSelectionKey: number;
  restoredDiscount: SaleDiscount | null;
  isSubmittingSale: boolean;
  /**
   * The sale's own figures from the press of "Complete sale" until the sheet closes: the cart is
   * emptied as the sale is saved, before "Sale done" shows, and the sheet must not read it meanwhile.
   */
  savingFigures: SheetFigures | null;
  receiptDialogOpen: boolean;
  lastReceiptData: ReceiptSnapshot | null;
  pendingDefaultReceiptMethod: ReceiptMethod | null;
  mobileCartOpen: boolean;
}

export const ADD_SALES_STORE_INITIAL_STATE: AddSalesUiState = {
  discount: null,
  expandedDiscount: false,
  discountType: "percent",
  value: 0,
  discountText: "",
  selectedPaymentMethod: null,
  selectedPaymentMethodType: "cash",
  isPaymentOpen: false,
  cashTendered: "",
  payments: [],
  allowIncompletePayment: false,
  payLaterDate: null,
  selectedCustomer: null,
  customerSelectionKey: 0,
  restoredDiscount: null,
  isSubmittingSale: false,
  savingFigures: null,
  receiptDialogOpen: false,
  lastReceiptData: null,
  pendingDefaultReceiptMethod: null,
  mobileCartOpen: false,
};

/** What a completed sale resets: everything but the receipt fields. */
export const ADD_SALES_STORE_RESET: Partial<AddSalesUiState> = (() => {
  const { receiptDialogOpen: _a, lastReceiptData: _b, pendingDefaultReceiptMethod: _c, ...rest } = ADD_SALES_STORE_INITIAL_STATE;
  return rest;
})();

export const useAddSalesUiStore = create<AddSalesUiState>(() => ({ ...ADD_SALES_STORE_INITIAL_STATE }));
registerStoreReset(() => useAddSalesUiStore.setState({ ...ADD_SALES_STORE_INITIAL_STATE }));

/** The "Sale done" confirmation; a new one replaces the old and restarts its timer. */
export interface SaleDoneNote {
  title: string;
  line: string;
  change: string | null;
  credit: string | null;
  hideAfterMs: number;
}

interface ConfirmState {
  note: SaleDoneNote | null;
  seq: number;
}

export const useSaleDoneStore = create<ConfirmState>(() => ({ note: null, seq: 0 }));
registerStoreReset(() => {
  useSaleDoneStore.setState({ note: null, seq: 0 });
  held = false;
});

let hideTimer: ReturnType<typeof setTimeout> | null = null;
// While the receipt question covers the note its time does not run: the change to give must not vanish
// unseen behind it, so the note gets its whole time again once the question closes.
let held = false;

function startTimer(): void {
  if (hideTimer) clearTimeout(hideTimer);
  hideTimer = null;
  const { note, seq } = useSaleDoneStore.getState();
  if (note && !held) hideTimer = setTimeout(() => SaleDone.hide(seq), note.hideAfterMs);
}

export const SaleDone = {
  show(note: SaleDoneNote): void {
    const seq = useSaleDoneStore.getState().seq + 1;
    useSaleDoneStore.setState({ note, seq });
    startTimer();
  },
  /** Hides the note, or only the one numbered `seq` when given. */
  hide(seq?: number): void {
    if (seq !== undefined && useSaleDoneStore.getState().seq !== seq) return;
    if (hideTimer) clearTimeout(hideTimer);
    hideTimer = null;
    useSaleDoneStore.setState({ note: null });
  },
  /** The receipt question opened (true) over the note, or closed (false). */
  holdWhileAsked(asking: boolean): void {
    if (held === asking) return;
    held = asking;
    startTimer();
  },
};

useAddSalesUiStore.subscribe((s) => SaleDone.holdWhileAsked(s.receiptDialogOpen));
