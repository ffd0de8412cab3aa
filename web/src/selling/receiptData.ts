// A recorded sale's receipt read back for a reprint: from the shop database on this device, else from
// the backend (a sale recorded on another till that has not arrived here yet).
import { ApiClient } from "../api/client";
import { ApiError } from "../api/errors";
import { SQLite } from "../db/registry";
import { isWebRuntime, remoteFailure } from "../db/repo/conventions";
import { log } from "../log";
import type { Row } from "../native/bridge";
import { Helpers, roundMoney } from "./money";
import { paymentMethodText, type ReceiptItem, type ReceiptPayment, type ReceiptSource } from "./receiptView";

export interface ReceiptData {
  receipt_no: string;
  date: string;
  customer_name: string | null;
  customer_email: string | null;
  /** The seller's full name (a backend may leave it out). */
  cashier_name?: string | null;
  /** The names of the methods the sale is paid with, joined by ", " (a backend may leave it out). */
  payment_method?: string | null;
  subtotal: number;
  discount: number;
  tax: number;
  deposit: number;
  total: number;
  amount_due: number;
  currency: string;
  shop_name: string;
  shop_address: string | null;
  shop_phone: string | null;
  shop_email: string | null;
  sellers_note: string | null;
  returns_and_warranty: string | null;
  show_returns_and_warranty: boolean;
  items: ReceiptItem[];
  payments: ReceiptPayment[];
}

const FAILED = "Failed to get receipt data";
const DEFAULT_CURRENCY = "NGN";

const SALE_SQL = `
SELECT s.receipt_no, s.created_at, s.total_price, s.discount, s.tax_amount, s.deposit, s.grand_total, s.amount_due,
       c.name AS customer_name, c.email AS customer_email, u.full_name AS cashier_name,
       sh.name AS shop_name, sh.address AS shop_address, sh.phone AS shop_phone, sh.email AS shop_email,
       st.currency, st.sellers_note, st.shop_description_on_receipt, st.returns_and_warranty, st.show_returns_and_warranty
FROM sales s
LEFT JOIN customers c ON c.id = s.customer_id
LEFT JOIN users u ON u.id = s.sold_by
LEFT JOIN shops sh ON sh.id = s.shop_id
LEFT JOIN shop_settings st ON st.id = (
  SELECT id FROM shop_settings WHERE shop_id = :shopId AND deleted_at IS NULL ORDER BY (id = :shopId) DESC LIMIT 1)
WHERE s.id = :saleId AND s.shop_id = :shopId`;

const ITEMS_SQL = `
SELECT si.quantity, si.free_qty, si.total_price, si.tax_rate, si.tax_mode_used, si.item_details,
       si.pricing_name, si.pricing_multiplier, si.line_note, i.name AS item_name, o.name AS variant_name
FROM sold_items si
LEFT JOIN inventory i ON i.id = si.item_id
LEFT JOIN item_options o ON o.id = si.option_id
WHERE si.sales_id = :saleId AND si.shop_id = :shopId AND si.deleted_at IS NULL AND si.quantity > 0
ORDER BY si.created_at, si.id`;

// Net per method in the order each was first used; refunds take money back out.
const PAYMENTS_SQL = `
SELECT COALESCE(pm.name, 'Unknown') AS name,
       SUM(CASE WHEN t.type = 'sale_refund' THEN -t.amount ELSE t.amount END) AS amount,
       MIN(t.created_at) AS first_at, MIN(t.rowid) AS first_row
FROM transactions t
LEFT JOIN shop_payment_methods pm ON pm.id = t.payment_method_id
WHERE t.sales_id = :saleId AND t.shop_id = :shopId AND t.deleted_at IS NULL AND t.type IN ('sale', 'sale_refund')
GROUP BY t.payment_method_id
ORDER BY first_at, first_row`;

const num = (v: unknown): number => (typeof v === "number" ? v : Number(v) || 0);
const textOrNull = (v: unknown): string | null => (typeof v === "string" && v !== "" ? v : null);

/** A sold line's name: the item (with its variant), else what the line recorded, else "Unknown". */
export function soldLineName(item: unknown, variant: unknown, details: unknown): string {
  const name = textOrNull(item);
  if (name) return textOrNull(variant) ? `${name} - ${variant}` : name;
  return textOrNull(details) ?? "Unknown";
}

/** A `sold_items` row (with `item_name` and `variant_name` joined) as a receipt line. */
export function receiptItemOf(r: Row): ReceiptItem {
  const quantity = num(r.quantity);
  const free = num(r.free_qty);
  const total = num(r.total_price);
  const paid = quantity - free;
  return {
    name: soldLineName(r.item_name, r.variant_name, r.item_details),
    quantity,
    free_qty: free,
    price: paid > 0 ? roundMoney(total / paid) : 0,
    total,
    tax_rate: num(r.tax_rate),
    tax_mode_used: textOrNull(r.tax_mode_used),
    pricing_name: textOrNull(r.pricing_name),
    pricing_multiplier: r.pricing_multiplier == null ? null : num(r.pricing_multiplier),
    line_note: textOrNull(r.line_note),
  };
}

function dataOf(sale: Row, items: Row[], payments: Row[]): ReceiptData {
  const descriptionOn = sale.shop_description_on_receipt;
  const paid = payments
    .filter((p) => roundMoney(num(p.amount)) > 0)
    .map((p) => ({ name: String(p.name), amount: roundMoney(num(p.amount)) }));
  return {
    receipt_no: String(sale.receipt_no ?? ""),
    date: String(sale.created_at ?? ""),
    customer_name: textOrNull(sale.customer_name),
    customer_email: textOrNull(sale.customer_email),
    cashier_name: textOrNull(sale.cashier_name)?.trim() || null,
    payment_method: paymentMethodText(paid),
    subtotal: num(sale.total_price),
    discount: num(sale.discount),
    tax: num(sale.tax_amount),
    deposit: num(sale.deposit),
    total: sale.grand_total != null ? num(sale.grand_total) : num(sale.total_price),
    amount_due: Math.max(0, num(sale.amount_due)),
    currency: textOrNull(sale.currency) ?? DEFAULT_CURRENCY,
    shop_name: String(sale.shop_name ?? ""),
    shop_address: textOrNull(sale.shop_address),
    shop_phone: textOrNull(sale.shop_phone),
    shop_email: textOrNull(sale.shop_email),
    sellers_note: descriptionOn == null || num(descriptionOn) === 1 ? textOrNull(sale.sellers_note) : null,
    returns_and_warranty: textOrNull(sale.returns_and_warranty),
    show_returns_and_warranty: num(sale.show_returns_and_warranty) === 1,
    items: items.map(receiptItemOf),
    payments: paid,
  };
}

/** Either read's failure reads the same: "Failed to get receipt data: " and the cause's own message. */
async function withFailure<T>(read: () => Promise<T>): Promise<T> {
  try {
    return await read();
  } catch (e) {
    log.error("[ReceiptDataRepo.pull]", e);
    throw remoteFailure(FAILED, e);
  }
}

export const ReceiptDataLocalRepo = {
  /** The sale's receipt from this device's database; null when the sale is not here. */
  pull(shopId: string, saleId: string): Promise<ReceiptData | null> {
    return withFailure(async () => {
      const db = await SQLite.getDb();
      const sale = await db.queryOne(SALE_SQL, { shopId, saleId });
      if (!sale) return null;
      const items = await db.query(ITEMS_SQL, { shopId, saleId });
      const payments = await db.query(PAYMENTS_SQL, { shopId, saleId });
      return dataOf(sale, items, payments);
    });
  },
};

export const ReceiptDataRemoteRepo = {
  /** The sale's receipt as the backend has it; null when it has no such sale. */
  pull(shopId: string, saleId: string): Promise<ReceiptData | null> {
    return withFailure(async () => {
      try {
        return await ApiClient.request<ReceiptData>(
          `/v1/shops/${encodeURIComponent(shopId)}/sales/${encodeURIComponent(saleId)}/receipt`,
        );
      } catch (e) {
        if (ApiError.is(e) && (e as ApiError).status === 404) return null;
        throw e;
      }
    });
  },
};

export const ReceiptDataRepo = {
  async pull(shopId: string, saleId: string): Promise<ReceiptData | null> {
    if (!isWebRuntime()) {
      const local = await ReceiptDataLocalRepo.pull(shopId, saleId);
      if (local) return local;
    }
    return ReceiptDataRemoteRepo.pull(shopId, saleId);
  },
};

/**
 * A recorded sale's data as a reprint shows it: the currency as its symbol, nothing negative due, and
 * the per-method payments only when they add up to what the sale records as paid.
 */
export function toReprint(data: ReceiptData): ReceiptSource {
  const sum = data.payments.reduce((n, p) => n + p.amount, 0);
  const matches = data.payments.length > 0 && Math.abs(roundMoney(sum - data.deposit)) <= 0.01;
  return {
    ...data,
    currency: Helpers.currencySymbol(data.currency),
    amount_due: Math.max(0, data.amount_due),
    payments_breakdown: matches ? data.payments : null,
  };
}
