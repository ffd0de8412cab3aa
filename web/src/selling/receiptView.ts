// The receipt as the HTML documents read it: the input built from checkout's snapshot or a recorded
// sale's data, and the view with its per-line figures worked out. Pure.
import { roundMoney } from "./money";
import { calcExclusiveTax } from "./taxAndTotals";

export interface ReceiptItem {
  name: string;
  quantity: number;
  free_qty?: number | null;
  price: number;
  total: number;
  tax_rate?: number | null;
  tax_mode_used?: string | null;
  pricing_name?: string | null;
  pricing_multiplier?: number | null;
  line_note?: string | null;
  /** Carried by checkout's snapshot for some lines; a recorded sale's data has none. */
  specs?: string | null;
  serial_no?: string | null;
  extra_details?: string | null;
}

export interface ReceiptPayment {
  name: string;
  amount: number;
}

/** What `toReceiptHtmlInput` reads: checkout's snapshot, or a recorded sale's data made ready to reprint. */
export interface ReceiptSource {
  receipt_no: string;
  date: string;
  customer_name?: string | null;
  /** The seller's full name, for the printed receipt's "Cashier" row. */
  cashier_name?: string | null;
  /** The names of the methods paid with, for the printed receipt's "Payment" row. */
  payment_method?: string | null;
  shop_name?: string | null;
  shop_address?: string | null;
  shop_phone?: string | null;
  shop_email?: string | null;
  sellers_note?: string | null;
  returns_and_warranty?: string | null;
  show_returns_and_warranty?: boolean;
  currency: string;
  items: ReceiptItem[];
  subtotal: number;
  discount: number;
  tax: number;
  deposit: number;
  total: number;
  amount_due?: number | null;
  payments_breakdown?: ReceiptPayment[] | null;
}

/**
 * The "Payment" row of a receipt: the method's name, or the names of several joined by ", "; null when
 * nothing was paid (a sale wholly on credit), so that no empty row prints.
 */
export function paymentMethodText(payments: readonly ReceiptPayment[] | null | undefined): string | null {
  const names = (payments ?? []).map((p) => p.name.trim()).filter((n) => n !== "");
  return names.length > 0 ? [...new Set(names)].join(", ") : null;
}

export interface ReceiptHtmlInput {
  receipt_no: string;
  date: string;
  customer_name: string | null;
  shop_name: string;
  shop_address: string | null;
  shop_phone: string | null;
  shop_email: string | null;
  sellers_note: string | null;
  returns_and_warranty: string | null;
  show_returns_and_warranty: boolean;
  currency: string;
  items: ReceiptItem[];
  subtotal: number;
  discount: number;
  tax: number;
  deposit: number;
  total: number;
  balance_due: number | null;
  payments: ReceiptPayment[] | null;
  logo_data_uri: string | null;
  qr_src: string | null;
}

export function toReceiptHtmlInput(src: ReceiptSource, logoDataUri: string | null, qrSrc: string | null): ReceiptHtmlInput {
  return {
    receipt_no: src.receipt_no,
    date: src.date,
    customer_name: src.customer_name ?? null,
    shop_name: src.shop_name ?? "",
    shop_address: src.shop_address ?? null,
    shop_phone: src.shop_phone ?? null,
    shop_email: src.shop_email ?? null,
    sellers_note: src.sellers_note ?? null,
    returns_and_warranty: src.returns_and_warranty ?? null,
    show_returns_and_warranty: src.show_returns_and_warranty === true,
    currency: src.currency,
    items: src.items,
    subtotal: src.subtotal,
    discount: src.discount,
    tax: src.tax,
    deposit: src.deposit,
    total: src.total,
    balance_due: src.amount_due ?? null,
    payments: src.payments_breakdown ?? null,
    logo_data_uri: logoDataUri,
    qr_src: qrSrc,
  };
}

export interface ReceiptViewLine {
  name: string;
  paidQty: number;
  freeQty: number;
  unitPrice: number;
  total: number;
  pricingName: string | null;
  pricingMultiplier: number | null;
  pricingLabel: string | null;
  noteLines: string[];
  lineTax: number;
  specs: string | null;
  serialNo: string | null;
  extraDetails: string | null;
}

export interface ReceiptView {
  lines: ReceiptViewLine[];
  subtotal: number;
  discount: number;
  saved: number;
  tax: number;
  total: number;
  paid: number;
  balanceDue: number;
  payments: ReceiptPayment[] | null;
}

const num = (v: unknown): number => (typeof v === "number" && Number.isFinite(v) ? v : Number(v) || 0);

export function toViewLine(item: ReceiptItem, subtotal: number, discount: number): ReceiptViewLine {
  const freeQty = num(item.free_qty);
  const multiplier = num(item.pricing_multiplier) > 1 ? num(item.pricing_multiplier) : null;
  const pricingName = item.pricing_name || null;
  const pricingLabel = pricingName ? pricingName + (multiplier !== null ? " x" + multiplier : "") : null;
  const total = num(item.total);
  return {
    name: item.name,
    paidQty: Math.max(0, num(item.quantity) - freeQty),
    freeQty,
    unitPrice: num(item.price),
    total,
    pricingName,
    pricingMultiplier: multiplier,
    pricingLabel,
    noteLines: (item.line_note ?? "")
      .split(/\r?\n/)
      .map((l) => l.trim())
      .filter((l) => l !== ""),
    lineTax:
      item.tax_mode_used === "exclusive"
        ? calcExclusiveTax([{ lineTotal: total, taxRate: item.tax_rate, taxMode: "exclusive" }], subtotal, discount)
        : 0,
    specs: item.specs || null,
    serialNo: item.serial_no || null,
    extraDetails: item.extra_details || null,
  };
}

export function toReceiptView(input: ReceiptHtmlInput): ReceiptView {
  const subtotal = num(input.subtotal);
  const discount = num(input.discount);
  const lines = input.items.map((i) => toViewLine(i, subtotal, discount));
  const total = num(input.total);
  const paid = num(input.deposit);
  return {
    lines,
    subtotal,
    discount,
    saved: roundMoney(lines.reduce((n, l) => n + l.freeQty * l.unitPrice, 0)),
    tax: num(input.tax),
    total,
    paid,
    balanceDue: input.balance_due ?? Math.max(0, roundMoney(total - paid)),
    payments: input.payments,
  };
}
