// How pricing texts write numbers: plain figures in the shop's "en-NG" style, money through the shared
// currency format. Pure apart from the currency, which is the selected shop's.
import { Helpers } from "../selling/money";

const whole = new Intl.NumberFormat("en-NG", { maximumFractionDigits: 0 });
const twoPlaces = new Intl.NumberFormat("en-NG", { minimumFractionDigits: 2, maximumFractionDigits: 2 });

export const PricingFormat = {
  /** No decimals for a whole number, exactly two otherwise. */
  number(n: number): string {
    const v = Number.isFinite(n) && n !== 0 ? n : 0;
    return Number.isInteger(v) ? whole.format(v) : twoPlaces.format(v);
  },
  money(n: number): string {
    return Helpers.currencyFormat(n);
  },
};
