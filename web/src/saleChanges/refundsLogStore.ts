// The refunds log's state: filters, the loaded pages, the totals and the open refund's detail. A
// newer load wins over an older one still running. Page thread only; emptied on sign-out.
import { create } from "zustand";
import { registerStoreReset } from "../state/resets";
import { defaultFilters, SalesRefundsData, type RefundItem, type RefundRow, type RefundsFilters, type RefundTotals } from "./refundsLog";

export interface RefundsLogState {
  filters: RefundsFilters;
  rows: RefundRow[];
  page: number;
  hasMore: boolean;
  totals: RefundTotals | null;
  previous: RefundTotals | null;
  loading: boolean;
  failed: boolean;
  openId: string | null;
  detail: (RefundRow & { items: RefundItem[] }) | null;
}

const initial = (): RefundsLogState => ({
  filters: defaultFilters(), rows: [], page: 0, hasMore: false, totals: null, previous: null, loading: false, failed: false, openId: null, detail: null,
});

export const useSalesRefundsLogStore = create<RefundsLogState>(initial);
registerStoreReset(() => useSalesRefundsLogStore.setState(initial()));

let ticket = 0;

export const SalesRefundsLogActions = {
  /** Reads the first page again (or the next one, with `more`). */
  async load(scope: { shopId: string; userId: string }, more = false): Promise<void> {
    const mine = ++ticket;
    const s = useSalesRefundsLogStore.getState();
    const page = more ? s.page + 1 : 1;
    useSalesRefundsLogStore.setState({ loading: true, failed: false });
    try {
      const a = await SalesRefundsData.getSalesRefundsLog(s.filters, scope, page);
      if (mine !== ticket) return;
      useSalesRefundsLogStore.setState((now) => ({
        rows: more ? [...now.rows, ...a.data] : a.data, page, hasMore: a.has_more, totals: a.totals, previous: a.previous, loading: false,
      }));
    } catch {
      if (mine === ticket) useSalesRefundsLogStore.setState({ loading: false, failed: true });
    }
  },

  setFilters(change: Partial<RefundsFilters>): void {
    useSalesRefundsLogStore.setState((s) => ({ filters: { ...s.filters, ...change } }));
  },

  /** Opens a refund's detail, or reads the open one again (a sync touched refunds). */
  async open(shopId: string, refundId: string | null): Promise<void> {
    // Read again, the shown detail stays until the new reading replaces it: emptied, the detail's
    // dialog would close and open again under the person's hand on every such sync.
    const again = refundId !== null && useSalesRefundsLogStore.getState().openId === refundId;
    if (!again) useSalesRefundsLogStore.setState({ openId: refundId, detail: null });
    if (!refundId) return;
    const detail = await SalesRefundsData.getSalesRefundDetail(shopId, refundId).catch(() => null);
    if (useSalesRefundsLogStore.getState().openId === refundId) useSalesRefundsLogStore.setState({ detail });
  },
};
