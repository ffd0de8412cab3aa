// Receipts and invoices leaving the application as PDF files: the documents are built here and handed
// to the shell's html_to_pdf, which prints them without a window and opens the PDF. Its own picture
// rules apply again on the way (pictures fetched and inlined, no script), so a document is inert twice.
import QRCode from "qrcode";
import { openHtmlDocument } from "../exports/pdfRoute";
import { Helpers } from "./money";
import { buildInvoiceHtml, type InvoiceHtmlInput } from "./invoiceHtml";
import { ReceiptDataRepo, toReprint } from "./receiptData";
import { buildReceiptHtml } from "./receiptHtml";
import { toReceiptHtmlInput } from "./receiptView";

export const DocumentOutput = {
  /** The currency as documents write it: its symbol, else the code. */
  symbol: (currency: string | null | undefined) => Helpers.currencySymbol(currency?.trim() || "NGN"),
  /** Hands a complete document to the shell; the path it opened. */
  openPdf: (html: string): Promise<string> => openHtmlDocument(html),
};

/** The receipt's QR code ("receipt:" + number) as a PNG data address, made on this device; null when it cannot be. */
export async function receiptQr(receiptNo: string): Promise<string | null> {
  try {
    return await QRCode.toDataURL("receipt:" + receiptNo, { width: 120, margin: 1, errorCorrectionLevel: "M" });
  } catch {
    return null;
  }
}

export const ReceiptPdf = {
  /** A recorded sale's receipt as a PDF; null when the sale is found neither here nor on the backend. */
  async openForSale(shopId: string, saleId: string, logoDataUri: string | null = null): Promise<string | null> {
    const data = await ReceiptDataRepo.pull(shopId, saleId);
    if (!data) return null;
    const input = toReceiptHtmlInput(toReprint(data), logoDataUri, await receiptQr(data.receipt_no));
    return DocumentOutput.openPdf(buildReceiptHtml(input));
  },
};

export const InvoicePdf = {
  /** "Open PDF" of an invoice. */
  async open(input: Omit<InvoiceHtmlInput, "currency">): Promise<string> {
    try {
      return await DocumentOutput.openPdf(buildInvoiceHtml({ ...input, currency: DocumentOutput.symbol(input.data.currency) }));
    } catch (e) {
      throw new Error("Couldn't open the invoice", { cause: e });
    }
  },
};
