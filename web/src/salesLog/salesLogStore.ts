// The sales log's state: pages per filter set (through the log list loader), rows and details by sale
// id, the filters and the open sale; and the loads that fill it. Page thread only.
import { create } from "zustand";
import { createLogLoads, type LogState, type QueryEntry } from "../db/repo/logLoads";
import { log } from "../log";
import { ReceiptDataRepo } from "../selling/receiptData";
import { registerStoreReset } from "../state/resets";
import { SalesListRepo, type SaleDetail, type SalesLogRow } from "./salesLogRepo";
import {
  defaultFilters,
  NOTE_SEARCH_DELAY_MS,
  SalesLogHelpers,
  SALES_LOG_LIMIT,
  SALES_LOG_TEXTS,
  type DatePreset,
  type OutstandingToggle,
  type SalesLogFilters,
} from "./salesLogRules";
import { PlainError } from "../api/errors";

export interface SalesLogState extends LogState {
  salesLogMap: Record<string, SalesLogRow>;
  totalShown: number;
  error: string | null;
  selectedSaleId: string | null;
  scannedSaleId: string | null;
  isPanelOpen: boolean;
  filtersSheetOpen: boolean;
  filters: SalesLogFilters;
  noteSearch: string;
  saleDetailsMap: Record<string, SaleDetail>;
  saleDetailsLoading: boolean;
  saleDetailsRefreshing: boolean;
  detailError: string | null;
}

export const SALES_LOG_STORE_INITIAL_STATE = (): SalesLogState => ({
  queryMap: {},
  salesLogMap: {},
  totalShown: 0,
  error: null,
  selectedSaleId: null,
  scannedSaleId: null,
  isPanelOpen: false,
  filtersSheetOpen: false,
  filters: defaultFilters(),
  noteSearch: "",
  saleDetailsMap: {},
  saleDetailsLoading: false,
  saleDetailsRefreshing: false,
  detailError: null,
});

export const useSalesLogStore = create<SalesLogState>(() => SALES_LOG_STORE_INITIAL_STATE());
registerStoreReset(() => useSalesLogStore.setState(SALES_LOG_STORE_INITIAL_STATE(), true));

const loads = createLogLoads<SalesLogState>({
  store: useSalesLogStore,
  rowsKey: "salesLogMap",
  selectedKey: "selectedSaleId",
  detail: { map: "saleDetailsMap", loading: "saleDetailsLoading", refreshing: "saleDetailsRefreshing" },
});

/** Who reads and which shop; set by the screen from the session and the selected shop. */
export interface SalesLogPlace {
  shopId: string;
  userId: string | null;
}

export const SalesLogView = {
  key: (place: SalesLogPlace, s: SalesLogState = useSalesLogStore.getState()) => SalesLogHelpers.buildQueryKey(place.shopId, s.filters),
  entry: (place: SalesLogPlace, s: SalesLogState = useSalesLogStore.getState()): QueryEntry | undefined => s.queryMap[SalesLogView.key(place, s)],
  rows(place: SalesLogPlace, s: SalesLogState = useSalesLogStore.getState()): SalesLogRow[] {
    return (SalesLogView.entry(place, s)?.ids ?? []).map((id) => s.salesLogMap[id]).filter((r): r is SalesLogRow => !!r);
  },
};

/** The latest read asked for per sale. */
const detailReads = new Map<string, number>();

export const SalesLogPulls = {
  async getSalesLog(place: SalesLogPlace, kind: "first" | "more" | "refresh" = "first"): Promise<void> {
    const s = useSalesLogStore.getState();
    const key = SalesLogHelpers.buildQueryKey(place.shopId, s.filters);
    const ticket = loads.start(key, kind, SALES_LOG_LIMIT);
    if (!ticket) return;
    const limit = SALES_LOG_LIMIT * ticket.pages;
    try {
      const page = await SalesListRepo.getSalesLog(place.shopId, SalesLogHelpers.buildRpcParams(s.filters, ticket.page, place.userId, limit), ticket.kind !== "more");
      loads.apply(key, ticket, page as unknown as { data: ({ id: string } & Record<string, unknown>)[]; has_more: boolean; kpis?: unknown });
      useSalesLogStore.setState({ error: null, totalShown: useSalesLogStore.getState().queryMap[key]?.ids.length ?? 0 });
    } catch (e) {
      log.warn("[SalesLogPulls.getSalesLog]", e);
      loads.fail(key);
      const message = e instanceof Error && e.message.startsWith(SALES_LOG_TEXTS.remoteFailed) ? SALES_LOG_TEXTS.remoteFailed : SALES_LOG_TEXTS.loadFailed;
      useSalesLogStore.setState({ error: message });
    }
  },

  async getSaleDetail(place: SalesLogPlace, saleId: string, refresh = false): Promise<void> {
    if (!loads.detailStart(saleId, refresh)) return;
    const mine = (detailReads.get(saleId) ?? 0) + 1;
    detailReads.set(saleId, mine);
    useSalesLogStore.setState({ detailError: null });
    try {
      const detail = await SalesListRepo.getSaleDetail(place.shopId, saleId, place.userId);
      // A later read of the sale is under way: its answer is the newer one, whichever lands last.
      if (detailReads.get(saleId) !== mine) return;
      if (!detail) useSalesLogStore.setState({ detailError: SALES_LOG_TEXTS.detailFailed });
      loads.detailApply(saleId, detail);
    } catch (e) {
      if (detailReads.get(saleId) !== mine) return;
      loads.detailFail();
      useSalesLogStore.setState({ detailError: PlainError.own(e, SALES_LOG_TEXTS.detailFailed) });
    }
  },

  getReceiptData: (place: SalesLogPlace, saleId: string) => ReceiptDataRepo.pull(place.shopId, saleId),
};

export const SalesLogPanelActions = {
  open(place: SalesLogPlace, saleId: string): void {
    useSalesLogStore.setState({ selectedSaleId: saleId, isPanelOpen: true });
    // A detail already in memory may be behind the till's database (a refund or an edit synced while
    // it was closed): it shows at once and is read again.
    void SalesLogPulls.getSaleDetail(place, saleId, saleId in useSalesLogStore.getState().saleDetailsMap);
  },
  close(): void {
    useSalesLogStore.setState({ isPanelOpen: false, selectedSaleId: null, detailError: null });
  },
};

let noteTimer: ReturnType<typeof setTimeout> | null = null;

export const SalesLogFilterActions = {
  set<K extends keyof SalesLogFilters>(key: K, value: SalesLogFilters[K]): void {
    useSalesLogStore.setState((s) => ({ filters: { ...s.filters, [key]: value } }));
  },
  /** A chosen start or end, made to fit the look-back and the longest range. */
  range(dateFrom: string | null, dateTo: string | null): void {
    useSalesLogStore.setState((s) => ({ filters: { ...s.filters, ...(dateFrom ? SalesLogHelpers.fitRange(dateFrom, dateTo) : { dateFrom, dateTo }) } }));
  },
  preset(preset: DatePreset): void {
    useSalesLogStore.setState((s) => ({ filters: { ...s.filters, ...SalesLogHelpers.computePreset(preset) } }));
  },
  outstanding(which: OutstandingToggle, on: boolean): void {
    useSalesLogStore.setState((s) => ({ filters: SalesLogHelpers.setOutstanding(s.filters, which, on) }));
  },
  /** The note search: applied 300 ms after the last key, and only from 3 characters. */
  noteSearch(text: string): void {
    useSalesLogStore.setState({ noteSearch: text });
    if (noteTimer) clearTimeout(noteTimer);
    noteTimer = setTimeout(() => {
      noteTimer = null;
      SalesLogFilterActions.set("note", SalesLogHelpers.noteFilter(useSalesLogStore.getState().noteSearch));
    }, NOTE_SEARCH_DELAY_MS);
  },
  /** "Reset": the defaults with a fresh 30-day start. */
  reset(): void {
    useSalesLogStore.setState({ filters: defaultFilters(), noteSearch: "" });
  },
  forCustomer(row: Pick<SalesLogRow, "customerId" | "customerName">): void {
    useSalesLogStore.setState((s) => ({ filters: { ...s.filters, customerId: row.customerId, customerName: row.customerName } }));
  },
  forItem(item: { id: string; label: string } | null): void {
    useSalesLogStore.setState((s) => ({ filters: { ...s.filters, itemId: item?.id ?? null, itemName: item?.label ?? null } }));
  },
};

export const SalesLogFiltersSheetActions = {
  toggle(): void {
    useSalesLogStore.setState((s) => ({ filtersSheetOpen: !s.filtersSheetOpen }));
  },
  close(): void {
    useSalesLogStore.setState({ filtersSheetOpen: false });
  },
};
