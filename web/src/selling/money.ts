// Money as every screen shows it. Pure apart from the default currency, which is the selected shop's.
import { DEFAULT_CURRENCY, useShopStore } from "../identity/shopStore";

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
  const value = Number.isFinite(amount) && amount !== 0 ? amount : 0; // no "-0"
  const number = Number.isInteger(value) ? whole.format(value) : cents.format(value);
  return currencySymbol(code) + number;
}

export const Helpers = { currencyFormat, currencySymbol };
