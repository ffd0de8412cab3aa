// The customers list as it was first read: every customer of the shop joined to the 30-day figures and
// what is owed, each worked out for the whole shop, then filtered, sorted and cut. Slow on a big shop,
// plainly right: the tests hold the paged reads to it.
import type Database from "better-sqlite3";
import type { CustomerListQuery } from "../../src/customers/CustomersListPullRepo";

const FIGURES = `
  WITH d AS (
    SELECT customer_id, SUM(total_sales) AS spent, SUM(total_orders) AS orders, MAX(updated_at) AS last
      FROM daily_customer_sales WHERE shop_id = @shopId AND date >= @since AND deleted_at IS NULL GROUP BY customer_id),
  o AS (
    SELECT customer_id, SUM(amount_due) AS owed
      FROM sales WHERE shop_id = @shopId AND deleted_at IS NULL AND amount_due > 0 GROUP BY customer_id)
  SELECT c.id, COALESCE(d.spent, 0) AS spent30d, COALESCE(d.orders, 0) AS orders30d,
    CASE WHEN COALESCE(d.orders, 0) > 0 THEN d.spent * 1.0 / d.orders ELSE 0 END AS avgOrder,
    d.last AS lastPurchaseAt, COALESCE(o.owed, 0) AS owed
  FROM customers c LEFT JOIN d ON d.customer_id = c.id LEFT JOIN o ON o.customer_id = c.id`;

const SORTS: Record<string, string> = {
  name: "c.name COLLATE NOCASE", spent30d: "spent30d", orders30d: "orders30d", avgOrder: "avgOrder", lastPurchase: "lastPurchaseAt", createdAt: "c.created_at",
};

export type OracleRow = [id: string, spent30d: number, orders30d: number, avgOrder: number, lastPurchaseAt: string | null, owed: number];

/** One page of the list (every row when the limit is null), with whether more follow. */
export function oracleCustomers(db: Database.Database, q: CustomerListQuery, since: string): { rows: OracleRow[]; hasMore: boolean } {
  const where = ["c.shop_id = @shopId", "c.deleted_at IS NULL"];
  const params: Record<string, unknown> = { shopId: q.shopId, since };
  if (q.search) {
    where.push("(c.name LIKE @search ESCAPE '\\' OR c.phone LIKE @search ESCAPE '\\')");
    params.search = `%${q.search.replace(/[\\%_]/g, (m) => "\\" + m)}%`;
  }
  if (q.status === "active") where.push("c.is_active = 1");
  if (q.status === "inactive") where.push("c.is_active = 0");
  if (q.performance === "no-sales") where.push("COALESCE(d.orders, 0) = 0");
  if (q.performance === "has-sales") where.push("COALESCE(d.orders, 0) > 0");
  if (q.spendMin != null) (where.push("COALESCE(d.spent, 0) >= @spendMin"), (params.spendMin = q.spendMin));
  if (q.spendMax != null) (where.push("COALESCE(d.spent, 0) <= @spendMax"), (params.spendMax = q.spendMax));
  if (q.isOwing === true) where.push("COALESCE(o.owed, 0) > 0");
  if (q.isOwing === false) where.push("COALESCE(o.owed, 0) = 0");
  const dir = (q.sortDir ?? "desc") === "asc" ? "ASC" : "DESC";
  let sql = `${FIGURES} WHERE ${where.join(" AND ")} ORDER BY ${SORTS[q.sortKey ?? "createdAt"]} ${dir}, c.id`;
  const limit = q.limit ?? null;
  if (limit !== null) (sql += " LIMIT @lim OFFSET @off"), (params.lim = limit + 1), (params.off = ((q.page ?? 1) - 1) * limit);
  const rows = (db.prepare(sql).all(params) as Array<Record<string, unknown>>).map((r): OracleRow => [
    String(r.id), Number(r.spent30d), Number(r.orders30d), Number(r.avgOrder), (r.lastPurchaseAt as string | null) ?? null, Number(r.owed),
  ]);
  return limit === null ? { rows, hasMore: false } : { rows: rows.slice(0, limit), hasMore: rows.length > limit };
}
