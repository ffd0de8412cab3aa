// The rows the money tab shows for a window of the shop report: cash in and out, the way from revenue
// to profit, what is owed and bought, and the headline figures. Rows worth 0 are left out unless a
// row is marked to stay. Pure.

import { roundMoney } from "../selling/money";
import { shareText } from "./periods";
import type { CategoryRow, PaymentRow, ReportMoney, ReportTotals, WeekRow } from "./reportTypes";

export interface MoneyRow {
  label: string;
  value: number;
}

export interface MoneyRowGroups {
  moneyIn: MoneyRow[];
  moneyOut: MoneyRow[];
  grossProfit: MoneyRow[];
  profit: MoneyRow[];
  owed: MoneyRow[];
  headline: MoneyRow[];
  channelHeadline: MoneyRow[];
}

type RowEntry = [label: string, value: number, always?: boolean];
const rows = (specs: RowEntry[]): MoneyRow[] => specs.filter(([, v, always]) => always || v !== 0).map(([label, value]) => ({ label, value }));

/** A column of the week-by-week table. */
export interface WeekColumn {
  label: string;
  value: (w: WeekRow) => number;
}

export const AnalyticsMoneyRows = {
  /** `costs`: whether the reader may see what goods cost and the profit over it (`seesCosts`). */
  build(t: ReportTotals, m: ReportMoney, costs: boolean): MoneyRowGroups {
    const cost = Math.max(roundMoney(t.revenue - t.tax - t.gross_profit), 0);
    const grossProfit = rows([
      ["Revenue", t.revenue, true],
      ["Cost of goods sold", cost],
      ["Tax collected", t.tax],
    ]);
    return {
      moneyIn: rows([
        ["Paid by customers", m.received],
        ["Money added", m.funding],
        ["Refunds from suppliers", m.supplier_refunds],
        ["Reversals", m.reversals],
      ]),
      moneyOut: rows([
        ["Refunds to customers", m.refunds_paid],
        ["Paid to suppliers", m.paid_to_suppliers],
        ["Expenses paid", m.expenses_paid],
        ["Withdrawals", m.withdrawals],
      ]),
      grossProfit,
      profit: [...grossProfit, ...rows([["Expenses", t.expenses], ["Stock written off", t.losses]])],
      owed: rows([
        ["Customers owe you", t.owed],
        ["You owe suppliers", t.supplier_owed],
        ["Stock bought", t.stock_bought],
      ]),
      headline: rows([
        ...(costs ? [["Gross profit", t.gross_profit, true] as RowEntry] : []),
        ["Expenses", t.expenses, true],
        ["Written off", t.losses, true],
      ]),
      channelHeadline: rows([
        ["Discounts", t.discount],
        ["Tax collected", t.tax],
        ["Customers owe", t.owed],
      ]),
    };
  },
};

/** The week-by-week table's columns after the week: profit only for a reader who may see costs. */
export function weekColumns(whole: boolean, costs: boolean): WeekColumn[] {
  return [
    { label: "Revenue", value: (w) => w.revenue },
    ...(costs ? [{ label: "Gross profit", value: (w: WeekRow) => w.gross_profit }] : []),
    ...(whole && costs ? [{ label: "Net profit", value: (w: WeekRow) => w.net_profit }] : []),
    ...(whole ? [] : [{ label: "Stock bought", value: (w: WeekRow) => w.stock_bought }]),
  ];
}

/** The notes under a category's and a payment account's line, on the screen and in the report's PDF alike. */
export const MoneyRowTexts = {
  entries: (r: CategoryRow) => `${r.entries} ${r.entries === 1 ? "entry" : "entries"} · ${shareText(r.share)}`,
  payment: (p: PaymentRow, money: (n: number) => string) =>
    `${p.count} ${p.count === 1 ? "sale" : "sales"}${p.refunded > 0 ? ` · ${money(p.refunded)} refunded` : ""} · ${shareText(p.share)}`,
};
