// The one form a barcode is kept and compared in, the form the till cleans a scan to: "990-123-456"
// typed on a form or found in a file, "#990123456" stored by an older version and 990123456 read by
// a scanner are the same code. Every write of a code and every look-up by one goes through
// `normalBarcode`; stored codes are compared through it too. The rule is the web application's own
// (barcodeFormRule.ts, copied here byte for byte by scripts/barcode-form/generate.mjs), which the
// till's database applies as barcode_form().
import { barcodeForm } from "./barcodeFormRule.js";

/** A code in its compared form; "" for anything but a text, or a text with nothing to scan. */
export function normalBarcode(raw: unknown): string {
  return typeof raw === "string" ? barcodeForm(raw) : "";
}

/** Whether a stored code is the code asked for (either in any form). */
export function sameBarcode(stored: unknown, asked: unknown): boolean {
  const a = normalBarcode(asked);
  return a !== "" && normalBarcode(stored) === a;
}
