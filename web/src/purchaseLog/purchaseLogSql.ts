// The purchase and purchase-return logs' statements on the till's database. Every sort column and
// filter maps through a fixed table to a fixed SQL fragment; values from the screen are only ever
// bound parameters.

export type PurchaseSortCol = "created_at" | "total_cost" | "returned" | "net_cost" | "amount_due" | "remind_on";
export type ReturnSortCol = "created_at" | "items_total";

/** A local read of the purchase log, its window and its buyer already settled by the repository. */
export interface LocalPurchasesQuery {
  shopId: string;
  /** null: no date window (the all-time filters). */
  from: string | null;
  to: string | null;
  supplierId: string | null;
  buyerId: string | null;
  locationId: string | null;
  amountMin: number | null;
  amountMax: number | null;
  hasReturns: boolean | null;
  /** true: something is owed; false: nothing is; null: either. */
  outstanding: boolean | null;
  isOverdue: boolean;
  /** The local calendar day reminders' due days are compared with. */
  today: string;
  paymentMethodId: string | null;
  itemId: string | null;
  sortCol: PurchaseSortCol;
  sortDir: "asc" | "desc";
}

const LATEST_REMINDER = (column: "due_on" | "remind_on") =>
  `(SELECT r.${column} FROM reminders r WHERE r.shop_id = p.shop_id AND r.purchase_id = p.id AND r.deleted_at IS NULL
     ORDER BY r.created_at DESC, r.id DESC LIMIT 1)`;
const RETURNED = `(SELECT COALESCE(SUM(pr.items_total), 0) FROM purchase_returns pr
     WHERE pr.shop_id = p.shop_id AND pr.purchase_id = p.id AND pr.deleted_at IS NULL)`;
// An edit already takes what it returns off `total_cost`, so the purchase as bought is the two together
// and `total_cost` itself is what it cost net of returns.
const BOUGHT = `(p.total_cost + ${RETURNED})`;
const PAYMENTS = "FROM transactions t WHERE t.shop_id = p.shop_id AND t.purchase_id = p.id AND t.type = 'purchase' AND t.deleted_at IS NULL";

const SORT_SQL: Record<Exclude<PurchaseSortCol, "created_at">, string> = {
  total_cost: "bought",
  returned: "returned",
  net_cost: "p.total_cost",
  amount_due: "amount_due",
  remind_on: "remind_on",
};

/** The WHERE clause with the window bound as `:<prefix>from` / `:<prefix>to`. */
export function purchasesWhere(q: LocalPurchasesQuery, window: { from: string | null; to: string | null }, prefix = ""): { sql: string; params: Record<string, unknown> } {
  const where = ["p.shop_id = :shopId", "p.deleted_at IS NULL"];
  const params: Record<string, unknown> = { shopId: q.shopId };
  const bind = (name: string, value: unknown, sql: string) => {
    params[name] = value;
    where.push(sql);
  };
  if (window.from) bind(`${prefix}from`, window.from, `p.created_at >= :${prefix}from`);
  if (window.to) bind(`${prefix}to`, window.to, `p.created_at <= :${prefix}to`);
  if (q.supplierId) bind("supplierId", q.supplierId, "p.supplier_id = :supplierId");
  if (q.buyerId) bind("buyerId", q.buyerId, "p.purchased_by = :buyerId");
  if (q.locationId) bind("locationId", q.locationId, "p.location_id = :locationId");
  if (q.amountMin !== null) bind("amountMin", q.amountMin, `${BOUGHT} >= :amountMin`);
  if (q.amountMax !== null) bind("amountMax", q.amountMax, `${BOUGHT} <= :amountMax`);
  if (q.hasReturns === true) where.push(`${RETURNED} > 0`);
  if (q.hasReturns === false) where.push(`${RETURNED} <= 0`);
  if (q.outstanding === true || q.isOverdue) where.push("(p.total_cost - p.amount_paid) > 0.005");
  if (q.outstanding === false) where.push("(p.total_cost - p.amount_paid) <= 0.005");
  if (q.isOverdue) bind("today", q.today, `${LATEST_REMINDER("due_on")} < :today`);
  if (q.paymentMethodId) bind("pm", q.paymentMethodId, `EXISTS (SELECT 1 ${PAYMENTS} AND t.payment_method_id = :pm)`);
  if (q.itemId) {
    bind("itemId", q.itemId, "EXISTS (SELECT 1 FROM purchased_items pi WHERE pi.purchase_id = p.id AND pi.shop_id = p.shop_id AND pi.deleted_at IS NULL AND pi.inventory_id = :itemId)");
  }
  return { sql: where.join(" AND "), params };
}

export function purchasesOrder(q: Pick<LocalPurchasesQuery, "sortCol" | "sortDir">): string {
  const dir = q.sortDir === "asc" ? "ASC" : "DESC";
  if (q.sortCol === "created_at" || !(q.sortCol in SORT_SQL)) return `p.created_at ${dir}, p.id ${dir}`;
  return `${SORT_SQL[q.sortCol as keyof typeof SORT_SQL]} ${dir}, p.created_at DESC, p.id DESC`;
}

export const PURCHASE_ROWS_SELECT = `
SELECT p.id, p.invoice_no, p.created_at, p.total_cost, p.amount_paid, MAX(p.total_cost - p.amount_paid, 0) AS amount_due,
       ${RETURNED} AS returned, ${BOUGHT} AS bought, p.total_cost AS net_cost,
       (SELECT COUNT(*) FROM purchased_items pi WHERE pi.purchase_id = p.id AND pi.shop_id = p.shop_id AND pi.deleted_at IS NULL) AS line_count,
       (SELECT COUNT(*) FROM purchase_returns pr WHERE pr.purchase_id = p.id AND pr.shop_id = p.shop_id AND pr.deleted_at IS NULL) AS return_count,
       (SELECT COUNT(DISTINCT t.payment_method_type_id || '') ${PAYMENTS}) AS pm_count,
       (SELECT COALESCE(pm.name, pt.label) FROM transactions t LEFT JOIN shop_payment_methods pm ON pm.id = t.payment_method_id
         LEFT JOIN payment_method_types pt ON pt.id = t.payment_method_type_id
         WHERE t.shop_id = p.shop_id AND t.purchase_id = p.id AND t.type = 'purchase' AND t.deleted_at IS NULL ORDER BY t.created_at, t.id LIMIT 1) AS pm_name,
       p.supplier_id, s.name AS supplier_name, p.purchased_by, u.full_name AS buyer_name, p.location_id, l.name AS location_name,
       ${LATEST_REMINDER("due_on")} AS due_on, ${LATEST_REMINDER("remind_on")} AS remind_on
FROM purchases p
LEFT JOIN suppliers s ON s.id = p.supplier_id
LEFT JOIN users u ON u.id = p.purchased_by
LEFT JOIN shop_locations l ON l.id = p.location_id`;

/** The key figures over a WHERE clause; with a payment account, spent is that account's payments only. */
export function purchaseKpisSelect(where: string, byMethod: boolean): string {
  const spent = byMethod ? `(SELECT COALESCE(SUM(t.amount), 0) ${PAYMENTS} AND t.payment_method_id = :pm)` : BOUGHT;
  return `SELECT COALESCE(SUM(${spent}), 0) AS spent, COALESCE(SUM(${RETURNED}), 0) AS returned,
                 COALESCE(SUM(p.total_cost), 0) AS net, COALESCE(SUM(MAX(p.total_cost - p.amount_paid, 0)), 0) AS due,
                 COUNT(*) AS purchases
            FROM purchases p WHERE ${where}`;
}

// ---- the returns log ---------------------------------------------------------------------------

export interface LocalReturnsQuery {
  shopId: string;
  from: string | null;
  to: string | null;
  supplierId: string | null;
  locationId: string | null;
  amountMin: number | null;
  amountMax: number | null;
  returnedBy: string | null;
  sortCol: ReturnSortCol;
  sortDir: "asc" | "desc";
}

export function returnsWhere(q: LocalReturnsQuery, window: { from: string | null; to: string | null }, prefix = ""): { sql: string; params: Record<string, unknown> } {
  const where = ["pr.shop_id = :shopId", "pr.deleted_at IS NULL"];
  const params: Record<string, unknown> = { shopId: q.shopId };
  const bind = (name: string, value: unknown, sql: string) => {
    params[name] = value;
    where.push(sql);
  };
  if (window.from) bind(`${prefix}from`, window.from, `pr.created_at >= :${prefix}from`);
  if (window.to) bind(`${prefix}to`, window.to, `pr.created_at <= :${prefix}to`);
  if (q.supplierId) bind("supplierId", q.supplierId, "p.supplier_id = :supplierId");
  if (q.locationId) bind("locationId", q.locationId, "pr.location_id = :locationId");
  if (q.amountMin !== null) bind("amountMin", q.amountMin, "pr.items_total >= :amountMin");
  if (q.amountMax !== null) bind("amountMax", q.amountMax, "pr.items_total <= :amountMax");
  if (q.returnedBy) bind("returnedBy", q.returnedBy, "pr.created_by = :returnedBy");
  return { sql: where.join(" AND "), params };
}

export const returnsOrder = (q: Pick<LocalReturnsQuery, "sortCol" | "sortDir">) => {
  const dir = q.sortDir === "asc" ? "ASC" : "DESC";
  return q.sortCol === "items_total" ? `pr.items_total ${dir}, pr.created_at DESC, pr.id DESC` : `pr.created_at ${dir}, pr.id ${dir}`;
};

const RETURNS_FROM = `FROM purchase_returns pr LEFT JOIN purchases p ON p.id = pr.purchase_id`;

export const RETURN_ROWS_SELECT = `
SELECT pr.id, pr.purchase_id, pr.created_at, pr.reason, pr.items_total, pr.location_id, pr.created_by,
       p.invoice_no, p.supplier_id, s.name AS supplier_name, l.name AS location_name, u.full_name AS returned_by_name,
       (SELECT COUNT(*) FROM purchase_return_items ri WHERE ri.purchase_return_id = pr.id AND ri.deleted_at IS NULL) AS item_count
${RETURNS_FROM}
LEFT JOIN suppliers s ON s.id = p.supplier_id
LEFT JOIN shop_locations l ON l.id = pr.location_id
LEFT JOIN users u ON u.id = pr.created_by`;

export const returnKpisSelect = (where: string) =>
  `SELECT COALESCE(SUM(pr.items_total), 0) AS returned, COUNT(*) AS returns, COUNT(DISTINCT pr.purchase_id) AS purchases ${RETURNS_FROM} WHERE ${where}`;

export const RETURN_ITEMS_SQL = `
SELECT ri.id, ri.purchase_return_id, ri.item_id, ri.option_id, ri.qty, ri.unit_cost, i.name AS item_name, o.name AS option_name
FROM purchase_return_items ri
LEFT JOIN inventory i ON i.id = ri.item_id
LEFT JOIN item_options o ON o.id = ri.option_id
WHERE ri.shop_id = :shopId AND ri.purchase_return_id = :returnId AND ri.deleted_at IS NULL
ORDER BY ri.created_at, ri.id`;

// ---- one purchase --------------------------------------------------------------------------------

export const DETAIL_PURCHASE_SQL = `
SELECT p.id, p.invoice_no, p.created_at, p.total_cost, p.amount_paid, MAX(p.total_cost - p.amount_paid, 0) AS amount_due,
       ${RETURNED} AS returned, p.purchased_by, p.location_id, s.id AS supplier_id, s.name AS supplier_name, s.phone AS supplier_phone,
       s.email AS supplier_email, u.full_name AS buyer_name, l.name AS location_name
FROM purchases p
LEFT JOIN suppliers s ON s.id = p.supplier_id
LEFT JOIN users u ON u.id = p.purchased_by
LEFT JOIN shop_locations l ON l.id = p.location_id
WHERE p.id = :purchaseId AND p.shop_id = :shopId AND p.deleted_at IS NULL`;

export const DETAIL_LINES_SQL = `
SELECT pi.id, pi.inventory_id, pi.option_id, pi.quantity, pi.free_qty, pi.cost_price, i.name AS name, o.name AS variant
FROM purchased_items pi
LEFT JOIN inventory i ON i.id = pi.inventory_id
LEFT JOIN item_options o ON o.id = pi.option_id
WHERE pi.purchase_id = :purchaseId AND pi.shop_id = :shopId AND pi.deleted_at IS NULL
ORDER BY pi.created_at, pi.id`;

export const DETAIL_RETURNS_SQL = `
SELECT pr.id, pr.created_at, pr.reason, pr.items_total FROM purchase_returns pr
WHERE pr.shop_id = :shopId AND pr.purchase_id = :purchaseId AND pr.deleted_at IS NULL ORDER BY pr.created_at, pr.id`;

export const DETAIL_PAYMENTS_SQL = `
SELECT t.amount, pm.name AS account_name, pt.code AS type_code, t.type AS transaction_type
FROM transactions t
LEFT JOIN shop_payment_methods pm ON pm.id = t.payment_method_id
LEFT JOIN payment_method_types pt ON pt.id = t.payment_method_type_id
WHERE t.shop_id = :shopId AND t.purchase_id = :purchaseId AND t.deleted_at IS NULL
ORDER BY t.created_at, t.id`;

export const DETAIL_REMINDER_SQL = `
SELECT r.due_on, r.remind_on FROM reminders r
WHERE r.shop_id = :shopId AND r.purchase_id = :purchaseId AND r.deleted_at IS NULL
ORDER BY r.created_at DESC, r.id DESC LIMIT 1`;
