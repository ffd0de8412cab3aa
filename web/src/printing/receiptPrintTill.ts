// ReceiptPrint: the till's entry point for printing a receipt on its own printer, with the shop's
// receipt flags, footer and logo as they are when it prints.
import { log } from "../log";
import { toReprint, type ReceiptData } from "../selling/receiptData";
import type { PaperMm } from "./documentPrintBlocks";
import { DEFAULT_RECEIPT_CONFIG, logoVariant, readReceiptConfig, type ReceiptRecord } from "./receiptPrintDoc";
import { ReceiptPrintPorts, type PrinterPreference } from "./receiptPrintPorts";
import { ReceiptPrinting } from "./receiptPrintSend";

/**
 * A recorded sale read back, as the record a reprint prints: the currency as its symbol, and the
 * per-method payments only when they add up to what the sale records as paid.
 */
export function receiptRecordOf(data: ReceiptData): ReceiptRecord {
  const src = toReprint(data);
  return {
    ...src,
    shop_name: src.shop_name ?? "",
    payments_breakdown: src.payments_breakdown?.map((p) => ({ method_name: p.name, amount: p.amount })) ?? null,
  };
}

/** The shop logo as Base64 for a paper width; null on any failure, which only drops the picture. */
export async function loadReceiptLogo(paperMm: PaperMm): Promise<string | null> {
  const ports = ReceiptPrintPorts.get();
  try {
    const key = ports.shopLogoKey();
    if (!key) return null;
    const variant = logoVariant(paperMm);
    const remote = ports.logoUrl(key, variant);
    let url = remote;
    try {
      url = (await ports.resolveLogo(key, variant, remote)).localPath || remote;
    } catch (e) {
      log.warn("[ReceiptPrint.logo] media cache", e);
    }
    const base64 = await ports.loadImage(url);
    return base64 || null;
  } catch (e) {
    log.warn("[ReceiptPrint.logo]", e);
    return null;
  }
}

export const ReceiptPrint = {
  savedPrinter: (): Promise<PrinterPreference | null> => ReceiptPrintPorts.get().savedPrinter(),

  async print(receipt: ReceiptRecord, given?: PrinterPreference): Promise<void> {
    const ports = ReceiptPrintPorts.get();
    if (!ports.host()) throw ports.failure.notOnThisDevice();
    const printer = given ?? (await ports.savedPrinter());
    if (!printer) throw ports.failure.noPrinter();
    const settings = ports.shopSettings();
    const config = settings ? readReceiptConfig(settings.receipt_config) : { ...DEFAULT_RECEIPT_CONFIG };
    const logoBase64 = config.show_logo ? await loadReceiptLogo(printer.paperMm) : null;
    await ReceiptPrinting.printReceipt({
      receipt: { ...receipt, receipt_footer: settings?.receipt_footer ?? null },
      config,
      logoBase64,
      printer,
    });
  },

  /**
   * The automatic print after a sale: runs in the background while the till goes on. A failure is
   * handed to `onFailure` with its message and a retry that prints the same receipt again (the
   * checkout shows them as an error toast with "Retry").
   */
  printInBackground(receipt: ReceiptRecord, onFailure: (message: string, retry: () => void) => void): void {
    const attempt = (): void => {
      ReceiptPrint.print(receipt).catch((e: unknown) => {
        const failure = ReceiptPrintPorts.get().failure.from(e);
        log.error("[ReceiptPrint.printInBackground]", failure);
        onFailure(failure.message, attempt);
      });
    };
    attempt();
  },
};
