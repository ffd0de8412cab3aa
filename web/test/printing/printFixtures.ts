// A receipt record shared by the print tests.
import type { ReceiptRecord } from "../../src/printing/receiptPrintDoc";

/** Two lines (one on a pack price with a free unit and a note), paid in two methods, fully paid. */
export function sampleReceipt(over: Partial<ReceiptRecord> = {}): ReceiptRecord {
  return {
    shop_name: "Brenvik Store",
    shop_address: "12 Harbour Street",
    shop_phone: "",
    shop_email: "hello@brenvik.test",
    receipt_no: "R-1001",
    date: "2026-12-05T14:05:00Z",
    cashier_name: "Maja",
    payment_method: "Cash",
    customer_name: "Ada Obi",
    customer_email: "",
    currency: "₦",
    items: [
      { name: "Rice 5kg", quantity: 3, free_qty: 1, price: 1234.5, total: 2469, pricing_name: "Bag", pricing_multiplier: 2, line_note: " fragile \n\n keep dry " },
      { name: "Salt", quantity: 1, price: 200, total: 200, tax_rate: 7.5, tax_mode_used: "exclusive" },
    ],
    subtotal: 2669,
    discount: 100,
    tax: 192.68,
    total: 2761.68,
    deposit: 2761.68,
    amount_due: 0,
    payments_breakdown: [
      { method_name: "Cash", amount: 2000 },
      { method_name: "Transfer", amount: 761.68 },
    ],
    receipt_footer: "Thank you for shopping with us!",
    sellers_note: "",
    returns_and_warranty: "Returns within 7 days.",
    ...over,
  };
}
