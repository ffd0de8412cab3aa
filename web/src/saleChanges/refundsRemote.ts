// The refunds log as the server answers it: ranges reaching before the till's own 90 days, and every
// read in a browser. The server applies the role's read window and own-records limit itself; filters
// and the sort go as query keys. Page thread only; stateless.
import { ApiClient } from "../api/client";
import { ApiError } from "../api/errors";
import { queryOf } from "../api/endpoints";
import { remoteFailure } from "../db/repo/conventions";
import type { RefundItem, RefundRow, RefundsFilters, RefundTotals } from "./refundsLog";

export const REFUNDS_TEXTS = { loadFailed: "Couldn't load refunds" } as const;

interface LogAnswer {
  data?: RefundRow[];
  has_more?: boolean;
  totals?: { current?: RefundTotals; previous?: RefundTotals };
}

const EMPTY: RefundTotals = { totalRefunded: 0, totalRefunds: 0, avgRefundValue: 0, affectedSales: 0 };
const base = (shopId: string) => `/v1/shops/${encodeURIComponent(shopId)}/sales/refunds`;

export const SalesRefundsRemote = {
  async getLog(
    shopId: string,
    f: RefundsFilters,
    win: { from: string | null; to: string | null },
    prev: { from: string; to: string } | null,
    page: number,
    limit: number,
  ): Promise<{ data: RefundRow[]; has_more: boolean; totals: RefundTotals; previous: RefundTotals }> {
    const query = queryOf({
      limit, page, date_from: win.from, date_to: win.to, prev_from: prev?.from, prev_to: prev?.to, customer_id: f.customerId,
      processed_by: f.processedBy, location_id: f.locationId, amount_min: f.amountMin, amount_max: f.amountMax, sort_col: f.sortCol, sort_dir: f.sortDir,
    });
    try {
      const a = await ApiClient.request<LogAnswer | null>(`${base(shopId)}${query}`);
      return { data: a?.data ?? [], has_more: a?.has_more === true, totals: a?.totals?.current ?? EMPTY, previous: a?.totals?.previous ?? EMPTY };
    } catch (e) {
      throw remoteFailure(REFUNDS_TEXTS.loadFailed, e);
    }
  },

  /** The refund with its lines; null when the server has none the caller may see. */
  async getDetail(shopId: string, refundId: string): Promise<(RefundRow & { items: RefundItem[] }) | null> {
    try {
      const a = await ApiClient.request<(RefundRow & { items?: RefundItem[] }) | null>(`${base(shopId)}/${encodeURIComponent(refundId)}`);
      return a ? { ...a, items: a.items ?? [] } : null;
    } catch (e) {
      if (ApiError.hasStatus(e, 404)) return null;
      throw remoteFailure(REFUNDS_TEXTS.loadFailed, e);
    }
  },
};
