// The customer panel's purchase history, a page at a time. Page thread only. Opening another customer
// starts a new run; a page that arrives for an older run is dropped, so one customer's sales never
// land under another's name.
import type { Page } from "../db/repo/conventions";
import { HISTORY_FAILED, type PurchaseHistoryEntry } from "../reports/peopleReportHistory";

export const HISTORY_PAGE_SIZE = 10;

export interface HistoryView {
  entries: PurchaseHistoryEntry[];
  hasMore: boolean;
  loading: boolean;
  error: string | null;
}

export const EMPTY_HISTORY: HistoryView = { entries: [], hasMore: false, loading: false, error: null };

export type HistoryLoader = (limit: number, offset: number) => Promise<Page<PurchaseHistoryEntry>>;

export interface HistoryPager {
  /** The first page of `load`, forgetting what an earlier run showed. */
  start(load: HistoryLoader): Promise<void>;
  /** The next page after the entries shown; nothing while a page is on its way. */
  more(): Promise<void>;
  /** Drops whatever is still on its way. */
  stop(): void;
}

export function historyPager(show: (v: HistoryView) => void): HistoryPager {
  let view = EMPTY_HISTORY;
  let loader: HistoryLoader | null = null;
  let run = 0;
  const put = (v: HistoryView) => {
    view = v;
    show(v);
  };
  const more = async () => {
    if (!loader || view.loading) return;
    const mine = run;
    put({ ...view, loading: true, error: null });
    try {
      const page = await loader(HISTORY_PAGE_SIZE, view.entries.length);
      if (mine === run) put({ entries: [...view.entries, ...page.data], hasMore: page.has_more, loading: false, error: null });
    } catch {
      if (mine === run) put({ ...view, loading: false, error: HISTORY_FAILED });
    }
  };
  return {
    start(load) {
      run += 1;
      loader = load;
      put(EMPTY_HISTORY);
      return more();
    },
    more,
    stop() {
      run += 1;
      loader = null;
    },
  };
}
