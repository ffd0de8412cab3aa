// A receipt scanned at the till opens its sale in the sales log instead of being looked up as a
// product. Page thread only; stateless.
import { SalesByReceipt } from "../selling/recordLookup";

export const RECEIPT_SCAN_TEXTS = {
  notHere: "That receipt isn't from this shop.",
  noRight: "That's a receipt. Ask someone who can see sales to open it.",
  failed: "Couldn't open that receipt. Check your connection and try again.",
} as const;

export interface ReceiptScanSeams {
  /** Whether the person at the till may read sales. */
  maySeeSales: boolean;
  find(text: string): Promise<string | null>;
  openSale(saleId: string): void;
}

/**
 * "product" when the code is no receipt number (look it up as a product); otherwise the receipt was
 * handled: its sale opened, or the sentence to show.
 */
export async function receiptScan(code: string, s: ReceiptScanSeams): Promise<"product" | { opened: string } | { say: string }> {
  if (!SalesByReceipt.looksLikeReceipt(code)) return "product";
  if (!s.maySeeSales) return { say: RECEIPT_SCAN_TEXTS.noRight };
  let saleId: string | null;
  try {
    saleId = await s.find(code);
  } catch {
    return { say: RECEIPT_SCAN_TEXTS.failed };
  }
  if (!saleId) return { say: RECEIPT_SCAN_TEXTS.notHere };
  s.openSale(saleId);
  return { opened: saleId };
}
