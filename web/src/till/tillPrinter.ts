// The till's receipt printer as checkout sees it: a sale's receipt snapshot printed through the print
// host on the printer saved on this till. Page thread only; stateless.
import type { ReceiptPrinter } from "../selling/checkoutReceipt";
import type { ReceiptSnapshot } from "../selling/checkoutSale";
import type { ReceiptRecord } from "../printing/receiptPrintDoc";
import { ReceiptPrintPorts } from "../printing/receiptPrintPorts";
import { ReceiptPrint } from "../printing/receiptPrintTill";

/** The snapshot a sale was completed with, as the record a receipt print is made from. */
export function receiptRecordOfSnapshot(s: ReceiptSnapshot): ReceiptRecord {
  return {
    shop_name: s.shop_name,
    shop_address: s.shop_address ?? null,
    shop_phone: s.shop_phone ?? null,
    shop_email: s.shop_email ?? null,
    receipt_no: s.receipt_no ?? "",
    date: s.date,
    customer_name: s.customer_name ?? null,
    customer_email: s.customer_email,
    cashier_name: s.cashier_name,
    payment_method: s.payment_method,
    currency: s.currency,
    items: s.items,
    subtotal: s.subtotal,
    discount: s.discount,
    tax: s.tax,
    total: s.total,
    deposit: s.deposit,
    amount_due: s.amount_due,
    payments_breakdown: s.payments_breakdown.map((p) => ({ method_name: p.name, amount: p.amount })),
    sellers_note: s.sellers_note ?? null,
    returns_and_warranty: s.returns_and_warranty ?? null,
  };
}

export const tillReceiptPrinter: ReceiptPrinter = {
  async savedPrinter() {
    return (await ReceiptPrint.savedPrinter())?.label ?? null;
  },
  print: (snapshot) => ReceiptPrint.print(receiptRecordOfSnapshot(snapshot)),
  failureText: (e) => ReceiptPrintPorts.get().failure.from(e).message,
};
