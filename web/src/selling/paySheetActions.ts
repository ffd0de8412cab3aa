// What the pay sheet's buttons and fields do to the checkout state. Page thread only. The cashier's
// default credit days live in web storage under their own key per person, shop and due kind.
import { localKeyValue, type KeyValue } from "../staff/webStorage";
import { SalesPay, type PayMethod, type PaySummary } from "./checkoutPay";
import { ADD_SALES_STORE_INITIAL_STATE, useAddSalesUiStore } from "./checkoutStore";

const store = useAddSalesUiStore;
const set = store.setState;

export interface PayContext {
  methods: readonly PayMethod[];
  /** The key of the cashier's default credit days (`SalesPay.dueDaysKey`). */
  dueKey: string;
  kv?: KeyValue;
  now?: () => Date;
}

const methodOf = (c: PayContext, id: string | null) => c.methods.find((m) => m.id === id) ?? null;

export const PayActions = {
  /** Opening the sheet: its own state cleared, the default method selected when none is. */
  open(c: PayContext): void {
    set({ isPaymentOpen: true, cashTendered: "" });
    if (!methodOf(c, store.getState().selectedPaymentMethod)) PayActions.selectDefaultMethod(c);
  },
  /** Closing keeps payments, the customer and the discount; the method and the typed amount go. */
  close(): void {
    set({ isPaymentOpen: false, selectedPaymentMethod: null, cashTendered: "" });
  },
  reset(): void {
    const { payments: _p, selectedCustomer: _c, discount: _d, ...sheet } = ADD_SALES_STORE_INITIAL_STATE;
    set({ ...sheet, isPaymentOpen: store.getState().isPaymentOpen });
  },
  selectDefaultMethod(c: PayContext): void {
    const m = SalesPay.defaultMethod(c.methods);
    set({ selectedPaymentMethod: m?.id ?? null, selectedPaymentMethodType: m?.type_code ?? "cash" });
  },
  /** A type button: "Later" off, and that type's default unless the current method has the type. */
  selectType(c: PayContext, type: string): void {
    const current = methodOf(c, store.getState().selectedPaymentMethod);
    const m = current?.type_code === type ? current : SalesPay.defaultMethod(c.methods, type);
    set({ allowIncompletePayment: false, selectedPaymentMethod: m?.id ?? null, selectedPaymentMethodType: type, cashTendered: "" });
  },
  selectMethod(m: PayMethod): void {
    set({ selectedPaymentMethod: m.id, selectedPaymentMethodType: m.type_code, allowIncompletePayment: false });
  },
  selectMethodById(c: PayContext, id: string): void {
    const m = methodOf(c, id);
    if (m) PayActions.selectMethod(m);
  },
  /** The amount as typed: the sheet reads it, and says why when it is no amount. */
  setAmount(text: string): void {
    set({ cashTendered: text });
  },
  setAmountValue(value: number | null): void {
    set({ cashTendered: value === null ? "" : String(value) });
  },
  /** "Add … payment": the applied amount joins the method's payment and the typed amount clears. */
  addPart(c: PayContext, s: PaySummary): void {
    const m = methodOf(c, store.getState().selectedPaymentMethod);
    if (!m || s.applied <= 0) return;
    set((st) => ({ payments: SalesPay.addPayment(st.payments, m, s.applied), cashTendered: "" }));
  },
  removePayment(index: number): void {
    set((st) => ({ payments: st.payments.filter((_, i) => i !== index) }));
  },
  /** "Later": credit on, due today plus the cashier's default days unless a day is set. */
  setLater(c: PayContext, on: boolean): void {
    const due = store.getState().payLaterDate ?? SalesPay.dueIn(PayActions.savedDueDays(c), (c.now ?? (() => new Date()))());
    set(on ? { allowIncompletePayment: true, payLaterDate: due } : { allowIncompletePayment: false });
  },
  setDueDays(c: PayContext, days: number): void {
    set({ payLaterDate: SalesPay.dueIn(days, (c.now ?? (() => new Date()))()) });
  },
  setDueDate(day: string): void {
    if (SalesPay.parseDay(day)) set({ payLaterDate: day });
  },
  savedDueDays(c: PayContext): number {
    return SalesPay.savedDueDays((c.kv ?? localKeyValue).getItem(c.dueKey));
  },
  setSavedDueDays(c: PayContext, days: number): void {
    (c.kv ?? localKeyValue).setItem(c.dueKey, String(days));
  },
};
