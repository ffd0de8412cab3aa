// The one form barcodes are compared in, the form the till cleans a scan to: "990-123-456" typed on a
// form or found in a file, "#990123456" stored by an older version and 990123456 read by a scanner
// are the same code. Every look-up by a code goes through `normalBarcode`, and stored codes are
// compared through it too; a code is kept as it was spelt (`spelledBarcode`). The rule is the web application's own
// (barcodeFormRule.ts, copied here byte for byte by scripts/barcode-form/generate.mjs), which the
// till's database applies as barcode_form().
import { barcodeForm } from "./barcodeFormRule.js";

/** A code in its compared form; "" for anything but a text, or a text with nothing to scan. */
export function normalBarcode(raw: unknown): string {
  return typeof raw === "string" ? barcodeForm(raw) : "";
}

/**
 * A code as it is kept: as it was spelt (trimmed), so that two products holding one code in two
 * spellings keep their own; null for anything but a text, or a text with nothing to scan. Only
 * comparisons go through the form.
 */
export function spelledBarcode(raw: unknown): string | null {
  return normalBarcode(raw) === "" ? null : (raw as string).trim();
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

/**
 * Who a refusal of `asked` as taken names among the other live rows holding its form: the one product
 * holding it exactly as asked, else every one, in name order ("A", "A and B", "A, B and C").
 */
export function takenByText<T extends { barcode?: unknown }>(rows: readonly T[], asked: string, keyOf: (r: T) => string, nameOf: (r: T) => string): string {
  const named = pickByCode(rows, asked, keyOf);
  const names = named === null ? [] : named === "shared" ? [...new Set(rows.map(nameOf))].sort() : [nameOf(named)];
  return names.length < 2 ? (names[0] ?? "another product") : `${names.slice(0, -1).join(", ")} and ${names[names.length - 1]}`;
}
