// The refunds log as the server answers it: any range, also older than the 90 days a till keeps, from
// the same refund rows the tills sync. Each route checks the caller's shop and read right on sales,
// keeps to the role's read window, and narrows to the caller's own refunds when the role says so.
// Nothing is kept in memory.

import { ApiFail } from "../http.js";
import type { RestContext, RestRoute } from "../rest.js";

import { readAccess } from "../restRights.js";
import { queryNumber, queryTime } from "../restArgs.js";
import type { Row } from "../store.js";

type Json = Record<string, unknown>;

const LIMIT = 25;

const live = (r: Row | null | undefined): r is Row => !!r && r.deleted_at == null;
const num = (v: unknown): number => Number(v) || 0;
const textOrNull = (v: unknown): string | null => (typeof v === "string" && v !== "" ? v : null);
const time = (v: unknown): number => Date.parse(String(v ?? "")) || 0;

// Sort columns map to fixed readers; anything else sorts by date.
const SORTS: Record<string, (r: Row) => number> = {
  created_at: (r) => time(r.created_at),
  refund_amount: (r) => num(r.refund_amount),
};

function refundLines(c: RestContext, refund: Row): Row[] {
  return c.dev.store.allRows("sales_refund_items").filter((i) => i.sales_refund_id === refund.id && live(i));
}

function refundRow(c: RestContext, r: Row): Json {
  const { store } = c.dev;
  const name = (table: string, id: unknown, col = "name") => textOrNull(store.getRow(table, String(id ?? ""))?.[col]);
  return {
    id: r.id, salesId: r.sales_id, customerId: r.customer_id ?? "", locationId: r.location_id ?? "", reason: textOrNull(r.reason),
    refundAmount: num(r.refund_amount), processedBy: r.processed_by ?? "", createdAt: r.created_at,
    receiptNo: textOrNull(store.getRow("sales", String(r.sales_id ?? ""))?.receipt_no), customerName: name("customers", r.customer_id),
    locationName: name("shop_locations", r.location_id), processedByName: name("users", r.processed_by, "full_name"), itemCount: refundLines(c, r).length,
  };
}

function totalsOf(rows: Row[]): Json {
  const total = rows.reduce((n, r) => n + num(r.refund_amount), 0);
  return { totalRefunded: total, totalRefunds: rows.length, avgRefundValue: rows.length ? total / rows.length : 0, affectedSales: new Set(rows.map((r) => r.sales_id)).size };
}

function refundsLog(c: RestContext): Json {
  const a = readAccess(c, "sales");
  const q = c.url.searchParams;
  const limit = Math.min(100, Math.max(1, Math.trunc(num(q.get("limit")) || LIMIT)));
  const page = Math.max(1, Math.trunc(num(q.get("page")) || 1));
  const clamp = (t: number | null) => (a.floor !== null && (t === null || t < a.floor) ? a.floor : t);
  const [from, to] = [clamp(queryTime(q, "date_from")), queryTime(q, "date_to")];
  const [customer, location] = [textOrNull(q.get("customer_id")), textOrNull(q.get("location_id"))];
  const processedBy = a.ownOnly ?? textOrNull(q.get("processed_by"));
  const [min, max] = [queryNumber(q, "amount_min"), queryNumber(q, "amount_max")];
  const all = c.dev.store.allRows("sales_refunds").filter((r) => r.shop_id === a.shopId && live(r));
  const matches = (r: Row, win: { from: number | null; to: number | null }): boolean => {
    const at = time(r.created_at);
    return (
      (win.from === null || at >= win.from) && (win.to === null || at <= win.to) && (!customer || r.customer_id === customer) &&
      (!location || r.location_id === location) && (!processedBy || r.processed_by === processedBy) &&
      (min === null || num(r.refund_amount) >= min) && (max === null || num(r.refund_amount) <= max)
    );
  };
  const current = all.filter((r) => matches(r, { from, to }));
  const sort = SORTS[q.get("sort_col") ?? ""] ?? SORTS.created_at;
  const dir = q.get("sort_dir") === "asc" ? 1 : -1;
  current.sort((x, y) => dir * (sort(x) - sort(y)) || time(y.created_at) - time(x.created_at) || String(y.id).localeCompare(String(x.id)));
  const slice = current.slice((page - 1) * limit, page * limit + 1);
  const [pFrom, pTo] = [clamp(queryTime(q, "prev_from")), queryTime(q, "prev_to")];
  const previous = pFrom !== null && pTo !== null ? all.filter((r) => matches(r, { from: pFrom, to: pTo })) : [];
  return {
    data: slice.slice(0, limit).map((r) => refundRow(c, r)),
    has_more: slice.length > limit,
    totals: { current: totalsOf(current), previous: totalsOf(previous) },
  };
}

function refundDetail(c: RestContext): Json {
  const a = readAccess(c, "sales");
  const { store } = c.dev;
  const r = store.getRow("sales_refunds", c.params.refund);
  const hidden = !live(r) || r.shop_id !== a.shopId || (a.ownOnly !== null && r.processed_by !== a.ownOnly) || (a.floor !== null && time(r.created_at) < a.floor);
  if (hidden) throw new ApiFail(404, "not_found", "Refund not found");
  const byTime = (x: Row, y: Row) => String(x.created_at).localeCompare(String(y.created_at)) || String(x.id).localeCompare(String(y.id));
  return {
    ...refundRow(c, r),
    items: refundLines(c, r).sort(byTime).map((i) => ({
      id: i.id, itemId: i.item_id, optionId: textOrNull(i.option_id), itemName: textOrNull(store.getRow("inventory", String(i.item_id ?? ""))?.name),
      optionName: i.option_id ? textOrNull(store.getRow("item_options", String(i.option_id))?.name) : null, qty: num(i.qty), unitPrice: num(i.unit_price),
    })),
  };
}

export const SALES_REFUND_ROUTES: RestRoute[] = [
  { method: "GET", path: "/v1/shops/{shop}/sales/refunds[?…]", handler: refundsLog },
  { method: "GET", path: "/v1/shops/{shop}/sales/refunds/{refund}", handler: refundDetail },
];
