// The customers list's statement. A page in the list's own order (name, creation) reads its customers
// from an index and works out the 30-day figures and what is owed for those customers only. Ordering
// or filtering by a figure needs it for every customer: it is then worked out for the whole shop in one
// pass over covering indexes (the day rows of the window, the sales with something owed), not kept in
// a table, since the 30-day window moves every day.
import type { CustomerListQuery, CustomerSortKey } from "./CustomersListPullRepo";

// Sort keys map to fixed SQL; nothing from the screen reaches the statement's text.
const SORTS: Record<CustomerSortKey, string> = {
  name: "c.name COLLATE NOCASE",
  spent30d: "spent30d",
  orders30d: "orders30d",
  avgOrder: "avgOrder",
  lastPurchase: "lastPurchaseAt",
  createdAt: "c.created_at",
};

const FIGURE_SORTS: ReadonlySet<CustomerSortKey> = new Set(["spent30d", "orders30d", "avgOrder", "lastPurchase"]);

const WINDOW = "shop_id = :shopId AND date >= :since AND deleted_at IS NULL";
const OWING = "FROM sales WHERE shop_id = :shopId AND deleted_at IS NULL AND amount_due > 0";
const DAY_SUMS = "SUM(total_sales) AS spent, SUM(total_orders) AS orders, MAX(updated_at) AS last";
const figuresOf = (d: string) => `COALESCE(${d}.spent, 0) AS spent30d, COALESCE(${d}.orders, 0) AS orders30d,
    CASE WHEN COALESCE(${d}.orders, 0) > 0 THEN ${d}.spent * 1.0 / ${d}.orders ELSE 0 END AS avgOrder, ${d}.last AS lastPurchaseAt`;

/** The list in one statement: the page's customers (`p`), then their figures, in the list's order. */
export function customerListStatement(q: CustomerListQuery, paged: boolean): string {
  const allDays = FIGURE_SORTS.has(q.sortKey ?? "createdAt") || q.performance != null || q.spendMin != null || q.spendMax != null;
  const allOwing = q.isOwing != null;
  const where = ["c.shop_id = :shopId", "c.deleted_at IS NULL"];
  if (q.search) where.push("(c.name LIKE :search ESCAPE '\\' OR c.phone LIKE :search ESCAPE '\\')");
  if (q.status === "active") where.push("c.is_active = 1");
  if (q.status === "inactive") where.push("c.is_active = 0");
  if (q.performance === "no-sales") where.push("COALESCE(d.orders, 0) = 0");
  if (q.performance === "has-sales") where.push("COALESCE(d.orders, 0) > 0");
  if (q.spendMin != null) where.push("COALESCE(d.spent, 0) >= :spendMin");
  if (q.spendMax != null) where.push("COALESCE(d.spent, 0) <= :spendMax");
  if (q.isOwing === true) where.push("COALESCE(o.owed, 0) > 0");
  if (q.isOwing === false) where.push("COALESCE(o.owed, 0) = 0");
  const order = `${SORTS[q.sortKey ?? "createdAt"] ?? SORTS.createdAt} ${(q.sortDir ?? "desc") === "asc" ? "ASC" : "DESC"}, c.id`;
  const ctes = [
    // Named, because SQLite 3.40 would rather walk the shop's whole history in customer order to save a sort.
    allDays ? `d AS MATERIALIZED (SELECT customer_id, ${DAY_SUMS} FROM daily_customer_sales INDEXED BY idx_daily_customer_window WHERE ${WINDOW} GROUP BY customer_id)` : "",
    allOwing ? `o AS MATERIALIZED (SELECT customer_id, SUM(amount_due) AS owed ${OWING} GROUP BY customer_id)` : "",
    `p AS MATERIALIZED (
    SELECT c.id${allDays ? `, ${figuresOf("d")}` : ""}${allOwing ? ", COALESCE(o.owed, 0) AS owed" : ""}
      FROM customers c${allDays ? " LEFT JOIN d ON d.customer_id = c.id" : ""}${allOwing ? " LEFT JOIN o ON o.customer_id = c.id" : ""}
     WHERE ${where.join(" AND ")}
     ORDER BY ${order}${paged ? " LIMIT :lim OFFSET :off" : ""})`,
  ].filter(Boolean);
  // The page's own figures: the page's customers first (CROSS JOIN keeps them the outer loop), each
  // looked up by customer.
  const pageDays = `
  LEFT JOIN (SELECT pf.id AS customer_id, ${DAY_SUMS} FROM p pf
      CROSS JOIN (SELECT customer_id, total_sales, total_orders, updated_at FROM daily_customer_sales WHERE ${WINDOW}) x ON x.customer_id = pf.id
     GROUP BY pf.id) f ON f.customer_id = p.id`;
  const pageOwing = `
  LEFT JOIN (SELECT pw.id AS customer_id, SUM(amount_due) AS owed FROM p pw
      CROSS JOIN (SELECT customer_id, amount_due ${OWING}) x ON x.customer_id = pw.id
     GROUP BY pw.id) w ON w.customer_id = p.id`;
  return `WITH ${ctes.join(",\n  ")}
  SELECT c.id, c.name, c.phone, c.email, c.is_active, c.created_at, c.default_discount, c.owing_cap, c.is_default,
    ${allDays ? "p.spent30d, p.orders30d, p.avgOrder, p.lastPurchaseAt" : figuresOf("f")}, ${allOwing ? "p.owed" : "COALESCE(w.owed, 0) AS owed"}
  FROM p JOIN customers c ON c.id = p.id${allDays ? "" : pageDays}${allOwing ? "" : pageOwing}
  ORDER BY ${order}`;
}
