// What a customer owes, read from this device's shop database, and the account they are asked to pay
// into. A seller whose role shows only their own records, or only a recent window, sees just those sales.
import { AppError } from "../api/errors";
import { SQLite } from "../db/registry";
import { EnsureLocalArgsRepo } from "../db/repo/guards";
import { log } from "../log";
import { receiptItemOf } from "./receiptData";
import type { InvoiceAccount, InvoiceData, InvoicePayment, InvoiceSale } from "./invoiceView";

const num = (v: unknown): number => (typeof v === "number" ? v : Number(v) || 0);
const textOrNull = (v: unknown): string | null => (typeof v === "string" && v !== "" ? v : null);

const HEAD_SQL = `
SELECT c.name AS customer_name, c.phone AS customer_phone, c.email AS customer_email,
       sh.name AS shop_name, sh.address AS shop_address, sh.phone AS shop_phone, sh.email AS shop_email,
       (SELECT currency FROM shop_settings WHERE shop_id = :shopId AND deleted_at IS NULL ORDER BY (id = :shopId) DESC LIMIT 1) AS currency
FROM customers c LEFT JOIN shops sh ON sh.id = :shopId
WHERE c.id = :customerId AND c.deleted_at IS NULL`;

// The optional conditions are fixed SQL switched by bound values: NULL leaves them open.
const SALES_SQL = `
SELECT s.id, s.receipt_no, s.created_at, s.grand_total, s.total_price, s.deposit, s.amount_due,
       (SELECT MIN(r.due_on) FROM reminders r WHERE r.sale_id = s.id AND r.shop_id = s.shop_id AND r.deleted_at IS NULL) AS due_on
FROM sales s
WHERE s.shop_id = :shopId AND s.customer_id = :customerId AND s.deleted_at IS NULL AND s.amount_due > 0
  AND (:soldBy IS NULL OR s.sold_by = :soldBy)
  AND (:since IS NULL OR s.created_at >= :since)
ORDER BY s.created_at, s.id`;

const LINES_SQL = `
SELECT si.sales_id, si.quantity, si.free_qty, si.total_price, si.tax_rate, si.tax_mode_used, si.item_details,
       si.pricing_name, si.pricing_multiplier, si.line_note, i.name AS item_name, o.name AS variant_name
FROM sold_items si
JOIN json_each(:saleIds) ids ON ids.value = si.sales_id
LEFT JOIN inventory i ON i.id = si.item_id
LEFT JOIN item_options o ON o.id = si.option_id
WHERE si.shop_id = :shopId AND si.deleted_at IS NULL AND si.quantity > 0
ORDER BY si.created_at, si.id`;

const PAYMENTS_SQL = `
SELECT t.sales_id, t.created_at, t.type, t.amount, COALESCE(pm.name, 'Unknown') AS method_name
FROM transactions t
JOIN json_each(:saleIds) ids ON ids.value = t.sales_id
LEFT JOIN shop_payment_methods pm ON pm.id = t.payment_method_id
WHERE t.shop_id = :shopId AND t.deleted_at IS NULL AND t.type IN ('sale', 'sale_refund')
ORDER BY t.created_at, t.id`;

export interface InvoiceReadArgs {
  shopId: string;
  /** The person reading: their role decides which sales they see. */
  userId: string;
  customerId: string;
}

export const InvoiceDataRepo = {
  /** The customer's unpaid sales, oldest first; null when there is no such customer. */
  async read(a: InvoiceReadArgs, now = Date.now()): Promise<InvoiceData | null> {
    try {
      const db = await SQLite.getDb();
      const head = await db.queryOne(HEAD_SQL, { shopId: a.shopId, customerId: a.customerId });
      if (!head) return null;
      const scope = { resource: "sales", shopId: a.shopId, userId: a.userId };
      const own = await EnsureLocalArgsRepo.hasViewOwnRecords(scope);
      const window = await EnsureLocalArgsRepo.getReadWindow(scope, now);
      const saleRows = await db.query(SALES_SQL, {
        shopId: a.shopId,
        customerId: a.customerId,
        soldBy: own ? a.userId : null,
        since: window.p_date_from,
      });
      const saleIds = JSON.stringify(saleRows.map((s) => String(s.id)));
      const lines = saleRows.length ? await db.query(LINES_SQL, { shopId: a.shopId, saleIds }) : [];
      const payments = saleRows.length ? await db.query(PAYMENTS_SQL, { shopId: a.shopId, saleIds }) : [];
      const sales: InvoiceSale[] = saleRows.map((s) => ({
        id: String(s.id),
        receipt_no: String(s.receipt_no ?? ""),
        date: String(s.created_at ?? ""),
        due_on: textOrNull(s.due_on),
        total: s.grand_total != null ? num(s.grand_total) : num(s.total_price),
        paid: num(s.deposit),
        amount_due: num(s.amount_due),
        items: lines.filter((l) => l.sales_id === s.id).map(receiptItemOf),
        payments: payments
          .filter((p) => p.sales_id === s.id)
          .map(
            (p): InvoicePayment => ({
              date: String(p.created_at ?? ""),
              method_name: String(p.method_name),
              amount: p.type === "sale_refund" ? -Math.abs(num(p.amount)) : num(p.amount),
            }),
          ),
      }));
      return {
        customer_name: String(head.customer_name ?? ""),
        customer_phone: textOrNull(head.customer_phone),
        customer_email: textOrNull(head.customer_email),
        currency: textOrNull(head.currency) ?? "NGN",
        shop_name: String(head.shop_name ?? ""),
        shop_address: textOrNull(head.shop_address),
        shop_phone: textOrNull(head.shop_phone),
        shop_email: textOrNull(head.shop_email),
        sales,
      };
    } catch (e) {
      log.error("[InvoiceDataRepo.read]", e);
      throw new AppError("Failed to load the invoice", "DB_ERROR", e);
    }
  },
};

export interface PayableMethod {
  id: string;
  name: string;
  bank_code: string | null;
  acct_no: string;
}

const ACCOUNTS_SQL = `
SELECT pm.id, pm.name, pm.bank_code, pm.acct_no
FROM member_payment_methods mm
JOIN shop_payment_methods pm ON pm.id = mm.method_id AND pm.shop_id = mm.shop_id
WHERE mm.shop_id = :shopId AND mm.user_id = :userId AND mm.deleted_at IS NULL AND mm.is_active = 1
  AND pm.deleted_at IS NULL AND pm.is_active = 1 AND TRIM(COALESCE(pm.acct_no, '')) <> ''
ORDER BY mm.created_at, pm.name, pm.id`;

export const NO_ACCOUNT_TEXT = "No payment method has an account number yet";

export const InvoiceAccounts = {
  /** The member's active payment methods that have an account number. */
  async list(shopId: string, userId: string): Promise<PayableMethod[]> {
    const db = await SQLite.getDb();
    const rows = await db.query(ACCOUNTS_SQL, { shopId, userId });
    return rows.map((r) => ({ id: String(r.id), name: String(r.name ?? ""), bank_code: textOrNull(r.bank_code), acct_no: String(r.acct_no) }));
  },
  /** The chosen method, else the first; null when there is none. */
  pick(methods: readonly PayableMethod[], chosenId: string | null): PayableMethod | null {
    return methods.find((m) => m.id === chosenId) ?? methods[0] ?? null;
  },
  toAccount(m: PayableMethod): InvoiceAccount {
    return { name: m.name, bank: m.bank_code, acct_no: m.acct_no };
  },
};
