// ReceiptPrinting: builds the receipt, invoice and day-summary documents for a printer and sends them
// through the print host. Each print is one native call; nothing is queued or kept.
import type { PrintDoc } from "./documentPrintBlocks";
import { buildDaySummaryDoc, buildInvoiceDoc, type DaySummaryData, type InvoicePrintView } from "./documentPrintDocs";
import { buildReceiptDoc, type ReceiptConfig, type ReceiptRecord } from "./receiptPrintDoc";
import { sendPrintDocument } from "./printSend";
import { ReceiptPrintPorts, type PrinterPreference } from "./receiptPrintPorts";

async function printerOr(given: PrinterPreference | undefined): Promise<PrinterPreference> {
  if (given) return given;
  const { savedPrinter, failure } = ReceiptPrintPorts.get();
  const saved = await savedPrinter().catch(() => null);
  if (!saved) throw failure.noPrinter();
  return saved;
}

/** Sends one document through the host and failure texts the ports were given. */
function sendPrintDoc(printer: PrinterPreference, doc: PrintDoc): Promise<void> {
  const { host, failure } = ReceiptPrintPorts.get();
  return sendPrintDocument(printer, doc, { host: host(), failure });
}

export const ReceiptPrinting = {
  async printReceipt(a: { receipt: ReceiptRecord; config: ReceiptConfig; logoBase64: string | null; printer?: PrinterPreference }) {
    const printer = await printerOr(a.printer);
    await sendPrintDoc(printer, buildReceiptDoc({ ...a, paperMm: printer.paperMm }));
  },

  async printInvoice(a: { view: InvoicePrintView; currency: string; hideItems: boolean; printer?: PrinterPreference }) {
    const printer = await printerOr(a.printer);
    await sendPrintDoc(printer, buildInvoiceDoc({ ...a, paperMm: printer.paperMm }));
  },

  async printDaySummary(a: { data: DaySummaryData; day: number | Date; currency: string; printer?: PrinterPreference; printedAt?: Date }) {
    const printer = await printerOr(a.printer);
    await sendPrintDoc(printer, buildDaySummaryDoc({ ...a, printedAt: a.printedAt ?? new Date(), paperMm: printer.paperMm }));
  },

  async testPrint(printer: PrinterPreference) {
    await sendPrintDoc(printer, ReceiptPrintPorts.get().testPage(printer));
  },
};
