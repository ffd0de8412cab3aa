// The wallet screen's state: the summary, the entries a page at a time under the filters, the next
// payout, paying early and payouts' statements. Everything comes from the server; a failed call is
// logged and flagged and leaves what was shown. Page thread only.
import { create } from "zustand";
import { ApiError, isProgramFault } from "../api/errors";
import { log } from "../log";
import { registerStoreReset } from "../state/resets";
import { WalletApi, nextCursor, type PayoutStatement, type WalletSummary } from "./walletApi";
import type { PayoutStatus, WalletTx } from "./walletTexts";

export interface WalletTxFilters {
  type: string | null;
  startDate: string | null;
  endDate: string | null;
}

export const WALLET_TX_FILTERS_INITIAL: WalletTxFilters = { type: null, startDate: null, endDate: null };

/** A statement is read again once it is older than this. */
export const STATEMENT_FRESH_MS = 60_000;

interface StatementEntry {
  at: number;
  statement: PayoutStatement | null;
  failed: boolean;
}

export interface WalletState {
  summary: WalletSummary | null;
  summaryLoading: boolean;
  summaryError: boolean;
  transactions: WalletTx[];
  txLoading: boolean;
  txLoadingMore: boolean;
  txHasMore: boolean;
  txCursor: string | null;
  txError: boolean;
  txFilters: WalletTxFilters;
  isRefreshing: boolean;
  selectedTxId: string | null;
  isTxDetailOpen: boolean;
  payoutStatus: PayoutStatus | null;
  payoutStatusError: boolean;
  earlySending: boolean;
  statements: Record<string, StatementEntry>;
}

const initial = (): WalletState => ({
  summary: null, summaryLoading: false, summaryError: false,
  transactions: [], txLoading: false, txLoadingMore: false, txHasMore: false, txCursor: null, txError: false,
  txFilters: { ...WALLET_TX_FILTERS_INITIAL }, isRefreshing: false, selectedTxId: null, isTxDetailOpen: false,
  payoutStatus: null, payoutStatusError: false, earlySending: false, statements: {},
});

export const useWalletStore = create<WalletState>(() => initial());
registerStoreReset(() => useWalletStore.setState(initial()));

const set = useWalletStore.setState;
const get = useWalletStore.getState;

// Each first-page load gets a number; an answer for an older one (the filters changed meanwhile) is dropped.
let txAsk = 0;

async function loadSummary(shopId: string): Promise<void> {
  set({ summaryLoading: true });
  try {
    const summary = await WalletApi.summary(shopId);
    set({ summary, summaryError: false, summaryLoading: false });
  } catch (e) {
    log.error("[wallet] summary", e);
    set({ summaryError: true, summaryLoading: false });
  }
}

async function loadFirstPage(shopId: string): Promise<void> {
  const ask = ++txAsk;
  set({ txLoading: true, txLoadingMore: false });
  try {
    const page = await WalletApi.transactions(shopId, { ...get().txFilters });
    if (ask !== txAsk) return;
    set({ transactions: page.data, txHasMore: page.has_more, txCursor: nextCursor(page), txError: false, txLoading: false });
  } catch (e) {
    if (ask !== txAsk) return;
    log.error("[wallet] transactions", e);
    set({ txError: true, txLoading: false });
  }
}

async function loadStatus(shopId: string): Promise<void> {
  try {
    set({ payoutStatus: await WalletApi.payoutStatus(shopId), payoutStatusError: false });
  } catch (e) {
    log.error("[wallet] payout status", e);
    set({ payoutStatusError: true });
  }
}

const messageOf = (e: unknown, fallback: string) => {
  if (isProgramFault(e)) return fallback;
  const m = (e as { message?: unknown } | null)?.message;
  return typeof m === "string" && m !== "" ? m : fallback;
};

export const WalletFlow = {
  /** The summary, the first page of entries and the next payout, together. */
  async load(shopId: string): Promise<void> {
    await Promise.all([loadSummary(shopId), loadFirstPage(shopId), loadStatus(shopId)]);
  },

  /** "Refresh wallet". */
  async refresh(shopId: string): Promise<void> {
    set({ isRefreshing: true });
    await WalletFlow.load(shopId);
    set({ isRefreshing: false });
  },

  async setFilters(shopId: string, change: Partial<WalletTxFilters>): Promise<void> {
    set({ txFilters: { ...get().txFilters, ...change } });
    await loadFirstPage(shopId);
  },

  async loadMore(shopId: string): Promise<void> {
    const s = get();
    if (!s.txHasMore || s.txLoading || s.txLoadingMore || !s.txCursor) return;
    const ask = txAsk;
    set({ txLoadingMore: true });
    try {
      const page = await WalletApi.transactions(shopId, { ...s.txFilters, cursor: s.txCursor });
      if (ask !== txAsk) return;
      const seen = new Set(get().transactions.map((t) => t.id));
      set({
        transactions: [...get().transactions, ...page.data.filter((t) => !seen.has(t.id))],
        txHasMore: page.has_more, txCursor: nextCursor(page), txError: false, txLoadingMore: false,
      });
    } catch (e) {
      log.error("[wallet] more transactions", e);
      if (ask === txAsk) set({ txError: true, txLoadingMore: false });
    }
  },

  openTx(id: string | null): void {
    set({ selectedTxId: id, isTxDetailOpen: id !== null });
  },

  /** Asks to be paid early; null when sent, else the text to show. */
  async askEarly(shopId: string, note: string): Promise<string | null> {
    set({ earlySending: true });
    try {
      await WalletApi.askEarly(shopId, note.trim());
      await loadStatus(shopId);
      return null;
    } catch (e) {
      log.error("[wallet] early payout", e);
      return messageOf(e, "Something went wrong.");
    } finally {
      set({ earlySending: false });
    }
  },

  async withdrawEarly(shopId: string, requestId: string): Promise<string | null> {
    try {
      await WalletApi.withdrawEarly(shopId, requestId);
      await loadStatus(shopId);
      return null;
    } catch (e) {
      log.error("[wallet] withdraw early payout", e);
      return messageOf(e, "Something went wrong.");
    }
  },

  /** A payout's statement, read again once it is a minute old; an empty answer is kept as null. */
  async statement(shopId: string, payoutId: string, now: () => number = Date.now): Promise<void> {
    const had = get().statements[payoutId];
    if (had && !had.failed && now() - had.at < STATEMENT_FRESH_MS) return;
    try {
      const statement = await WalletApi.statement(shopId, payoutId);
      const usable = statement && typeof statement === "object" && Object.keys(statement).length > 0 ? statement : null;
      set({ statements: { ...get().statements, [payoutId]: { at: now(), statement: usable, failed: false } } });
    } catch (e) {
      if (ApiError.hasStatus(e, 404)) {
        set({ statements: { ...get().statements, [payoutId]: { at: now(), statement: null, failed: false } } });
        return;
      }
      log.error("[wallet] payout statement", e);
      set({ statements: { ...get().statements, [payoutId]: { at: now(), statement: had?.statement ?? null, failed: true } } });
    }
  },
};
