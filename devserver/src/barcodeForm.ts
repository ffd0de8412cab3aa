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

/**
 * What a look-up of `asked` names among the live code rows holding its form (`keyOf` tells their
 * products apart): the one product holding them, or the one holding the code exactly as asked; null
 * for none; "shared" when several hold it and none alone as asked, which no look-up picks for the
 * person. The till's rule (codeHolders.ts), so that a browser and every till answer alike.
 */
export function pickByCode<T extends { barcode?: unknown }>(rows: readonly T[], asked: string, keyOf: (r: T) => string): T | null | "shared" {
  const keys = new Set(rows.map(keyOf));
  if (keys.size === 0) return null;
  if (keys.size === 1) return rows[0]!;
  const exact = rows.filter((r) => r.barcode === asked.trim());
  return new Set(exact.map(keyOf)).size === 1 ? exact[0]! : "shared";
}
