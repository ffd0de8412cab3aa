// A completed sale's receipt on its way to the customer: by e-mail through the backend, as a PDF, or on
// the till's receipt printer, by the shop's default method. Page thread only. Delivery runs after the
// sale is recorded and never holds up the next sale; the printer sits behind `ReceiptPrinter`, which
// the print host provides.
import { ApiClient } from "../api/client";
import { ApiError } from "../api/errors";
import { log } from "../log";
import { localKeyValue, type KeyValue } from "../staff/webStorage";
import type { ReceiptSnapshot } from "./checkoutSale";
import { DocumentOutput, receiptQr } from "./receiptOutput";
import { buildReceiptHtml } from "./receiptHtml";
import { toReceiptHtmlInput } from "./receiptView";

export type ReceiptMethod = "email" | "pdf" | "thermal";
export const RECEIPT_METHOD_KEY = "brenvik_default_receipt_method";
const METHODS: readonly string[] = ["email", "pdf", "thermal"];
const asMethod = (v: unknown): ReceiptMethod | null => (typeof v === "string" && METHODS.includes(v) ? (v as ReceiptMethod) : null);

export const ReceiptPrefsRepo = {
  /** The shop's setting (mirrored locally each time it is read), else what this till stored. */
  getMethod(shopSetting: unknown, kv: KeyValue = localKeyValue): ReceiptMethod | null {
    const shop = asMethod(shopSetting);
    if (shop) {
      kv.setItem(RECEIPT_METHOD_KEY, shop);
      return shop;
    }
    return asMethod(kv.getItem(RECEIPT_METHOD_KEY));
  },
  setMethod(method: ReceiptMethod, kv: KeyValue = localKeyValue): void {
    kv.setItem(RECEIPT_METHOD_KEY, method);
  },
  clearMethod(kv: KeyValue = localKeyValue): void {
    kv.removeItem(RECEIPT_METHOD_KEY);
  },
};

export const EMAIL_TEXTS = {
  noSale: "This receipt can't be emailed. Open the sale and try again.",
  notOnServer: "This sale hasn't reached the server yet. Try again in a minute.",
  forbidden: "Your role can't send receipts.",
  failed: "Couldn't send the receipt. Check the connection and try again.",
} as const;

const ADDRESS = /^[^\s@,<>]+@[^\s@,<>]+\.[^\s@,<>]+$/;

/** Waits between tries; tests pass one that does not sleep. */
export type Sleep = (ms: number) => Promise<void>;
const realSleep: Sleep = (ms) => new Promise((r) => setTimeout(r, ms));

export const EMAIL_RETRY_MS = 3_000;
export const EMAIL_RETRIES = 4;

export type EmailOutcome = { ok: true; text: string } | { ok: false; text: string };

export const ReceiptEmail = {
  isValid: (address: string): boolean => ADDRESS.test(address.trim()),

  message(error: unknown): string {
    if (ApiError.hasStatus(error, 429) || ApiError.hasStatus(error, 400)) return (error as Error).message || EMAIL_TEXTS.failed;
    if (ApiError.hasStatus(error, 404)) return EMAIL_TEXTS.notOnServer;
    if (ApiError.hasStatus(error, 403)) return EMAIL_TEXTS.forbidden;
    return EMAIL_TEXTS.failed;
  },

  /** A 404 means the sale has not been pushed yet: asked again after 3 s, at most 4 more times. */
  async send(shopId: string, saleId: string | null | undefined, address: string, sleep: Sleep = realSleep): Promise<EmailOutcome> {
    if (!saleId) return { ok: false, text: EMAIL_TEXTS.noSale };
    const email = address.trim();
    for (let retry = 0; ; retry++) {
      try {
        await ApiClient.request(`/v1/shops/${encodeURIComponent(shopId)}/emails/receipt`, { method: "POST", body: { saleId, email } });
        return { ok: true, text: "Receipt sent to " + email };
      } catch (e) {
        if (ApiError.hasStatus(e, 404) && retry < EMAIL_RETRIES) {
          await sleep(EMAIL_RETRY_MS);
          continue;
        }
        return { ok: false, text: ReceiptEmail.message(e) };
      }
    }
  },
};

/** The receipt printer as checkout sees it; the print host stands behind it. */
export interface ReceiptPrinter {
  /** The receipt printer saved on this till, or null. */
  savedPrinter(): Promise<string | null>;
  print(snapshot: ReceiptSnapshot): Promise<void>;
  /** The print failure's one message with its advice. */
  failureText(error: unknown): string;
}

export { buildLogoDataUri } from "../exports/pdfRoute";

/** The receipt as a PDF through the shell: the QR code made on this device, never by a web service. */
export async function generateReceiptPdf(snapshot: ReceiptSnapshot, logoDataUri: string | null): Promise<string> {
  const input = toReceiptHtmlInput({ ...snapshot, receipt_no: snapshot.receipt_no ?? "" }, logoDataUri, await receiptQr(snapshot.receipt_no ?? ""));
  return DocumentOutput.openPdf(buildReceiptHtml(input));
}

export interface DeliverySeams {
  shopId: string;
  method: ReceiptMethod | null;
  printer: ReceiptPrinter | null;
  pdf(snapshot: ReceiptSnapshot): Promise<unknown>;
  sendEmail(snapshot: ReceiptSnapshot, address: string): Promise<EmailOutcome>;
  /** A message for the cashier; `retry` adds a "Retry" action. */
  say(text: string, tone: "good" | "error", retry?: () => void): void;
  openDialog(preselect: ReceiptMethod | null): void;
}

export const PDF_FAILED_TEXT = "Failed to open print dialog.";

/**
 * The receipt by the default method. Resolves once the method has started or the dialog was asked
 * for; the method's own outcome is told through `say`.
 */
export async function deliverReceipt(snapshot: ReceiptSnapshot, d: DeliverySeams): Promise<"delivered" | "dialog"> {
  if (d.method === "email" && snapshot.customer_email) {
    const address = snapshot.customer_email;
    void d.sendEmail(snapshot, address).then((o) => d.say(o.text, o.ok ? "good" : "error"));
    return "delivered";
  }
  if (d.method === "pdf") {
    void d.pdf(snapshot).catch((e) => {
      log.error("Silent PDF receipt failed", e);
      d.say(PDF_FAILED_TEXT, "error");
    });
    return "delivered";
  }
  if (d.method === "thermal" && d.printer) {
    const printer = d.printer;
    if (await printer.savedPrinter().catch(() => null)) {
      const print = (): void => {
        printer.print(snapshot).catch((e) => d.say(printer.failureText(e), "error", print));
      };
      print();
      return "delivered";
    }
  }
  d.openDialog(d.method);
  return "dialog";
}
