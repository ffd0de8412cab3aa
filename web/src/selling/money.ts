// Money as every screen and document shows it, and the one rounding rule for amounts. Pure apart from
// the default currency of currencyFormat, which is the selected shop's.
import { DEFAULT_CURRENCY, useShopStore } from "../identity/shopStore";
import { moneyText } from "./moneySign";

const LOCALE = "en-NG";

const symbols = new Map<string, string>();

/** The symbol of an ISO 4217 code as the "en-NG" locale writes it; the code itself when none is known. */
function currencySymbol(currency: string): string {
  const code = currency.trim();
  let symbol = symbols.get(code);
  if (symbol === undefined) {
    try {
      const parts = new Intl.NumberFormat(LOCALE, { style: "currency", currency: code }).formatToParts(0);
      symbol = parts.find((p) => p.type === "currency")?.value ?? code;
    } catch {
      // Not a well-formed currency code: show what the shop stored.
      symbol = code;
    }
    symbols.set(code, symbol);
  }
  return symbol;
}

const whole = new Intl.NumberFormat(LOCALE, { maximumFractionDigits: 0 });
const cents = new Intl.NumberFormat(LOCALE, { minimumFractionDigits: 2, maximumFractionDigits: 2 });

/** Symbol, then the amount with thousands commas: no decimals when whole, exactly two otherwise. */
function currencyFormat(amount: number, currency?: string | null): string {
  const code = currency?.trim() || useShopStore.getState().currency || DEFAULT_CURRENCY;
  return symbolFormat(currencySymbol(code), amount);
}

/**
 * The screens' money with the mark already chosen: for documents that are handed the shop's symbol
 * rather than its currency, so that they write amounts as the screens do.
 */
function symbolFormat(symbol: string, amount: number): string {
  return moneyText(symbol, amount, (size) => (Number.isInteger(size) ? whole.format(size) : cents.format(size)));
}

export const Helpers = { currencyFormat, currencySymbol, symbolFormat };

/**
 * Two decimals, halves away from zero; anything not finite is 0. The product is cut to 15 significant
 * digits before rounding so that binary residue (1.005 × 100 = 100.49999…) does not lose the half cent.
 */
export function roundMoney(value: number): number {
  if (!Number.isFinite(value)) return 0;
  const cents = Math.round(Number((Math.abs(value) * 100).toPrecision(15)));
  if (cents === 0) return 0; // never "-0"
  return (Math.sign(value) * cents) / 100;
}

/** A share of a total for the pay sheet's quick amounts. */
export function percentOf(total: number, percent: number): number {
  return roundMoney((total * percent) / 100);
}

/** Receipts and invoices: the currency text, a space, the amount with exactly two decimals ("−₦ 50.00" below zero). */
export function formatReceiptMoney(currency: string, amount: number | null | undefined): string {
  // Rounded by the money rule first: the formatter alone would print 1.005 as 1.00.
  return moneyText(currency + " ", roundMoney(amount ?? 0), (size) => cents.format(size));
}
