// The sign of money shown to people, in one place for every formatter of the screens and documents.
// Pure.

/** The sign of negative money (U+2212 MINUS SIGN), written before the currency. */
export const MINUS_SIGN = "\u2212";

/**
 * The one rule for the sign of money shown to people, on screens and in documents alike: the currency
 * mark and the number written for the amount's size, with "−" before both when the amount is below
 * zero ("−₦200.05", never "₦-200.05" or "-₦200.05"). An amount whose number is written as zero carries
 * no sign: −0.004 is "₦0.00", not "−₦0.00". Every money formatter writes only the size and leaves the
 * sign to this.
 */
export function moneyText(mark: string, amount: number, writeNumber: (size: number) => string): string {
  const value = Number.isFinite(amount) ? amount : 0;
  const number = writeNumber(Math.abs(value));
  return (value < 0 && /[1-9]/.test(number) ? MINUS_SIGN : "") + mark + number;
}
