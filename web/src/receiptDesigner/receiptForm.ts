// The receipt designer's form: what it starts from for the shop's settings, its sections in the order
// they are shown, and the fixed sample sale the preview draws. Pure.
import { DEFAULT_RECEIPT_CONFIG, readReceiptConfig, type ReceiptConfig } from "../printing/receiptPrintDoc";

export type DefaultReceiptMethod = "pdf" | "thermal" | null;

export interface ReceiptForm {
  config: ReceiptConfig;
  receipt_footer: string;
  sellers_note: string;
  returns_and_warranty: string;
  default_receipt_method: DefaultReceiptMethod;
}

export const NO_SETTINGS_FOOTER = "Thank you for shopping with us!";

const text = (v: unknown): string => (typeof v === "string" ? v : "");
const method = (v: unknown): DefaultReceiptMethod => (v === "pdf" || v === "thermal" ? v : null);

/**
 * The stored config as the form edits it: an object as it is, JSON text parsed, anything unreadable
 * or absent the defaults; a flag the stored config lacks shows its default, as the printed receipt
 * reads it.
 */
export const formConfig = (stored: unknown): ReceiptConfig => readReceiptConfig(stored);

export function initialReceiptForm(settings: Record<string, unknown> | null | undefined): ReceiptForm {
  if (!settings) {
    return { config: { ...DEFAULT_RECEIPT_CONFIG }, receipt_footer: NO_SETTINGS_FOOTER, sellers_note: "", returns_and_warranty: "", default_receipt_method: null };
  }
  return {
    config: formConfig(settings.receipt_config),
    receipt_footer: text(settings.receipt_footer),
    sellers_note: text(settings.sellers_note),
    returns_and_warranty: text(settings.returns_and_warranty),
    default_receipt_method: method(settings.default_receipt_method),
  };
}

/** The `shop_settings` fields a save writes, as the row and the server both take them. */
export function receiptSettingsFields(form: ReceiptForm) {
  return {
    receipt_config: JSON.stringify(form.config),
    receipt_footer: form.receipt_footer,
    sellers_note: form.sellers_note,
    returns_and_warranty: form.returns_and_warranty,
    show_returns_and_warranty: form.config.show_returns_and_warranty === false ? 0 : 1,
    default_receipt_method: form.default_receipt_method ?? "",
  };
}

export type FlagKey = Exclude<keyof ReceiptConfig, "paper_width">;
export interface FlagControl {
  key: FlagKey;
  label: string;
  hint?: string;
}

export const FLAG_SECTIONS: ReadonlyArray<{ title: string; flags: FlagControl[] }> = [
  { title: "Header", flags: [{ key: "show_logo", label: "Show logo / initials", hint: "Display shop logo or initials at the top" }] },
  {
    title: "Customer",
    flags: [
      { key: "show_customer_name", label: "Show customer name" },
      { key: "show_customer_email", label: "Show customer email" },
    ],
  },
  {
    title: "Line Items",
    flags: [
      { key: "show_unit_price", label: "Show unit price", hint: "e.g. ₦3,200 × 2" },
      { key: "show_tax_per_line", label: "Show tax per line" },
      { key: "show_discount_line", label: "Show discount line" },
    ],
  },
  {
    title: "Transaction Meta",
    flags: [
      { key: "show_cashier_name", label: "Show cashier name" },
      { key: "show_transaction_id", label: "Show transaction ID" },
      { key: "show_datetime", label: "Show date & time" },
      { key: "show_payment_method", label: "Show payment method" },
    ],
  },
];

export const FOOTER_TEXTS: ReadonlyArray<{ key: "receipt_footer" | "sellers_note" | "returns_and_warranty"; label: string; placeholder: string }> = [
  { key: "receipt_footer", label: "Thank-you message", placeholder: "e.g. Thank you for shopping with us!" },
  { key: "sellers_note", label: "Seller's note", placeholder: "e.g. We appreciate your business!" },
  { key: "returns_and_warranty", label: "Returns & warranty text", placeholder: "e.g. All sales are final…" },
];

export const FOOTER_FLAGS: readonly FlagControl[] = [
  { key: "show_returns_and_warranty", label: "Show returns & warranty", hint: "Print warranty text on the receipt" },
  { key: "show_qr_code", label: "Show QR code", hint: "Print a QR code at the bottom" },
];

export const METHOD_CHOICES: ReadonlyArray<{ value: DefaultReceiptMethod; label: string; hint: string }> = [
  { value: null, label: "Always ask", hint: "Show the receipt dialog after every sale so you can choose." },
  { value: "pdf", label: "PDF", hint: "Open the print dialog immediately after each sale." },
  { value: "thermal", label: "Thermal", hint: "Send straight to the thermal printer (desktop only)." },
];

/** The preview paper's width in pixels: narrow for 58 mm rolls, else the 80 mm width. */
export const previewWidth = (paper: unknown): number => (paper === "58mm" ? 220 : 300);

/** The first letters of the first and last words of the name, or its first two letters. */
export function shopInitials(name: string): string {
  const words = name.trim().split(/\s+/).filter(Boolean);
  if (words.length === 0) return "";
  if (words.length === 1) return words[0]!.slice(0, 2).toUpperCase();
  return (words[0]![0]! + words[words.length - 1]![0]!).toUpperCase();
}

export interface SampleLine {
  name: string;
  pricing: string;
  qty: number;
  unit: number;
  tax: number;
}

/** The sale every preview is drawn from: the same numbers whatever the shop holds. */
export const SAMPLE_SALE = {
  receiptNo: "RCP-000123",
  date: "14 Dec 2026, 10:30",
  cashier: "Ada Obi",
  customer: "Tunde Bakare",
  customerEmail: "tunde@example.com",
  lines: [
    { name: "Bottled water", pricing: "Carton", qty: 2, unit: 3200, tax: 0 },
    { name: "Bread loaf", pricing: "Single", qty: 1, unit: 1500, tax: 112.5 },
    { name: "Rice 5kg", pricing: "Bag", qty: 1, unit: 9800, tax: 735 },
  ] as SampleLine[],
  discount: 500,
  payments: [
    { name: "Cash", amount: 10000 },
    { name: "Transfer", amount: 8047.5 },
  ],
  sellersNote: "We appreciate your business!",
  returns: "Items can be returned within 7 days with this receipt.",
};

export function sampleTotals() {
  const subtotal = SAMPLE_SALE.lines.reduce((n, l) => n + l.qty * l.unit, 0);
  const tax = SAMPLE_SALE.lines.reduce((n, l) => n + l.tax, 0);
  const total = subtotal - SAMPLE_SALE.discount + tax;
  const paid = SAMPLE_SALE.payments.reduce((n, p) => n + p.amount, 0);
  return { subtotal, tax, total, paid, balance: Math.max(0, total - paid) };
}
