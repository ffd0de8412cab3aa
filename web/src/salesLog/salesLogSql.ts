// The sales log's statements on the till's database. Every sort column and filter maps through a
// fixed table to a fixed SQL fragment; values from the screen are only ever bound parameters.
import type { SalesChannel, SalesSortCol } from "./salesLogRules";

/** A local read, its window and its seller already settled by the repository. */
export interface LocalSalesQuery {
  shopId: string;
  /** null: no date window (the all-time filters). */
  from: string | null;
  to: string | null;
  customerId: string | null;
  soldBy: string | null;
  locationId: string | null;
  paymentMethodId: string | null;
  itemId: string | null;
  note: string | null;
  amountMin: number | null;
  amountMax: number | null;
  /** true: something is due; false: nothing is; null: either. */
  outstanding: boolean | null;
  isOverdue: boolean;
  /** The local calendar day, "YYYY-MM-DD", reminders' due days are compared with. */
  today: string;
  channel: SalesChannel;
  sortCol: SalesSortCol;
  sortDir: "asc" | "desc";
}

const SORT_SQL: Record<Exclude<SalesSortCol, "created_at">, string> = {
  total_price: "s.grand_total",
  outstanding: "MAX(s.amount_due, 0)",
  quantity: "s.quantity",
  profit: "s.profit",
  discount: "s.discount",
  tax_amount: "s.tax_amount",
  due_on: "due_on",
};

const LATEST_REMINDER = (column: "due_on" | "remind_on") =>
  `(SELECT r.${column} FROM reminders r WHERE r.shop_id = s.shop_id AND r.sale_id = s.id AND r.deleted_at IS NULL
     ORDER BY r.created_at DESC, r.id DESC LIMIT 1)`;

const SALE_PAYMENTS = "FROM transactions t WHERE t.shop_id = s.shop_id AND t.sales_id = s.id AND t.type = 'sale' AND t.deleted_at IS NULL";

/** The WHERE clause with the window bound as `:<prefix>from` / `:<prefix>to`. */
export function salesWhere(q: LocalSalesQuery, window: { from: string | null; to: string | null }, prefix = ""): { sql: string; params: Record<string, unknown> } {
  const where = ["s.shop_id = :shopId", "s.deleted_at IS NULL"];
  const params: Record<string, unknown> = { shopId: q.shopId };
  const bind = (name: string, value: unknown, sql: string) => {
    params[name] = value;
    where.push(sql);
  };
  if (window.from) bind(`${prefix}from`, window.from, `s.created_at >= :${prefix}from`);
  if (window.to) bind(`${prefix}to`, window.to, `s.created_at <= :${prefix}to`);
  if (q.customerId) bind("customerId", q.customerId, "s.customer_id = :customerId");
  if (q.soldBy) bind("soldBy", q.soldBy, "s.sold_by = :soldBy");
  if (q.locationId) bind("locationId", q.locationId, "s.sales_location_id = :locationId");
  if (q.amountMin !== null) bind("amountMin", q.amountMin, "s.grand_total >= :amountMin");
  if (q.amountMax !== null) bind("amountMax", q.amountMax, "s.grand_total <= :amountMax");
  if (q.outstanding === true) where.push("s.amount_due > 0");
  if (q.outstanding === false) where.push("s.amount_due <= 0");
  if (q.isOverdue) bind("today", q.today, `${LATEST_REMINDER("due_on")} < :today`);
  if (q.itemId)
    bind("itemId", q.itemId, "EXISTS (SELECT 1 FROM sold_items si WHERE si.sales_id = s.id AND si.shop_id = s.shop_id AND si.deleted_at IS NULL AND si.item_id = :itemId)");
  if (q.note)
    bind("note", q.note.toLowerCase(), "EXISTS (SELECT 1 FROM sold_items si WHERE si.sales_id = s.id AND si.shop_id = s.shop_id AND si.deleted_at IS NULL AND instr(lower(si.line_note), :note) > 0)");
  if (q.channel === "online") where.push("s.order_id IS NOT NULL");
  if (q.channel === "in_store") where.push("s.order_id IS NULL");
  if (q.paymentMethodId) bind("pm", q.paymentMethodId, `EXISTS (SELECT 1 ${SALE_PAYMENTS} AND t.payment_method_id = :pm)`);
  return { sql: where.join(" AND "), params };
}

export function salesOrder(q: Pick<LocalSalesQuery, "sortCol" | "sortDir">): string {
  const dir = q.sortDir === "asc" ? "ASC" : "DESC";
  if (q.sortCol === "created_at" || !(q.sortCol in SORT_SQL)) return `s.created_at ${dir}, s.id ${dir}`;
  return `${SORT_SQL[q.sortCol as keyof typeof SORT_SQL]} ${dir}, s.created_at DESC, s.id DESC`;
}

// The method count is taken over an expression: over the bare column the planner walks the shop's
// whole method index for every row instead of the sale's own transactions.
export const ROWS_SELECT = `
SELECT s.id, s.receipt_no, s.created_at, s.quantity, s.total_price, s.grand_total, s.deposit,
       MAX(s.amount_due, 0) AS outstanding, s.profit, s.discount, s.tax_amount, s.order_id, s.customer_id,
       s.sold_by, s.sales_location_id, c.name AS customer_name, u.full_name AS sold_by_name, l.name AS location_name,
       (SELECT COUNT(DISTINCT t.payment_method_id || '') ${SALE_PAYMENTS}) AS pm_count,
       (SELECT pm.name FROM transactions t JOIN shop_payment_methods pm ON pm.id = t.payment_method_id
         WHERE t.shop_id = s.shop_id AND t.sales_id = s.id AND t.type = 'sale' AND t.deleted_at IS NULL
         ORDER BY t.created_at, t.id LIMIT 1) AS pm_name,
       (SELECT pt.code FROM transactions t JOIN shop_payment_methods pm ON pm.id = t.payment_method_id
         JOIN payment_method_types pt ON pt.id = pm.type_id
         WHERE t.shop_id = s.shop_id AND t.sales_id = s.id AND t.type = 'sale' AND t.deleted_at IS NULL
         ORDER BY t.created_at, t.id LIMIT 1) AS pm_type,
       ${LATEST_REMINDER("due_on")} AS due_on, ${LATEST_REMINDER("remind_on")} AS remind_on
FROM sales s
LEFT JOIN customers c ON c.id = s.customer_id
LEFT JOIN users u ON u.id = s.sold_by
LEFT JOIN shop_locations l ON l.id = s.sales_location_id`;

/** The key figures over a WHERE clause; with a payment method, revenue is that method's takings only. */
export function kpisSelect(where: string, byMethod: boolean): string {
  const revenue = byMethod ? `(SELECT COALESCE(SUM(t.amount), 0) ${SALE_PAYMENTS} AND t.payment_method_id = :pm)` : "s.grand_total";
  return `SELECT COALESCE(SUM(${revenue}), 0) AS revenue, COALESCE(SUM(s.profit), 0) AS profit, COUNT(*) AS orders,
                 COALESCE(SUM(MAX(s.amount_due, 0)), 0) AS outstanding
            FROM sales s WHERE ${where}`;
}

export const DETAIL_SALE_SQL = `
SELECT s.id, s.receipt_no, s.created_at, s.total_price, s.grand_total, s.deposit, s.discount, s.tax_amount, s.profit,
       s.quantity, MAX(s.amount_due, 0) AS outstanding, s.sold_by, c.id AS customer_id, c.name AS customer_name, c.phone AS customer_phone,
       c.email AS customer_email, u.full_name AS staff_name, l.name AS location_name
FROM sales s
LEFT JOIN customers c ON c.id = s.customer_id
LEFT JOIN users u ON u.id = s.sold_by
LEFT JOIN shop_locations l ON l.id = s.sales_location_id
WHERE s.id = :saleId AND s.shop_id = :shopId AND s.deleted_at IS NULL`;

export const DETAIL_PAYMENTS_SQL = `
SELECT t.amount, pm.name AS payment_method_name, t.type AS payment_type
FROM transactions t LEFT JOIN shop_payment_methods pm ON pm.id = t.payment_method_id
WHERE t.shop_id = :shopId AND t.sales_id = :saleId AND t.deleted_at IS NULL
ORDER BY t.created_at, t.id`;

export const DETAIL_ITEMS_SQL = `
SELECT si.id, si.item_id, si.option_id, COALESCE(i.name, si.item_details, 'Unknown') AS item_name, o.name AS option_name,
       si.quantity, si.free_qty, si.total_price, si.total_profit, si.tax_rate, si.tax_mode_used, si.pricing_id,
       si.pricing_name, si.pricing_multiplier, si.line_note
FROM sold_items si
LEFT JOIN inventory i ON i.id = si.item_id
LEFT JOIN item_options o ON o.id = si.option_id
WHERE si.sales_id = :saleId AND si.shop_id = :shopId AND si.deleted_at IS NULL
ORDER BY si.created_at, si.id`;

export const DETAIL_REMINDER_SQL = `
SELECT r.id, r.due_on, r.remind_on FROM reminders r
WHERE r.shop_id = :shopId AND r.sale_id = :saleId AND r.deleted_at IS NULL
ORDER BY r.created_at DESC, r.id DESC LIMIT 1`;
