// What a customer owes, as the invoice documents read it. Pure.
import { roundMoney } from "./money";
import { localCalendarDay } from "./receiptDates";
import { toViewLine, type ReceiptItem, type ReceiptViewLine } from "./receiptView";

export interface InvoicePayment {
  date: string;
  method_name: string;
  /** Refunds are negative. */
  amount: number;
}

export interface InvoiceSale {
  id: string;
  receipt_no: string;
  date: string;
  /** The earliest reminder's due day, "YYYY-MM-DD". */
  due_on: string | null;
  total: number;
  paid: number;
  amount_due: number;
  items: ReceiptItem[];
  payments: InvoicePayment[];
}

export interface InvoiceData {
  customer_name: string;
  customer_phone: string | null;
  customer_email: string | null;
  currency: string;
  shop_name: string;
  shop_address: string | null;
  shop_phone: string | null;
  shop_email: string | null;
  /** Oldest first. */
  sales: InvoiceSale[];
}

export interface InvoiceAccount {
  name: string;
  bank: string | null;
  acct_no: string;
}

export interface InvoiceViewSale {
  sale: InvoiceSale;
  lines: ReceiptViewLine[];
  overdue: boolean;
}

export interface InvoiceView {
  sales: InvoiceViewSale[];
  billed: number;
  paid: number;
  outstanding: number;
  asAt: Date;
}

export function toInvoiceView(data: InvoiceData, now: Date = new Date()): InvoiceView {
  const today = new Date(now.getFullYear(), now.getMonth(), now.getDate());
  const sales = data.sales.map((sale) => {
    const due = localCalendarDay(sale.due_on);
    return {
      sale,
      // Each sale's lines stand alone: its total is their subtotal, with no sale discount or tax to share.
      lines: sale.items.map((i) => toViewLine(i, sale.total, 0)),
      overdue: due !== null && due.getTime() < today.getTime(),
    };
  });
  const sum = (pick: (s: InvoiceSale) => number) => roundMoney(data.sales.reduce((n, s) => n + (Number(pick(s)) || 0), 0));
  return {
    sales,
    billed: sum((s) => s.total),
    paid: sum((s) => s.paid),
    outstanding: sum((s) => s.amount_due),
    asAt: now,
  };
}
