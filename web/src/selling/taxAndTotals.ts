// Tax modes, the tax added on top of a sale and a sale's totals. Pure: plain numbers in, plain numbers
// out, nothing read from storage, nothing thrown.
import { roundMoney } from "./money";

/** "global" defers to the shop's own mode; the other three say how a price carries its tax. */
export type TaxMode = "exclusive" | "inclusive" | "none" | "global";

/**
 * The mode of a shop that has set none. "none", everywhere a mode is resolved (till, product list,
 * wish lists, recording): a shop that never chose a tax mode has not asked for tax to be added to its
 * shelf prices, and "exclusive" would put an amount on the customer's bill that nobody set up.
 */
export const DEFAULT_SHOP_TAX_MODE: TaxMode = "none";

const SHOP_MODES = new Set<string>(["exclusive", "inclusive", "none"]);

/** The shop setting `tax_mode` as a mode lines can defer to; the default when unset or not a mode. */
export function shopTaxMode(setting: string | null | undefined): TaxMode {
  const mode = setting?.trim();
  return mode && SHOP_MODES.has(mode) ? (mode as TaxMode) : DEFAULT_SHOP_TAX_MODE;
}

/** A line's own mode unless it is empty or "global"; then the shop's. */
export function resolveTaxMode(lineMode: string | null | undefined, globalMode: string | null | undefined): TaxMode {
  if (lineMode && lineMode !== "global") return lineMode as TaxMode;
  return shopTaxMode(globalMode);
}

export interface TaxedLine {
  lineTotal: number;
  taxRate?: number | null;
  taxMode?: string | null;
}

/**
 * Tax added on top: only "exclusive" lines carry it (an inclusive price already holds its tax), and a
 * sale discount lowers it in proportion to the part of the subtotal it takes.
 */
export function calcExclusiveTax(lines: readonly TaxedLine[], subtotal: number, discount: number): number {
  if (!(subtotal > 0)) return 0;
  let sum = 0;
  for (const line of lines) {
    if (line.taxMode === "exclusive") sum += (line.lineTotal * (line.taxRate ?? 0)) / 100;
  }
  // A discount outside 0 … subtotal would make the tax negative or larger than the lines' own.
  const off = Math.min(Math.max(discount || 0, 0), subtotal);
  return roundMoney((sum * (subtotal - off)) / subtotal);
}

export interface TotalsLine extends TaxedLine {
  costTotal: number;
}

export interface TotalsOptions {
  globalTaxMode?: string | null;
  discountValue?: number | null;
  discountPercent?: number | null;
  totalDeposit?: number | null;
}

export interface SaleTotals {
  subtotal: number;
  discount: number;
  totalWithoutTax: number;
  tax: number;
  afterTax: number;
  grandTotal: number;
  profit: number;
  deposit: number;
  due: number;
  balance: number;
  itemsCount: number;
}

/**
 * A sale's profit: what the lines earn over their cost, less the sale discount. The checkout's preview
 * and the recorded sale both come through here so that they agree to the cent.
 */
export function saleProfit(lines: readonly { lineTotal: number; costTotal: number }[], discount: number): number {
  let sum = 0;
  for (const line of lines) sum += line.lineTotal - line.costTotal;
  return roundMoney(sum - (discount > 0 ? discount : 0));
}

export function calcSalesTotals(lines: readonly TotalsLine[], options: TotalsOptions = {}): SaleTotals {
  const priced = lines.map((line) => ({
    lineTotal: roundMoney(line.lineTotal),
    costTotal: line.costTotal,
    taxRate: line.taxRate ?? 0,
    taxMode: resolveTaxMode(line.taxMode, options.globalTaxMode),
  }));
  const subtotal = roundMoney(priced.reduce((sum, line) => sum + line.lineTotal, 0));

  const value = options.discountValue ?? 0;
  const percent = options.discountPercent ?? 0;
  // A fixed amount wins over a percentage when both are given.
  const asked = value > 0 ? value : percent > 0 ? (subtotal * percent) / 100 : 0;
  const discount = roundMoney(Math.min(Math.max(asked, 0), Math.max(subtotal, 0)));

  const totalWithoutTax = roundMoney(subtotal - discount);
  const tax = calcExclusiveTax(priced, subtotal, discount);
  const grandTotal = roundMoney(totalWithoutTax + tax);
  const deposit = roundMoney(options.totalDeposit ?? 0);
  return {
    subtotal,
    discount,
    totalWithoutTax,
    tax,
    afterTax: grandTotal,
    grandTotal,
    profit: saleProfit(priced, discount),
    deposit,
    due: Math.max(0, roundMoney(grandTotal - deposit)),
    balance: Math.max(0, roundMoney(deposit - grandTotal)),
    itemsCount: lines.length,
  };
}
