// The receipt dialog's printer state (its Thermal tab), and the print actions of the invoice and
// day-summary screens. One print at a time: "Print" is ignored while one is running.
import { create } from "zustand";
import { log } from "../log";
import { registerStoreReset } from "../state/resets";
import { showToast } from "../ui/toast";
import { getRuntime } from "../db/repo/conventions";
import type { DaySummaryData, InvoicePrintView } from "./documentPrintDocs";
import type { ReceiptRecord } from "./receiptPrintDoc";
import { ReceiptPrintPorts, type PrinterPreference } from "./receiptPrintPorts";
import { ReceiptPrinting } from "./receiptPrintSend";
import { ReceiptPrint } from "./receiptPrintTill";

export interface ThermalPrintState {
  printer: PrinterPreference | null;
  loading: boolean;
  printing: boolean;
  error: { message: string; suggestNetwork: boolean } | null;
}

const INITIAL: ThermalPrintState = { printer: null, loading: false, printing: false, error: null };

export const useThermalPrintStore = create<ThermalPrintState>(() => ({ ...INITIAL }));
registerStoreReset(() => useThermalPrintStore.setState({ ...INITIAL }));

export const ThermalPrintActions = {
  async load(): Promise<void> {
    useThermalPrintStore.setState({ printing: false, error: null, loading: true });
    const printer = await ReceiptPrint.savedPrinter().catch(() => null);
    useThermalPrintStore.setState({ printer, loading: false });
  },

  async print(receipt: ReceiptRecord, done?: () => void): Promise<void> {
    const { printer, printing } = useThermalPrintStore.getState();
    if (!printer || printing) return;
    useThermalPrintStore.setState({ printing: true, error: null });
    try {
      await ReceiptPrint.print(receipt, printer);
      showToast("Receipt printed");
      done?.();
    } catch (e) {
      const failure = ReceiptPrintPorts.get().failure.from(e);
      log.error("[ThermalPrintActions.print]", failure);
      useThermalPrintStore.setState({ error: { message: failure.message, suggestNetwork: failure.suggestNetwork === true } });
    } finally {
      useThermalPrintStore.setState({ printing: false });
    }
  },
};

/** The invoice and day-summary screens offer "Print" only on the desktop with a saved printer. */
export const useDocPrinter = (): boolean =>
  useThermalPrintStore((s) => s.printer !== null) && getRuntime() === "desktop";

/** The printer for a document screen's print: no host → not on this device, none saved → no printer. */
async function documentPrinter(): Promise<PrinterPreference> {
  const ports = ReceiptPrintPorts.get();
  if (!ports.host()) throw ports.failure.notOnThisDevice();
  const printer = await ports.savedPrinter().catch(() => null);
  if (!printer) throw ports.failure.noPrinter();
  return printer;
}

async function printWithToasts(send: () => Promise<void>, done: string): Promise<boolean> {
  try {
    await send();
    showToast(done);
    return true;
  } catch (e) {
    showToast(ReceiptPrintPorts.get().failure.from(e).message, "error");
    return false;
  }
}

export const DocumentPrintActions = {
  /** `currency` is the symbol the document writes (the code itself when it has none). */
  printInvoice: (view: InvoicePrintView, currency: string, hideItems: boolean) =>
    printWithToasts(
      async () => ReceiptPrinting.printInvoice({ view, currency, hideItems, printer: await documentPrinter() }),
      "Invoice printed",
    ),
  printDaySummary: (data: DaySummaryData, day: number | Date, currency: string) =>
    printWithToasts(
      async () => ReceiptPrinting.printDaySummary({ data, day, currency, printer: await documentPrinter() }),
      "Summary printed",
    ),
};
