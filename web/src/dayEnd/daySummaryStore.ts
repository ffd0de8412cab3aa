// "My day": the seller's figures for today, the panel's state, and its PDF and print. Page thread only;
// one summary open at a time, and a read for an older opening is dropped.
import { create } from "zustand";
import { MeApi } from "../api/endpoints";
import { log } from "../log";
import { DocumentPrintActions } from "../printing/receiptPrintActions";
import { ReceiptPrintPorts } from "../printing/receiptPrintPorts";
import { formatDay } from "../selling/receiptDates";
import { DocumentOutput } from "../selling/receiptOutput";
import { registerStoreReset } from "../state/resets";
import { buildDaySummaryHtml } from "./daySummaryHtml";
import { DaySummaryRepo, type DaySummary } from "./daySummaryRepo";
import { CashCountsApi } from "./handoversApi";
import { documentLogo } from "../exports/pdfRoute";

export interface DaySummaryState {
  open: boolean;
  /** When the summary was opened (milliseconds): the day it sums up. */
  day: number;
  data: DaySummary | null;
  loading: boolean;
  error: string | null;
  busy: "pdf" | "print" | null;
}

export const DAY_SUMMARY_STORE_INITIAL_STATE: DaySummaryState = { open: false, day: 0, data: null, loading: false, error: null, busy: null };

/** "My day" is a page of its own, opened from the sales log and going back to it. */
export const MY_DAY_ADDRESS = "/dashboard/my-day";

export const DAY_SUMMARY_COPY = {
  title: "My day",
  moneyTaken: "Money taken",
  noPayments: "No payments taken today",
  credit: "Sold on credit",
  debts: "Old debts collected",
  refunds: "Refunds paid out",
  pdf: "Open PDF",
  print: "Print",
  loadFailed: "Couldn't load your day",
  pdfFailed: "Couldn't open the summary",
} as const;

export const useDaySummaryStore = create<DaySummaryState>(() => ({ ...DAY_SUMMARY_STORE_INITIAL_STATE }));
registerStoreReset(() => useDaySummaryStore.setState({ ...DAY_SUMMARY_STORE_INITIAL_STATE }));

const set = (p: Partial<DaySummaryState>) => useDaySummaryStore.setState(p);

export const DaySummaryActions = {
  close: () => set({ ...DAY_SUMMARY_STORE_INITIAL_STATE }),
  setBusy: (busy: DaySummaryState["busy"]) => set({ busy }),
};

export interface DaySummaryView {
  total: string;
  /** The seller's name and the day, joined by " · ". */
  who: string;
  methods: [string, string][];
  empty: string | null;
  rows: [string, string][];
}

export const DaySummaryRules = {
  view(data: DaySummary, day: number, money: (amount: number) => string): DaySummaryView {
    const n = data.sales_count;
    return {
      total: money(data.collected_total),
      who: [data.staff_name, formatDay(new Date(day))].filter((t) => t.trim() !== "").join(" · "),
      methods: data.methods.map((m) => [m.method_name, money(m.amount)]),
      empty: data.methods.length === 0 ? DAY_SUMMARY_COPY.noPayments : null,
      rows: [
        [`${n} ${n === 1 ? "sale" : "sales"}`, money(data.sales_total)],
        [DAY_SUMMARY_COPY.credit, money(data.credit_total)],
        [DAY_SUMMARY_COPY.debts, money(data.debt_collected)],
        [DAY_SUMMARY_COPY.refunds, money(data.refunds_total)],
      ],
    };
  },
};

/** The person whose day it is: the PIN-signed seller, else the account, else the server's answer. */
async function sellerOf(given: string | null): Promise<string> {
  if (given) return given;
  const me = await MeApi.getMe();
  const id = (me as { id?: unknown }).id ?? (me as { user?: { id?: unknown } }).user?.id;
  if (typeof id !== "string" || id === "") throw new Error("no user");
  return id;
}

// Each opening gets a number; a read that finishes after a newer opening (or a close) is dropped.
let openSeq = 0;

export const DaySummaryFlow = {
  async open(shopId: string, sellerId: string | null, now = Date.now()): Promise<void> {
    const seq = ++openSeq;
    set({ ...DAY_SUMMARY_STORE_INITIAL_STATE, open: true, day: now, loading: true });
    const range = DaySummaryRepo.dayRange(now);
    // Asked for beside the figures; no drawer count changes what this panel shows.
    void CashCountsApi.mine(shopId, range.from).catch(() => {});
    let data: DaySummary | null = null;
    let error: string | null = null;
    try {
      data = await DaySummaryRepo.pull(shopId, await sellerOf(sellerId), range);
    } catch (e) {
      log.error("[DaySummaryFlow.open]", e);
      error = DAY_SUMMARY_COPY.loadFailed;
    }
    if (seq !== openSeq || !useDaySummaryStore.getState().open) return;
    set({ loading: false, data, error });
  },

  /** "Open PDF": the path opened; throws the panel's own text. */
  async openPdf(): Promise<string> {
    const { data, day, busy } = useDaySummaryStore.getState();
    if (!data || busy) throw new Error(DAY_SUMMARY_COPY.pdfFailed);
    DaySummaryActions.setBusy("pdf");
    try {
      const ports = ReceiptPrintPorts.get();
      const key = ports.shopLogoKey();
      const logo = await documentLogo(key, (k, variant) => ports.logoUrl(k, variant));
      return await DocumentOutput.openPdf(buildDaySummaryHtml({ data, day, currency: DocumentOutput.symbol(data.currency), logo_data_uri: logo }));
    } catch (e) {
      log.error("[DaySummaryFlow.openPdf]", e);
      throw new Error(DAY_SUMMARY_COPY.pdfFailed, { cause: e });
    } finally {
      DaySummaryActions.setBusy(null);
    }
  },

  /** "Print" on this till's receipt printer; the toasts say how it went. */
  async print(): Promise<boolean> {
    const { data, day, busy } = useDaySummaryStore.getState();
    if (!data || busy) return false;
    DaySummaryActions.setBusy("print");
    try {
      return await DocumentPrintActions.printDaySummary(data, day, DocumentOutput.symbol(data.currency));
    } finally {
      DaySummaryActions.setBusy(null);
    }
  },
};
