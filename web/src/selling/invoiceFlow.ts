// The invoice of a customer who owes: its state, the read that fills it and the PDF it opens.
// Main thread only; one invoice open at a time, and a read for a customer no longer open is dropped.
import { create } from "zustand";
import { log } from "../log";
import { InvoiceAccounts, InvoiceDataRepo, NO_ACCOUNT_TEXT, type PayableMethod } from "./invoiceData";
import type { InvoiceAccount, InvoiceData } from "./invoiceView";
import { InvoicePdf } from "./receiptOutput";
import { documentLogo } from "../exports/pdfRoute";
import { ReceiptPrintPorts } from "../printing/receiptPrintPorts";

export interface InvoiceState {
  customerId: string | null;
  data: InvoiceData | null;
  loading: boolean;
  error: string | null;
  accountId: string | null;
  showItems: boolean;
  busy: "pdf" | "print" | null;
}

export const INVOICE_STORE_INITIAL_STATE: InvoiceState = {
  customerId: null,
  data: null,
  loading: false,
  error: null,
  accountId: null,
  showItems: true,
  busy: null,
};

export const useInvoiceStore = create<InvoiceState>(() => ({ ...INVOICE_STORE_INITIAL_STATE }));

export const NOTHING_OWED_TEXT = "Nothing owed";
export const LOAD_FAILED_TEXT = "Couldn't load the invoice";
export const PDF_FAILED_TEXT = "Couldn't open the invoice";

export const InvoiceActions = {
  close: () => useInvoiceStore.setState({ ...INVOICE_STORE_INITIAL_STATE }),
  selectAccount: (accountId: string | null) => useInvoiceStore.setState({ accountId }),
  setShowItems: (showItems: boolean) => useInvoiceStore.setState({ showItems }),
  setBusy: (busy: InvoiceState["busy"]) => useInvoiceStore.setState({ busy }),
};

export interface InvoiceScope {
  shopId: string;
  userId: string;
}

/** The account to pay into, or the text shown when there is none. */
export type AccountChoice = { account: InvoiceAccount; methods: PayableMethod[] } | { account: null; message: string };

export const InvoiceFlow = {
  async open(scope: InvoiceScope, customerId: string): Promise<void> {
    useInvoiceStore.setState({ ...INVOICE_STORE_INITIAL_STATE, customerId, loading: true });
    let data: InvoiceData | null = null;
    let error: string | null = null;
    try {
      data = await InvoiceDataRepo.read({ ...scope, customerId });
      if (!data || data.sales.length === 0) error = NOTHING_OWED_TEXT;
    } catch (e) {
      log.error("[InvoiceFlow.open]", e);
      error = LOAD_FAILED_TEXT;
    }
    if (useInvoiceStore.getState().customerId !== customerId) return;
    useInvoiceStore.setState({ loading: false, data: error ? null : data, error });
  },

  async account(scope: InvoiceScope): Promise<AccountChoice> {
    const methods = await InvoiceAccounts.list(scope.shopId, scope.userId);
    const chosen = InvoiceAccounts.pick(methods, useInvoiceStore.getState().accountId);
    return chosen ? { account: InvoiceAccounts.toAccount(chosen), methods } : { account: null, message: NO_ACCOUNT_TEXT };
  },

  /** "Open PDF": the open invoice with the chosen account; the path opened. */
  async openPdf(scope: InvoiceScope, logoDataUri?: string | null): Promise<string> {
    const { data, showItems } = useInvoiceStore.getState();
    if (!data) throw new Error(PDF_FAILED_TEXT);
    InvoiceActions.setBusy("pdf");
    try {
      const choice = await InvoiceFlow.account(scope).catch(() => null);
      const ports = ReceiptPrintPorts.get();
      const logo = logoDataUri !== undefined ? logoDataUri : await documentLogo(ports.shopLogoKey(), (k, variant) => ports.logoUrl(k, variant)).catch(() => null);
      return await InvoicePdf.open({ data, account: choice?.account ?? null, showItems, logo_data_uri: logo });
    } finally {
      InvoiceActions.setBusy(null);
    }
  },
};
