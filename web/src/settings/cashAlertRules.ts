// The cash shortage alert's amount as typed: which text reads as an amount, and why other text does
// not. The field keeps every keystroke as typed; a third decimal or a fourteenth digit is refused
// beside it, never dropped from what the person sees. Pure.
import { readAmount } from "../ui/typedNumbers";

const MOST_WHOLE_DIGITS = 13;

/**
 * The text read by the one rule for typed amounts: thousands commas only where they group ("1,500"),
 * never a comma or a space dropped from anywhere else ("1,5" is no 15), at most 2 decimals.
 */
const read = (text: string) => readAmount(text, { decimals: 2 });
const wholeDigits = (text: string): number => text.trim().replace(/,/g, "").split(".")[0]!.replace(/^0+(?=\d)/, "").length;

/** The amount the text names (at most 13 digits before the point), or null. */
export function parseAmount(text: string): number | null {
  const r = read(text);
  return r.kind === "number" && wholeDigits(text) <= MOST_WHOLE_DIGITS ? r.value : null;
}

/** The sentence beside the field for text that is no amount; null for an amount or an empty field. */
export function amountRefusal(text: string): string | null {
  const r = read(text);
  if (r.kind === "blank") return null;
  if (r.kind === "decimals") return CASH_ALERT_TEXTS.decimals;
  if (r.kind !== "number") return CASH_ALERT_TEXTS.notAnAmount;
  return wholeDigits(text) > MOST_WHOLE_DIGITS ? CASH_ALERT_TEXTS.tooLong : null;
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
