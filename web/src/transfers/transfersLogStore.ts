// The transfer log's state: filters, the loaded pages, the key figures and the open transfer. An edit
// or deletion made here adjusts the loaded log at once (the server's rows follow through sync). A
// newer load wins over an older one still running. Page thread only; emptied on sign-out.
import { create } from "zustand";
import { PlainError } from "../api/errors";
import { registerStoreReset } from "../state/resets";
import { NO_TRANSFER_FILTERS, TransfersListDbRepo, type TransferDetail, type TransferRow, type TransfersFilters, type TransferTotals } from "./transfersRepo";

export interface TransfersLogState {
  filters: TransfersFilters;
  rows: TransferRow[];
  page: number;
  hasMore: boolean;
  totals: TransferTotals;
  loading: boolean;
  error: string | null;
  openId: string | null;
  detail: TransferDetail | null;
  detailError: string | null;
}

const initial = (): TransfersLogState => ({
  filters: NO_TRANSFER_FILTERS, rows: [], page: 0, hasMore: false, totals: { totalTransfers: 0, itemsMoved: 0 }, loading: false, error: null,
  openId: null, detail: null, detailError: null,
});

export const useTransfersLogStore = create<TransfersLogState>(initial);
registerStoreReset(() => useTransfersLogStore.setState(initial()));

let ticket = 0;
const messageOf = (e: unknown) => PlainError.own(e);

/** The log after an edit: the transfer's new item count, and the quantity moved changed by the difference. */
export function logAfterEdit(s: Pick<TransfersLogState, "rows" | "totals" | "detail">, edited: TransferDetail): Pick<TransfersLogState, "rows" | "totals" | "detail"> {
  const before = s.rows.find((r) => r.id === edited.id);
  if (edited.itemCount === 0) return logAfterDelete(s, edited.id);
  const diff = before ? edited.quantity - before.quantity : 0;
  return {
    rows: s.rows.map((r) => (r.id === edited.id ? { ...r, itemCount: edited.itemCount, quantity: edited.quantity } : r)),
    totals: { ...s.totals, itemsMoved: s.totals.itemsMoved + diff },
    detail: s.detail?.id === edited.id ? edited : s.detail,
  };
}

/** The log after a deletion: the transfer leaves the list and the figures. */
export function logAfterDelete(s: Pick<TransfersLogState, "rows" | "totals" | "detail">, transferId: string): Pick<TransfersLogState, "rows" | "totals" | "detail"> {
  const gone = s.rows.find((r) => r.id === transferId);
  return {
    rows: s.rows.filter((r) => r.id !== transferId),
    totals: gone ? { totalTransfers: Math.max(0, s.totals.totalTransfers - 1), itemsMoved: s.totals.itemsMoved - gone.quantity } : s.totals,
    detail: s.detail?.id === transferId ? null : s.detail,
  };
}

export const TransfersLogActions = {
  /** Reads the first page again (or the next one, with `more`). */
  async load(scope: { shopId: string; userId: string }, more = false): Promise<void> {
    const mine = ++ticket;
    const s = useTransfersLogStore.getState();
    const page = more ? s.page + 1 : 1;
    useTransfersLogStore.setState({ loading: true, error: null });
    try {
      const a = await TransfersListDbRepo.getTransfersLog(s.filters, scope, page);
      if (mine !== ticket) return;
      useTransfersLogStore.setState((now) => ({ rows: more ? [...now.rows, ...a.data] : a.data, page, hasMore: a.has_more, totals: a.totals, loading: false }));
    } catch (e) {
      if (mine === ticket) useTransfersLogStore.setState({ loading: false, error: messageOf(e) });
    }
  },

  setFilters(change: Partial<TransfersFilters>): void {
    useTransfersLogStore.setState((s) => ({ filters: { ...s.filters, ...change } }));
  },

  async open(shopId: string, transferId: string | null): Promise<void> {
    useTransfersLogStore.setState({ openId: transferId, detail: null, detailError: null });
    if (!transferId) return;
    try {
      const detail = await TransfersListDbRepo.getTransferDetail(shopId, transferId);
      if (useTransfersLogStore.getState().openId === transferId) useTransfersLogStore.setState({ detail });
    } catch (e) {
      if (useTransfersLogStore.getState().openId === transferId) useTransfersLogStore.setState({ detailError: messageOf(e) });
    }
  },

  edited(detail: TransferDetail): void {
    useTransfersLogStore.setState((s) => {
      const next = logAfterEdit(s, detail);
      return { ...next, openId: next.detail ? s.openId : null };
    });
  },

  deleted(transferId: string): void {
    useTransfersLogStore.setState((s) => ({ ...logAfterDelete(s, transferId), openId: s.openId === transferId ? null : s.openId }));
  },
};
