// A receipt record as the document the till's receipt printer prints: the shop's receipt flags decide
// which rows appear, the printer's paper width decides the logo's size. Pure.
import { formatReceiptMoney } from "../selling/money";
import { readDocTime } from "../selling/receiptDates";
import { toReceiptHtmlInput, toReceiptView, type ReceiptItem } from "../selling/receiptView";
import {
  CENTER_SMALL,
  SMALL,
  divider,
  nameRow,
  poweredBy,
  present,
  row,
  rowOfName,
  shopHeading,
  space,
  text,
  type PaperMm,
  type PrintBlock,
  type PrintDoc,
} from "./documentPrintBlocks";

export interface ReceiptConfig {
  paper_width: string;
  show_logo: boolean;
  show_customer_name: boolean;
  show_customer_email: boolean;
  show_unit_price: boolean;
  show_tax_per_line: boolean;
  show_discount_line: boolean;
  show_cashier_name: boolean;
  show_transaction_id: boolean;
  show_datetime: boolean;
  show_payment_method: boolean;
  show_qr_code: boolean;
  show_returns_and_warranty: boolean;
}

export const DEFAULT_RECEIPT_CONFIG: Readonly<ReceiptConfig> = Object.freeze({
  paper_width: "80mm",
  show_logo: true,
  show_customer_name: true,
  show_customer_email: true,
  show_unit_price: true,
  show_tax_per_line: false,
  show_discount_line: true,
  show_cashier_name: false,
  show_transaction_id: true,
  show_datetime: true,
  show_payment_method: true,
  show_qr_code: true,
  show_returns_and_warranty: true,
});

/**
 * The shop's `receipt_config` as stored (JSON text) or already parsed; unreadable text counts as absent.
 * A flag the stored object lacks, or holds as something other than a boolean, keeps its default, so a
 * config saved before a flag existed still prints.
 */
export function readReceiptConfig(stored: unknown): ReceiptConfig {
  let value = stored;
  if (typeof value === "string") {
    try {
      value = JSON.parse(value);
    } catch {
      value = null;
    }
  }
  const config: ReceiptConfig = { ...DEFAULT_RECEIPT_CONFIG };
  if (!value || typeof value !== "object" || Array.isArray(value)) return config;
  const given = value as Record<string, unknown>;
  for (const key of Object.keys(config) as (keyof ReceiptConfig)[]) {
    const v = given[key];
    if (key === "paper_width") {
      if (typeof v === "string") config.paper_width = v;
    } else if (typeof v === "boolean") {
      config[key] = v;
    }
  }
  return config;
}

export interface ReceiptPayment {
  method_name: string;
  amount: number;
}

/** The fields of a receipt record that the printed receipt reads. */
export interface ReceiptRecord {
  shop_name: string;
  shop_address?: string | null;
  shop_phone?: string | null;
  shop_email?: string | null;
  receipt_no: string;
  date: string;
  cashier_name?: string | null;
  payment_method?: string | null;
  customer_name?: string | null;
  customer_email?: string | null;
  /** The currency as written before every amount (its symbol). */
  currency: string;
  items: ReceiptItem[];
  subtotal: number;
  discount: number;
  tax: number;
  total: number;
  deposit: number;
  amount_due?: number | null;
  payments_breakdown?: ReceiptPayment[] | null;
  receipt_footer?: string | null;
  sellers_note?: string | null;
  returns_and_warranty?: string | null;
}

/** The logo's media variant: the small thermal head gets the smaller picture. */
export const logoVariant = (paperMm: PaperMm): "thumb" | "small" => (paperMm === 58 ? "thumb" : "small");
export const logoWidthPct = (paperMm: PaperMm): number => (paperMm === 58 ? 40 : 30);

const DATE_TIME: Intl.DateTimeFormatOptions = { day: "2-digit", month: "short", year: "numeric", hour: "2-digit", minute: "2-digit" };

/** "05 Dec 2026, 14:05" in local time. */
export function receiptPrintDate(date: string): string {
  return readDocTime(date).toLocaleString("en-GB", DATE_TIME);
}

export interface ReceiptDocArgs {
  receipt: ReceiptRecord;
  config: ReceiptConfig;
  logoBase64: string | null;
  paperMm: PaperMm;
}

export function buildReceiptDoc({ receipt: r, config: c, logoBase64, paperMm }: ReceiptDocArgs): PrintDoc {
  const money = (amount: number | null | undefined) => formatReceiptMoney(r.currency, amount);
  const view = toReceiptView(
    toReceiptHtmlInput(
      {
        ...r,
        payments_breakdown: r.payments_breakdown?.map((p) => ({ name: p.method_name, amount: p.amount })) ?? null,
      },
      null,
      null,
    ),
  );
  const blocks: PrintBlock[] = [];

  if (c.show_logo && logoBase64) blocks.push({ type: "image", base64: logoBase64, widthPct: logoWidthPct(paperMm) });
  blocks.push(...shopHeading(r.shop_name, [r.shop_address, r.shop_phone, r.shop_email], paperMm), divider());

  const meta: [string, string | null | undefined, boolean][] = [
    ["Receipt", present(r.receipt_no) ? "#" + r.receipt_no : null, c.show_transaction_id],
    ["Date", present(r.date) ? receiptPrintDate(r.date) : null, c.show_datetime],
    ["Cashier", r.cashier_name, c.show_cashier_name],
    ["Payment", r.payment_method, c.show_payment_method],
    ["Customer", r.customer_name, c.show_customer_name],
    ["Email", r.customer_email, c.show_customer_email],
  ];
  const metaRows = meta.filter(([, value, on]) => on && present(value)).map(([left, value]) => rowOfName(left, value!, SMALL, paperMm));
  if (metaRows.length > 0) blocks.push(...metaRows, divider());

  view.lines.forEach((line, i) => {
    if (i > 0) blocks.push(space(6));
    blocks.push(nameRow(line.pricingName ? `${line.name} [${line.pricingName}]` : line.name, money(line.total), {}, paperMm));
    if (line.pricingMultiplier !== null) blocks.push(text(`x${line.pricingMultiplier} per pack`, SMALL));
    if (c.show_unit_price && line.paidQty > 0) blocks.push(text(`${line.paidQty} × ${money(line.unitPrice)}`, SMALL));
    if (line.freeQty > 0) blocks.push(text(`+${line.freeQty} free (FOC)`, SMALL));
    if (c.show_tax_per_line && line.lineTax > 0) blocks.push(text("Tax " + money(line.lineTax), SMALL));
    for (const note of line.noteLines) blocks.push(text(note, SMALL));
  });
  blocks.push(divider());

  blocks.push(row("Subtotal", money(view.subtotal)));
  if (c.show_discount_line && view.discount > 0) blocks.push(row("Discount", "-" + money(view.discount)));
  if (view.saved > 0) blocks.push(row("You saved", money(view.saved)));
  if (view.tax > 0) blocks.push(row("Tax", money(view.tax)));
  blocks.push(row("Total", money(view.total), { bold: true, size: "large" }));
  const payments = view.payments ?? [];
  if (c.show_payment_method && payments.length > 0) {
    blocks.push(space(6), ...payments.map((p) => nameRow(p.name, money(p.amount), SMALL, paperMm)), row("Total paid", money(view.paid), SMALL));
  } else if (view.paid > 0) {
    blocks.push(row("Amount paid", money(view.paid), SMALL));
  }
  blocks.push(divider());
  blocks.push(
    view.balanceDue > 0 ? row("Amount owing", money(view.balanceDue), { bold: true }) : text("Paid", { align: "center", bold: true }),
  );
  blocks.push(divider());

  for (const t of [r.receipt_footer, r.sellers_note]) if (present(t)) blocks.push(text(t, CENTER_SMALL));
  if (c.show_returns_and_warranty && present(r.returns_and_warranty)) {
    blocks.push(space(8), text(r.returns_and_warranty, SMALL));
  }
  if (c.show_qr_code) blocks.push(space(12), { type: "qr", data: r.receipt_no });
  blocks.push(space(12), { type: "barcode", data: r.receipt_no });
  blocks.push(...poweredBy(8));
  return { paperMm, blocks };
}
