// Money as the backend stores and words it: to the cent as the tills round it, and a negative amount
// written with the minus sign before the currency, as the tills write it.

/** Two decimals, halves away from zero, after cutting the amount in cents to 15 significant digits. */
export function roundMoney(v: number): number {
  if (!Number.isFinite(v)) return 0;
  const cents = Math.round(Number((Math.abs(v) * 100).toPrecision(15)));
  return cents === 0 ? 0 : (Math.sign(v) * cents) / 100;
}

const MINUS = "\u2212";
const grouped = new Intl.NumberFormat("en-NG", { maximumFractionDigits: 2 });

/** "₦1,500", "₦12.5", "−₦200.05": no sign for an amount that is zero to the cent. */
export function nairaText(v: number): string {
  const n = roundMoney(v);
  return `${n < 0 ? MINUS : ""}₦${grouped.format(Math.abs(n))}`;
}
