// The one form barcodes are compared in: the form a scan is cleaned to, so that "990-123-456" typed
// on a form or found in a file, "#990123456" stored by an older version and 990123456 read by a
// scanner are the same code (the rule: barcodeFormRule.ts). Every look-up by a code goes through
// `normal`; stored codes are compared through the shop database's barcode_form(), the same rule,
// which the barcode index is built on. A code travels as it was spelt, from the scan or the form to
// the look-up and to the write: codes kept before the form was the rule can name one code on two
// products in two spellings, and only the spelling read tells which one is meant.
import { barcodeForm, isBlankCode } from "./barcodeFormRule";

/** A code in its compared form; "" when nothing of it can be scanned. */
function normal(raw: string): string {
  return barcodeForm(raw);
}

/**
 * The same form of a stored code in SQL: codes saved before they were kept in it, or by a peer that
 * keeps them as typed, compare equal to the code in its normal form. The shop's barcodes are indexed
 * on this expression, which a look-up must spell exactly so for the index to serve it.
 */
function sql(column: string): string {
  return `barcode_form(${column})`;
}

/** A stored code equal to the code bound to `param`, which is given in its normal form. */
function matches(column: string, param: string): string {
  return `${sql(column)} = ${param}`;
}

/** Something was typed, but nothing of it can be scanned ("---", "#"): a box says so rather than save no code. */
function unreadable(raw: string): boolean {
  return !isBlankCode(raw) && normal(raw) === "";
}

/** What a box that takes a code says of a typed code that has no letters or digits. */
const unreadableText = (typed: string): string => `${typed} has no letters or digits to scan`;

export const BarcodeForm = { normal, sql, matches, unreadable, unreadableText };
