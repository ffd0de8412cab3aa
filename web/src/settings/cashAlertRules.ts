// The cash shortage alert's amount as typed: which text reads as an amount, and why other text does
// not. The field keeps every keystroke as typed; a third decimal or a fourteenth digit is refused
// beside it, never dropped from what the person sees. Pure.

const MOST_WHOLE_DIGITS = 13;

/**
 * The amount the text names, or null: after commas and spaces are removed, digits (at most 13) with
 * up to 2 decimals, or a point and 1 or 2 digits.
 */
export function parseAmount(text: string): number | null {
  const t = text.replace(/[,\s]/g, "");
  if (!/^(\d+(\.\d{0,2})?|\.\d{1,2})$/.test(t)) return null;
  if (t.split(".")[0]!.length > MOST_WHOLE_DIGITS) return null;
  return Number(t);
}

/** The sentence beside the field for text that is no amount; null for an amount or an empty field. */
export function amountRefusal(text: string): string | null {
  if (text.trim() === "" || parseAmount(text) !== null) return null;
  const t = text.replace(/[,\s]/g, "");
  if (/^\d*\.\d{3,}$/.test(t)) return CASH_ALERT_TEXTS.decimals;
  if (/^\d+(\.\d*)?$/.test(t)) return CASH_ALERT_TEXTS.tooLong;
  return CASH_ALERT_TEXTS.notAnAmount;
}

export const CASH_ALERT_TEXTS = {
  title: "Cash shortage alert",
  intro: "Get notified when a drawer count comes up short.",
  field: "Notify me when a drawer is short by more than",
  ownerOnly: "Only the owner can change this.",
  notAnAmount: "Enter an amount of 0 or more.",
  decimals: "Use at most 2 decimals.",
  tooLong: `Use at most ${MOST_WHOLE_DIGITS} digits before the point.`,
  loadFailed: "Couldn't load this.",
  saveFailed: "Couldn't save. Check your connection and try again.",
  saved: "Saved",
} as const;
