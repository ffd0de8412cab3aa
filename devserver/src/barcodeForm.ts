// The one form a barcode is kept and compared in, the form the till cleans a scan to: "990-123-456"
// typed on a form or found in a file and 990123456 read by a scanner are the same code. Every write of
// a code and every look-up by one goes through `normalBarcode`; stored codes are compared through it
// too, so codes saved before with spaces or hyphens are still found.

// White space, control characters and the zero-width characters some scanners and pastes carry.
const INVISIBLE = /[\s\p{Cc}\u200B-\u200D\u2060\uFEFF]/gu;

/**
 * A code in its compared form, without spaces. A code of digits keeps only its digits; a code with
 * letters keeps its inner marks ("MUG-S") and loses the punctuation around it.
 */
export function normalBarcode(raw: unknown): string {
  if (typeof raw !== "string") return "";
  const text = raw.replace(INVISIBLE, "");
  if (/\p{L}/u.test(text)) return text.replace(/^[^\p{L}\p{N}]+|[^\p{L}\p{N}]+$/gu, "");
  return text.replace(/\D/g, "");
}

/** Whether a stored code is the code asked for (either in any form). */
export function sameBarcode(stored: unknown, asked: unknown): boolean {
  const a = normalBarcode(asked);
  return a !== "" && normalBarcode(stored) === a;
}
