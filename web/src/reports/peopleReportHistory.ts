// A customer's purchase history, newest first, a page at a time: the server's answer, or on the
// desktop, when the server gives no answer, the sales the till's own database holds.
import { ApiClient } from "../api/client";
import { AppError } from "../api/errors";
import { queryOf } from "../api/endpoints";
import { SQLite } from "../db/registry";
import { isWebRuntime, pageOf, type Page } from "../db/repo/conventions";
import { log } from "../log";
import { noAnswer } from "./productsReportSource";

export interface PurchaseHistoryItem {
  item_id: string;
  name: string;
  quantity: number;
  total_price: number;
}

export interface PurchaseHistoryEntry {
  sale_id: string;
  receipt_no: string;
  created_at: string;
  revenue: number;
  amount_due: number;
  items: PurchaseHistoryItem[];
}

export const HISTORY_FAILED = "Couldn't load purchase history.";

const SALES_SQL = `
SELECT s.id AS sale_id, s.receipt_no, s.created_at, COALESCE(s.grand_total, s.total_price) AS revenue, s.amount_due
  FROM sales s
 WHERE s.shop_id = :shop AND s.customer_id = :customer AND s.deleted_at IS NULL
 ORDER BY s.created_at DESC, s.id DESC
 LIMIT :limit OFFSET :offset`;

const LINES_SQL = `
SELECT si.sales_id, si.item_id, COALESCE(i.name, '') AS name, si.quantity, si.total_price
  FROM sold_items si LEFT JOIN inventory i ON i.id = si.item_id
 WHERE si.deleted_at IS NULL AND si.sales_id IN (SELECT value FROM json_each(:sales))
 ORDER BY si.sales_id, si.id`;

const num = (v: unknown): number => (typeof v === "number" ? v : Number(v) || 0);

async function localHistory(shopId: string, customerId: string, limit: number, offset: number): Promise<Page<PurchaseHistoryEntry>> {
  const db = await SQLite.getDb();
  const sales = await db.query(SALES_SQL, { shop: shopId, customer: customerId, limit: limit + 1, offset });
  const page = pageOf(sales, limit);
  const lines = await db.query(LINES_SQL, { sales: JSON.stringify(page.data.map((s) => s.sale_id)) });
  return {
    has_more: page.has_more,
    data: page.data.map((s) => ({
      sale_id: String(s.sale_id),
      receipt_no: String(s.receipt_no ?? ""),
      created_at: String(s.created_at ?? ""),
      revenue: num(s.revenue),
      amount_due: num(s.amount_due),
      items: lines
        .filter((l) => l.sales_id === s.sale_id)
        .map((l) => ({ item_id: String(l.item_id), name: String(l.name ?? ""), quantity: num(l.quantity), total_price: num(l.total_price) })),
    })),
  };
}

export const CustomerHistoryRepo = {
  async history(shopId: string, customerId: string, limit = 20, offset = 0): Promise<Page<PurchaseHistoryEntry>> {
    const path = `/v1/shops/${encodeURIComponent(shopId)}/analytics/customer-purchase-history${queryOf({ customer_id: customerId, limit, offset })}`;
    try {
      const a = await ApiClient.request<Page<PurchaseHistoryEntry> | null>(path);
      return { data: a?.data ?? [], has_more: a?.has_more === true };
    } catch (e) {
      if (isWebRuntime() || !noAnswer(e)) throw new AppError(HISTORY_FAILED, "DB_ERROR", e);
    }
    try {
      return await localHistory(shopId, customerId, limit, offset);
    } catch (e) {
      log.error("[reports.customerHistory]", e);
      throw new AppError(HISTORY_FAILED, "DB_ERROR", e);
    }
  },
};
