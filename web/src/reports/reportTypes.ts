// The shop report's shape: what the till works out from its own copy and what the server's
// GET …/analytics/report answers, field for field, so a screen never knows which one it reads.
// Money is rounded to the cent, shares and averages to four decimals.

import type { Granularity, ReportChannel } from "./periods";

export interface ReportTotals {
  revenue: number;
  tax: number;
  discount: number;
  gross_profit: number;
  sales: number;
  /** What customers still owe on the window's sales (positive amounts due only). */
  owed: number;
  expenses: number;
  losses: number;
  stock_bought: number;
  supplier_owed: number;
  average_sale: number;
  net_profit: number;
}

export interface ReportMoney {
  received: number;
  refunds_paid: number;
  paid_to_suppliers: number;
  supplier_refunds: number;
  expenses_paid: number;
  funding: number;
  withdrawals: number;
  reversals: number;
  money_in: number;
  money_out: number;
  net: number;
}

export interface ReportWindow {
  totals: ReportTotals;
  money: ReportMoney;
}

export interface PaymentRow {
  account_id: string | null;
  label: string;
  count: number;
  received: number;
  refunded: number;
  net: number;
  share: number;
}

export interface CategoryRow {
  id: string | null;
  name: string;
  entries: number;
  total: number;
  share: number;
}

export interface BusiestTimes {
  /** 24 rows, hour 0..23 on the shop clock. */
  hours: Array<{ hour: number; count: number; average: number }>;
  /** 7 rows, weekday 0 (Sunday)..6. */
  weekdays: Array<{ weekday: number; count: number; average: number }>;
  peak_hour: number | null;
  peak_weekday: number | null;
}

export interface WeekRow {
  start: string;
  end: string;
  revenue: number;
  gross_profit: number;
  expenses: number;
  losses: number;
  stock_bought: number;
  net_profit: number;
}

export interface TrendRow {
  bucket: string;
  revenue: number;
  gross_profit: number;
  sales: number;
  previous_revenue: number | null;
}

export interface ShopReport {
  period: { start: string; end: string; compare_start: string; compare_end: string; channel: ReportChannel; compare_until: string | null };
  granularity: Granularity;
  current: ReportWindow;
  previous: ReportWindow;
  /** Lines of the period's sales whose profit is unknown: how many products, and their revenue. */
  no_cost: { products: number; revenue: number };
  payments: PaymentRow[];
  expenses_by_category: CategoryRow[];
  losses_by_category: CategoryRow[];
  busiest: BusiestTimes;
  weekly: WeekRow[];
  trend: TrendRow[];
}
