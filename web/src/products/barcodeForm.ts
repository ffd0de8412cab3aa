// The one form a barcode is kept and compared in: the form a scan is cleaned to, so that
// "990-123-456" typed on a form or found in a file and 990123456 read by a scanner are the same code.
// Every write of a code and every look-up by one goes through `normal`.

// White space, control characters and the zero-width characters some scanners and pastes carry.
const INVISIBLE = /[\s\p{Cc}\u200B-\u200D\u2060\uFEFF]/gu;

/**
 * A code in its compared form, without spaces. A code of digits keeps only its digits (the hyphens,
 * dots and slashes that group them for reading go); a code with letters keeps its inner marks
 * ("MUG-S") and loses the punctuation around it (the "*" a scanner shows around some codes).
 */
function normal(raw: string): string {
  const text = raw.replace(INVISIBLE, "");
  if (/\p{L}/u.test(text)) return text.replace(/^[^\p{L}\p{N}]+|[^\p{L}\p{N}]+$/gu, "");
  return text.replace(/\D/g, "");
}

const NO_SPACES = (column: string) => `replace(replace(${column}, ' ', ''), char(9), '')`;

/**
 * The same form of a stored code in SQL, for codes saved before they were kept in it (or by a peer
 * that keeps them as typed): spaces left out, and the hyphens, dots and slashes of a code of digits.
 * A code already in the normal form is its own SQL form, so one comparison finds both; the shop's
 * barcodes are indexed on this expression, which a look-up must spell exactly so.
 */
function sql(column: string): string {
  return `(CASE WHEN ${column} GLOB '*[^0-9./ ' || char(9) || '-]*' THEN ${NO_SPACES(column)} ELSE replace(replace(replace(${NO_SPACES(column)}, '-', ''), '.', ''), '/', '') END)`;
}

/** A stored code equal to the code bound to `param`, which is given in its normal form. */
function matches(column: string, param: string): string {
  return `${sql(column)} = ${param}`;
}

export const BarcodeForm = { normal, sql, matches };
