// Money as the backend stores and words it: to the cent as the tills round it, and written as the tills
// write it on screen: the shop currency's symbol, thousands commas, no decimals for a whole amount and
// exactly two otherwise, the minus sign before the symbol.
import type { Store } from "./store.js";

/** Two decimals, halves away from zero, after cutting the amount in cents to 15 significant digits. */
export function roundMoney(v: number): number {
  if (!Number.isFinite(v)) return 0;
  const cents = Math.round(Number((Math.abs(v) * 100).toPrecision(15)));
  return cents === 0 ? 0 : (Math.sign(v) * cents) / 100;
}

const MINUS = "\u2212";
const LOCALE = "en-NG";
const whole = new Intl.NumberFormat(LOCALE, { maximumFractionDigits: 0 });
const cents = new Intl.NumberFormat(LOCALE, { minimumFractionDigits: 2, maximumFractionDigits: 2 });

/** The symbol "en-NG" writes for a currency code; the code itself when none is known or it is no code. */
function symbolOf(currency: string): string {
  try {
    return new Intl.NumberFormat(LOCALE, { style: "currency", currency }).formatToParts(0).find((p) => p.type === "currency")?.value ?? currency;
  } catch {
    return currency;
  }
}

/** "₦1,500", "£12.50", "−₦200.05": no sign for an amount that is zero to the cent. */
export function moneyText(v: number, currency = "NGN"): string {
  const n = roundMoney(v);
  const size = Math.abs(n);
  return `${n < 0 ? MINUS : ""}${symbolOf(currency.trim() || "NGN")}${Number.isInteger(size) ? whole.format(size) : cents.format(size)}`;
}

/** The shop's currency code as its settings keep it ("NGN" without one). */
export function shopCurrency(store: Store, shopId: string): string {
  const settings = store.allRows("shop_settings").find((s) => s.deleted_at == null && s.shop_id === shopId);
  return typeof settings?.currency === "string" && settings.currency.trim() !== "" ? settings.currency.trim() : "NGN";
}

/** An amount in the shop's own currency, as its tills write it. */
export function shopMoney(store: Store, shopId: string, v: number): string {
  return moneyText(v, shopCurrency(store, shopId));
}
